# The interactive run through the start dialog and every prompt: Install
# with a damaged file (Close, the final message box), Cancel in the middle
# of a long extraction, each answer of the replace question (and the rename
# dialog), the licence declined or accepted, silent runs from the script,
# and the progress bar at the end of the data.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Dialog scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(caption "Quovex self-extracting archive")
set(dialog_installers ${CMAKE_CURRENT_BINARY_DIR}/dialog-installers)

# Install with a damaged entry (made by the service probe of extract.cmake):
# the message box sums the run up with the CRC error's text, the dialog
# stays with Close, and Close ends the run with the CRC error's code.
wine_scenario(dialogs.install_crc_error
  start-with $<TARGET_FILE:service_probe> " make-damaged Z:$<TARGET_FILE:quovexsfx> damaged.exe"
  expect-exit 0
  start damaged.exe
  wait-dialog ${caption}
  click 1
  wait-dialog Error
  expect-text-contains 65535 "Some installation files are corrupt.\nPlease download a fresh copy"
  click 1
  wait-gone
  wait-dialog *
  expect-caption ${caption}
  expect-text 1 Close
  expect-enabled 1
  expect-text-contains 103 "CRC failed in bad.txt"
  click 1
  expect-exit 3
  expect-file good.txt good
  expect-no-file bad.txt)

# A file that cannot be created (a folder holds its name, and the script
# says to replace without asking): the final message box speaks of files
# that could not be created, and the run ends with the create error.
wine_scenario(dialogs.install_create_error
  write-file readme.txt/keep.txt "kept"
  start ${dialog_installers}/replace_all.exe
  wait-dialog ${caption}
  click 1
  wait-dialog Error
  expect-text-contains 65535 "Some files could not be created.\nPlease close all applications"
  click 1
  wait-gone
  wait-dialog ${caption}
  expect-text-contains 103 "Cannot create readme.txt"
  expect-text 1 Close
  click 1
  expect-exit 9
  expect-file readme.txt/keep.txt kept)

# ---------------------------------------------------------------------------
# Cancel during a long extraction
# ---------------------------------------------------------------------------
# 128 MiB stored. Install, a message for the progress line of big.bin to
# take, and Cancel are all queued before the module handles the first, so
# Cancel cannot come too late: the module's pumping takes it during the
# copy, once its yields handle messages (100 ms after the first one, which
# reading the script at set-up makes), and the next yield ends the run.
# The run ends with the user break, and the partly written file is gone.
set(long_stage ${dialog_installers}/long)
file(MAKE_DIRECTORY ${long_stage})
file(WRITE ${dialog_installers}/long-script.txt "Overwrite=1\r\n")
add_custom_command(
  OUTPUT ${dialog_installers}/long.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${dialog_installers}/long.exe
  COMMAND truncate -s 128M big.bin
  COMMAND ${VAK_TOOL} create -y --sfx=$<TARGET_FILE:quovexsfx> -m0
          --comment=${dialog_installers}/long-script.txt ${dialog_installers}/long.exe big.bin
  COMMAND ${CMAKE_COMMAND} -E rm -f big.bin
  WORKING_DIRECTORY ${long_stage}
  DEPENDS quovexsfx ${VAK_TOOL} ${dialog_installers}/long-script.txt
  VERBATIM)

wine_scenario(dialogs.cancel_during_extraction
  start ${dialog_installers}/long.exe
  wait-dialog ${caption}
  queue-commands 1,null,2
  expect-exit 255
  expect-no-file big.bin)

# ---------------------------------------------------------------------------
# The replace question
# ---------------------------------------------------------------------------
# a.txt (2,345 bytes, so its size shows grouped digits), sub\b.txt, c.txt;
# the scenario writes the files that are already there.
set(overwrite_stage ${dialog_installers}/overwrite)
file(MAKE_DIRECTORY ${overwrite_stage}/sub)
string(REPEAT "new a\r\n" 335 new_a)
file(WRITE ${overwrite_stage}/a.txt "${new_a}")
file(WRITE ${overwrite_stage}/sub/b.txt "new b\r\n")
file(WRITE ${overwrite_stage}/c.txt "new c\r\n")
execute_process(COMMAND touch -d "2020-01-02 03:04:06" ${overwrite_stage}/a.txt ${overwrite_stage}/sub/b.txt
                        ${overwrite_stage}/c.txt)
add_custom_command(
  OUTPUT ${dialog_installers}/overwrite.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${dialog_installers}/overwrite.exe
  COMMAND ${VAK_TOOL} create -y -m0 --sfx=$<TARGET_FILE:quovexsfx> ${dialog_installers}/overwrite.exe a.txt sub c.txt
  WORKING_DIRECTORY ${overwrite_stage}
  DEPENDS quovexsfx ${VAK_TOOL} ${overwrite_stage}/a.txt ${overwrite_stage}/sub/b.txt ${overwrite_stage}/c.txt
  VERBATIM)
set(overwrite ${dialog_installers}/overwrite.exe)
set(replace "Confirm file replace")

# Yes: the question names the file and shows both sizes and dates; the
# existing file is replaced, and the others are extracted without asking.
wine_scenario(dialogs.replace_yes
  write-file a.txt "old a"
  start ${overwrite}
  wait-dialog ${caption}
  click 1
  wait-dialog ${replace}
  expect-text 101 a.txt
  expect-text 104 "5 bytes"
  expect-text-contains 106 "modified on "
  expect-text 105 "2,345 bytes"
  expect-text-contains 107 "modified on "
  expect-text-contains 107 2020
  click 108
  expect-exit 0
  expect-file a.txt "new a"
  expect-file sub/b.txt "new b"
  expect-file c.txt "new c")

# No keeps the existing file; the run is not an error.
wine_scenario(dialogs.replace_no
  write-file a.txt "old a"
  write-file c.txt "old c"
  start ${overwrite}
  wait-dialog ${caption}
  click 1
  wait-dialog ${replace}
  expect-text 101 a.txt
  click 109
  wait-gone
  wait-dialog ${replace}
  expect-text 101 c.txt
  click 109
  expect-exit 0
  expect-file a.txt "old a"
  expect-file sub/b.txt "new b"
  expect-file c.txt "old c")

# Yes to All answers this question and every later one.
wine_scenario(dialogs.replace_yes_to_all
  write-file a.txt "old a"
  write-file sub/b.txt "old b"
  write-file c.txt "old c"
  start ${overwrite}
  wait-dialog ${caption}
  click 1
  wait-dialog ${replace}
  click 111
  expect-exit 0
  expect-file a.txt "new a"
  expect-file sub/b.txt "new b"
  expect-file c.txt "new c")

# No to All keeps this file and every later existing one.
wine_scenario(dialogs.replace_no_to_all
  write-file a.txt "old a"
  write-file sub/b.txt "old b"
  write-file c.txt "old c"
  start ${overwrite}
  wait-dialog ${caption}
  click 1
  wait-dialog ${replace}
  click 112
  expect-exit 0
  expect-file a.txt "old a"
  expect-file sub/b.txt "old b"
  expect-file c.txt "old c")

# Rename to a bare name stays in the entry's folder. Cancel in the rename
# dialog brings the same question back first.
wine_scenario(dialogs.replace_rename_bare_name
  write-file sub/b.txt "old b"
  start ${overwrite}
  wait-dialog ${caption}
  click 1
  wait-dialog ${replace}
  expect-text 101 "sub\\b.txt"
  click 110
  wait-gone
  wait-dialog Rename
  click 2
  wait-gone
  wait-dialog ${replace}
  expect-text 101 "sub\\b.txt"
  click 110
  wait-gone
  wait-dialog Rename
  expect-text-contains 101 b.txt
  set-text 102 renamed.txt
  click 1
  expect-exit 0
  expect-file sub/b.txt "old b"
  expect-file sub/renamed.txt "new b"
  expect-file a.txt "new a")

# Rename to a path: relative to the destination, its folders made.
wine_scenario(dialogs.replace_rename_path
  write-file a.txt "old a"
  start ${overwrite}
  wait-dialog ${caption}
  click 1
  wait-dialog ${replace}
  click 110
  wait-gone
  wait-dialog Rename
  set-text 102 "other\\moved.txt"
  click 1
  expect-exit 0
  expect-file a.txt "old a"
  expect-file other/moved.txt "new a"
  expect-file c.txt "new c")

# Cancel in the replace question stops the run at once: the start dialog
# offers Close to read the lines, and nothing after the question is
# extracted.
wine_scenario(dialogs.replace_cancel
  write-file a.txt "old a"
  start ${overwrite}
  wait-dialog ${caption}
  click 1
  wait-dialog ${replace}
  click 113
  wait-gone
  wait-dialog ${caption}
  expect-text 1 Close
  click 1
  expect-exit 255
  expect-file a.txt "old a"
  expect-no-file sub/b.txt
  expect-no-file c.txt)

# A fatal stop during the extraction (an entry named NUL: the output is a
# device, a write error): the start dialog comes back with its Close
# button enabled (the extraction had disabled it), and Close ends the run
# with the write error's code.
set(fatal_stage ${dialog_installers}/fatal)
file(MAKE_DIRECTORY ${fatal_stage})
file(WRITE ${fatal_stage}/good.txt "good\r\n")
file(WRITE ${fatal_stage}/NUL "to a device\r\n")
file(WRITE ${dialog_installers}/fatal-script.txt "Overwrite=1\r\n")
# vak warns that Windows cannot hold the name NUL (exit code 1): here
# that is the point.
add_custom_command(
  OUTPUT ${dialog_installers}/fatal.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${dialog_installers}/fatal.exe
  COMMAND sh -c "\"$0\" \"$@\"; test $? -le 1" ${VAK_TOOL} create -y -m0 --sfx=$<TARGET_FILE:quovexsfx>
          --comment=${dialog_installers}/fatal-script.txt ${dialog_installers}/fatal.exe good.txt NUL
  WORKING_DIRECTORY ${fatal_stage}
  DEPENDS quovexsfx ${VAK_TOOL} ${dialog_installers}/fatal-script.txt
  VERBATIM)

wine_scenario(dialogs.fatal_stop_close
  start ${dialog_installers}/fatal.exe
  wait-dialog ${caption}
  click 1
  wait-text 1 Close
  expect-enabled 1
  expect-text-contains 103 "Write error in the file NUL"
  click 1
  expect-exit 5
  expect-file good.txt good)

# ---------------------------------------------------------------------------
# Licence and silent runs from the script
# ---------------------------------------------------------------------------
set(script_stage ${dialog_installers}/script)
file(MAKE_DIRECTORY ${script_stage})
file(WRITE ${script_stage}/readme.txt "read me\r\n")
set(license_block "License=Licence agreement\r\n{\r\nPlease read the <b>terms of use</b>.\r\n}\r\n")
# script_installer(NAME SCRIPT): ${dialog_installers}/NAME.exe with readme.txt.
function(script_installer name script)
  file(WRITE ${dialog_installers}/${name}-script.txt "${script}")
  add_custom_command(
    OUTPUT ${dialog_installers}/${name}.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${dialog_installers}/${name}.exe
    COMMAND ${VAK_TOOL} create -y -m0 --sfx=$<TARGET_FILE:quovexsfx> --comment=${dialog_installers}/${name}-script.txt
            ${dialog_installers}/${name}.exe readme.txt
    WORKING_DIRECTORY ${script_stage}
    DEPENDS quovexsfx ${VAK_TOOL} ${dialog_installers}/${name}-script.txt
    VERBATIM)
endfunction()
script_installer(license "${license_block}")
script_installer(silent1 "Silent=1\r\n${license_block}")
script_installer(silent2 "Silent=2\r\n${license_block}")
script_installer(replace_all "Overwrite=1\r\n")

# Decline: the run ends as cancelled before anything is installed.
wine_scenario(dialogs.license_decline
  start ${dialog_installers}/license.exe
  wait-dialog "Licence agreement"
  expect-text-contains 101 "terms of use"
  expect-text 1 Accept
  expect-text 2 Decline
  click 2
  expect-exit 255
  expect-no-file readme.txt)

wine_scenario(dialogs.license_accept
  start ${dialog_installers}/license.exe
  wait-dialog "Licence agreement"
  click 1
  wait-gone
  wait-dialog ${caption}
  click 1
  expect-exit 0
  expect-file readme.txt "read me")

# Silent=1 skips the licence and installs without a dialog.
wine_scenario(dialogs.silent1
  start ${dialog_installers}/silent1.exe
  expect-exit 0
  expect-file readme.txt "read me")

# Silent=2 shows the licence, then presses Install by itself.
wine_scenario(dialogs.silent2
  start ${dialog_installers}/silent2.exe
  wait-dialog "Licence agreement"
  click 1
  expect-exit 0
  expect-file readme.txt "read me")

# ---------------------------------------------------------------------------
# Progress
# ---------------------------------------------------------------------------
# big.bin, then last.txt, which the scenario writes first (1,234 bytes) so
# that the replace question holds the run just after the big file's data:
# the bar stands at 100 there (see progress_installer.cmake).
set(progress_stage ${dialog_installers}/progress)
file(MAKE_DIRECTORY ${progress_stage})
file(WRITE ${progress_stage}/last.txt "new last\r\n")
add_custom_command(
  OUTPUT ${dialog_installers}/progress.exe
  COMMAND ${CMAKE_COMMAND} -DVAK=${VAK_TOOL} -DMODULE=$<TARGET_FILE:quovexsfx> -DSTAGE=${progress_stage}
          -DOUT=${dialog_installers}/progress.exe -P ${CMAKE_CURRENT_LIST_DIR}/../progress_installer.cmake
  DEPENDS quovexsfx ${VAK_TOOL} ${CMAKE_CURRENT_LIST_DIR}/../progress_installer.cmake
  VERBATIM)
string(REPEAT "old last " 137 old_last)
string(APPEND old_last "1")

wine_scenario(dialogs.progress
  write-file last.txt "${old_last}"
  start ${dialog_installers}/progress.exe
  wait-dialog ${caption}
  expect-progress 104 0
  click 1
  wait-dialog ${replace}
  expect-text 104 "1,234 bytes"
  expect-text 105 "10 bytes"
  wait-dialog ${caption}
  expect-progress 104 100
  wait-dialog ${replace}
  click 108
  expect-exit 0
  expect-file last.txt "new last")

add_custom_target(dialog_installers ALL
  DEPENDS ${dialog_installers}/long.exe ${overwrite} ${dialog_installers}/fatal.exe ${dialog_installers}/license.exe
          ${dialog_installers}/silent1.exe ${dialog_installers}/silent2.exe ${dialog_installers}/progress.exe
          ${dialog_installers}/replace_all.exe)
