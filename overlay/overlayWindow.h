// The overlay: the tool's one window, its font and status line, and the controller thread's
// message loop, which steps a frame whenever no message is waiting and the run is not paused.
// The status line, the repaint requests and the window handle are kept in overlay/statusLine.h, below every
// module that sets them; this header offers them too.
// Layer row mirelund_overlay.
#pragma once
#include <windows.h>

#include <string>

#include "overlay/statusLine.h"

// Sets the status line, registers the window class in the library's module (host/libraryModule.h), creates,
// shows and paints the overlay; false on failure, with the class not left registered.
bool createOverlay(const std::string& statusText);

// Destroys the window and unregisters its class, so that the library can be loaded again; for the unload only.
void destroyOverlay();

// The overlay's window procedure. It refuses WM_CLOSE (the window goes with the library) and lets no
// exception out.
LRESULT CALLBACK overlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The loop is UI::loop, the one namespace of the library, as the README's fixed names have it: kept on purpose.
namespace UI {
// Runs the message loop until WM_QUIT (its wParam is the result) or a failed GetMessageA (1); each frame
// step runs as a command (runCommand).
int loop();
}  // namespace UI
