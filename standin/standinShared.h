// What the stand-in game publishes for tests: one record in a named shared-memory section,
// "Local\mirelund-standin-<pid>" (pid in decimal), created at start and kept until exit.
// The game maps it above 0x05000000 so its copies of the player's x stay out of the range the
// tool's player search scans.
// Plain C layout, no Windows header: tests on both sides of the process include it.
#pragma once
#include <stdint.h>

#define STANDIN_MAGIC 0x4454534Du  // "MSTD"
#define STANDIN_VERSION 1u
#define STANDIN_HISTORY 4096u  // ticks kept in the per-tick ring
#define STANDIN_EVENTS 4096u   // entries kept in the event ring

// Bits of keysHeld and of a tick's keys: button i of Left, Right, Up, Down, Z, X, C.
enum StandinButton { StandinLeft = 0, StandinRight, StandinUp, StandinDown, StandinZ, StandinX, StandinC };

// Kinds of entries in the event ring.
enum StandinEventKind {
  StandinEventKeyDown =
      1,  // a = virtual key, b = lParam, c = 1 when sent (every key message, not only the seven)
  StandinEventKeyUp = 2,     // a = virtual key, b = lParam, c = 1 when sent
  StandinEventMouse = 3,     // a = message number, b = lParam (packed point), c = wParam
  StandinEventClock = 4,     // a = value timeGetTime returned
  StandinEventTick = 5,      // a = tick number just run, b = its stageTick
  StandinEventReset = 6,     // a = stage restarted
  StandinEventActivate = 7,  // a = WM_ACTIVATE / WM_MOUSEACTIVATE / WM_NCACTIVATE message seen, b = wParam
  StandinEventScreen = 8     // a = screen entered (StandinScreen), b = screen left
};

// Screens of the in-game menu (see standin/standinMenu.h for the clicks that move between them).
enum StandinScreen {
  StandinScreenPlaying = 0,  // the stage runs
  StandinScreenMenu = 1,     // paused, menu open: "retry" item around (550,260)
  StandinScreenConfirm = 2,  // "retry this stage?": "yes" around (270,255)
  StandinScreenTitle = 3,    // stage restarted, title card: "continue" around (270,255)
  StandinScreenReady = 4     // "ready": "start" around (270,255) starts the stage
};

// One entry of the event ring, in the order the game saw them. Clock events are written only
// when the value read differs from the previous read, so a free-running real clock does not
// flood the ring.
typedef struct StandinEvent {
  uint32_t seq;   // 1-based sequence number of this event since start
  uint32_t kind;  // StandinEventKind
  uint32_t a, b, c;
  uint32_t pass;  // loop pass (StandinShared.loopPasses + 1) during which the game saw it
} StandinEvent;

// The state after one tick.
typedef struct StandinTick {
  uint32_t tick;        // tick number (1-based since start)
  uint32_t stageTick;   // ticks since the stage started
  uint32_t keys;        // buttons held during this tick
  uint32_t rand;        // random value after the tick
  double x, y, vx, vy;  // player record after the tick
} StandinTick;

typedef struct StandinShared {
  uint32_t magic;          // STANDIN_MAGIC once the game is ready
  uint32_t version;        // STANDIN_VERSION
  uint32_t pid;            // the game's process id
  uint32_t hwnd;           // the game's main window handle
  uint32_t loopPasses;     // main loop passes since start
  uint32_t clockReads;     // timeGetTime calls since start
  uint32_t lastClock;      // last value timeGetTime returned
  uint32_t blits;          // BitBlt calls since start
  uint32_t blitFailures;   // BitBlt calls that returned 0
  uint32_t tick;           // update ticks run since start
  uint32_t stageTick;      // ticks since the current stage (re)started
  uint32_t resets;         // stage restarts by the reset clicks
  uint32_t keysHeld;       // buttons down now, from WM_KEYDOWN / WM_KEYUP only
  uint32_t stage;          // copy of the stage number
  uint32_t rand;           // copy of the random value
  uint32_t playerAddress;  // address of the player record (x at +0)
  double x, y, vx, vy;     // copy of the player record
  uint32_t eventCount;     // events written so far; entry i lives at events[i % STANDIN_EVENTS]
  uint32_t historyCount;   // ticks written so far; tick t lives at history[(t - 1) % STANDIN_HISTORY]
  StandinEvent events[STANDIN_EVENTS];
  StandinTick history[STANDIN_HISTORY];
  // Added after the first layout; the scalar fields before the rings keep their offsets.
  uint32_t screen;            // current StandinScreen
  uint32_t stageAddress;      // where the game keeps the stage number (0x00BFB8D8)
  uint32_t randAddress;       // where the game keeps the random value (0x00B31EA4)
  uint32_t shikiAddress;      // address of the shiki object (the slot at playerAddress + 168 points to it)
  uint32_t shikiMode;         // copy of the shiki's mode (cycles 0..3)
  uint32_t shikiTimer;        // copy of the shiki's timer
  uint32_t activations;       // activation messages seen (the StandinEventActivate entries)
  uint32_t readsPerPass;      // --reads
  uint32_t pumpFirst;         // 1 with --order pump-read-tick (pump-first), else 0
  uint32_t nondeterministic;  // 1 with --nondeterministic
  uint32_t clockBackwards;    // clock reads that went back in time (the tick base is moved back to them)
  uint32_t ticksDropped;      // ticks skipped because the clock jumped too far ahead at once
  uint32_t viewAddress;       // where the game mapped this record in its own process (kept above 80 MiB)
  uint32_t exitReason;        // 0 running, 1 window closed, 2 --max-seconds reached
  uint32_t loopOrder;   // StandinLoopOrder of --order (0 read-tick-pump, 1 pump-read-tick, 2 read-pump-tick)
  uint32_t judgeFirst;  // 1 with --judge first
  uint32_t workUs;      // --work
  uint32_t threadClockReads;  // timeGetTime calls of the second thread (--clock-thread)
  uint32_t threadBlits;       // BitBlt calls of the second thread (--thread-blits)
  uint32_t noCatchUp;         // 1 with --no-catch-up
  uint32_t clockJumps;        // reads of the loop's thread more than one tick (16 ms) after its read before
  uint32_t keysFromScanCode;  // 1 with --keys scan-code
  uint32_t loopThread;        // 1 with --loop-thread
  uint32_t neverIdle;         // 1 with --never-idle
  uint32_t loopThreadId;      // the thread that runs the loop (takes the time, ticks, draws)
  // Written by a test, not the game: while non-zero, the loop's thread of --loop-thread stands at the top of
  // its pass, as a game's loop stands while it waits on work of its own (a file, a lock, a stream).
  volatile uint32_t holdLoop;
} StandinShared;
