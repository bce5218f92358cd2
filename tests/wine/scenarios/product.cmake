# The product as an installer author meets it: an installer signed after
# building, the README walkthrough, and the Debian package. Each preparing
# step is a shell script in tests/product run on the Linux side; the Wine
# scenarios then run what it made.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Product scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()
set(product_scripts ${CMAKE_SOURCE_DIR}/tests/product)
set(product_work ${CMAKE_CURRENT_BINARY_DIR}/product)

# Signed after building (osslsigncode, throw-away certificate): the
# signature verifies, a changed byte breaks it, and the signed installer
# still extracts everything.
add_test(NAME product.sign
         COMMAND bash ${product_scripts}/sign.sh ${VAK_TOOL} $<TARGET_FILE:quovexsfx> ${product_work}/sign)
set_tests_properties(product.sign PROPERTIES FIXTURES_SETUP product_signed TIMEOUT 60)
wine_scenario(product.signed
  start ${product_work}/sign/signed.exe " /s"
  expect-exit 0
  expect-file readme.txt "signed payload"
  expect-file docs/numbers.txt "19999")
set_tests_properties(wine.product.signed PROPERTIES FIXTURES_REQUIRED "wine;product_signed")

# The README's walkthrough, command for command, with this tree's module,
# then its installer as a user runs it.
get_filename_component(VAK_TOOL_DIR ${VAK_TOOL} DIRECTORY)
add_test(NAME product.walkthrough
         COMMAND bash ${product_scripts}/walkthrough.sh ${CMAKE_SOURCE_DIR}/README.md
                 ${VAK_TOOL_DIR} ${product_work}/walkthrough)
set_tests_properties(product.walkthrough PROPERTIES FIXTURES_SETUP product_walkthrough TIMEOUT 60
                     ENVIRONMENT "VAK_MODULE=$<TARGET_FILE:quovexsfx>")
# The programs folder as the module sees it: on 64-bit Windows a 32-bit
# program is given the "(x86)" one.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(programs_folder "C:\\Program Files (x86)")
else()
  set(programs_folder "C:\\Program Files")
endif()
wine_scenario(product.walkthrough
  start ${product_work}/walkthrough/MyAppSetup.exe ""
  wait-dialog "My App"
  expect-text 101 "${programs_folder}\\My App"
  click 1
  expect-exit 0
  expect-file "${programs_folder}\\My App\\readme.txt" "Hello from My App"
  expect-file "${programs_folder}\\My App\\docs\\manual.txt" "How to use My App")
set_tests_properties(wine.product.walkthrough PROPERTIES FIXTURES_REQUIRED "wine;product_walkthrough")

# The .deb of the native tree (the one VAK_TOOL was built in) with both
# modules; needs the mingw32 release module built (scripts/test.sh builds
# it first). Skipped (77) when the native tree has no package set-up.
add_test(NAME product.package
         COMMAND bash ${product_scripts}/package.sh ${VAK_TOOL_DIR} ${product_work}/package)
set_tests_properties(product.package PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
