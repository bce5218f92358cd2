# Filtered extraction: programs packed by vak create, which picks the x86
# filter for them by itself, come out of the module byte for byte, and the
# archive is smaller than the same files packed without filters
# (filters_check.cmake compares both after the run).
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Filter scenario skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(filter_installers ${CMAKE_CURRENT_BINARY_DIR}/filter-installers)
file(MAKE_DIRECTORY ${filter_installers})
add_custom_command(
  OUTPUT ${filter_installers}/programs.exe ${filter_installers}/plain.vak
         ${filter_installers}/filtered.vak
  COMMAND ${CMAKE_COMMAND} -E rm -rf programs programs.exe plain.vak filtered.vak
  COMMAND ${CMAKE_COMMAND} -E make_directory programs
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quovexsfx> programs/module.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:sfxdriver> programs/driver.exe
  COMMAND ${VAK_TOOL} create -y -m3 --no-solid -f none plain.vak programs
  COMMAND ${VAK_TOOL} create -y -m3 --no-solid filtered.vak programs
  COMMAND ${VAK_TOOL} create -y -m3 --no-solid --sfx=$<TARGET_FILE:quovexsfx> programs.exe programs
  WORKING_DIRECTORY ${filter_installers}
  DEPENDS quovexsfx sfxdriver ${VAK_TOOL}
  VERBATIM)
add_custom_target(filter_installer ALL DEPENDS ${filter_installers}/programs.exe)

wine_scenario(extract.filters
  start ${filter_installers}/programs.exe " /s"
  expect-exit 0)

add_test(NAME wine.extract.filters.check
         COMMAND ${CMAKE_COMMAND} -DSTAGE=${filter_installers}
                 -DOUT=${VAK_WINE_STATE}/work/extract.filters
                 -P ${CMAKE_CURRENT_LIST_DIR}/../filters_check.cmake)
set_tests_properties(wine.extract.filters.check PROPERTIES DEPENDS wine.extract.filters)
