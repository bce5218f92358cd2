# Multi-volume installers: a first volume made a self-extractor with
# `vak sfx`, followed by three more volumes, in the new numbering
# (setup.part1.exe, setup.part2.vak, ...) and the old one (setup.exe,
# setup.v00, ...). The files form one solid LZ group; a-big.txt (random
# text) spans volumes 1 to 3, c-tail.txt volumes 3 and 4 (volumes of
# 14 KiB: 40.7 KiB of a-big, then 7.3 KiB of c-tail). A set whose
# fourth volume has been renamed brings up the next-volume request.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Volume scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(vol ${CMAKE_CURRENT_BINARY_DIR}/volume-installers)
set(vol_stage ${vol}/stage)
file(MAKE_DIRECTORY ${vol_stage})
string(RANDOM LENGTH 60000 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" RANDOM_SEED 7 vol_big)
file(WRITE ${vol_stage}/a-big.txt "BEGIN-${vol_big}-END")
string(REPEAT "The volumes of this installer follow one another.\r\n" 400 vol_text)
file(WRITE ${vol_stage}/b-text.txt "${vol_text}")
string(RANDOM LENGTH 12000 ALPHABET "abcdefghijklmnopqrstuvwxyz" RANDOM_SEED 8 vol_tail)
file(WRITE ${vol_stage}/c-tail.txt "${vol_text}TAIL-${vol_tail}")
set(vol_files a-big.txt b-text.txt c-tail.txt)

# volume_set(DIR FIRST_VAK FIRST_EXE CREATE_OPTIONS...): the volumes in DIR,
# the first one joined with the module into FIRST_EXE. In the set "missing"
# the fourth volume is renamed to moved.bin, found only through the request;
# the rename is part of the same command, so a later build never repeats it
# on its own.
function(volume_set dir first_vak first_exe)
  set(outputs ${vol}/${dir}/${first_exe})
  set(rename "")
  if(dir STREQUAL "missing")
    list(APPEND outputs ${vol}/${dir}/moved.bin)
    set(rename COMMAND ${CMAKE_COMMAND} -E rename ${vol}/${dir}/setup.part4.vak ${vol}/${dir}/moved.bin)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${vol}/${dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vol}/${dir}
    COMMAND ${VAK_TOOL} create -y -v 14k -m3 --solid ${ARGN} ${vol}/${dir}/setup.vak ${vol_files}
    COMMAND ${VAK_TOOL} sfx -y $<TARGET_FILE:quovexsfx> ${vol}/${dir}/${first_vak} ${vol}/${dir}/${first_exe}
    ${rename}
    WORKING_DIRECTORY ${vol_stage}
    DEPENDS quovexsfx ${VAK_TOOL}
    VERBATIM)
endfunction()

volume_set(new setup.part1.vak setup.part1.exe)
volume_set(old setup.vak setup.exe --old-numbering)
volume_set(missing setup.part1.vak setup.part1.exe)
add_custom_target(volume_installers ALL
  DEPENDS ${vol}/new/setup.part1.exe ${vol}/old/setup.exe ${vol}/missing/moved.bin)

set(caption "Quovex self-extracting archive")

foreach(scheme new old)
  if(scheme STREQUAL "new")
    set(first ${vol}/new/setup.part1.exe)
  else()
    set(first ${vol}/old/setup.exe)
  endif()
  wine_scenario(volumes.${scheme}_numbering
    start ${first} " /s"
    expect-exit 0
    expect-file a-big.txt "BEGIN-"
    expect-file a-big.txt "-END"
    expect-file b-text.txt "follow one another"
    expect-file c-tail.txt "TAIL-")
endforeach()

# Cancel in the request: the entry that needed the volume fails and is
# not kept; what came before it is extracted.
# (wait-gone after each button that closes a dialog: the driver must not
# look for the next dialog while the last one is being destroyed.)
wine_scenario(volumes.missing_cancel
  start ${vol}/missing/setup.part1.exe
  wait-dialog ${caption}
  click 1
  wait-dialog "Next volume is required"
  expect-text-contains 101 "setup.part4.vak"
  click 2
  wait-gone
  wait-dialog Error
  click 1
  wait-gone
  wait-dialog ${caption}
  expect-text-contains 103 "The required volume is absent"
  click 1
  expect-exit 3
  expect-file a-big.txt "-END"
  expect-file b-text.txt "follow one another"
  expect-no-file c-tail.txt)

# The renamed volume's name typed into the request: extraction goes on.
wine_scenario(volumes.missing_renamed
  start ${vol}/missing/setup.part1.exe " /s"
  wait-dialog "Next volume is required"
  set-text 101 "Z:${vol}/missing/moved.bin"
  click 1
  expect-exit 0
  expect-file c-tail.txt "TAIL-")

# Browse: the open-file dialog starts in the first volume's folder with the
# expected name as its first filter; choosing the renamed file puts its
# path into the request, and OK continues there.
wine_scenario(volumes.missing_browse
  start ${vol}/missing/setup.part1.exe " /s"
  wait-dialog "Next volume is required"
  click 102
  wait-dialog "Next volume"
  expect-text 1136 "setup.part4.vak"
  set-text 1148 moved.bin
  click 1
  wait-gone
  wait-dialog "Next volume is required"
  expect-text-contains 101 moved.bin
  click 1
  expect-exit 0
  expect-file c-tail.txt "TAIL-")
