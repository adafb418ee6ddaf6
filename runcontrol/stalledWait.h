// What the tool shows and takes in while one of its waits stands because the game's loop does not read its
// clock: the status line says so, and in a long command that Escape may stop, Escape ends the waits. The
// waits call the watch (setStalledWaitWatch, timing/frameClock.h). Controller thread.
// Layer row mirelund_runcontrol.
#pragma once
#include <cstdint>

// The watch of the waits: waitedMs above 0 while a wait stands, 0 when it has ended.
void watchStalledWait(std::uint32_t waitedMs);

// While on, Escape on the overlay during a standing wait gives every wait up until escapedWhileWaiting says
// so; off also takes the waits back.
void letEscapeEndWaits(bool on);

// Whether Escape gave the waits up since the last look; if so the waits wait again from now on.
bool escapedWhileWaiting();
