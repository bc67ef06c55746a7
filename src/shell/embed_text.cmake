# Turns a text file into a C++ source that defines one char array:
#   cmake -DIN=file -DOUT=file.cpp -DNAME=shell::detail::kName -P embed_text.cmake
file(READ "${IN}" content)
string(FIND "${content}" ")__embed__\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw-string delimiter")
endif()
string(REGEX REPLACE "::[^:]*$" "" ns "${NAME}")
string(REGEX REPLACE "^.*::" "" var "${NAME}")
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.\nnamespace ${ns} {\nextern const char ${var}[];\nconst char ${var}[] = R\"__embed__(${content})__embed__\";\n}\n")
