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
  if (clock.noCatchUp && due > 1) {
    clock.dropped += due - 1;
    clock.base = now - elapsed % tickMs;
    return 1;
  }
  if (due > maxBacklogTicks) {
    clock.dropped += due - 1;
    clock.base = now - tickMs - elapsed % tickMs;
    due = 1;
  }
  if (due > maxTicksPerPass) due = maxTicksPerPass;
  clock.base += due * tickMs;
  return due;
}
