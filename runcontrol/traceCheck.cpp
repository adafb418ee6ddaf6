/*
 * Reads the game's values after a frame and either adds them to a movie's trace or compares them
 * with it. Both paths go through readTraceValues, so a recorded frame and a replayed one are
 * sampled the same way.
 */
#include "runcontrol/traceCheck.h"

#include <new>

#include "gamelink/gameMemory.h"
#include "movie/movie.h"

TraceValues readTraceValues() {
  TraceValues v;
  v.stage = readStage();
  v.rand = readRand();
  // Stage and random value are already filled in here, so they are kept even without a player.
  if (playerAddress() == 0) return v;
  const PlayerRecord player = readPlayerRecord();
  v.x = player.x;
  v.y = player.y;
  v.vx = player.vx;
  v.vy = player.vy;
  ShikiState shiki;
  readShikiAt(shikiObjectOf(player), shiki);
  v.shikiX = shiki.x;
  v.shikiY = shiki.y;
  v.shikiVx = shiki.vx;
  v.shikiVy = shiki.vy;
  v.shikiMode = shiki.mode;
  v.shikiTimer = shiki.timer;
  v.shikiTimerExtra = shiki.timerExtra;
  v.shikiOb = shiki.ob;
  return v;
}

void extendTrace(Movie& m, std::uint32_t i) {
  if (i < m.frameCount()) extendTraceTo(m.trace(), i);
}

void extendTraceTo(MovieTrace& trace, std::uint32_t i) {
  // Only the next frame fits: with 5 entries, i must be 5.
  if (trace.frameCount() != i) return;
  // Short of memory the trace just ends here: it covers the frames before, and no later frame joins it.
  try {
    trace.append(readTraceValues());
  } catch (const std::bad_alloc&) {}
}

bool frameMatchesTrace(const MovieTrace& trace, std::uint32_t i, std::string* why) {
  if (i >= trace.frameCount()) return true;
  const TraceValues found = readTraceValues();
  if (checkTraceFrame(trace, i, found) != TraceMatch::Differs) return true;
  if (why) *why = describeTraceDifference(trace, i, found);
  return false;
}
