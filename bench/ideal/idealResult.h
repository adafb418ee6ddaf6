// What the ideal clock agent measured inside the stand-in game; shared with the benchmarks that load it.
#pragma once

enum IdealState { IdealRunning = 0, IdealDone = 1, IdealFailed = 2 };

struct IdealResult {
  volatile long state;     // IdealState
  double ticksPerSecond;   // the game's ticks with the ideal clock
  double passesPerSecond;  // its loop passes meanwhile
};
