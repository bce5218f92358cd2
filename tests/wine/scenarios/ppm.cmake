# Text compressed with the PPM model, extracted by the module: one solid
# group whose entries continue one model, and a second installer mixing a
# small model order with a large one's memory size.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "PPM scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(ppm_installers ${CMAKE_CURRENT_BINARY_DIR}/ppm-installers)
set(ppm_stage ${ppm_installers}/stage)
file(MAKE_DIRECTORY ${ppm_stage}/docs)
set(ppm_text "")
foreach(i RANGE 1 300)
  string(APPEND ppm_text "Line ${i}: the installer unpacks this text with its PPM model.\r\n")
endforeach()
file(WRITE ${ppm_stage}/docs/guide.txt "${ppm_text}")
file(WRITE ${ppm_stage}/docs/notes.txt "Short notes continue the same model.\r\n")
file(WRITE ${ppm_stage}/readme.txt "Read me first.\r\n")

function(ppm_installer name)
  add_custom_command(
    OUTPUT ${ppm_installers}/${name}.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${ppm_installers}/${name}.exe
    COMMAND ${VAK_TOOL} create -y -m3 --no-solid -mc ppm ${ARGN} --sfx=$<TARGET_FILE:quovexsfx>
            ${ppm_installers}/${name}.exe readme.txt docs
    WORKING_DIRECTORY ${ppm_stage}
    DEPENDS quovexsfx ${VAK_TOOL}
    VERBATIM)
  add_custom_target(ppm_installer_${name} ALL DEPENDS ${ppm_installers}/${name}.exe)
endfunction()

ppm_installer(solid --solid)
ppm_installer(order2 --ppm-order=2 --ppm-mem=64)

foreach(name solid order2)
  wine_scenario(ppm.${name}
    start ${ppm_installers}/${name}.exe " /s"
    expect-exit 0
    expect-file readme.txt "Read me first."
    expect-file docs/guide.txt "Line 300: the installer unpacks this text"
    expect-file docs/notes.txt "continue the same model")
endforeach()
