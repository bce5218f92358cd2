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
