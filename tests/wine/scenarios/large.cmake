# An entry past 4 GiB through the module: the probe
# (programs/large_probe.cpp) writes an installer whose stored big.bin is
# 4 GiB + 15 bytes with its tail beyond 4 GiB, followed by after.txt; the
# module extracts it silently; the probe checks size, head, tail and
# after.txt, and removes the 4 GiB file. Writing 4 GiB (and its CRC) takes
# about a minute in the emulator, longer beside three other scenarios:
# the module gets ten.
add_executable(large_probe ${CMAKE_CURRENT_LIST_DIR}/../programs/large_probe.cpp)
target_link_libraries(large_probe PRIVATE vakpack)
target_link_options(large_probe PRIVATE -static)
wine_scenario(extract.large
  start-with $<TARGET_FILE:large_probe> " make Z:$<TARGET_FILE:quovexsfx> large.exe"
  expect-exit 0
  start-with large.exe " /s"
  exit-timeout 600
  expect-exit 0
  start-with $<TARGET_FILE:large_probe> " check"
  expect-exit 0)
set_tests_properties(wine.extract.large PROPERTIES TIMEOUT 900)
