# Hostile names under Windows: the probe (programs/hostile_probe.cpp) joins
# the module and an archive whose names try to climb out of the destination
# (parent folders, drives, network roots, rooted and mixed-separator paths,
# a Unicode name, a stream name that is a path); the module extracts it
# silently into dest; the probe then checks that every file landed inside
# dest and nothing appeared next to it or above it. The refused stream
# name sets the CRC error's exit code without a message line.
add_executable(hostile_probe ${CMAKE_CURRENT_LIST_DIR}/../programs/hostile_probe.cpp)
target_link_libraries(hostile_probe PRIVATE vakpack)
target_link_options(hostile_probe PRIVATE -static)
wine_scenario(hostile.names
  start-with $<TARGET_FILE:hostile_probe> " make Z:$<TARGET_FILE:quovexsfx> hostile.exe"
  expect-exit 0
  cwd dest
  start-with hostile.exe " /s"
  expect-exit 3
  cwd .
  start-with $<TARGET_FILE:hostile_probe> " check"
  expect-exit 0)

# A link inside the destination (a folder link to a folder next to it,
# made by the probe): the module refuses every path through it with
# "Cannot create", extracts the rest, and nothing appears in or changes
# behind the link. The silent run ends on the start dialog with the error
# lines, after the message box that sums them up.
wine_scenario(hostile.links
  start-with $<TARGET_FILE:hostile_probe> " make-links Z:$<TARGET_FILE:quovexsfx> links.exe"
  expect-exit 0
  cwd dest
  start-with links.exe " /s"
  wait-dialog *
  expect-caption Error
  click 1
  wait-gone
  wait-dialog *
  expect-text-contains 103 "Cannot create dirlink\\new.txt"
  expect-text-contains 103 "Cannot create dirlink\\deep\\x.txt"
  expect-text-contains 103 "Cannot create dirlink\\target.txt"
  expect-text-contains 103 "Cannot create folder dirlink\\sub"
  click 1
  expect-exit 9
  cwd .
  start-with $<TARGET_FILE:hostile_probe> " check-links"
  expect-exit 0)

# Entries named ".", "sub\.." and the like (folders with read-only, hidden
# and system attributes, an old time, an access list that denies everyone
# and a stream; a file "." under Overwrite=1) name the destination itself:
# they are skipped, the rest is extracted silently, and the destination
# keeps its attributes, time and access list.
wine_scenario(hostile.destination_itself
  start-with $<TARGET_FILE:hostile_probe> " make-dots Z:$<TARGET_FILE:quovexsfx> dots.exe"
  expect-exit 0
  cwd dest
  start-with dots.exe " /s"
  expect-exit 0
  cwd .
  start-with $<TARGET_FILE:hostile_probe> " check-dots"
  expect-exit 0)
