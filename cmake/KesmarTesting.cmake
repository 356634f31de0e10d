include(GoogleTest)

# kesmar_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI] [TIMEOUT seconds] [LABEL label])
# One GoogleTest executable; every test case is registered with ctest. GUI tests get a
# QApplication (offscreen platform) before the tests run.
function(kesmar_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels)
  if(T_LABEL)
    set(labels LABELS ${T_LABEL})
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} kesmar_gui_test_main Qt6::Widgets GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    KESMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESMAR_CORPUS_DIR="${KESMAR_CORPUS_DIR}"
    KESMAR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The discovered tests' properties are written out as a flat list, so a property whose value is
  # a list (several ENVIRONMENT entries) would shift every property after it: one value each.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} ${labels} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
