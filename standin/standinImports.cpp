/*
 * Thin wrappers that hand arguments and results through unchanged, so a BitBlt failure reaches the
 * caller as zero.
 */
#include "standin/standinImports.h"

#include <mmsystem.h>

__declspec(noinline) DWORD callTimeGetTime() { return timeGetTime(); }

__declspec(noinline) BOOL
    callBitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  return BitBlt(dest, x, y, width, height, src, srcX, srcY, rop);
}
