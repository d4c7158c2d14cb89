# Turns resource files into a C++ source with one byte array per file and a table of them
# by name (the file name without its extension). Run as a script:
#   cmake -DOUTPUT=file.cpp -DINPUTS="a.bmp;b.bmp" -P Embed.cmake
set(body "")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  "
         bytes "${bytes}")
  string(APPEND body "const unsigned char resource${index}[${size}] = {\n  ${bytes}\n};\n")
  string(APPEND table "    {\"${name}\", resource${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from the files in resources/ at build time; do not edit.\n"
  "#include \"gui/fltk/EmbeddedResource.h\"\n\n"
  "namespace vorda::gui {\nnamespace {\n${body}}  // namespace\n\n"
  "const EmbeddedResource embeddedResources[] = {\n${table}};\n"
  "const std::size_t embeddedResourceCount = ${index};\n\n}  // namespace vorda::gui\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
