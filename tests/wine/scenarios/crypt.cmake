# Encrypted installers: entries encrypted (vak create -p), and entries and
# headers encrypted (-hp). The driver types the password into the
# module's password prompt.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Encryption scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(crypt_installers ${CMAKE_CURRENT_BINARY_DIR}/crypt-installers)
file(MAKE_DIRECTORY ${crypt_installers}/stage)
string(REPEAT "secret installer contents\r\n" 200 crypt_text)
file(WRITE ${crypt_installers}/stage/readme.txt "${crypt_text}")
set(crypt_password "open sesame, please")

foreach(kind entries headers)
  if(kind STREQUAL "entries")
    set(option -p)
  else()
    set(option -hp)
  endif()
  add_custom_command(
    OUTPUT ${crypt_installers}/${kind}.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${crypt_installers}/${kind}.exe
    COMMAND ${VAK_TOOL} create -y --sfx=$<TARGET_FILE:quovexsfx> -m3 --no-solid ${option} ${crypt_password}
            ${crypt_installers}/${kind}.exe readme.txt
    WORKING_DIRECTORY ${crypt_installers}/stage
    DEPENDS quovexsfx ${VAK_TOOL}
    VERBATIM)
endforeach()
add_custom_target(crypt_installers ALL
  DEPENDS ${crypt_installers}/entries.exe ${crypt_installers}/headers.exe)

set(caption "Quovex self-extracting archive")

wine_scenario(crypt.entries
  start ${crypt_installers}/entries.exe " /s"
  wait-dialog "Enter password"
  expect-text-contains 102 readme.txt
  set-text 101 ${crypt_password}
  click 1
  expect-exit 0
  expect-file readme.txt "secret installer contents")

# A wrong password: the CRC check fails, the file is not kept, code 3.
wine_scenario(crypt.entries_wrong_password
  start ${crypt_installers}/entries.exe " /s"
  wait-dialog "Enter password"
  set-text 101 "open sesame"
  click 1
  wait-gone
  wait-dialog Error
  click 1
  wait-gone
  wait-dialog ${caption}
  expect-text-contains 103 "CRC failed in the encrypted file readme.txt (wrong password ?)"
  click 1
  expect-exit 3
  expect-no-file readme.txt)

# Encrypted headers: the password is asked for before the start dialog
# appears, and serves the extraction as well.
wine_scenario(crypt.headers
  start ${crypt_installers}/headers.exe " /s"
  wait-dialog "Enter password"
  set-text 101 ${crypt_password}
  click 1
  expect-exit 0
  expect-file readme.txt "secret installer contents")

wine_scenario(crypt.headers_cancel
  start ${crypt_installers}/headers.exe
  wait-dialog "Enter password"
  click 2
  expect-exit 255)
