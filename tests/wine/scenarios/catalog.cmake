# The message catalog and the HTML text view: translated dialog texts and
# messages, size factors, right-to-left layout, and the start text in the
# text pane.
#
# Under Wine without its browser engine the browser control exists but
# never offers a document, so the view waits its 10 seconds and shows the
# text through the plain-text fallback in the pane; the scenarios read it
# there.
#
# The installers hold one stored file; the catalogs are placed between the
# module and the archive by `vak sfx --catalog`. Keys are the CRC-32 of
# "s" + message text, or "$" + dialog name + dialog text.
if(NOT VAK_TOOL OR NOT EXISTS ${VAK_TOOL})
  message(STATUS "Catalog scenarios skipped: VAK_TOOL (the native vak tool) is not built")
  return()
endif()

set(catalog_dir ${CMAKE_CURRENT_BINARY_DIR}/catalog-installers)
file(MAKE_DIRECTORY ${catalog_dir}/stage)
file(WRITE ${catalog_dir}/stage/readme.txt "read me\r\n")

# The French catalog is the template that `vak catalog-template` writes for
# the module, with some texts translated and the start dialog made 1.5
# times as wide; so the template's keys are checked against the module's.
set(catalog_french
  "s/^3478d231=\"100\\*100\"/3478d231=\"150*100\"/"
  "s/=\"Quovex self-extracting archive\"/=\"Archive auto-extractible\"/"
  "s/=\"Install\"/=\"Installer\"/"
  "s/=\"Cancel\"/=\"Annuler\"/"
  "s/=\"Bro&wse...\"/=\"Pa\\&rcourir...\"/"
  "s/=\"Next volume\"/=\"Volume suivant\"/"
  "s/=\"The archive is either in unknown format or damaged\"/=\"Archive de format inconnu ou \\\\\"endommag\\\\\"\"/")
list(TRANSFORM catalog_french PREPEND "-e")
# Right to left.
file(WRITE ${catalog_dir}/rtl.cat "***messages**\r\n50a17ae8=\"RTL\"\r\n")

add_custom_command(
  OUTPUT ${catalog_dir}/readme.vak ${catalog_dir}/plain.exe ${catalog_dir}/fr.exe ${catalog_dir}/rtl.exe
         ${catalog_dir}/fr-noarchive.exe ${catalog_dir}/fr.cat
  COMMAND ${CMAKE_COMMAND} -E rm -f ${catalog_dir}/readme.vak
  COMMAND ${VAK_TOOL} create -y -m0 ${catalog_dir}/readme.vak readme.txt
  COMMAND ${VAK_TOOL} catalog-template $<TARGET_FILE:quovexsfx> ${catalog_dir}/template.cat
  COMMAND sh -c "out=$0; sed \"$@\" > \"$out\"" ${catalog_dir}/fr.cat ${catalog_french}
          ${catalog_dir}/template.cat
  COMMAND ${VAK_TOOL} sfx -y $<TARGET_FILE:quovexsfx> ${catalog_dir}/readme.vak ${catalog_dir}/plain.exe
  COMMAND ${VAK_TOOL} sfx -y --catalog ${catalog_dir}/fr.cat $<TARGET_FILE:quovexsfx> ${catalog_dir}/readme.vak
          ${catalog_dir}/fr.exe
  COMMAND ${VAK_TOOL} sfx -y --catalog ${catalog_dir}/rtl.cat $<TARGET_FILE:quovexsfx> ${catalog_dir}/readme.vak
          ${catalog_dir}/rtl.exe
  # The module and a catalog, but no archive.
  COMMAND sh -c "cat \"$1\" \"$2\" > \"$0\"" ${catalog_dir}/fr-noarchive.exe $<TARGET_FILE:quovexsfx>
          ${catalog_dir}/fr.cat
  WORKING_DIRECTORY ${catalog_dir}/stage
  DEPENDS quovexsfx ${VAK_TOOL} ${catalog_dir}/rtl.cat
  VERBATIM)
# A script whose Text is HTML.
file(WRITE ${catalog_dir}/text-script.txt
  "Text\r\n{\r\n<p>Bienvenue dans <b>l'installation</b>.</p>Appuyez   sur &laquo;Installer&raquo;.\r\n}\r\n")
add_custom_command(
  OUTPUT ${catalog_dir}/text.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${catalog_dir}/text.exe
  COMMAND ${VAK_TOOL} create -y -m0 --sfx=$<TARGET_FILE:quovexsfx> --comment=${catalog_dir}/text-script.txt
          ${catalog_dir}/text.exe readme.txt
  WORKING_DIRECTORY ${catalog_dir}/stage
  DEPENDS quovexsfx ${VAK_TOOL} ${catalog_dir}/text-script.txt
  VERBATIM)
# A licence in HTML, with a catalog that translates the licence dialog's
# buttons ($LICENSEDLGAccept and $LICENSEDLGDecline).
file(WRITE ${catalog_dir}/license-script.txt
  "License=Conditions\r\n{\r\n<b>Accord</b> de licence<br>Lisez-le.\r\n}\r\n")
file(WRITE ${catalog_dir}/license.cat "***messages**\r\n05d8c9ea=\"Accepter\"\r\nf5b348e1=\"Refuser\"\r\n")
add_custom_command(
  OUTPUT ${catalog_dir}/license.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${catalog_dir}/license.vak
  COMMAND ${VAK_TOOL} create -y -m0 --comment=${catalog_dir}/license-script.txt ${catalog_dir}/license.vak readme.txt
  COMMAND ${VAK_TOOL} sfx -y --catalog ${catalog_dir}/license.cat $<TARGET_FILE:quovexsfx> ${catalog_dir}/license.vak
          ${catalog_dir}/license.exe
  WORKING_DIRECTORY ${catalog_dir}/stage
  DEPENDS quovexsfx ${VAK_TOOL} ${catalog_dir}/license-script.txt ${catalog_dir}/license.cat
  VERBATIM)
add_custom_target(catalog_installers ALL
  DEPENDS ${catalog_dir}/plain.exe ${catalog_dir}/fr.exe ${catalog_dir}/rtl.exe ${catalog_dir}/fr-noarchive.exe
          ${catalog_dir}/text.exe ${catalog_dir}/license.exe)

set(english "Quovex self-extracting archive")
set(french "Archive auto-extractible")

# Without a catalog: English texts, left to right; the default start text
# is in the pane. Then the same installer with the French catalog: every
# translated text, and the dialog 150 % as wide as before, as high.
wine_scenario(catalog.translated
  start ${catalog_dir}/plain.exe
  wait-dialog ${english}
  expect-text 1 Install
  expect-text 2 Cancel
  expect-text-contains 103 "Press Install button to start extraction."
  expect-no-exstyle 0 400000
  remember-size
  click 2
  expect-exit 255
  start ${catalog_dir}/fr.exe
  wait-dialog ${french}
  expect-text 1 Installer
  expect-text 2 Annuler
  expect-text 102 Pa&rcourir...
  expect-class 103 RichEdit
  expect-size-ratio 150 100
  click 2
  expect-exit 255)

# Messages through LoadText are translated too: without an archive the
# pane reads the translated message 120, escaped quotes included.
wine_scenario(catalog.message
  start ${catalog_dir}/fr-noarchive.exe
  wait-dialog ${french}
  expect-text-contains 103 "Archive de format inconnu ou"
  click 2
  expect-exit 255)

# A catalog that reads right to left mirrors the dialog and, through
# inheritance, its controls.
wine_scenario(catalog.rtl
  start ${catalog_dir}/rtl.exe
  wait-dialog ${english}
  expect-exstyle 0 400000     # WS_EX_LAYOUTRTL
  expect-exstyle 1 400000
  expect-text 1 Install
  click 2
  expect-exit 255)

# The script's Text replaces the default text: tags and entities gone, the
# run of spaces one space.
wine_scenario(catalog.script_text
  env "WINEDLLOVERRIDES=winedbg.exe,winemenubuilder.exe=d"
  start ${catalog_dir}/text.exe
  wait-dialog ${english}
  expect-text-contains 103 "Bienvenue dans l'installation."
  expect-text-contains 103 "Appuyez sur Installer."
  click 2
  expect-exit 255)

# The licence text appears in the licence dialog (through the fallback, in
# its edit field), whose buttons the catalog translated; Decline is a user
# break.
wine_scenario(catalog.license
  start ${catalog_dir}/license.exe
  wait-dialog Conditions
  expect-text 1 Accepter
  expect-text 2 Refuser
  expect-text-contains 101 "Accord de licence"
  expect-text-contains 101 "Lisez-le."
  click 2
  expect-exit 255)
