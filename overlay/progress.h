// What the overlay shows and takes in while a long command keeps the controller thread from its loop: the
// command's progress on the status line, and Escape to stop it. Controller thread.
// Layer row mirelund_overlay_status.
#pragma once
#include <string>

// Puts the text on the status line and paints the overlay at once.
void showProgress(const std::string& text);

// Forgets an Escape pressed before now.
void forgetEscape();

// Whether Escape was pressed on the overlay (it has the keyboard focus) since the last look. The input
// that waits is taken in first: under Wine a key reaches the key state only then.
bool escapePressed();
