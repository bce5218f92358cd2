# Writes the STRINGTABLE body of the module from messages.def.
#
#   cmake -DINPUT=messages.def -DOUTPUT=strings.rci -P string_table.cmake
#
# messages.def holds C string literals, so that native code can include it
# too. A resource script quotes an inner double quote by doubling it; the
# GNU resource compiler accepts \" only with a warning and other resource
# compilers not at all. This step turns every VAK_MESSAGE(id, "text") line
# into `id, "text"` with \" written as "". Other escapes (\n) mean the same
# in both languages and are kept.
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(body "/* Generated from messages.def by string_table.cmake: do not edit. */\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*//")
    continue()
  elseif(line MATCHES "^VAK_MESSAGE\\(([0-9]+), \"(.*)\"\\)[ \t]*$")
    set(id "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    string(REPLACE "\\\"" "\"\"" text "${text}")
    string(APPEND body "  ${id}, \"${text}\"\n")
  elseif(line MATCHES "VAK_MESSAGE")
    message(FATAL_ERROR "string_table.cmake: cannot read this line of ${INPUT}:\n${line}")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
