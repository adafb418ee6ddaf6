#include "overlay/progress.h"

#include <windows.h>

#include "overlay/statusLine.h"

void showProgress(const std::string& text) {
  setStatus(text);
  requestRepaint();
  repaintNow();
}

void forgetEscape() { GetAsyncKeyState(VK_ESCAPE); }

bool escapePressed() {
  MSG waiting;
  PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE);
  // The low bit: pressed since the last look, for a tap shorter than the time between two looks.
  const bool pressed = (GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0;
  return pressed && overlayWindow() && GetFocus() == overlayWindow();
}
