// The time and drawing the game sees: the virtual clock, the frame gate and the render gate.
// virtualTime and gatedBitBlt replace the game's timeGetTime and BitBlt imports and run on the
// game's threads; the rest runs on the controller thread. Everything comes into being on first use.
#pragma once
#include <windows.h>

#include <cstdint>

// Milliseconds per frame handed to the game.
constexpr std::uint32_t frameStepMs = 16;

// Replacement of timeGetTime: returns the virtual clock to every thread; a read of the gate's thread
// (any thread's while none is set) also opens the frame gate, and returns the time as it was when it
// opened it, so that it never sees the advance its own opening allowed.
DWORD WINAPI virtualTime();

// Only clock reads of this thread open the frame gate from now on; 0 lets every thread's reads open it.
// A game's timer or sound thread reads the clock on its own, and would otherwise end a wait that is
// meant for the game's loop.
void setGateThread(std::uint32_t threadId);

// The virtual clock (base + frames x 16, wrapping), taking the base from the real clock on first use; leaves the gate alone.
std::uint32_t peekVirtualTime();

// Moves the virtual clock on by one frame (atomic).
void advanceFrame();

// Makes n passes, each ending once the game has read its clock after the pass cleared the gate; n <= 0 returns at once,
// and so does every wait once the waits are cancelled, also one that is spinning.
void waitTicks(std::int32_t n);

// Cancels every wait from now on, for good: the tool is letting go of the game, which may not read its clock again.
// Any thread may call it.
void cancelWaits();

// Whether the waits are cancelled: what waited may not have happened, so callers stop what they were doing.
bool waitsCancelled();

// Replacement of BitBlt: swallowed (returns 1) while the render gate is closed, else the real BitBlt.
BOOL WINAPI gatedBitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                        DWORD rop);

// Opens (true) or closes (false) the render gate.
void setRenderGate(bool open);

// Whether the render gate lets the game's BitBlt calls through.
bool renderGateOpen();

// Whether the frame gate is open (a clock query came after the last clearing).
bool frameGateOpen();

// Frames advanced since load.
std::uint32_t advancedFrames();
