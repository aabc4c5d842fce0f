# Writes a C++ source that defines one string constant holding a text file, as a raw string literal:
#   cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DHEADER=dir/name.h -DNAME=kName -P embed_text.cmake
# The constant lives in namespace audiodsp and is declared in HEADER. The output is rewritten only
# when its text changes, so a touched but unchanged input rebuilds nothing.
foreach(var INPUT OUTPUT HEADER NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_text.cmake: -D${var}=... is missing")
  endif()
endforeach()
file(READ "${INPUT}" text)
get_filename_component(input_name "${INPUT}" NAME)
set(delimiter "embedded_")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds )${delimiter}\", which would end the raw string literal early")
endif()
set(source "// Made by cmake/embed_text.cmake from ${input_name}; edit that file instead.
#include \"${HEADER}\"

namespace audiodsp {

const char* const ${NAME} = R\"${delimiter}(${text})${delimiter}\";

}  // namespace audiodsp
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
