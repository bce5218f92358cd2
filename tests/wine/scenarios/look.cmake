# The installer's look: tests/product/look.sh makes one installer per option
# set of `vak sfx` (and checks the Linux side); for each, the probe
# (programs/look_probe.cpp) reads the version resource, the icon sizes,
# the manifest and the logos back through the Windows API, and then the
# installer runs silently and extracts its file.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Look scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()
add_executable(look_probe ${CMAKE_CURRENT_LIST_DIR}/../programs/look_probe.cpp)
target_compile_options(look_probe PRIVATE -Wall -Wextra)
target_link_options(look_probe PRIVATE -static)
target_link_libraries(look_probe PRIVATE version user32 gdi32)

set(look_work ${CMAKE_CURRENT_BINARY_DIR}/product/look)
add_test(NAME product.look
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/product/look.sh ${VAK_TOOL} $<TARGET_FILE:quovexsfx> ${look_work})
set_tests_properties(product.look PROPERTIES FIXTURES_SETUP product_look TIMEOUT 120)

# look_scenario(SET CHECKS): the probe's checks on SET.exe, then a silent run.
string(REPLACE "/" "\\" look_dir "Z:${look_work}")
function(look_scenario set checks)
  wine_scenario(look.${set}
    start-with $<TARGET_FILE:look_probe> " ${look_dir}\\${set}.exe ${checks}"
    expect-exit 0
    start ${look_work}/${set}.exe " /s"
    expect-exit 0
    expect-file readme.txt "look payload")
  set_tests_properties(wine.look.${set} PROPERTIES FIXTURES_REQUIRED "wine;product_look")
endfunction()

# The fixture icon's images are solid red, green, blue (bitmaps) and yellow
# (the 256 pixel PNG); the module's own icon has the same four sizes.
set(author_icon "icon=16:ff0000,32:00ff00,48:0000ff,256:ffff00")
set(author_version "\"version:ProductName=My App\" version:FileVersion=1.2.3.4 fixed=1.2.3.4")

look_scenario(none "icon=16,32,48,256 no-version level=none logo=92x302 logo2x=none")
look_scenario(icon "${author_icon} no-version level=none logo2x=none")
look_scenario(version "${author_version} version:ProductVersion=1.2 \"version:FileDescription=My App installer\" level=none")
look_scenario(logo "logo=92x302 logo2x=none icon=16,32,48,256 no-version")
look_scenario(logo2x "logo=92x302 logo2x=184x604")
look_scenario(level "level=requireAdministrator no-version")
set(all_checks "${author_icon} ${author_version} version:CompanyName=Quovex \"version:LegalCopyright=(c) 2024 Quovex\" level=asInvoker logo=92x302 logo2x=184x604")
look_scenario(all "${all_checks}")
look_scenario(all-signed "${all_checks}")

# The README's walkthrough installer (tests/product/walkthrough.sh): the
# version and product name Explorer shows, the author's icon at every size,
# the execution level and both logos.
string(REPLACE "/" "\\" walkthrough_exe "Z:${CMAKE_CURRENT_BINARY_DIR}/product/walkthrough/MyAppSetup.exe")
wine_scenario(look.walkthrough
  start-with $<TARGET_FILE:look_probe>
    " ${walkthrough_exe} \"version:ProductName=My App\" version:FileVersion=1.2.3.4 fixed=1.2.3.4 icon=16,32,48,256 level=asInvoker logo=92x302 logo2x=184x604"
  expect-exit 0)
set_tests_properties(wine.look.walkthrough PROPERTIES FIXTURES_REQUIRED "wine;product_walkthrough")
