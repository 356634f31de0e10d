include(GoogleTest)

# Outside checks: tests that hand our output to outside programs (LibreOffice above all) or run a
# whole corpus. They carry the label "outside", which scripts/test runs in the sanitizer build
# only: there the same checks also watch our code's memory, so a second run in the normal build
# finds nothing more. A GoogleTest case is one when its name says LibreOffice, or matches the
# OUTSIDE filter of its kesmar_test.
set(KESMAR_OUTSIDE_LABEL outside)
set(KESMAR_OUTSIDE_TESTS "*LibreOffice*")
# The time limit of an outside check: three starts of LibreOffice, each allowed the 300 s that
# tests/support/LibreOffice.h gives one on a loaded machine (a run beside another full run on two
# cores). A limit only ends a check that hangs; one that passes takes its own few seconds.
set(KESMAR_OUTSIDE_TIMEOUT 900)

# The time limit of a test whose threads share the engine (label "threads"): ThreadSanitizer runs
# them several times slower.
set(KESMAR_THREADS_TIMEOUT 300)
if(KESMAR_TSAN)
  set(KESMAR_THREADS_TIMEOUT 600)
endif()

# A test that loads our sanitized libraries into a program built without the sanitizers (Python's
# ctypes) puts the sanitizer runtimes first in that program, as a sanitized executable has them;
# the program's own leaks at exit are not ours to report. Empty in a normal build.
set(KESMAR_FOREIGN_HOST_ENV "")
set(KESMAR_FOREIGN_HOST_LINK "")
if(KESMAR_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang's shared AddressSanitizer runtime carries the UndefinedBehaviorSanitizer's handlers too.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(KESMAR_FOREIGN_HOST_ENV "LD_PRELOAD=${asan_runtime}" "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  # A sanitized program run under that environment must use the same runtime, the shared one.
  get_filename_component(asan_runtime_dir "${asan_runtime}" DIRECTORY)
  set(KESMAR_FOREIGN_HOST_LINK -shared-libsan "LINKER:-rpath,${asan_runtime_dir}")
elseif(KESMAR_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                  OUTPUT_VARIABLE ubsan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(KESMAR_FOREIGN_HOST_ENV
      "LD_PRELOAD=${asan_runtime} ${ubsan_runtime}" "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
endif()

# kesmar_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI] [SEPARATE] [TIMEOUT seconds]
#             [LABEL label] [OUTSIDE gtest-filter] [LOCK resource])
# One GoogleTest executable; every test case is registered with ctest. GUI tests get a
# QApplication (offscreen platform) before the tests run. With KESMAR_UNITY_TESTS its files are
# compiled twelve to a translation unit, unless SEPARATE says they keep same-named helpers of their
# own. A file may keep its helpers in `namespace KESMAR_UNITY_ID`, a name of its own in a unit (and
# one name for all in a build file by file), which is how the large folders share units. LOCK names
# a resource the outside checks hold one at a time (the cups-pdf queue, which writes one job after
# another: a check waiting for its own jobs does not wait behind a neighbour's too).
function(kesmar_test name)
  cmake_parse_arguments(T "GUI;SEPARATE" "TIMEOUT;LABEL;OUTSIDE;LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels)
  if(T_LABEL)
    set(labels LABELS ${T_LABEL})
  endif()
  add_executable(${name} ${T_SOURCES})
  if(KESMAR_UNITY_TESTS AND NOT T_SEPARATE)
    # Twelve files a unit: most programs are one unit, the large ones still build on several cores.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12
                                             UNITY_BUILD_UNIQUE_ID KESMAR_UNITY_ID)
  else()
    # Not batched by KESMAR_UNITY_LIBS either.
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_compile_definitions(${name} PRIVATE KESMAR_UNITY_ID=file_scope)
  endif()
  if(KESMAR_SANITIZE)
    # The test program's own code unoptimised: the sanitizers check it just as well, the time its
    # tests take goes to the libraries (at -O1), and a test file compiles in a quarter less time.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} kesmar_gui_test_main Qt6::Widgets GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    KESMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESMAR_CORPUS_DIR="${KESMAR_CORPUS_DIR}"
    KESMAR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(lock)
  if(T_LOCK)
    set(lock RESOURCE_LOCK ${T_LOCK})
  endif()
  set(outside ${KESMAR_OUTSIDE_TESTS})
  if(T_OUTSIDE)
    string(APPEND outside ":${T_OUTSIDE}")
  endif()
  # The discovered tests' properties are written out as a flat list, so a property whose value is
  # a list (several ENVIRONMENT entries) would shift every property after it: one value each.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    TEST_FILTER "-${outside}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} ${labels} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The outside checks are the slow ones: a cost makes ctest start them first.
  set(outside_timeout ${T_TIMEOUT})
  if(outside_timeout LESS KESMAR_OUTSIDE_TIMEOUT)
    set(outside_timeout ${KESMAR_OUTSIDE_TIMEOUT})
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    TEST_FILTER "${outside}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${outside_timeout} LABELS ${KESMAR_OUTSIDE_LABEL} COST 50 ${lock} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kesmar_test_sources(VAR [EXCLUDE a_test.cpp ...]): every *_test.cpp of the calling folder but
# the excluded ones. A folder's tests share one executable (one link instead of one per file), and
# a test file dropped into the folder joins it at the next build.
function(kesmar_test_sources var)
  cmake_parse_arguments(T "" "" "EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(excluded ${T_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# kesmar_test_as_user(name PROGRAM target [ARGS args...] [ENVIRONMENT var=value...] [TIMEOUT seconds]
#                     [LABEL label] [LOCK resource])
# The test program `target` run once more as a whole, as the ordinary user that scripts/test makes
# (tests/as-user): what it tests is then met as an ordinary user meets it, where root passes every
# file mode and the print service trusts root's word. ARGS choose its tests (--gtest_filter=...).
function(kesmar_test_as_user name)
  cmake_parse_arguments(T "" "PROGRAM;TIMEOUT;LABEL;LOCK" "ARGS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 900)
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/as-user $<TARGET_FILE:${T_PROGRAM}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
  if(T_LABEL)
    set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL})
  endif()
  if(T_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${T_LOCK})
  endif()
endfunction()
