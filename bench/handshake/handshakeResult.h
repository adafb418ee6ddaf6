// What the handshake agent measured inside the stand-in game; shared with the bench program.
#pragma once

enum HandshakeState { HandshakeRunning = 0, HandshakeDone = 1, HandshakeFailed = 2 };

struct HandshakeResult {
  volatile long state;                // HandshakeState
  double realClockNs;                 // one call of the real timeGetTime
  double virtualClockNs;              // one call of virtualTime
  double gamePassesPerSecond;         // the game's own loop, real clock, before the measurement
  double replayFramesPerSecond;       // one pass, advance
  double replayGamePasses;            // game loop passes during the replay, per replayed frame
  double blindReplayFramesPerSecond;  // the same with the render gate closed (no drawing reaches the screen)
  double playingStepsPerSecond;       // one pass, advance, three passes
  double playingGamePasses;           // game loop passes during the playing steps, per step
  double gamePassesPerSecondAfter;    // the game's own loop again, after the real clock came back
};
