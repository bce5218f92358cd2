# Run by the test wine.extract.tree.metadata (cmake -P, see
# scenarios/extract.cmake): the files the
# module extracted under Wine (OUT) against the staged originals (STAGE):
# the same modification time to 100 ns, and the read-only file without any
# write permission.
function(modification_time out path)
  execute_process(COMMAND stat -c %y ${path} OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "no file ${path}")
  endif()
  # Archives keep times to 100 ns: the last two digits of nanoseconds go.
  string(REGEX REPLACE "(\\.[0-9][0-9][0-9][0-9][0-9][0-9][0-9])[0-9]*" "\\1" text "${text}")
  set(${out} ${text} PARENT_SCOPE)
endfunction()

foreach(file App/docs/deep/notes.txt App/bin/tool.dat)
  modification_time(want ${STAGE}/${file})
  modification_time(got ${OUT}/${file})
  if(NOT want STREQUAL got)
    message(FATAL_ERROR "${file}: modified ${got}, expected ${want}")
  endif()
endforeach()

execute_process(COMMAND stat -c %A ${OUT}/App/bin/tool.dat OUTPUT_VARIABLE mode
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(mode MATCHES "w")
  message(FATAL_ERROR "App/bin/tool.dat is writable (${mode}); it was archived read-only")
endif()
execute_process(COMMAND stat -c %A ${OUT}/App/docs/deep/notes.txt OUTPUT_VARIABLE mode
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode MATCHES "w")
  message(FATAL_ERROR "App/docs/deep/notes.txt is read-only (${mode})")
endif()
message(STATUS "times and attributes as archived")
