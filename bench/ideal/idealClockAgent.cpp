// Loaded into the stand-in game: the game's true limit. For two seconds its clock moves 16 ms on every read
// and its drawing to the window is swallowed, with nothing else in the way (no gate to wait at, no key
// messages): the ticks it runs per second are the most any tool stepping it frame by frame could get.
// Then it hands the game its real functions back. Results go to a named section (bench/agent).
#include <windows.h>
#include <mmsystem.h>

#include <atomic>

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

DWORD WINAPI measure(void*) {
  auto* result = agentSection<IdealResult>("mirelund-ideal", true);
  const auto* game = agentSection<const StandinShared>("mirelund-standin", false);
  if (!result) return 1;
  if (!game) {
    result->state = IdealFailed;
    return 1;
  }
  clock.store(timeGetTime());
  const char* const skip[] = {"idealclockagent.dll", nullptr};
  if (!loadDbgHelp() || !interceptImports(idealTable, skip)) {
    restorePatchedImports();
    result->state = IdealFailed;
    return 1;
  }
  Sleep(200);
  const std::uint32_t ticks = game->tick, passes = game->loopPasses;
  const double start = now();
  Sleep(2000);
  const double seconds = now() - start;
  result->ticksPerSecond = (game->tick - ticks) / seconds;
  result->passesPerSecond = (game->loopPasses - passes) / seconds;
  restorePatchedImports();
  freeDbgHelp();
  result->state = IdealDone;
  return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  return startAgentThread(instance, reason, measure);
}
