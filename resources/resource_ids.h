/* Identifiers shared by the resource script and the code: resources of the
   module and the control ids of each dialog template.

   Plain #defines in C syntax, because the resource compiler reads this file
   through the C preprocessor. Several dialogs reuse the same small numbers;
   the prefix names the dialog a control belongs to. */
#ifndef VAK_RESOURCE_IDS_H
#define VAK_RESOURCE_IDS_H

/* Images of the module. The logo for 144 DPI and above (twice the size)
   is optional: `vak sfx --logo-2x` adds it. */
#define IDI_APP 100
#define IDB_LOGO 101
#define IDB_LOGO_2X 102

/* Every dialog control without an identifier of its own. */
#define IDC_NONE (-1)

/* STARTDLG: the start dialog. IDOK is Install (later Close), IDCANCEL Cancel. */
#define IDC_START_DESTINATION 101
#define IDC_START_BROWSE 102
#define IDC_START_PANE 103
#define IDC_START_PROGRESS 104
#define IDC_START_LOGO 105

/* GETPASSWORD1: the password prompt. */
#define IDC_PASSWORD_EDIT 101
#define IDC_PASSWORD_NAME 102

/* ASKNEXTVOL: the request for the next volume. */
#define IDC_NEXTVOL_NAME 101
#define IDC_NEXTVOL_BROWSE 102

/* LICENSEDLG: the licence to accept. IDOK is Accept, IDCANCEL Decline. */
#define IDC_LICENSE_TEXT 101
#define IDC_LICENSE_LOGO 102

/* REPLACEFILEDLG: confirmation before an existing file is replaced. */
#define IDC_REPLACE_NAME 101
#define IDC_REPLACE_OLD_ICON 102
#define IDC_REPLACE_NEW_ICON 103
#define IDC_REPLACE_OLD_SIZE 104
#define IDC_REPLACE_NEW_SIZE 105
#define IDC_REPLACE_OLD_DATE 106
#define IDC_REPLACE_NEW_DATE 107
#define IDC_REPLACE_YES 108
#define IDC_REPLACE_NO 109
#define IDC_REPLACE_RENAME 110
#define IDC_REPLACE_YES_ALL 111
#define IDC_REPLACE_NO_ALL 112
#define IDC_REPLACE_CANCEL 113

/* RENAMEDLG: a new name for the output file. */
#define IDC_RENAME_OLD 101
#define IDC_RENAME_NEW 102

#endif
