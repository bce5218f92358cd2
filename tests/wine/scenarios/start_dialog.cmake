# The start dialog: its look, and the two ways of leaving it before Install.
set(caption "Quovex self-extracting archive")

# Caption and controls as the template gives them; the text pane has been
# replaced by a read-only rich-edit control; Install is the default button.
wine_scenario(start_dialog.controls
  start ${VAK_MODULE}
  wait-dialog ${caption}
  expect-text 1 Install
  expect-style 1 1            # BS_DEFPUSHBUTTON
  expect-text 2 Cancel
  expect-text 102 Bro&wse...
  expect-class 101 ComboBox
  expect-class 103 RichEdit
  expect-style 103 10800844   # WS_VISIBLE|WS_BORDER|ES_READONLY|ES_AUTOVSCROLL|ES_MULTILINE
  expect-class 104 msctls_progress32
  expect-class 105 Static
  expect-enabled 1
  expect-enabled 101
  expect-enabled 102
  click 2
  expect-exit 255)

wine_scenario(start_dialog.cancel
  start ${VAK_MODULE}
  wait-dialog ${caption}
  click 2
  expect-exit 255)

wine_scenario(start_dialog.close_box
  start ${VAK_MODULE}
  wait-dialog ${caption}
  close
  expect-exit 255)

# Esc in the dialog is Cancel as well.
wine_scenario(start_dialog.escape
  start ${VAK_MODULE}
  wait-dialog ${caption}
  key 27
  expect-exit 255)
