# Installation and the Debian package of the native tree.
#
#   cmake --install build/native --prefix /usr/local
#   cpack --config build/native/CPackConfig.cmake      (a .deb)
#
# installs the vak tool, both self-extractor modules and the man page:
#   bin/vak
#   share/quovexsfx/i686/quovexsfx.exe     the release module (vak sfx's default)
#   share/quovexsfx/x86_64/quovexsfx.exe
#   share/man/man1/vak.1
# The modules come from the MinGW trees (presets mingw32 and mingw64), which
# must be built first; vak finds them relative to its own file.
include(GNUInstallDirs)

set(VAK_MODULE_I686 "${CMAKE_SOURCE_DIR}/build/mingw32/quovexsfx.exe" CACHE FILEPATH
    "The i686 module to install (build it with the mingw32 preset)")
set(VAK_MODULE_X86_64 "${CMAKE_SOURCE_DIR}/build/mingw64/quovexsfx.exe" CACHE FILEPATH
    "The x86_64 module to install (build it with the mingw64 preset)")

install(TARGETS vak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A missing module stops the installation with one clear line.
install(CODE "
  foreach(m \"${VAK_MODULE_I686}\" \"${VAK_MODULE_X86_64}\")
    if(NOT EXISTS \"\${m}\")
      message(FATAL_ERROR \"no module \${m}: build the mingw32 and mingw64 presets first\")
    endif()
  endforeach()")
install(FILES ${VAK_MODULE_I686} DESTINATION ${CMAKE_INSTALL_DATADIR}/quovexsfx/i686)
install(FILES ${VAK_MODULE_X86_64} DESTINATION ${CMAKE_INSTALL_DATADIR}/quovexsfx/x86_64)
install(FILES ${CMAKE_SOURCE_DIR}/docs/vak.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quovexsfx)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_VENDOR "Quovex")
set(CPACK_PACKAGE_CONTACT "Quovex SFX developers <dev@quovex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Self-extracting installers for Windows, built on Linux")
set(CPACK_PACKAGE_DESCRIPTION
    "The vak tool creates, lists, tests and extracts archives in the Vak block\nformat and makes self-extracting Windows installers from them with the\nQuovex SFX modules (i686 and x86_64) that this package ships.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
if(PNG_FOUND)
  # vak decodes PNG logos with libpng.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libpng16-16")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
