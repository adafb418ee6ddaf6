// The game's calls of the two imports the tool replaces. Each call reads the import slot anew
// (non-inlined wrappers in their own file), so a slot patched while the loop runs takes effect
// at the next call; tests/standin checks the generated code.
#pragma once
#include <windows.h>

// timeGetTime from winmm.dll, through its import slot.
DWORD callTimeGetTime();

// BitBlt from gdi32.dll, through its import slot; arguments and result as BitBlt's.
BOOL callBitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
