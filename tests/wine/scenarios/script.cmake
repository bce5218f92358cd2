# The installer script as authors write it, run by the module itself:
#  - script.silent: a silent install into a folder relative to where the
#    installer runs (Path=.\App), the old file replaced without a question
#    (Overwrite=1), leftovers deleted before extraction (Delete=*.tmp), the
#    caption and destination never shown (Silent=1);
#  - script.saved_destination: SavePath remembers the folder the user
#    confirmed; the next run of the same installer proposes it again,
#    read back from the registry of the Wine prefix.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Script scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(script_installers ${CMAKE_CURRENT_BINARY_DIR}/script-installers)
file(MAKE_DIRECTORY ${script_installers}/stage)
file(WRITE ${script_installers}/stage/keep.txt "new keep\r\n")
file(WRITE ${script_installers}/stage/fresh.txt "fresh file\r\n")

# script_installer(NAME SCRIPT): ${script_installers}/NAME.exe, compressed,
# with the script as its comment.
function(script_installer name script)
  file(WRITE ${script_installers}/${name}.txt "${script}")
  add_custom_command(
    OUTPUT ${script_installers}/${name}.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${script_installers}/${name}.exe
    COMMAND ${VAK_TOOL} create -y -m3 --no-solid --sfx=$<TARGET_FILE:quovexsfx> -z ${script_installers}/${name}.txt
            ${script_installers}/${name}.exe keep.txt fresh.txt
    WORKING_DIRECTORY ${script_installers}/stage
    DEPENDS quovexsfx ${VAK_TOOL} ${script_installers}/${name}.txt
    VERBATIM)
  add_custom_target(script_installer_${name} ALL DEPENDS ${script_installers}/${name}.exe)
endfunction()

script_installer(silent
  "Title=Scripted install\r\nPath=.\\App\r\nOverwrite=1\r\nSilent=1\r\nDelete=*.tmp\r\n")
script_installer(saved
  "Title=Saved destination\r\nPath=C:\\ScriptTarget\r\nSavePath\r\n")

wine_scenario(script.silent
  write-file App/keep.txt "old keep"
  write-file App/old.tmp "leftover"
  write-file App/notes.txt "untouched"
  start ${script_installers}/silent.exe
  expect-exit 0
  expect-file App/keep.txt "new keep"
  expect-file App/fresh.txt "fresh file"
  expect-file App/notes.txt "untouched"
  expect-no-file App/old.tmp)

wine_scenario(script.saved_destination
  start ${script_installers}/saved.exe
  wait-dialog "Saved destination"
  expect-text 101 "C:\\ScriptTarget"
  set-text 101 "C:\\ChosenFolder"
  click 1
  expect-exit 0
  expect-file "C:/ChosenFolder/keep.txt" "new keep"
  start ${script_installers}/saved.exe
  wait-dialog "Saved destination"
  expect-text 101 "C:\\ChosenFolder"
  click 2
  expect-exit 255)
