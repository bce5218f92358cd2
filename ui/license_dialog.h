// The licence to accept (LICENSEDLG): the script's License text with
// Accept and Decline, shown once during the start dialog's set-up.
//
// The dialog runs the script's licence phase itself, with its own window,
// so that the License command can give it its caption. Without a licence
// text it ends at once, as accepted.
#pragma once

// Runs LICENSEDLG owned by `owner` (the start dialog). False only when the
// user declined; a dialog that cannot be shown counts as accepted.
bool RunLicenseDialog(void* owner);
