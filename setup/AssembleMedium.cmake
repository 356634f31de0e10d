# Assembles the set-up medium: the folder Dravel is started in, holding the program files under
# the names the installation gives them. Run by the build (cmake -P) with
#   MEDIUM     the folder to fill
#   BUILD_DIR  the build tree, which no installed program may load anything from
#   KESMAR DRAVEL TEMPLATE DATABASE ICON   the files to place
#   LIBRARIES  the shared libraries of our own that the programs and the engine load
# Every program and library that has a library path gets "$ORIGIN" as its only one, so that an
# installed copy looks for libraries beside itself; a library that would only be found in the
# build tree, or not at all, fails the build rather than an installation on another machine.
file(MAKE_DIRECTORY "${MEDIUM}")

function(place_binary from name)
  file(COPY_FILE "${from}" "${MEDIUM}/${name}" ONLY_IF_DIFFERENT)
  file(READ_ELF "${MEDIUM}/${name}" RPATH rpath RUNPATH runpath)
  if(rpath OR runpath)
    file(RPATH_SET FILE "${MEDIUM}/${name}" NEW_RPATH "$ORIGIN")
  endif()
endfunction()

function(check_libraries_of name)
  execute_process(COMMAND ldd "${MEDIUM}/${name}" OUTPUT_VARIABLE libs RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "ldd cannot read ${MEDIUM}/${name}")
  endif()
  string(REPLACE "\n" ";" libs "${libs}")
  foreach(line IN LISTS libs)
    # Each MATCHES overwrites CMAKE_MATCH_1, so the path is kept before it is tested.
    set(found "")
    if(line MATCHES "=> (/[^ ]*)")
      set(found "${CMAKE_MATCH_1}")
    endif()
    if(line MATCHES "not found" OR (found MATCHES "^${BUILD_DIR}/" AND NOT found MATCHES "^${MEDIUM}/"))
      message(FATAL_ERROR "${name} needs a library the medium does not hold: ${line}")
    endif()
  endforeach()
endfunction()

set(binaries Kesmar Dravel)
place_binary("${KESMAR}" Kesmar)
place_binary("${DRAVEL}" Dravel)
foreach(library IN LISTS LIBRARIES)
  get_filename_component(name "${library}" NAME)
  place_binary("${library}" "${name}")
  list(APPEND binaries "${name}")
endforeach()
# Checked once all are in place, as each may need another of them.
foreach(name IN LISTS binaries)
  check_libraries_of("${name}")
endforeach()

file(COPY_FILE "${TEMPLATE}" "${MEDIUM}/Morlake.xls" ONLY_IF_DIFFERENT)
file(COPY_FILE "${DATABASE}" "${MEDIUM}/photo.mdb" ONLY_IF_DIFFERENT)
file(COPY_FILE "${ICON}" "${MEDIUM}/Kesmar.png" ONLY_IF_DIFFERENT)
# The settings file an installation rewrites; as it stands it names no folder, so a program
# started in the medium itself is told its settings are not right.
file(WRITE "${MEDIUM}/Morlake.ini" "AppDir=\r\nDatDir=C:\r\nFileDir=\r\nBackDir=C:\r\nBackPcDir=\r\n")
