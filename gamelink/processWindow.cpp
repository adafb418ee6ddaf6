#include "gamelink/processWindow.h"

namespace {

struct WindowSearch {
  DWORD processId;
  HWND found;
};

// Every thread that owns a window also owns a hidden "Default IME" top-level window, which can come
// first in the enumeration; only a visible window can be the one the game draws in and takes input on.
BOOL CALLBACK takeFirstVisibleOfProcess(HWND window, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

HWND firstVisibleWindowOf(DWORD processId) {
  WindowSearch search = {processId, nullptr};
  EnumWindows(takeFirstVisibleOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
