// The stand-in game's command line. No Windows here.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

// The order of one loop pass: take the time, run the ticks due, pump the waiting messages, in one of
// the rotations and orders real games use. Drawing follows the ticks in every order.
enum StandinLoopOrder : uint32_t {
  StandinReadTickPump = 0,  // --order read-tick-pump (or tick-first), the default
  StandinPumpReadTick = 1,  // --order pump-read-tick (or pump-first)
  StandinReadPumpTick = 2   // --order read-pump-tick: time, messages, then the ticks that were due
};

// The options, with their defaults.
struct StandinOptions {
  StandinLoopOrder order = StandinReadTickPump;  // --order
  uint32_t reads = 1;                            // --reads N: timeGetTime calls per loop pass, 1..3
  bool judgeFirst = false;     // --judge first|last: which read of a pass decides the ticks due (last)
  uint32_t workUs = 0;         // --work US: other work between taking the time and going on, 0..10000
  bool clockThread = false;    // --clock-thread MS given
  uint32_t clockThreadMs = 0;  // --clock-thread MS: a second thread reads timeGetTime every MS (0: flat out)
  bool threadBlits = false;    // --thread-blits: that thread also calls BitBlt each time
  uint32_t sleepMs = 0;        // --sleep MS: Sleep per loop pass, 0 (none) .. 1000
  uint32_t stage = 1;          // --stage N: stage number
  uint32_t rand = 12345;       // --rand N: initial random value (decimal or 0x hex)
  bool nondeterministic = false;  // --nondeterministic: mix the real time into the physics
  bool noCatchUp = false;  // --no-catch-up: at most one tick a pass, the time it is late beyond that dropped
  bool keysFromScanCode = false;  // --keys scan-code: a key's button from lParam's scan code and extended bit
                                  // alone (--keys virtual-key, the default: from wParam)
  bool loopThread =
      false;  // --loop-thread: the window pumped on one thread, the loop (read, tick, draw) on another
  bool neverIdle =
      false;  // --never-idle: the loop takes a message only when one is queued, never finding none
  uint32_t catchUp =
      0;  // --catch-up N: at most N ticks a pass (1..64), the late time beyond dropped; 0: 4, kept
  uint32_t catchUpAfter = 0;  // --catch-up-after T: --catch-up holds only from the stage's T-th tick on
  // --then-after T with --then-order and --then-reads: the loop's shape from the stage's T-th tick on, as a
  // game whose loop changes as it goes (a menu's loop, then the play's); none given: the same shape throughout
  bool shapeChanges = false;
  uint32_t thenAfter = 0;
  StandinLoopOrder thenOrder = StandinReadTickPump;
  uint32_t thenReads = 1;
  uint32_t maxSeconds = 0;  // --max-seconds S: exit after S seconds of real time, 0 = never
  bool hasPos = false;      // --pos X,Y given
  int posX = 0, posY = 0;   // --pos X,Y: window position on the screen
  bool help = false;        // --help
};

// Parses the arguments after the program name; on false, error says which one is wrong.
bool parseStandinArgs(const std::vector<std::string>& args, StandinOptions& out, std::string& error);

// The usage text printed for --help and after an error.
std::string standinUsage();
