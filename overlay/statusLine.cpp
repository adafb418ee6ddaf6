#include "overlay/statusLine.h"

namespace {

HWND window = nullptr;
// Set while the whole window waits for its paint: asking again would only cost another server call a step.
bool wholeInvalid = false;
std::string status;
bool (*repaintsHeld)() = nullptr;
bool due = false;

}  // namespace

void setStatus(const std::string& text) { status = text; }

const std::string& statusLine() { return status; }

void requestRepaint() {
  // With no window a null handle would invalidate every window on the desktop.
  if (!window) return;
  if (repaintsHeld && repaintsHeld()) {
    due = true;
    return;
  }
  due = false;
  if (wholeInvalid) return;
  wholeInvalid = InvalidateRect(window, nullptr, TRUE) != FALSE;
}

void repaintNow() {
  if (due) requestRepaint();
  UpdateWindow(window);
  // A paint clears the flag.
  if (!wholeInvalid) return;
  renewLostRepaint();
  UpdateWindow(window);
}

HWND overlayWindow() { return window; }

void setOverlayWindow(HWND target) {
  window = target;
  wholeInvalid = false;
  due = false;
}

void noteOverlayPainted() {
  // Only a paint of the whole window shows what was due; one of an uncovered part does not.
  if (wholeInvalid) due = false;
  wholeInvalid = false;
}

// The flag still set although nothing is waiting to be painted: the update region was validated without
// a paint (by another program, or a paint that was not ours), and every request merged since would be
// lost with it. Ask again.
void renewLostRepaint() {
  if (!wholeInvalid) return;
  wholeInvalid = false;
  requestRepaint();
}

void holdRepaintsWhile(bool (*held)()) { repaintsHeld = held; }

bool repaintDue() { return due; }
