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

# Damaged entries: the silent run ends with the start dialog showing the
# error lines (after the message box that sums them up) and the Close
# button; the damaged file is gone, the good ones are there, and the exit
# code is the CRC error's. The dialogs are found by position, not caption:
# while the message box is up, the start dialog behind it does not answer
# the driver's caption query in time.
wine_scenario(extract.damaged
  start-with $<TARGET_FILE:service_probe> " make-damaged Z:$<TARGET_FILE:quovexsfx> damaged.exe"
  expect-exit 0
  start-with damaged.exe " /s"
  wait-dialog *
  expect-caption Error
  click 1
  wait-gone
  wait-dialog *
  expect-caption "Quovex self-extracting archive"
  expect-text-contains 103 "CRC failed in bad.txt"
  expect-text-contains 103 "Unknown method in old.txt"
  expect-text 1 Close
  click 1
  expect-exit 3
  expect-file good.txt good
  expect-file after.txt after
  expect-no-file bad.txt
  expect-no-file old.txt)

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
if(EXISTS ${extract_stage}/App/bin/tool.dat)  # read-only from the last configure
  file(CHMOD ${extract_stage}/App/bin/tool.dat PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
file(WRITE ${extract_stage}/App/bin/tool.dat "tool data\r\n")
file(WRITE ${extract_stage}/App/docs/deep/notes.txt "deep notes\r\n")
file(WRITE "${extract_stage}/Café/menu.txt" "café au lait\r\n")
file(WRITE ${extract_stage}/empty.txt "")
file(WRITE ${extract_stage}/__vak_work.tmp "never extracted\r\n")
# A sub-second modification time and a read-only file, compared after the
# run on the Linux side (extract_check.cmake).
# The staging runs at every configure, so every file gets a fixed time and
# the installer is rebuilt when a staged file changes.
execute_process(COMMAND touch -d "2020-01-02 03:04:05" ${extract_stage}/App/bin/tool.dat
                        "${extract_stage}/Café/menu.txt" ${extract_stage}/empty.txt
                        ${extract_stage}/__vak_work.tmp)
execute_process(COMMAND touch -d "2021-03-04 05:06:07.1234567" ${extract_stage}/App/docs/deep/notes.txt)
file(CHMOD ${extract_stage}/App/bin/tool.dat PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
file(GLOB_RECURSE extract_staged_files ${extract_stage}/*)

add_custom_command(
  OUTPUT ${extract_installers}/tree.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${extract_installers}/tree.exe
  COMMAND ${VAK_TOOL} create -y -m0 --sfx=$<TARGET_FILE:quovexsfx> ${extract_installers}/tree.exe
          App Café empty.txt __vak_work.tmp
  WORKING_DIRECTORY ${extract_stage}
  DEPENDS quovexsfx ${VAK_TOOL} ${extract_staged_files}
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
set_tests_properties(wine.extract.tree PROPERTIES FIXTURES_SETUP extract_tree)
set_tests_properties(wine.extract.tree.metadata PROPERTIES FIXTURES_REQUIRED extract_tree)
