// Speed of playing a movie as the user plays it: the overlay's own loop steps it (the run unpaused in
// Playing mode, the player address set, so that every paint reads the player and the shiki object), beside
// the bare Playing steps of the same movie (stepFrame called in a row, no loop, no paint), real time
// (62.5 frames/s) and the game's ideal clock (bench/ideal), for every loop shape of the stand-in: one and three
// clock reads a pass, each order of reading, ticking and pumping. The movies are recordings the tool made in
// the game, with their traces, each run played from the stage's start, so that the frames are compared with
// the trace and settle as short as the loop's shape allows. Then the paused overlay: the controller thread's processor time over 10 s, from the
// thread's own counters, and how many game passes a frame advance key takes to reach the game.
// Ends with the aims playing-overlay (against the bare steps), playing-ideal (against the ideal clock, the movie
// that holds its keys, the lowest over both read settings), playing-realtime-7, paused-cpu and paused-advance
// (the whole game passes between a frame advance key's post and the pass that runs its tick, median, as the
// user meets it; the same from the key's arrival at the overlay beside it).
// Run under Wine: wine bench/wine/playingBench.exe [frames]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ideal/idealClock.h"
#include "tests/runcontrol/runRig.h"
#include "tests/support/portClient.h"

namespace {

struct Kind {
  const char* name;
  std::uint32_t even, odd;  // movie words of even and odd frames
  int messages;             // key messages per frame
};

const Kind kinds[] = {
    {"all held (no messages)", 0x1555u, 0x1555u, 0},
    {"all down, all up in turn (7)", 0x1555u, 0u, 7},
    {"all pressed every frame (14)", 0x3FFFu, 0x3FFFu, 14},
};

// Short runs in many pairs: the ratio of one pair is taken within half a second.
const int pairs = 24;

// The loop shapes; the paused overlay is measured in the first.
const char* const shapes[] = {"--reads 1 --order read-tick-pump",
                              "--reads 1 --order pump-read-tick",
                              "--reads 1 --order read-pump-tick",
                              "--reads 3 --order read-tick-pump",
                              "--reads 3 --order pump-read-tick --judge first",
                              "--reads 3 --order read-pump-tick --judge first"};
const DWORD pausedMs = 10000;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Frames per second of the overlay's own loop playing the run's movie from its start: from the unpause to
// the game's tick of the last frame (read from the game's record, which costs the game nothing); paused
// again afterwards, before the movie's end.
struct LoopRun {
  double framesPerSecond = 0;  // 0 when the loop did not play them all in time
  double paints = 0;           // paints of the overlay meanwhile
  double paintMicros = 0;      // their mean length
};

// The recording in use played from the stage's start with its random value, as a playback of it starts.
void playFromStart(HWND overlay, std::uint32_t rand) {
  port(overlay, PortSetMode, 0);
  port(overlay, PortResetGame);
  port(overlay, PortWriteRand, rand);
  port(overlay, PortSetMode, 1);
}

// Records the words from the stage's start by stepping; the random value the recording starts from.
std::uint32_t record(const StandinProcess& game, HWND overlay, std::uint32_t frames, std::uint32_t even,
                     std::uint32_t odd) {
  port(overlay, PortSetMode, 0);
  port(overlay, PortResetGame);
  const std::uint32_t rand = game.shared->rand;
  port(overlay, PortWriteRand, rand);
  port(overlay, PortNewMovie);
  port(overlay, PortSetMode, 2);
  for (std::uint32_t f = 0; f < frames; ++f) {
    port(overlay, PortSetLivePad, f % 2 ? odd : even);
    port(overlay, PortStep, 1);
  }
  port(overlay, PortSetMode, 0);
  return rand;
}

LoopRun loopFramesPerSecond(const StandinProcess& game, HWND overlay, std::uint32_t frames,
                            std::uint32_t rand) {
  playFromStart(overlay, rand);
  port(overlay, PortClearPaints);
  const std::uint32_t first = game.shared->tick;
  const double start = now();
  port(overlay, PortSetPaused, 0);
  const double limit = start + 120;
  while (game.shared->tick - first < frames && now() < limit) Sleep(1);
  const double seconds = now() - start;
  const std::uint32_t ran = game.shared->tick - first;
  port(overlay, PortSetPaused, 1);
  LoopRun run;
  run.paints = portValue(overlay, PortPaintCount);
  run.paintMicros = run.paints > 0 ? portValue(overlay, PortPaintMicros) / run.paints : 0;
  port(overlay, PortSetMode, 0);
  run.framesPerSecond = ran >= frames ? frames / seconds : 0;
  return run;
}

double threadSeconds(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1;
  auto value = [](const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  return value(kernel) + value(user);
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t frames =
      argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 200;
  std::printf("%-46s %-30s %10s %10s %9s %9s %9s %10s %7s %9s\n", "reads", "movie", "loop f/s", "steps f/s",
              "loop/steps", "x real", "x ideal", "ideal t/s", "paints", "paint us");
  double overlayAim = 1e9, idealAim = 1e9, realtimeAim = 1e9, cpuAim = -1, advanceAim = -1,
         arrivalFigure = -1;
  int failures = 0;
  for (const char* shape : shapes) {
    const bool first = shape == shapes[0];
    StandinProcess game;
    if (!startStandin(shape, game)) {
      std::fprintf(stderr, "cannot start the stand-in game\n");
      return 1;
    }
    const double ideal = idealTicksPerSecond(game.pid);
    std::string output;
    HWND overlay = ideal > 0 ? loadTestLibrary(game, output) : nullptr;
    if (!overlay) {
      std::fprintf(stderr, "cannot load the ideal clock or the probe library: %s\n", output.c_str());
      closeStandin(game);
      return 1;
    }
    port(overlay, PortSetPaused, 1);
    port(overlay, PortSetPlayerAddress, game.shared->playerAddress);
    for (const Kind& k : kinds) {
      // Room for the frames the loop steps after the last measured one, before the pause reaches it.
      const std::uint32_t rand = record(game, overlay, 2 * frames + 1000, k.even, k.odd);
      // The loop and the bare steps take turns in short runs, the loop first in every other pair, so that
      // both see the same moods of a shared machine, whose speed swings by a quarter within seconds.
      std::vector<double> loops, steps, ratios, paints, paintMicros;
      for (int pair = 0; pair < pairs; ++pair) {
        double loop = 0, step = 0;
        for (int turn = 0; turn < 2; ++turn) {
          if ((turn == 0) == (pair % 2 == 0)) {
            const LoopRun run = loopFramesPerSecond(game, overlay, frames, rand);
            loop = run.framesPerSecond;
            paints.push_back(run.paints);
            paintMicros.push_back(run.paintMicros);
          } else {
            playFromStart(overlay, rand);
            port(overlay, PortStep, frames, 0, 600000);
            port(overlay, PortSetMode, 0);
            step = 1e6 / portValue(overlay, PortMicrosPerStep);
          }
        }
        loops.push_back(loop);
        steps.push_back(step);
        ratios.push_back(loop / step);
      }
      const double loop = median(loops), ratio = median(ratios);
      if (*std::min_element(loops.begin(), loops.end()) <= 0) ++failures;  // a run that did not finish
      overlayAim = std::min(overlayAim, ratio);
      if (k.messages == 7) realtimeAim = std::min(realtimeAim, loop / 62.5);
      if (k.messages == 0) idealAim = std::min(idealAim, loop / ideal);
      // A frame that differed from the trace would have paused the run: every run must have matched.
      if (portValue(overlay, PortTraceDiverged) != 0) ++failures;
      std::printf("%-46s %-30s %10.0f %10.0f %9.2f %9.1f %9.3f %10.0f %7.0f %9.0f\n", shape, k.name, loop,
                  median(steps), ratio, loop / 62.5, loop / ideal, ideal, median(paints),
                  median(paintMicros));
    }
    if (first) {
      // Paused with nothing to do, in the run mode a user thinks in.
      port(overlay, PortSetPaused, 1);
      Sleep(500);
      const DWORD threadId = GetWindowThreadProcessId(overlay, nullptr);
      HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
      const double before = thread ? threadSeconds(thread) : -1;
      const double start = now();
      Sleep(pausedMs);
      const double after = thread ? threadSeconds(thread) : -1;
      const double elapsed = now() - start;
      if (thread) CloseHandle(thread);
      if (before < 0 || after < 0) {
        std::printf("paused: the controller thread's times could not be read\n");
        ++failures;
      } else {
        cpuAim = (after - before) / elapsed;
        std::printf("paused %.1f s: controller thread %.3f s of processor time (%.2f %% of one processor)\n",
                    elapsed, after - before, 100 * cpuAim);
      }
      // A frame advance key while paused, posted as the hook hands keys on: game passes from the post to the
      // key's tick, and the whole passes the game ran after the key's arrival at the overlay's procedure (the
      // port's time of it, against the game's pass counter as sampled here meanwhile) before the pass that
      // ran the tick. The first count includes the controller thread's waking and fetching the message, a
      // few wineserver round trips at a game pass each. The game publishes its counters at the end of a
      // pass: at the arrival pass arrived+1 was under way, and the tick's pass is the one published with it.
      std::vector<double> passes, postPasses, arrivalPasses, micros;
      struct Sample {
        std::uint32_t ticks, passes;
      };
      std::vector<Sample> samples(1 << 20);
      for (int i = 0; i < 20; ++i) {
        const std::uint32_t tick = game.shared->tick, pass = game.shared->loopPasses;
        const double at = now();
        PostMessageA(overlay, WM_KEYDOWN, VK_OEM_5, 1);
        std::size_t taken = 0;
        while (game.shared->tick == tick && now() - at < 2) {
          if (taken == samples.size()) continue;
          LARGE_INTEGER c;
          QueryPerformanceCounter(&c);
          samples[taken++] = {static_cast<std::uint32_t>(c.QuadPart), game.shared->loopPasses};
        }
        if (game.shared->tick == tick) break;
        const std::uint32_t passesAtTick = game.shared->loopPasses;
        passes.push_back(passesAtTick - pass);
        // At the post pass+1 was under way: the passes after it, before the tick's own.
        postPasses.push_back(passesAtTick - pass > 2 ? passesAtTick - pass - 2 : 0);
        micros.push_back((now() - at) * 1e6);
        const std::uint32_t arrived = static_cast<std::uint32_t>(portValue(overlay, PortKeyDownTicks));
        // The last sample taken before the arrival (times compared as differences, across a wrap).
        std::uint32_t passesAtArrival = pass;
        for (std::size_t j = 0; j < taken; ++j)
          if (static_cast<std::int32_t>(samples[j].ticks - arrived) <= 0) passesAtArrival = samples[j].passes;
        const std::uint32_t after = passesAtTick - passesAtArrival;
        arrivalPasses.push_back(after > 2 ? after - 2 : 0);
        PostMessageA(overlay, WM_KEYUP, VK_OEM_5, 0xC0000001);
        Sleep(50);
      }
      if (passes.size() != 20) {
        std::printf("frame advance: a key did not reach the game\n");
        ++failures;
      } else {
        std::printf(
            "frame advance while paused: the key's tick came %.0f game passes after its post (median; most "
            "%.0f), %.0f us; the game ran %.0f whole passes between the post and the pass of its tick "
            "(median; most %.0f), %.0f between the key's arrival at the overlay's procedure and that pass "
            "(median; most %.0f)\n",
            median(passes), *std::max_element(passes.begin(), passes.end()), median(micros),
            median(postPasses), *std::max_element(postPasses.begin(), postPasses.end()),
            median(arrivalPasses), *std::max_element(arrivalPasses.begin(), arrivalPasses.end()));
        advanceAim = median(postPasses);
        arrivalFigure = median(arrivalPasses);
      }
      const double rate = [&] {
        const std::uint32_t first = game.shared->loopPasses;
        const double start = now();
        Sleep(1000);
        return (game.shared->loopPasses - first) / (now() - start);
      }();
      std::printf("the game's own loop while the tool is paused: %.0f passes/s\n", rate);
    }
    closeStandin(game);
  }
  std::printf(
      "loop f/s: frames per second of the overlay's own loop playing the movie (player address set, a paint "
      "at most\n"
      "  every 16 ms); steps f/s: stepFrame called %u times in a row, no loop, no paint; medians of %d "
      "pairs\n"
      "x real: loop f/s against 62.5 frames/s; x ideal: against the game's ticks per second with the ideal "
      "clock\n"
      "paints, paint us: the overlay's paints while the loop played, and their mean length\n",
      frames, pairs);
  if (failures == 0) {
    std::printf("aim playing-overlay %.2f >=0.8 %s\n", overlayAim, verdict(overlayAim >= 0.8));
    std::printf("aim playing-ideal %.3f >=0.5 %s\n", idealAim, verdict(idealAim >= 0.5));
    std::printf("aim playing-realtime-7 %.1f >=10 %s\n", realtimeAim, verdict(realtimeAim >= 10));
    std::printf("aim paused-cpu %.4f <=0.01 %s\n", cpuAim, verdict(cpuAim <= 0.01));
    std::printf("aim paused-advance %.0f <=1 %s (from the key's arrival at the overlay: %.0f)\n", advanceAim,
                verdict(advanceAim <= 1), arrivalFigure);
  } else {
    std::printf(
        "aim playing-overlay - >=0.8 missed\naim playing-ideal - >=0.5 missed\naim playing-realtime-7 - >=10 "
        "missed\naim paused-cpu - <=0.01 "
        "missed\naim paused-advance - <=1 missed\n");
  }
  return failures;
}
