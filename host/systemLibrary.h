// Loading a library of Windows at run time from the system folder alone:
// by its bare name the loader looks in the game's folder first, where any file of that name would run inside
// the game. Any thread.
// Layer row mirelund_system_library.
#pragma once
#include <windows.h>

// Loads the named library (a file name such as "dbghelp.dll") from the system folder; null, with the last
// error set, when it is not there or cannot be loaded.
HMODULE loadSystemLibrary(const char* fileName);
