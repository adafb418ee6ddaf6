// What the modules below the overlay set for it to show: the status line's text, the overlay's window handle
// and the request to repaint it. The overlay window hands its handle in when it is made and reads the text
// when it paints; nothing here knows the window's procedure. Controller thread.
// Layer row mirelund_overlay_status.
#pragma once
#include <windows.h>

#include <string>

// Replaces the status line; the window changes at the next paint.
void setStatus(const std::string& text);

const std::string& statusLine();

// Invalidates the whole overlay with erasing (once until its next paint); it is painted when the loop next dispatches.
// A request merged into one whose update region was then validated without a paint is made again.
void requestRepaint();

// Paints the overlay at once if any of it is invalid, or if a request was lost to a validation without a paint.
void repaintNow();

// The overlay window, or null before it exists.
HWND overlayWindow();

// For the overlay window: the window requests go to from now on (null: none, a request then does nothing);
// a request waiting for the window before is forgotten.
void setOverlayWindow(HWND window);

// For the overlay window's paint: the whole window is being painted, so the next request asks again.
void noteOverlayPainted();

// For the overlay loop with no message waiting: a request whose update region was validated without a paint
// is made again.
void renewLostRepaint();

// For the overlay loop: while held() is true a request only notes that a repaint is due, and the loop asks
// again when its time has come; a request made while it is false asks at once, for what was due too. Null
// (the start): never held.
void holdRepaintsWhile(bool (*held)());

// Whether a held request waits to be made.
bool repaintDue();
