// The module this code was linked into, as the one place that knows it: the library's (or a test program's,
// which links the code in). Its window classes, windows and dialogs belong to it. Any thread.
// Layer row mirelund_library_module.
#pragma once
#include <windows.h>

// The module holding this code, taken once from the system by an address inside it.
HMODULE libraryModule();
