// Loads 10 000-frame states into the stand-in game through the seek probe and measures the frames replayed
// per second against the true limits, in the same game just before or after:
// - rare key changes: against the game's ticks per second with the ideal clock (bench/ideal), the most any
//   tool stepping it could get;
// - a key change every frame: against the same key messages and clock reads sent by a bare loop with none
//   of the tool's logic (PortBareKeys), whose own ratio to the ideal clock is the price of those messages and
//   of the reads that make each frame right.
// Ends with the aims seek-rare and seek-keys: the lowest ratio over the game settings.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/ideal/idealClock.h"
#include "movie/movieFile.h"
#include "tests/seek/seekRig.h"

namespace {

// Frames of a state; the state loads of a setting and the bare runs take turns for this many rounds, so that
// both see the same moods of a shared machine, and each ratio is the median of its rounds.
const std::uint32_t frames = 4000;
const int rounds = 3;

// Right held for 200 frames and let go for 200, Z pressed once every 500: a change every hundred frames or so.
std::vector<std::uint32_t> rareChanges() {
  std::vector<std::uint32_t> words;
  for (std::uint32_t f = 0; f < frames; ++f)
    words.push_back(((f / 200) % 2 ? 0x4u : 0u) | (f % 500 == 250 ? 0x300u : 0u));
  return words;
}

// Right held throughout, Z pressed again in every frame: a key-up and a key-down each frame (PortBareKeys sends
// the same).
std::vector<std::uint32_t> everyFrame() { return std::vector<std::uint32_t>(frames, 0x304u); }

struct Load {
  double seconds = 0;         // the seekMovie call
  double passesPerFrame = 0;  // game loop passes per replayed frame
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

}  // namespace

int main() {
  struct Setting {
    const char* args;
    bool keys;   // also the state with a key change every frame
    bool aimed;  // counts for the aims
  } settings[] = {{"--order read-tick-pump", true, true},
                  {"--order pump-read-tick", true, true},
                  {"--order read-pump-tick", true, true},
                  {"--order read-tick-pump --reads 3", true, false},
                  {"--order read-pump-tick --reads 3 --judge first", true, false},
                  {"--reads 1 --sleep 1", false, false}};
  std::printf("%-46s %-16s %11s %11s %11s %7s %11s %9s %8s\n", "game", "movie", "replayed/s", "ideal/s",
              "bare/s", "ratio", "bare/ideal", "pass/frame", "load s");
  int failures = 0;
  double rareAim = 1e9, keysAim = 1e9;
  for (const Setting& setting : settings) {
    const std::string folder = enterFreshGameFolder("bench");
    StandinProcess game;
    std::string output;
    HWND overlay = nullptr;
    double ideal = 0;
    if (folder.empty() || !startStandin(setting.args, game) || (ideal = idealTicksPerSecond(game.pid)) <= 0 ||
        !(overlay = loadLibraryInto(game, false, output))) {
      std::printf("%-46s could not start the game, the ideal clock or the probe: %s\n", setting.args,
                  output.c_str());
      closeStandin(game);
      ++failures;
      continue;
    }
    port(overlay, PortSetPaused, 1);
    port(overlay, PortSetPlayerAddress, game.shared->playerAddress);
    Movie rare(game.shared->stage, 4711), keys(game.shared->stage, 4711);
    for (std::uint32_t w : rareChanges()) rare.appendFrame(PadWord(w));
    for (std::uint32_t w : everyFrame()) keys.appendFrame(PadWord(w));
    rare.setEndSnapshot(snapshotAfter(rare, simulateTicks(rare), true));
    keys.setEndSnapshot(snapshotAfter(keys, simulateTicks(keys), true));
    std::vector<double> rareRates, keyRates, bareRates, rarePasses, keyPasses, rareSeconds, keySeconds;
    bool desync = false, failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
      for (const Movie* state : {&rare, &keys}) {
        if (state == &keys && !setting.keys) continue;
        Load load;
        if (!writeMovie(*state, slotFile(folder, 0)) || !timedLoad(game, overlay, load)) {
          failed = true;
          break;
        }
        desync = desync || load.desync;
        (state == &rare ? rareRates : keyRates).push_back(frames / load.seconds);
        (state == &rare ? rarePasses : keyPasses).push_back(load.passesPerFrame);
        (state == &rare ? rareSeconds : keySeconds).push_back(load.seconds);
      }
      if (failed || !setting.keys) continue;
      const LRESULT bareMicros = port(overlay, PortBareKeys, frames, 600000);
      if (bareMicros <= 0) {
        failed = true;
        break;
      }
      bareRates.push_back(frames / (bareMicros / 1e6));
    }
    closeStandin(game);
    if (failed || desync) {
      std::printf("%-46s %s\n", setting.args, failed ? "a load or a bare run failed" : "DESYNC");
      ++failures;
      continue;
    }
    std::vector<double> rareRatios, keyRatios;
    for (double r : rareRates) rareRatios.push_back(r / ideal);
    for (std::size_t i = 0; i < keyRates.size(); ++i) keyRatios.push_back(keyRates[i] / bareRates[i]);
    const double rareRatio = median(rareRatios);
    if (setting.aimed) rareAim = std::min(rareAim, rareRatio);
    std::printf("%-46s %-16s %11.0f %11.0f %11s %7.2f %11s %9.2f %8.2f%s\n", setting.args, "rare changes",
                median(rareRates), ideal, "-", rareRatio, "-", median(rarePasses), median(rareSeconds),
                setting.aimed ? "" : "  (not aimed at)");
    if (!setting.keys) continue;
    const double keyRatio = median(keyRatios);
    if (setting.aimed) keysAim = std::min(keysAim, keyRatio);
    std::printf("%-46s %-16s %11.0f %11.0f %11.0f %7.2f %11.2f %9.2f %8.2f%s\n", setting.args,
                "key every frame", median(keyRates), ideal, median(bareRates), keyRatio,
                median(bareRates) / ideal, median(keyPasses), median(keySeconds),
                setting.aimed ? "" : "  (not aimed at)");
  }
  std::printf(
      "%u-frame states, medians of %d rounds; ideal/s: the game's ticks per second when its clock moves 16 "
      "ms on\n"
      "  every read and its drawing is swallowed; bare/s: the same key messages and clock reads a frame sent "
      "by a\n"
      "  bare loop; ratio: replayed/s against ideal/s for rare changes, against bare/s for a key every "
      "frame\n"
      "bare/ideal: what the key messages and the clock reads that keep each frame right cost against the "
      "ideal clock\n"
      "pass/frame: game loop passes per replayed frame; load s: the seekMovie call, reset and end check "
      "included\n"
      "not aimed at: with three reads a pass the ideal clock lets the game run three ticks a pass, which a "
      "tool that\n"
      "  advances one frame per clock read it waits for does not; a game that sleeps 1 ms a pass makes the "
      "load's\n"
      "  fixed part (the reset's clicks and settling, the end check) weigh several times more; the aims are "
      "the\n"
      "  lowest ratio of the other games\n",
      frames, rounds);
  if (failures == 0) {
    std::printf("aim seek-rare %.2f >=0.9 %s\n", rareAim, verdict(rareAim >= 0.9));
    std::printf("aim seek-keys %.2f >=0.9 %s\n", keysAim, verdict(keysAim >= 0.9));
  } else {
    std::printf("aim seek-rare - >=0.9 missed\naim seek-keys - >=0.9 missed\n");
  }
  return failures;
}
