# Setup programs, temporary-folder installs and shortcuts.
#
# Each installer holds our stand-in setup program as setup.exe
# (programs/setup_recorder.cpp: it appends its parameters, working folder
# and the variable sfxname to record.txt, or to the file VAK_RECORD names)
# and a data.txt, with the scenario's script as the archive comment. The
# installers are built with the native vak tool (VAK_TOOL).
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Setup scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

add_executable(setup_recorder ${CMAKE_CURRENT_LIST_DIR}/../programs/setup_recorder.cpp)
target_compile_options(setup_recorder PRIVATE -Wall -Wextra)
target_link_options(setup_recorder PRIVATE -static)
# The driver reads shell links back.
target_link_libraries(sfxdriver PRIVATE ole32 uuid shell32)

set(setup_installers ${CMAKE_CURRENT_BINARY_DIR}/setup-installers)

# Windows form (Z:\...) of a Linux path, for the texts a scenario expects.
function(windows_path out path)
  string(REPLACE "/" "\\" converted "Z:${path}")
  set(${out} ${converted} PARENT_SCOPE)
endfunction()

# setup_installer(NAME SCRIPT): ${setup_installers}/NAME.exe.
function(setup_installer name script)
  set(stage ${setup_installers}/${name})
  file(MAKE_DIRECTORY ${stage})
  file(WRITE ${stage}/data.txt "data\r\n")
  file(WRITE ${setup_installers}/${name}-script.txt "${script}")
  add_custom_command(
    OUTPUT ${setup_installers}/${name}.exe
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setup_recorder> ${stage}/setup.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${setup_installers}/${name}.exe
    COMMAND ${VAK_TOOL} create -y -m0 --sfx=$<TARGET_FILE:quovexsfx>
            --comment=${setup_installers}/${name}-script.txt ${setup_installers}/${name}.exe
            setup.exe data.txt
    WORKING_DIRECTORY ${stage}
    DEPENDS setup_recorder quovexsfx ${VAK_TOOL} ${setup_installers}/${name}-script.txt
    VERBATIM)
  add_custom_target(setup_installer_${name} ALL DEPENDS ${setup_installers}/${name}.exe)
endfunction()

# The scenario's working folder: the destination of installers without a
# Path line, and where the driver looks for files.
function(scenario_folder out name)
  windows_path(folder ${VAK_WINE_STATE}/work/${name})
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# Started with " /s", the installer runs silently; the setup program gets
# the switch, runs in the destination and sees the installer's path in
# sfxname.
setup_installer(program "Setup=setup.exe\r\n")
windows_path(installer ${setup_installers}/program.exe)
scenario_folder(work setup.program)
wine_scenario(setup.program
  start ${setup_installers}/program.exe " /s"
  expect-exit 0
  expect-file record.txt "params=/s| cwd=${work}| sfxname=${installer}| data=yes|")

# A Presetup program that does not exist is skipped without a word; one
# that exists runs (and is waited for) before extraction, the Setup
# program after it.
windows_path(recorder ${setup_installers}/presetup/setup.exe)
setup_installer(presetup
  "Presetup=no-such-tool -x\r\nPresetup=\"${recorder}\" pre\r\nSetup=setup.exe post\r\n")
wine_scenario(setup.presetup
  start ${setup_installers}/presetup.exe " /s"
  expect-exit 0
  expect-file record.txt "params= pre /s|"
  expect-file record.txt "params=post /s|")

# TempMode: extraction into %TMP%\VakSFX0, the setup program waited for
# (data.txt is still beside it after 1.5 s), then the folder removed.
setup_installer(tempmode "TempMode\r\nSetup=setup.exe\r\n")
scenario_folder(work setup.tempmode)
wine_scenario(setup.tempmode
  env "VAK_RECORD=${work}\\record.txt"
  start ${setup_installers}/tempmode.exe
  expect-exit 0
  expect-file record.txt "params=| cwd=%TMP%\\VakSFX0| sfxname=Z:"
  expect-file record.txt "data=yes|"
  expect-no-file "%TMP%/VakSFX0")

# Shortcuts: on the desktop, named after the link name part, with
# arguments and description; in a new programs-menu subfolder, keeping a
# name that already ends in .LNK.
setup_installer(shortcut
  "Shortcut=D,setup.exe -x,,Recorder link,Recorder\r\nShortcut=P,data.txt,Quovex Test\\Sub,,Data.LNK\r\n")
wine_scenario(setup.shortcut
  start ${setup_installers}/shortcut.exe " /s"
  expect-exit 0
  expect-link desktop:Recorder.lnk setup.exe -x . "Recorder link"
  expect-link "programs:Quovex Test/Sub/Data.LNK" data.txt - . -
  expect-no-file "programs:Quovex Test/Sub/Data.LNK.lnk")

# The TempMode question: Yes installs into the temporary folder as above;
# No cancels the run before anything is extracted or started.
setup_installer(tempquestion "TempMode=Install now?@Setup\r\nSetup=setup.exe\r\n")
scenario_folder(work setup.tempmode_yes)
wine_scenario(setup.tempmode_yes
  env "VAK_RECORD=${work}\\record.txt"
  start ${setup_installers}/tempquestion.exe
  wait-dialog Setup
  expect-text 65535 "Install now?"
  click 6                     # IDYES
  expect-exit 0
  expect-file record.txt "cwd=%TMP%\\VakSFX0|"
  expect-no-file "%TMP%/VakSFX0")
scenario_folder(work setup.tempmode_no)
wine_scenario(setup.tempmode_no
  env "VAK_RECORD=${work}\\record.txt"
  start ${setup_installers}/tempquestion.exe
  wait-dialog Setup
  click 7                     # IDNO
  expect-exit 255
  sleep 2000                  # a setup program would have written by now
  expect-no-file record.txt
  expect-no-file "%TMP%/VakSFX0")

# While the installer waits for its Presetup program the start dialog is
# hidden; it comes back for the extraction and the run ends normally.
windows_path(recorder ${setup_installers}/presetupwait/setup.exe)
setup_installer(presetupwait "Title=Presetup wait\r\nPresetup=\"${recorder}\" pre\r\n")
wine_scenario(setup.presetup_hides_dialog
  env "VAK_DIALOG=Presetup wait"
  start ${setup_installers}/presetupwait.exe
  wait-dialog "Presetup wait"
  click 1
  expect-exit 0
  expect-file record.txt "params= pre| "
  expect-file record.txt "dialog=hidden|"
  expect-file data.txt "data")
