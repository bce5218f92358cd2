# The processor fast paths of CRC32, AES and SHA-1 in the module's own code.
#
# cpu.fast_paths: the probe (programs/cpu_probe.cpp), linked with the core
# objects the module is made of, prints the paths it takes and checks them
# against published answers and the portable code. The i686 build runs in
# the emulator, whose processor model offers all three, so there all three
# must be taken; the x86_64 build takes whatever this machine offers.
#
# cpu.encrypted_stored: the module itself extracts 256 KiB stored and
# encrypted with the older key derivation (the SHA-1 that rewrites its
# input): every byte goes through the AES path and the folded CRC, and the
# module's own CRC check passes only if both are right.
add_executable(cpu_probe ${CMAKE_CURRENT_LIST_DIR}/../programs/cpu_probe.cpp)
target_link_libraries(cpu_probe PRIVATE vakcore)
target_compile_options(cpu_probe PRIVATE -Wall -Wextra)
target_link_options(cpu_probe PRIVATE -static)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(cpu_features pclmul,aes,sha)
else()
  set(cpu_features -)
endif()
wine_scenario(cpu.fast_paths
  start-with $<TARGET_FILE:cpu_probe> " ${cpu_features}"
  expect-exit 0)

if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Encrypted fast-path scenario skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(cpu_installers ${CMAKE_CURRENT_BINARY_DIR}/cpu-installers)
file(MAKE_DIRECTORY ${cpu_installers}/stage)
string(RANDOM LENGTH 262144 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" RANDOM_SEED 21 cpu_payload)
file(WRITE ${cpu_installers}/stage/payload.txt "BEGIN-${cpu_payload}-END")
add_custom_command(
  OUTPUT ${cpu_installers}/encrypted.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${cpu_installers}/encrypted.exe
  COMMAND ${VAK_TOOL} create --sfx=$<TARGET_FILE:quovexsfx> -m0 --crypt29 -p "fast paths"
          ${cpu_installers}/encrypted.exe payload.txt
  WORKING_DIRECTORY ${cpu_installers}/stage
  DEPENDS quovexsfx ${VAK_TOOL} ${cpu_installers}/stage/payload.txt
  VERBATIM)
add_custom_target(cpu_installer ALL DEPENDS ${cpu_installers}/encrypted.exe)

wine_scenario(cpu.encrypted_stored
  start ${cpu_installers}/encrypted.exe " /s"
  wait-dialog "Enter password"
  set-text 101 "fast paths"
  click 1
  expect-exit 0
  expect-file payload.txt "BEGIN-"
  expect-file payload.txt "-END")
