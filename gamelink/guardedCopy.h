// A copy out of memory that the game's threads may free or protect at any moment: a fault inside the
// copy fails it instead of ending the game. The copy runs in the caller's thread, with no system call (but
// when the process has no memory left for a fault handler), so that reading a few game values costs what
// reading them costs, not a round trip through the system.
// Layer row mirelund_gamelink.
#pragma once
#include <cstddef>

// Copies n bytes from source to destination; false when a byte of the source could not be read (the
// destination then holds an unspecified part of them). The destination must be the caller's own memory.
// Any thread; n 0: true.
bool guardedCopy(void* destination, const void* source, std::size_t n);
