// Turns clock readings into update ticks: one tick per 16 ms, with bounded catch-up.
#pragma once
#include <stdint.h>

// Where the tick schedule stands. Plain value; the game keeps one.
struct TickClock {
  uint32_t base;       // clock time the next tick's 16 ms are counted from
  uint32_t started;    // 0 until the first reading (or after restartTicks) sets base
  uint32_t backwards;  // readings that went back in time
  uint32_t dropped;    // ticks skipped after a jump of more than maxBacklogTicks, or by noCatchUp
  uint32_t noCatchUp;  // 1: at most one tick a reading, and the time it is late beyond that is dropped
  uint32_t catchUp;    // N > 0: at most N ticks a reading, the time late beyond them dropped; 0: as above
};

const uint32_t tickMs = 16;           // clock time per tick
const uint32_t maxTicksPerPass = 4;   // catch-up per loop pass
const uint32_t maxBacklogTicks = 64;  // a larger jump is dropped instead of caught up

// Makes the next reading the start of the schedule (used when the stage starts or resumes).
void restartTicks(TickClock& clock);

// Given the latest clock reading, returns how many ticks to run now (0..maxTicksPerPass) and
// moves the base on by that many. A reading behind the base moves the base back to it (no
// ticks); a jump of more than maxBacklogTicks keeps only one tick's worth. With noCatchUp, a reading that
// finds several ticks due runs one and drops the rest, as fixed-step games do to avoid a catch-up spiral;
// with catchUp N, it runs N at most and drops the rest.
uint32_t dueTicks(TickClock& clock, uint32_t now);
