// The pace of synced steps (Playing and Recording): how long a frame lasts in real time, and the timer
// that spaces the frames so. Only real time between frames changes; what the game runs is the same.
// Portable: the caller reads the clock and sleeps.
// Layer row mirelund_runcontrol_portable.
#pragma once

#include <cstdint>

// The paces in the order the pace key cycles through them.
enum class Pace : std::uint32_t {
  Fast = 0,     // as fast as the game reads its clock (no wait)
  Game = 1,     // 16 ms a frame, the game's own speed
  Half = 2,     // 32 ms a frame
  Quarter = 3,  // 64 ms a frame
};

// The pace after p, back to Fast after Quarter.
Pace nextPace(Pace p);

// Milliseconds a frame lasts at p in real time; 0 for Fast.
std::uint32_t paceFrameMs(Pace p);

// The overlay's name of p: "fast", "game speed", "1/2 speed", "1/4 speed".
const char* paceName(Pace p);

// When the next paced frame may start.
struct PaceTimer {
  std::int64_t dueUs = 0;  // start of the next frame, in the caller's microseconds
  bool running = false;    // false: the next frame starts at once and the spacing starts from it
};

// Called as a frame is about to start at nowUs with frames frameUs apart (0: unpaced): the microseconds to
// wait before it starts. A frame that comes more than a whole frame late (after a pause, a dialog, a slow
// game) starts the spacing afresh instead of running the missed time off in a burst.
std::int64_t paceWait(PaceTimer& timer, std::int64_t nowUs, std::int64_t frameUs);
