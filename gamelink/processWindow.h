// The search for the window a process draws in and takes input on, for the library (the game window) and the
// launcher (the game has shown its window).
// Layer row mirelund_window_search.
#pragma once
#include <windows.h>

// The first visible top-level window of the process in the system's enumeration order, or null.
HWND firstVisibleWindowOf(DWORD processId);
