# Writes a C++ source holding files' bytes (cmake -P, at build time):
#   -DOUT=source.cpp -DNAMESPACE=ns -DTABLE=name -DFILES="a;b;..."
# The source defines `const EmbeddedFile TABLE[]` and `const std::size_t TABLECount` in NAMESPACE,
# the files in the order given.
set(text "// Made by cmake/EmbedFiles.cmake at build time: the bytes of the files named below.\n")
string(APPEND text "#include <cstddef>\n#include <cstdint>\n\nnamespace ${NAMESPACE}\n{\n\n")
string(APPEND text "struct EmbeddedFile {\n    const std::uint8_t *data;\n    std::size_t size;\n};\n\nnamespace\n{\n")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  # 24 bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(name "${file}" NAME)
  string(APPEND text "// ${name}\nconst std::uint8_t file${index}[${size}] = {\n${bytes}};\n")
  string(APPEND entries "    {file${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "\n} // namespace\n\nextern const EmbeddedFile ${TABLE}[] = {\n${entries}};\n")
string(APPEND text "extern const std::size_t ${TABLE}Count = ${index};\n\n} // namespace ${NAMESPACE}\n")
file(WRITE "${OUT}" "${text}")
