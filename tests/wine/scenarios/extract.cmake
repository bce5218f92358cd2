# Extraction by the module itself, run silently (" /s") in the scenario's
# working folder: an installer with service blocks made and checked by a
# Windows probe, and one holding a stored tree made with the native vak
# tool.

# Service blocks, attributes and times, checked by the system itself: the
# probe (programs/service_probe.cpp) joins the module and an archive with
# an "ACL" and an "STM" block, a read-only file, a sub-second time and
# Unicode names; the module extracts it silently; the probe checks it.
add_executable(service_probe ${CMAKE_CURRENT_LIST_DIR}/../programs/service_probe.cpp)
target_link_libraries(service_probe PRIVATE vakpack)
target_link_options(service_probe PRIVATE -static)
wine_scenario(extract.services
  start-with $<TARGET_FILE:service_probe> " make Z:$<TARGET_FILE:quovexsfx> services.exe"
  expect-exit 0
  start-with services.exe " /s"
  expect-exit 0
  start-with $<TARGET_FILE:service_probe> " check"
  expect-exit 0)

# The stored tree: nested folders, an empty file, a non-ASCII name, and a
# file the "__vak_" rule leaves out.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Extraction scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(extract_installers ${CMAKE_CURRENT_BINARY_DIR}/extract-installers)
set(extract_stage ${extract_installers}/tree)
file(MAKE_DIRECTORY ${extract_stage}/App/bin ${extract_stage}/App/docs/deep)
file(MAKE_DIRECTORY "${extract_stage}/Café")
file(WRITE ${extract_stage}/App/bin/tool.dat "tool data\r\n")
file(WRITE ${extract_stage}/App/docs/deep/notes.txt "deep notes\r\n")
file(WRITE "${extract_stage}/Café/menu.txt" "café au lait\r\n")
file(WRITE ${extract_stage}/empty.txt "")
file(WRITE ${extract_stage}/__vak_work.tmp "never extracted\r\n")
# A sub-second modification time and a read-only file, compared after the
# run on the Linux side (extract_check.cmake).
execute_process(COMMAND touch -d "2021-03-04 05:06:07.1234567" ${extract_stage}/App/docs/deep/notes.txt)
file(CHMOD ${extract_stage}/App/bin/tool.dat PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)

add_custom_command(
  OUTPUT ${extract_installers}/tree.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${extract_installers}/tree.exe
  COMMAND ${VAK_TOOL} create --sfx=$<TARGET_FILE:quovexsfx> ${extract_installers}/tree.exe
          App Café empty.txt __vak_work.tmp
  WORKING_DIRECTORY ${extract_stage}
  DEPENDS quovexsfx ${VAK_TOOL}
  VERBATIM)
add_custom_target(extract_installer_tree ALL DEPENDS ${extract_installers}/tree.exe)

wine_scenario(extract.tree
  start ${extract_installers}/tree.exe " /s"
  expect-exit 0
  expect-file App/bin/tool.dat "tool data"
  expect-file App/docs/deep/notes.txt "deep notes"
  expect-file "Café/menu.txt" "au lait"
  expect-no-file __vak_work.tmp)

# Times to 100 ns and the read-only attribute, read back on the Linux side
# from the scenario's working folder.
add_test(NAME wine.extract.tree.metadata
         COMMAND ${CMAKE_COMMAND} -DSTAGE=${extract_stage}
                 -DOUT=${VAK_WINE_STATE}/work/extract.tree
                 -P ${CMAKE_CURRENT_LIST_DIR}/../extract_check.cmake)
set_tests_properties(wine.extract.tree.metadata PROPERTIES DEPENDS wine.extract.tree)
