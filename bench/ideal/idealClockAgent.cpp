// Loaded into the stand-in game: the game's true limit. While it measures, the game's clock moves 16 ms on
// every read and its drawing to the window is swallowed, with nothing else in the way (no gate to wait at, no
// key messages): the ticks it runs per second are the most any tool stepping it frame by frame could get.
// Then it hands the game back the functions it had (the real ones, or the tool's when the tool is loaded).
// It measures each time a bench sets its event, over as many ticks as the bench asks, so that the figure
// covers as many ticks as what it is compared with and can take turns with it. Results go to a named section
// (bench/agent).
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>

#include "bench/agent/agentSection.h"
#include "bench/ideal/idealResult.h"
#include "host/importPatch.h"
#include "standin/standinShared.h"

namespace {

std::atomic<DWORD> clock{0};

DWORD WINAPI idealTime() { return clock.fetch_add(16) + 16; }

BOOL WINAPI swallowedBlit(HDC, int, int, int, int, HDC, int, int, DWORD) { return TRUE; }

const ImportHook clockHooks[] = {{"timeGetTime", reinterpret_cast<const void*>(&idealTime)},
                                 {nullptr, nullptr}};
const ImportHook blitHooks[] = {{"BitBlt", reinterpret_cast<const void*>(&swallowedBlit)},
                                {nullptr, nullptr}};
const HookedModule idealTable[] = {{"winmm.dll", clockHooks}, {"gdi32.dll", blitHooks}, {nullptr, nullptr}};

double now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

bool measureOnce(IdealResult* result, const StandinShared* game) {
  // From the time the game saw last, so that its tick schedule neither jumps nor goes back.
  clock.store(game->lastClock);
  const char* const skip[] = {"idealclockagent.dll", nullptr};
  if (!interceptImports(idealTable, skip)) {
    restorePatchedImports();
    return false;
  }
  Sleep(100);
  const long wanted = result->ticks;
  const std::uint32_t ticks = game->tick, passes = game->loopPasses;
  const double start = now();
  if (wanted <= 0)
    Sleep(2000);
  else
    // A millisecond too many at the end is counted in both the ticks and the time.
    while (game->tick - ticks < static_cast<std::uint32_t>(wanted)) Sleep(1);
  const std::uint32_t ran = game->tick - ticks, passed = game->loopPasses - passes;
  const double seconds = now() - start;
  restorePatchedImports();
  result->ticksPerSecond = ran / seconds;
  result->passesPerSecond = passed / seconds;
  result->seconds = seconds;
  return true;
}

DWORD WINAPI measure(void*) {
  auto* result = agentSection<IdealResult>("mirelund-ideal", true);
  const auto* game = agentSection<const StandinShared>("mirelund-standin", false);
  if (!result) return 1;
  char name[64];
  std::snprintf(name, sizeof name, "Local\\%s-%lu", IDEAL_AGAIN_PREFIX, GetCurrentProcessId());
  HANDLE again = CreateEventA(nullptr, FALSE, FALSE, name);
  if (!game || !again || !loadDbgHelp()) {
    result->state = IdealFailed;
    return 1;
  }
  result->state = IdealWaiting;
  for (;;) {
    if (WaitForSingleObject(again, INFINITE) != WAIT_OBJECT_0) return 1;
    result->state = measureOnce(result, game) ? IdealDone : IdealFailed;
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  return startAgentThread(instance, reason, measure);
}
