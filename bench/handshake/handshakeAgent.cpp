// Loaded into the stand-in game: measures the frame handshake against the game's own loop rate in the
// same process and run, then hands the game its real clock back. Results go to a named section.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include "bench/agent/agentSection.h"
#include "bench/handshake/handshakeResult.h"
#include "host/importPatch.h"
#include "standin/standinShared.h"
#include "timing/frameClock.h"

namespace {

// Seconds since an arbitrary start, so only the difference of two readings means anything.
double now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Divides by the time that really went by, not by the seconds asked for, because Sleep may run
// over.
double passesPerSecond(const StandinShared* game, double seconds) {
  const std::uint32_t first = game->loopPasses;
  const double start = now();
  Sleep(static_cast<DWORD>(seconds * 1000));
  return (game->loopPasses - first) / (now() - start);
}

// The loop's own cost is included, alike for both clocks compared.
template <typename F>
double nsPerCall(F call, int calls) {
  const double start = now();
  for (int i = 0; i < calls; ++i) call();
  return (now() - start) * 1e9 / calls;
}

template <typename F>
double framesPerSecond(F frame, int frames) {
  const double start = now();
  for (int i = 0; i < frames; ++i) frame();
  return frames / (now() - start);
}

constexpr int replayFrames = 3000;
constexpr int playingSteps = 1000;

// The results section is created first so that a later failure can be reported in it. A new
// section is zero-filled, which reads as HandshakeRunning until a state is stored.
DWORD WINAPI measure(void*) {
  auto* result = agentSection<HandshakeResult>("mirelund-handshake", true);
  const auto* game = agentSection<const StandinShared>("mirelund-standin", false);
  if (!result) return 1;
  if (!game) {
    result->state = HandshakeFailed;
    return 1;
  }
  volatile DWORD sink = 0;
  result->realClockNs = nsPerCall([&] { sink = timeGetTime(); }, 200000);
  result->virtualClockNs = nsPerCall([&] { sink = virtualTime(); }, 200000);
  result->gamePassesPerSecond = passesPerSecond(game, 1.0);

  // The free-running rate and the real clock's cost had to be taken before this point, while the
  // game still had its own functions.
  const char* const skip[] = {"handshakeagent.dll", nullptr};
  if (!loadDbgHelp() || !interceptImports(interceptionTable, skip)) {
    result->state = HandshakeFailed;
    return 1;
  }
  // These ticks stay outside the figures, which start with the counter read below.
  waitTicks(20);
  std::uint32_t passes = game->loopPasses;
  result->replayFramesPerSecond = framesPerSecond(
      [] {
        waitTicks(1);
        advanceFrame();
      },
      replayFrames);
  // 3000 passes over 3000 frames give 1.0.
  result->replayGamePasses = static_cast<double>(game->loopPasses - passes) / replayFrames;
  setRenderGate(false);
  result->blindReplayFramesPerSecond = framesPerSecond(
      [] {
        waitTicks(1);
        advanceFrame();
      },
      replayFrames);
  // Opened again before the playing steps, so the closed gate affects the blind replay alone.
  setRenderGate(true);
  passes = game->loopPasses;
  // Each step waits four ticks in all; at one loop pass per tick, 4000 passes over 1000 steps give
  // 4.0.
  result->playingStepsPerSecond = framesPerSecond(
      [] {
        waitTicks(1);
        advanceFrame();
        waitTicks(3);
      },
      playingSteps);
  result->playingGamePasses = static_cast<double>(game->loopPasses - passes) / playingSteps;
  restorePatchedImports();
  freeDbgHelp();
  result->gamePassesPerSecondAfter = passesPerSecond(game, 1.0);
  // Stored last, since the bench reads the figures as soon as the state is no longer
  // HandshakeRunning.
  result->state = HandshakeDone;
  return 0;
}

}  // namespace

// The measurement sleeps and waits for the game, which must not happen here under the loader lock,
// hence the separate thread.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  return startAgentThread(instance, reason, measure);
}
