// What the stand-in game publishes for tests: one record in a named shared-memory section,
// "Local\mirelund-standin-<pid>" (pid in decimal), created at start and kept until exit.
// Plain C layout, no Windows header: tests on both sides of the process include it.
#pragma once
#include <stdint.h>

#define STANDIN_MAGIC 0x4454534Du   // "MSTD"
#define STANDIN_VERSION 1u
#define STANDIN_HISTORY 4096u       // ticks kept in the per-tick ring
#define STANDIN_EVENTS 4096u        // entries kept in the event ring

// Bits of keysHeld and of a tick's keys: button i of Left, Right, Up, Down, Z, X, C.
enum StandinButton { StandinLeft = 0, StandinRight, StandinUp, StandinDown, StandinZ, StandinX, StandinC };

// Kinds of entries in the event ring.
enum StandinEventKind {
  StandinEventKeyDown = 1,   // a = virtual key, b = lParam
  StandinEventKeyUp = 2,     // a = virtual key, b = lParam
  StandinEventMouse = 3,     // a = message number, b = lParam (packed point), c = wParam
  StandinEventClock = 4,     // a = value timeGetTime returned
  StandinEventTick = 5,      // a = tick number just run
  StandinEventReset = 6,     // a = stage restarted
  StandinEventActivate = 7   // a = WM_ACTIVATE / WM_MOUSEACTIVATE message seen, b = wParam
};

// One entry of the event ring, in the order the game saw them.
typedef struct StandinEvent {
  uint32_t seq;    // 1-based sequence number of this event since start
  uint32_t kind;   // StandinEventKind
  uint32_t a, b, c;
} StandinEvent;

// The state after one tick.
typedef struct StandinTick {
  uint32_t tick;       // tick number (1-based since start)
  uint32_t stageTick;  // ticks since the stage started
  uint32_t keys;       // buttons held during this tick
  uint32_t rand;       // random value after the tick
  double x, y, vx, vy; // player record after the tick
} StandinTick;

typedef struct StandinShared {
  uint32_t magic;       // STANDIN_MAGIC once the game is ready
  uint32_t version;     // STANDIN_VERSION
  uint32_t pid;         // the game's process id
  uint32_t hwnd;        // the game's main window handle
  uint32_t loopPasses;  // main loop passes since start
  uint32_t clockReads;  // timeGetTime calls since start
  uint32_t lastClock;   // last value timeGetTime returned
  uint32_t blits;       // BitBlt calls since start
  uint32_t blitFailures;// BitBlt calls that returned 0
  uint32_t tick;        // update ticks run since start
  uint32_t stageTick;   // ticks since the current stage (re)started
  uint32_t resets;      // stage restarts by the reset clicks
  uint32_t keysHeld;    // buttons down now, from WM_KEYDOWN / WM_KEYUP only
  uint32_t stage;       // copy of the stage number
  uint32_t rand;        // copy of the random value
  uint32_t playerAddress; // address of the player record (x at +0)
  double x, y, vx, vy;  // copy of the player record
  uint32_t eventCount;  // events written so far; entry i lives at events[i % STANDIN_EVENTS]
  uint32_t historyCount;// ticks written so far; tick t lives at history[(t - 1) % STANDIN_HISTORY]
  StandinEvent events[STANDIN_EVENTS];
  StandinTick history[STANDIN_HISTORY];
} StandinShared;
