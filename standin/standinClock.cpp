/*
 * Keeps the remainder below one tick in base, so uneven readings still average one tick per 16 ms
 * unless late time is dropped.
 */
#include "standin/standinClock.h"

void restartTicks(TickClock& clock) { clock.started = 0; }

uint32_t dueTicks(TickClock& clock, uint32_t now) {
  if (!clock.started) {
    clock.base = now;
    clock.started = 1;
    return 0;
  }
  uint32_t elapsed = now - clock.base;  // wraps like the clock itself
  if (static_cast<int32_t>(elapsed) < 0) {
    ++clock.backwards;
    clock.base = now;
    return 0;
  }
  uint32_t due = elapsed / tickMs;
  const uint32_t cap = clock.noCatchUp ? 1 : clock.catchUp;
  if (cap != 0 && due > cap) {
    clock.dropped += due - cap;
    clock.base = now - elapsed % tickMs;
    return cap;
  }
  if (due > maxBacklogTicks) {
    clock.dropped += due - 1;
    // One tick short, as the shared step below adds it back: elapsed 1610 gives due 100, drops 99
    // and leaves base at now - 10.
    clock.base = now - tickMs - elapsed % tickMs;
    due = 1;
  }
  if (due > maxTicksPerPass) due = maxTicksPerPass;
  clock.base += due * tickMs;
  return due;
}
