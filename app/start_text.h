// The default start text: the installer's help shown in the start dialog's
// pane when the archive's script supplies no text of its own.
#pragma once

enum { kStartTextSize = 8192 };

// Messages 150 to 155, each preceded by one blank, into buffer (size bytes,
// always terminated; what does not fit is cut).
void BuildDefaultStartText(char* buffer, int size);
