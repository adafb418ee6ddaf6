// Loads long states into the stand-in game through the seek probe and measures the frames replayed per
// second against the true limits, in the same game, taking turns with them round by round. The states are
// recordings the tool made in that game, with their traces, so that the loads take the paths a traced state
// takes (several quiet frames a read, as many as the game was seen to take, learned by loads before the
// rounds; short settles where the loop's shape allows), for every loop shape of the stand-in:
// - rare key changes: against the game's ticks per second with the ideal clock (bench/ideal) over as many
//   ticks as the state has frames, the most any tool stepping it could get;
// - a key change every frame: against the same key messages and clock reads sent by a bare loop with none
//   of the tool's logic (PortBareKeys), whose own ratio to the ideal clock is the price of those messages and
//   of the reads that make each frame right.
// The load is timed as the user meets it, reset and end check included; a one-frame state loaded in each round
// shows that fixed part apart, and the frame loop's own rate without it.
// Ends with the aims seek-rare and seek-keys (the lowest ratio over the one-read settings, against the ideal
// clock and against the bare run), and the aims against the ideal clock: seek-rare-fast (the same rare-change
// figure, held to what a game that catches up four ticks a pass allows), seek-rare-3reads (the rows with three
// reads a pass) and seek-keys-ideal (a key every frame, one-read settings).
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/ideal/idealClock.h"
#include "movie/movieFile.h"
#include "runcontrol/runState.h"
#include "tests/seek/seekRig.h"

namespace {

// Frames of a state; the ideal clock, the state loads of a setting and the bare runs take turns for a number of
// rounds (9, or --rounds N), so that all see the same moods of a shared machine, and each ratio is the median
// of its rounds' ratios.
const std::uint32_t frames = 4000;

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
  double seconds = 0;        // the seekMovie call
  std::uint32_t passes = 0;  // game loop passes meanwhile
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
  out.passes = game.shared->loopPasses - passes;
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double lowest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double highest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// A round's figures: one of each, taken one after the other.
struct Round {
  IdealFigure idealBefore, idealAfter;
  Load rare, keys, fixed;
  double bareSeconds = 0;
};

bool loadState(const Movie& state, const std::string& folder, StandinProcess& game, HWND overlay, Load& out) {
  return writeMovie(state, slotFile(folder, 0)) && timedLoad(game, overlay, out);
}

// The words recorded by the tool in the game from the stage's start, with the trace it kept: false when the
// recording is not what the game's ticks say it is.
bool recordedState(const std::string& folder, StandinProcess& game, HWND overlay,
                   const std::vector<std::uint32_t>& words, Movie& out) {
  port(overlay, PortSetMode, 0);
  if (port(overlay, PortResetGame) != 1 || port(overlay, PortNewMovie) != 1) return false;
  port(overlay, PortSetMode, static_cast<WPARAM>(RunMode::Recording));
  for (std::uint32_t w : words) {
    port(overlay, PortSetLivePad, w);
    port(overlay, PortStep, 1);
  }
  port(overlay, PortTakeEndSnapshot);
  const bool saved = port(overlay, PortSaveSlot, 5) == 1;
  port(overlay, PortSetMode, 0);
  std::vector<StandinTick> ticks;
  std::string what;
  return saved && readMovie(out, slotFile(folder, 5)) && out.trace().frameCount() == words.size() &&
         stageTicks(game.shared, 1, static_cast<std::uint32_t>(words.size()), ticks) &&
         firstDifference(ticks, simulateTicks(out), what) == -1;
}

// The first frame of a recorded state, with its trace: the fixed part of a traced load.
Movie firstFrameOf(const Movie& state) {
  Movie one(state.stage(), state.rand());
  one.appendFrame(state.frame(0));
  one.setEndSnapshot(snapshotAfter(one, simulateTicks(one), true));
  one.trace() = state.trace();
  one.trace().cut(1);
  return one;
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  bool rareOnly = false;  // --rare-only: no state with a key every frame, no bare run (quicker, no seek-keys)
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      rounds = std::atoi(argv[++i]);
    } else if (a == "--rare-only") {
      rareOnly = true;
    } else {
      std::printf("usage: seekBench [--rounds N] [--rare-only]\n");
      return 2;
    }
  }
  struct Setting {
    const char* args;
    bool keys;        // also the state with a key change every frame
    bool aimed;       // counts for the one-read aims
    bool threeReads;  // counts for seek-rare-3reads
  } settings[] = {{"--order read-tick-pump", true, true, false},
                  {"--order pump-read-tick", true, true, false},
                  {"--order read-pump-tick", true, true, false},
                  {"--order read-tick-pump --reads 3", true, false, true},
                  {"--order pump-read-tick --reads 3 --judge first", true, false, true},
                  {"--order read-pump-tick --reads 3 --judge first", true, false, true},
                  {"--reads 1 --sleep 1", false, false, false}};
  std::printf("%-46s %-16s %10s %9s %9s %6s %16s %10s %9s %8s %8s %7s\n", "game", "movie", "replayed/s",
              "ideal/s", "bare/s", "ratio", "ratio min-max", "bare/ideal", "loop/s", "loop", "fixed s",
              "x ideal");
  int failures = 0;
  double rareAim = 1e9, keysAim = 1e9, keysIdealAim = 1e9, rareThreeAim = 1e9;
  for (const Setting& setting : settings) {
    const std::string folder = enterFreshGameFolder("bench");
    StandinProcess game;
    std::string output;
    HWND overlay = nullptr;
    if (folder.empty() || !startStandin(setting.args, game) ||
        !(overlay = loadLibraryInto(game, false, output))) {
      std::printf("%-46s could not start the game or the probe: %s\n", setting.args, output.c_str());
      closeStandin(game);
      ++failures;
      continue;
    }
    port(overlay, PortSetPaused, 1);
    port(overlay, PortSetPlayerAddress, game.shared->playerAddress);
    Movie rare, keys;
    if (!recordedState(folder, game, overlay, rareChanges(), rare) ||
        (setting.keys && !rareOnly && !recordedState(folder, game, overlay, everyFrame(), keys))) {
      std::printf("%-46s the recording of a state did not follow the game\n", setting.args);
      closeStandin(game);
      ++failures;
      continue;
    }
    const Movie one = firstFrameOf(rare);
    std::vector<Round> done;
    bool desync = false, failed = false;
    // Loads before the rounds, until the frames per read the game takes are learned (the file stays).
    const std::string speedFile = loadSpeedPath(folder);
    for (int warm = 0; warm < 8 && !failed; ++warm) {
      const LoadSpeed before = readLoadSpeed(speedFile);
      Load ignored;
      failed = !loadState(rare, folder, game, overlay, ignored) || ignored.desync;
      if (readLoadSpeed(speedFile) == before && warm > 0) break;
    }
    const std::uint32_t perRead = readLoadSpeed(speedFile).framesPerRead;
    for (int r = 0; r < rounds && !failed; ++r) {
      // The ideal clock just before and just after the load it is compared with: a shared machine's mood
      // changes by a tenth from one second to the next, and what comes between two figures gets the mean.
      Round round;
      round.idealBefore = idealTicks(game.pid, frames);
      failed = round.idealBefore.ticksPerSecond <= 0 || !loadState(rare, folder, game, overlay, round.rare);
      if (!failed) round.idealAfter = idealTicks(game.pid, frames);
      failed = failed || round.idealAfter.ticksPerSecond <= 0 ||
               !loadState(one, folder, game, overlay, round.fixed);
      if (!failed && setting.keys && !rareOnly) {
        failed = !loadState(keys, folder, game, overlay, round.keys);
        const LRESULT bareMicros = failed ? 0 : port(overlay, PortBareKeys, frames, 600000);
        failed = failed || bareMicros <= 0;
        round.bareSeconds = bareMicros / 1e6;
      }
      desync = desync || round.rare.desync || round.keys.desync || round.fixed.desync;
      done.push_back(round);
    }
    closeStandin(game);
    if (failed || desync) {
      std::printf("%-46s %s\n", setting.args,
                  failed ? "the ideal clock, a load or a bare run failed" : "DESYNC");
      ++failures;
      continue;
    }
    std::vector<double> ideal, idealSpread, rareRate, rareRatio, loopRate, loopRatio, loopPasses,
        fixedSeconds;
    std::vector<double> keyRate, bareRate, keyRatio, bareIdeal, keyIdeal;
    for (const Round& round : done) {
      ideal.push_back((round.idealBefore.ticksPerSecond + round.idealAfter.ticksPerSecond) / 2);
      idealSpread.push_back(round.idealAfter.ticksPerSecond / round.idealBefore.ticksPerSecond);
      rareRate.push_back(frames / round.rare.seconds);
      rareRatio.push_back(rareRate.back() / ideal.back());
      // The frame loop alone: the load less a one-frame load, for all frames but one.
      const double loopSeconds = round.rare.seconds - round.fixed.seconds;
      loopRate.push_back((frames - 1) / loopSeconds);
      loopRatio.push_back(loopRate.back() / ideal.back());
      loopPasses.push_back((round.rare.passes - round.fixed.passes) / double(frames - 1));
      fixedSeconds.push_back(round.fixed.seconds);
      if (!setting.keys || rareOnly) continue;
      keyRate.push_back(frames / round.keys.seconds);
      bareRate.push_back(frames / round.bareSeconds);
      keyRatio.push_back(keyRate.back() / bareRate.back());
      bareIdeal.push_back(bareRate.back() / ideal.back());
      keyIdeal.push_back(keyRate.back() / ideal.back());
    }
    const double rareFigure = median(rareRatio);
    if (setting.aimed) rareAim = std::min(rareAim, rareFigure);
    if (setting.threeReads) rareThreeAim = std::min(rareThreeAim, rareFigure);
    char spread[32];
    std::snprintf(spread, sizeof spread, "%.2f-%.2f", lowest(rareRatio), highest(rareRatio));
    char loop[32];
    std::snprintf(loop, sizeof loop, "%.2f %.2fp", median(loopRatio), median(loopPasses));
    const char* rareNote = setting.aimed        ? ""
                           : setting.threeReads ? "  (seek-rare-3reads)"
                                                : "  (not aimed at)";
    char rareName[32];
    std::snprintf(rareName, sizeof rareName, "rare, %u/read", perRead);
    std::printf("%-46s %-16s %10.0f %9.0f %9s %6.2f %16s %10s %9.0f %8s %8.3f %7.2f%s\n", setting.args,
                rareName, median(rareRate), median(ideal), "-", rareFigure, spread, "-", median(loopRate),
                loop, median(fixedSeconds), rareFigure, rareNote);
    std::printf(
        "%-46s %-16s %10s %9s %9s %6s %16s   ideal/s over the rounds %.0f-%.0f, after/before %.2f-%.2f\n", "",
        "", "", "", "", "", "", lowest(ideal), highest(ideal), lowest(idealSpread), highest(idealSpread));
    if (!setting.keys || rareOnly) continue;
    const double keyFigure = median(keyRatio), keyIdealFigure = median(keyIdeal);
    if (setting.aimed) keysAim = std::min(keysAim, keyFigure);
    if (setting.aimed) keysIdealAim = std::min(keysIdealAim, keyIdealFigure);
    std::snprintf(spread, sizeof spread, "%.2f-%.2f", lowest(keyRatio), highest(keyRatio));
    std::printf("%-46s %-16s %10.0f %9.0f %9.0f %6.2f %16s %10.2f %9s %8s %8s %7.2f%s\n", setting.args,
                "key every frame", median(keyRate), median(ideal), median(bareRate), keyFigure, spread,
                median(bareIdeal), "-", "-", "-", keyIdealFigure, setting.aimed ? "" : "  (not aimed at)");
  }
  std::printf(
      "%u-frame states, %d rounds, each ratio the median of the rounds' own ratios (min-max beside it);\n"
      "  a round: the ideal clock over %u ticks, the state with rare changes, the ideal clock again, a\n"
      "  one-frame state, the state with a key every frame, the bare run\n"
      "ideal/s: the game's ticks per second when its clock moves 16 ms on every read and its drawing is\n"
      "  swallowed, the mean of the figures just before and just after the load (after/before: how far\n"
      "  apart they were); bare/s: the same key messages and clock reads a frame sent by a bare loop\n"
      "ratio: replayed/s against ideal/s for rare changes, against bare/s for a key every frame; a load is\n"
      "  timed whole, as the user meets it (the seekMovie call, reset and end check included)\n"
      "bare/ideal: what the key messages and the clock reads that keep each frame right cost against the\n"
      "  ideal clock\n"
      "fixed s: a one-frame load (the reset's clicks and settling, the end check); loop/s: the frames after\n"
      "  the first over the load less that; loop: loop/s against ideal/s, and the game's loop passes per\n"
      "  frame meanwhile\n"
      "x ideal: replayed/s against ideal/s, for both movies (for rare changes the ratio itself)\n"
      "aims: seek-rare and seek-keys, the lowest ratio of the one-read rows (seek-keys against the bare "
      "run);\n"
      "  against the ideal clock, seek-rare-fast the same rare-change figure held to 2.5 (the stand-in "
      "catches\n"
      "  up four ticks a pass, so a load could take several frames a read), seek-rare-3reads the lowest of "
      "the\n"
      "  three-read rows, seek-keys-ideal the lowest key-every-frame x ideal of the one-read rows; not "
      "aimed\n"
      "  at: a key every frame with three reads a pass, and a game that sleeps 1 ms a pass (the load's "
      "fixed\n"
      "  part weighs several times more there)\n",
      frames, rounds, frames);
  if (failures == 0) {
    std::printf("aim seek-rare %.2f >=0.9 %s\n", rareAim, verdict(rareAim >= 0.9));
    std::printf("aim seek-rare-fast %.2f >=2.5 %s\n", rareAim, verdict(rareAim >= 2.5));
    std::printf("aim seek-rare-3reads %.2f >=1.0 %s\n", rareThreeAim, verdict(rareThreeAim >= 1.0));
    if (!rareOnly) {
      std::printf("aim seek-keys %.2f >=0.9 %s\n", keysAim, verdict(keysAim >= 0.9));
      std::printf("aim seek-keys-ideal %.2f >=0.45 %s\n", keysIdealAim, verdict(keysIdealAim >= 0.45));
    }
  } else {
    std::printf(
        "aim seek-rare - >=0.9 missed\naim seek-rare-fast - >=2.5 missed\naim seek-rare-3reads - >=1.0 "
        "missed\naim seek-keys - >=0.9 missed\naim seek-keys-ideal - >=0.45 missed\n");
  }
  return failures;
}
