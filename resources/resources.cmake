# Resources of the module (included from the top-level CMakeLists.txt after
# the quovexsfx target is declared): the string table is generated from
# messages.def at build time, and module.rc is recompiled whenever one of
# the files it pulls in changes (the resource compiler reports no
# dependencies of its own).
set(VAK_RES_DIR ${CMAKE_SOURCE_DIR}/resources)
set(VAK_RES_OUT ${CMAKE_BINARY_DIR}/resources)
add_custom_command(
  OUTPUT ${VAK_RES_OUT}/strings.rci
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VAK_RES_DIR}/messages.def -DOUTPUT=${VAK_RES_OUT}/strings.rci
          -P ${VAK_RES_DIR}/string_table.cmake
  DEPENDS ${VAK_RES_DIR}/messages.def ${VAK_RES_DIR}/string_table.cmake
  COMMENT "Generating the string table from messages.def")
set_source_files_properties(${VAK_RES_DIR}/module.rc PROPERTIES OBJECT_DEPENDS
  "${VAK_RES_OUT}/strings.rci;${VAK_RES_DIR}/resource_ids.h;${VAK_RES_DIR}/app.ico;${VAK_RES_DIR}/logo.bmp;${VAK_RES_DIR}/module.manifest")
target_include_directories(quovexsfx PRIVATE ${VAK_RES_OUT} ${VAK_RES_DIR})
