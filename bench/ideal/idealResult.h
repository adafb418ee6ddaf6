// What the ideal clock agent measured inside the stand-in game, and what the bench asked of it; shared with
// the benchmarks that load it.
#pragma once

enum IdealState { IdealRunning = 0, IdealDone = 1, IdealFailed = 2, IdealWaiting = 3 };

// The name prefix of the agent's auto-reset event: set by a bench to have it measure again
// (see idealClock.h for the order of the writes).
#define IDEAL_AGAIN_PREFIX "mirelund-ideal-again"

struct IdealResult {
  volatile long state;     // IdealState
  double ticksPerSecond;   // the game's ticks with the ideal clock
  double passesPerSecond;  // its loop passes meanwhile
  double seconds;          // how long the measurement took
  volatile long ticks;     // asked by the bench: measure over this many ticks; 0: over two seconds
};
