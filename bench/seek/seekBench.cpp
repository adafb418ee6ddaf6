// Loads 10 000-frame states into the stand-in game through the test build and compares the frames replayed per
// second with the game's own free-running loop passes per second, measured in the same game just before.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "movie/movieFile.h"
#include "tests/seek/seekRig.h"

namespace {

const std::uint32_t frames = 10000;

// Right held for 200 frames and let go for 200, Z pressed once every 500: a change every hundred frames or so.
std::vector<std::uint32_t> rareChanges() {
  std::vector<std::uint32_t> words;
  for (std::uint32_t f = 0; f < frames; ++f) words.push_back(((f / 200) % 2 ? 0x4u : 0u) | (f % 500 == 250 ? 0x300u : 0u));
  return words;
}

// Right held throughout, Z pressed again in every frame: a key-up and a key-down each frame.
std::vector<std::uint32_t> everyFrame() { return std::vector<std::uint32_t>(frames, 0x304u); }

double passesPerSecond(const StandinShared* game, DWORD ms) {
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  const std::uint32_t first = game->loopPasses;
  QueryPerformanceCounter(&a);
  Sleep(ms);
  QueryPerformanceCounter(&b);
  return (game->loopPasses - first) / (double(b.QuadPart - a.QuadPart) / double(f.QuadPart));
}

struct Load {
  double seconds = 0;       // the seekMovie call
  double passesPerFrame = 0;// game loop passes per replayed frame
  bool desync = false;
};

bool timedLoad(StandinProcess& game, HWND overlay, Load& out) {
  const std::uint32_t passes = game.shared->loopPasses;
  LRESULT micros = 0;
  std::thread load([&] { micros = port(overlay, PortTimedLoad, 0, 0, 600000); });
  // A desynchronisation box would hold the seek; dismiss it and say so.
  bool running = true;
  std::thread watch([&] {
    while (running) {
      if (dismissBoxes(game) > 0) out.desync = true;
      Sleep(50);
    }
  });
  load.join();
  running = false;
  watch.join();
  if (micros <= 0) return false;
  out.seconds = micros / 1e6;
  out.passesPerFrame = double(game.shared->loopPasses - passes) / frames;
  return true;
}

}  // namespace

int main() {
  struct Setting {
    const char* args;
    bool ratios;  // print ratios; else the load time alone
  } settings[] = {{"--order read-tick-pump", true},
                  {"--order pump-read-tick", true},
                  {"--order read-pump-tick", true},
                  {"--order read-tick-pump --reads 3", true},
                  {"--order read-pump-tick --reads 3 --judge first", true},
                  {"--reads 1 --sleep 1", false}};
  struct Kind {
    const char* name;
    std::vector<std::uint32_t> words;
    double aim;
  } kinds[] = {{"rare changes", rareChanges(), 0.9}, {"key every frame", everyFrame(), 0.1}};
  std::printf("%-46s %-16s %12s %13s %9s %6s %11s %9s\n", "game", "movie", "game pass/s", "replayed/s", "ratio", "aim",
              "pass/frame", "load s");
  int failures = 0;
  for (const Setting& setting : settings) {
    const std::string folder = enterFreshGameFolder("bench");
    StandinProcess game;
    std::string output;
    HWND overlay = nullptr;
    if (folder.empty() || !startStandin(setting.args, game) || !(overlay = loadLibraryInto(game, false, output))) {
      std::printf("%-46s could not start the game with the test build: %s\n", setting.args, output.c_str());
      closeStandin(game);
      ++failures;
      continue;
    }
    port(overlay, PortSetPaused, 1);
    port(overlay, PortSetPlayerAddress, game.shared->playerAddress);
    for (const Kind& kind : kinds) {
      Movie state(game.shared->stage, 4711);
      for (std::uint32_t w : kind.words) state.appendFrame(PadWord(w));
      state.setEndSnapshot(snapshotAfter(state, simulateTicks(state), true));
      if (!writeMovie(state, slotFile(folder, 0))) {
        std::printf("cannot write the state\n");
        return 1;
      }
      // The game's own loop with the tool paused: it reads the clock, runs no tick, draws nothing, pumps.
      const double gameRate = passesPerSecond(game.shared, 1000);
      Load load;
      if (!timedLoad(game, overlay, load)) {
        std::printf("%-46s %-16s load failed\n", setting.args, kind.name);
        ++failures;
        continue;
      }
      const double replayed = frames / load.seconds;
      if (setting.ratios)
        std::printf("%-46s %-16s %12.0f %13.0f %9.2f %6.2f %11.2f %9.2f%s\n", setting.args, kind.name, gameRate, replayed,
                    replayed / gameRate, kind.aim, load.passesPerFrame, load.seconds, load.desync ? "  DESYNC" : "");
      else
        std::printf("%-46s %-16s %12.0f %13.0f %9s %6s %11.2f %9.2f%s\n", setting.args, kind.name, gameRate, replayed, "-",
                    "-", load.passesPerFrame, load.seconds, load.desync ? "  DESYNC" : "");
      if (load.desync) ++failures;
    }
    closeStandin(game);
  }
  std::printf(
      "ratio: frames replayed per second during the load against the game's passes per second with the tool paused,\n"
      "  in the same game just before; pass/frame: game loop passes per replayed frame (1.00: one clock read a frame)\n"
      "load s: the seekMovie call, reset and end check included\n");
  return failures;
}
