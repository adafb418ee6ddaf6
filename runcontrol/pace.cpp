/*
 * Maps each pace to its successor, frame length and name, and spaces frames against a schedule
 * kept in the caller's PaceTimer.
 */
#include "runcontrol/pace.h"

Pace nextPace(Pace p) {
  switch (p) {
    case Pace::Fast: return Pace::Game;
    case Pace::Game: return Pace::Half;
    case Pace::Half: return Pace::Quarter;
    case Pace::Quarter: break;
  }
  return Pace::Fast;
}

std::uint32_t paceFrameMs(Pace p) {
  switch (p) {
    case Pace::Fast: break;
    case Pace::Game: return 16;
    case Pace::Half: return 32;
    case Pace::Quarter: return 64;
  }
  return 0;
}

const char* paceName(Pace p) {
  switch (p) {
    case Pace::Fast: break;
    case Pace::Game: return "game speed";
    case Pace::Half: return "1/2 speed";
    case Pace::Quarter: return "1/4 speed";
  }
  return "fast";
}

std::int64_t paceWait(PaceTimer& timer, std::int64_t nowUs, std::int64_t frameUs) {
  if (frameUs <= 0) {
    timer.running = false;
    return 0;
  }
  if (!timer.running || nowUs - timer.dueUs > frameUs) {
    timer.running = true;
    timer.dueUs = nowUs + frameUs;
    return 0;
  }
  const std::int64_t start = timer.dueUs;
  // The next due time counts from this one, not from nowUs, so small delays don't add up: due
  // 100000, now 105000, frameUs 16000 returns 0 and leaves 116000 due.
  timer.dueUs = start + frameUs;
  return start > nowUs ? start - nowUs : 0;
}
