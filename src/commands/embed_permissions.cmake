# Writes OUTPUT: a header holding the text of INPUT as kPermissionsJson.
file(READ ${INPUT} text)
string(FIND "${text}" ")permissions\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter")
endif()
file(WRITE ${OUTPUT}.tmp "// Generated from config/permissions.json; do not edit.\n#pragma once\n\nnamespace commands {\ninline constexpr char kPermissionsJson[] = R\"permissions(${text})permissions\";\n}  // namespace commands\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
