// Speed of Playing steps: frames per second of the library's stepFrame in the stand-in game, against the
// game's own free-running loop rate and real time (62.5 frames/s), measured in the same run, with the game
// reading its clock once and three times per pass. Beside each run of steps, the same key messages and
// clock passes sent bare (no pad model, no run state) give the tool's own share of a step.
// Run under Wine: wine bench/wine/playingBench.exe [frames]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/runcontrol/runRig.h"
#include "tests/support/portClient.h"

namespace {

struct Kind {
  const char* name;
  std::uint32_t even, odd;  // movie words of even and odd frames
  PortBareKind bare;       // the same messages sent bare
  int messages;             // key messages per frame
};

const Kind kinds[] = {
    {"all held (no messages)", 0x1555u, 0x1555u, PortBareNone, 0},
    {"all down, all up in turn (7)", 0x1555u, 0u, PortBareAlternate, 7},
    {"all pressed every frame (14)", 0x3FFFu, 0x3FFFu, PortBareRepress, 14},
};

const int rounds = 5;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double gameLoopRate(const StandinProcess& game, DWORD ms) {
  const std::uint32_t before = game.shared->loopPasses;
  const DWORD start = GetTickCount();
  Sleep(ms);
  return (game.shared->loopPasses - before) * 1000.0 / (GetTickCount() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t frames = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000;
  std::printf("%-8s %-30s %10s %10s %10s %10s %12s\n", "reads", "movie", "frames/s", "x real", "x loop", "bare f/s",
              "tool share");
  for (int reads : {1, 3}) {
    StandinProcess game;
    if (!startStandin("--reads " + std::to_string(reads), game)) {
      std::fprintf(stderr, "cannot start the stand-in game\n");
      return 1;
    }
    // The game's own loop, running on the real clock before the tool is loaded.
    const double loop = gameLoopRate(game, 1000);
    std::string output;
    HWND overlay = loadTestLibrary(game, output);
    if (!overlay) {
      std::fprintf(stderr, "cannot load the test build of the library: %s\n", output.c_str());
      return 1;
    }
    port(overlay, PortSetPaused, 1);
    for (const Kind& k : kinds) {
      port(overlay, PortNewMovie);
      for (std::uint32_t f = 0; f < frames + 1; ++f) port(overlay, PortAppendFrame, f % 2 ? k.odd : k.even);
      // Steps and bare runs take turns, so that both see the same moods of a shared machine; medians of each.
      std::vector<double> steps, bares;
      for (int round = 0; round < rounds; ++round) {
        port(overlay, PortResetRun);
        port(overlay, PortSetMode, 1);
        // One frame short of the end: the end check is not part of a step's cost.
        port(overlay, PortStep, frames, 0, 600000);
        steps.push_back(portValue(overlay, PortMicrosPerStep));
        port(overlay, PortSetMode, 0);
        bares.push_back(static_cast<double>(port(overlay, PortBareSteps, frames, k.bare, 600000)) / frames);
      }
      const double stepMicros = median(steps);
      const double bareMicros = median(bares);
      const double rate = 1e6 / stepMicros;
      std::printf("%-8d %-30s %10.0f %10.1f %10.3f %10.0f %11.1f%%\n", reads, k.name, rate, rate / 62.5, rate / loop,
                  1e6 / bareMicros, 100.0 * (stepMicros - bareMicros) / stepMicros);
    }
    std::printf("%-8d %-30s %10.0f  (game's own loop passes/s on the real clock)\n", reads, "free-running game", loop);
    closeStandin(game);
  }
  return 0;
}
