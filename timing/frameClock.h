// The time and drawing the game sees: the virtual clock, the frame gate and the render gate.
// virtualTime and gatedBitBlt replace the game's timeGetTime and BitBlt imports and run on the
// game's threads; the rest runs on the controller thread. Everything comes into being on first use.
// Layer row mirelund_timing.
#pragma once
#include <windows.h>

#include <cstdint>

// Milliseconds per frame handed to the game.
constexpr std::uint32_t frameStepMs = 16;

// Replacement of timeGetTime: returns the virtual clock to every thread; a read of the gate's thread
// (any thread's while no window is set) also opens the frame gate, and returns the time as it was when it
// opened it, so that it never sees the advance its own opening allowed.
DWORD WINAPI virtualTime();

// From now on only the clock reads of the thread that runs the game's loop open the frame gate: the window's
// thread if it reads the clock first, else the first thread that both draws into the window (a BitBlt onto a
// device context of it) and then reads the clock, the game running its loop on a thread of its own. It is
// decided once, by the first such read. A game's timer or sound thread reads the clock too, draws nowhere in
// the window, and cannot end a wait meant for the loop. Null lets every thread's reads open the gate.
void setGateWindow(HWND window);

// A wait whose pass the game's loop has left without a clock read for this long says so to its watch.
constexpr std::uint32_t stalledWaitMs = 2000;
constexpr std::uint32_t stalledWaitEveryMs = 250;

// Called on the waiting thread every stalledWaitEveryMs while a wait has waited stalledWaitMs or more for
// the game's clock read, with the milliseconds waited, and once with 0 when that wait ends.
using StalledWaitWatch = void (*)(std::uint32_t waitedMs);

// Sets the watch of the waits that stall (null: none).
void setStalledWaitWatch(StalledWaitWatch watch);

// While on, every wait returns at once, also one that is spinning: the user gave up what waited.
void giveUpWaits(bool on);

// The virtual clock (base + frames x 16, wrapping), taking the base from the real clock on first use; leaves the gate alone.
std::uint32_t peekVirtualTime();

// Moves the virtual clock on by one frame (atomic); nothing once the clock is stopped.
void advanceFrame();

// The base that the first query takes is the real clock plus offset (modulo 2^32) from now on: the game's
// clock as an earlier copy of the library handed it on. Before the first query.
void startVirtualClockFrom(std::uint32_t offset);

// Stops the virtual clock for good (advanceFrame does nothing from now on) and returns how far the game's
// clock is then ahead of the real one (modulo 2^32): the library lets go and the game's clock runs on from
// there. Every call returns what the first did. Any thread.
std::uint32_t stopVirtualClock();

// Makes n passes, each ending once the game has read its clock after the pass cleared the gate; n <= 0 returns at once,
// and so does every wait once the tool is stopping (host/toolPhase.h), also one that is spinning: the game may not
// read its clock again.
void waitTicks(std::int32_t n);

// Returns once the thread of the game's loop has drawn after one of its clock reads since the last advance, or
// read its clock maxReads times since it; at once once the tool is stopping or the waits are given up. It leaves
// the gate alone.
void waitLoopDraw(std::uint32_t maxReads);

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

// What the thread of the game's loop did since the last advance: its clock reads, and how many of them came
// before its first draw after one of them (0: it has not drawn since; a game draws after its ticks).
struct LoopSinceAdvance {
  std::uint32_t reads = 0;
  std::uint32_t readsBeforeDraw = 0;
};
LoopSinceAdvance loopSinceAdvance();
