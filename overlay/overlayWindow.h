// The overlay: the tool's one window, its font and status line, and the controller thread's
// message loop, which steps a frame whenever no message is waiting and the run is not paused.
#pragma once
#include <windows.h>

#include <string>

// Sets the status line, registers the window class, creates, shows and paints the overlay; false on failure,
// with the class not left registered.
bool createOverlay(const std::string& statusText);

// Replaces the status line; the window changes at the next paint.
void setStatus(const std::string& text);

// The status line's text.
const std::string& statusLine();

// Invalidates the whole overlay with erasing (once until its next paint); it is painted when the loop next dispatches.
// A request merged into one whose update region was then validated without a paint is made again.
void requestRepaint();

// Paints the overlay at once if any of it is invalid, or if a request was lost to a validation without a paint.
void repaintNow();

// Writes text at (x, y) of dc in the colour, with the device context's background settings.
void drawText(HDC dc, int x, int y, const std::string& text, COLORREF colour);

// The status line at (0, 318) in black.
void drawStatusLine(HDC dc);

// The overlay's step of the shutdown: nothing to release; true.
bool shutdownOverlay();

// Destroys the window and unregisters its class, so that the library can be loaded again; for the unload only.
void destroyOverlay();

// The overlay window, or null before it exists.
HWND overlayWindow();

// The overlay's window procedure. It refuses WM_CLOSE (the window goes with the library) and lets no
// exception out.
LRESULT CALLBACK overlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace UI {
// Runs the message loop until WM_QUIT (its wParam is the result) or a failed GetMessageA (1); each frame
// step runs as a command (runCommand).
int loop();
}  // namespace UI
