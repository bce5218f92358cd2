# Run by the test wine.extract.filters.check (cmake -P, see
# scenarios/filters.cmake): the programs the module extracted under Wine
# (OUT) equal the staged ones (STAGE/programs), and the archive packed with
# filters is smaller than the one packed without.
foreach(file module.exe driver.exe)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                          ${STAGE}/programs/${file} ${OUT}/programs/${file}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "programs/${file} differs from the original (or is missing)")
  endif()
endforeach()

file(SIZE ${STAGE}/plain.vak plain)
file(SIZE ${STAGE}/filtered.vak filtered)
if(NOT filtered LESS plain)
  message(FATAL_ERROR "with filters ${filtered} bytes, without ${plain}: the filters did not pay")
endif()
message(STATUS "packed with filters ${filtered} bytes, without ${plain}")
