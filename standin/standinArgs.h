// The stand-in game's command line. No Windows here.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

// The options, with their defaults.
struct StandinOptions {
  bool pumpFirst = false;        // --order pump-first (default tick-first: clock, tick, then messages)
  uint32_t reads = 1;            // --reads N: timeGetTime calls per loop pass, 1..3
  uint32_t sleepMs = 0;          // --sleep MS: Sleep per loop pass, 0 (none) .. 1000
  uint32_t stage = 1;            // --stage N: stage number
  uint32_t rand = 12345;         // --rand N: initial random value (decimal or 0x hex)
  bool nondeterministic = false; // --nondeterministic: mix the real time into the physics
  uint32_t maxSeconds = 0;       // --max-seconds S: exit after S seconds of real time, 0 = never
  bool hasPos = false;           // --pos X,Y given
  int posX = 0, posY = 0;        // --pos X,Y: window position on the screen
  bool help = false;             // --help
};

// Parses the arguments after the program name; on false, error says which one is wrong.
bool parseStandinArgs(const std::vector<std::string>& args, StandinOptions& out, std::string& error);

// The usage text printed for --help and after an error.
std::string standinUsage();
