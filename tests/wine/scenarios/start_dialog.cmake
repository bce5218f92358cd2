# The start dialog: its look, the ways of leaving it, Install into a folder
# that cannot be made, and the module without an archive.
set(caption "Quovex self-extracting archive")

# The module alone: no archive is found, which the pane says in a bold
# dark red line; the format is plain again after the line (at its "\n":
# the pane keeps "\r\n" as two characters, and Wine gives the "\r" the
# style of the text before it). Leaving the dialog is still a user break.
wine_scenario(start_dialog.no_archive
  start ${VAK_MODULE}
  wait-dialog ${caption}
  expect-text-contains 103 "The archive is either in unknown format or damaged"
  expect-format 103 0 error
  expect-format 103 49 error
  expect-format 103 51 plain
  expect-text 1 Install
  click 2
  expect-exit 255)

if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Start dialog scenarios with an archive skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

# A small installer without a script: one stored text file.
set(start_installers ${CMAKE_CURRENT_BINARY_DIR}/start-installers)
file(MAKE_DIRECTORY ${start_installers}/stage)
file(WRITE ${start_installers}/stage/readme.txt "read me\r\n")
add_custom_command(
  OUTPUT ${start_installers}/plain.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${start_installers}/plain.exe
  COMMAND ${VAK_TOOL} create -y -m0 --sfx=$<TARGET_FILE:quovexsfx> ${start_installers}/plain.exe readme.txt
  WORKING_DIRECTORY ${start_installers}/stage
  DEPENDS quovexsfx ${VAK_TOOL}
  VERBATIM)
add_custom_target(start_installer_plain ALL DEPENDS ${start_installers}/plain.exe)
set(plain ${start_installers}/plain.exe)

# Caption and controls as the template gives them; the text pane has been
# replaced by a read-only rich-edit control showing the default start text;
# the destination is the current folder; Install is the default button.
wine_scenario(start_dialog.controls
  start ${plain}
  wait-dialog ${caption}
  expect-text 1 Install
  expect-style 1 1            # BS_DEFPUSHBUTTON
  expect-text 2 Cancel
  expect-text 102 Bro&wse...
  expect-class 101 ComboBox
  expect-text-contains 101 start_dialog.controls
  expect-class 103 RichEdit
  expect-style 103 10800844   # WS_VISIBLE|WS_BORDER|ES_READONLY|ES_AUTOVSCROLL|ES_MULTILINE
  expect-text-contains 103 "button to start extraction."
  expect-class 104 msctls_progress32
  expect-class 105 Static
  expect-style 105 e          # SS_BITMAP
  expect-enabled 1
  expect-enabled 101
  expect-enabled 102
  click 2
  expect-exit 255)

wine_scenario(start_dialog.cancel
  start ${plain}
  wait-dialog ${caption}
  click 2
  expect-exit 255)

wine_scenario(start_dialog.close_box
  start ${plain}
  wait-dialog ${caption}
  close
  expect-exit 255)

# Esc in the dialog is Cancel as well.
wine_scenario(start_dialog.escape
  start ${plain}
  wait-dialog ${caption}
  key 27
  expect-exit 255)

# Install without errors ends the dialog and the run with 0.
wine_scenario(start_dialog.install
  start ${plain}
  wait-dialog ${caption}
  click 1
  expect-exit 0)

# The silent switch installs without showing the dialog.
wine_scenario(start_dialog.silent
  start ${plain} " -s"
  expect-exit 0)

# A destination that cannot be made current: a message box names it, and
# the run ends with a warning once the box is closed.
wine_scenario(start_dialog.destination_not_accessible
  start ${plain}
  wait-dialog ${caption}
  set-text 101 "Q:\\no\\such\\folder"
  click 1
  wait-dialog Error
  expect-text-contains 65535 "\"Q:\\no\\such\\folder\""
  expect-text-contains 65535 "folder is not accessible"
  click 1
  expect-exit 1)

# Browse opens the shell's folder chooser under message 100; the folder
# chosen there (the preselected Desktop) replaces the destination.
wine_scenario(start_dialog.browse
  start ${plain}
  wait-dialog ${caption}
  click 102
  wait-dialog "Browse for Folder"
  expect-text-contains 14146 "Select destination folder"
  click 1
  wait-gone
  wait-dialog ${caption}
  expect-text-contains 101 "Desktop"
  click 2
  expect-exit 255)
