#include "timing/frameClock.h"

#include <mmsystem.h>

#include <atomic>

namespace {

std::atomic<std::uint32_t> baseTime{0};
std::atomic<std::uint32_t> frameCount{0};
std::atomic<bool> gateOpen{false};
std::atomic<bool> renderOpen{true};
std::atomic<std::uint32_t> gateThread{0};
std::atomic<bool> cancelled{false};

// The gate's lock is made once, by whichever thread needs it first, and never destroyed.
CRITICAL_SECTION gateLock;
INIT_ONCE gateLockOnce = INIT_ONCE_STATIC_INIT;
std::atomic<bool> gateLockReady{false};

BOOL CALLBACK initGateLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&gateLock);
  return TRUE;
}

CRITICAL_SECTION* lockedGate() {
  // The flag keeps the hot path (every clock read of the game) to one load.
  if (!gateLockReady.load(std::memory_order_acquire)) {
    InitOnceExecuteOnce(&gateLockOnce, initGateLock, nullptr, nullptr);
    gateLockReady.store(true, std::memory_order_release);
  }
  EnterCriticalSection(&gateLock);
  return &gateLock;
}

void setGate(bool open) {
  CRITICAL_SECTION* lock = lockedGate();
  gateOpen.store(open, std::memory_order_release);
  LeaveCriticalSection(lock);
}

}  // namespace

std::uint32_t peekVirtualTime() {
  std::uint32_t base = baseTime.load(std::memory_order_acquire);
  if (base == 0) {
    // A real reading of 0 leaves the base untaken; the next query tries again.
    std::uint32_t expected = 0;
    baseTime.compare_exchange_strong(expected, timeGetTime(), std::memory_order_acq_rel);
    base = baseTime.load(std::memory_order_acquire);
  }
  return base + frameCount.load(std::memory_order_acquire) * frameStepMs;
}

DWORD WINAPI virtualTime() {
  const std::uint32_t owner = gateThread.load(std::memory_order_acquire);
  if (owner != 0 && owner != GetCurrentThreadId()) return peekVirtualTime();
  // The time is taken before the gate opens, inside the lock that clears it: the controller advances only
  // once it sees the gate open, so this read can never return the advance its own opening allowed. Taken
  // after the opening, one read could see that advance and the next the one after it, and the game's clock
  // would move by two frames between two of its reads (runcontrol/frameReplay.cpp says why that matters).
  CRITICAL_SECTION* lock = lockedGate();
  const std::uint32_t now = peekVirtualTime();
  gateOpen.store(true, std::memory_order_release);
  LeaveCriticalSection(lock);
  return now;
}

void setGateThread(std::uint32_t threadId) { gateThread.store(threadId, std::memory_order_release); }

void advanceFrame() { frameCount.fetch_add(1, std::memory_order_acq_rel); }

void waitTicks(std::int32_t n) {
  for (std::int32_t pass = 0; pass < n && !waitsCancelled(); ++pass) {
    setGate(false);
    while (!gateOpen.load(std::memory_order_acquire) && !waitsCancelled()) Sleep(0);
  }
}

void cancelWaits() { cancelled.store(true, std::memory_order_release); }

bool waitsCancelled() { return cancelled.load(std::memory_order_acquire); }

BOOL WINAPI gatedBitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                        DWORD rop) {
  if (!renderOpen.load(std::memory_order_acquire)) return 1;
  return BitBlt(dest, x, y, width, height, src, srcX, srcY, rop);
}

void setRenderGate(bool open) { renderOpen.store(open, std::memory_order_release); }

bool renderGateOpen() { return renderOpen.load(std::memory_order_acquire); }

bool frameGateOpen() { return gateOpen.load(std::memory_order_acquire); }

std::uint32_t advancedFrames() { return frameCount.load(std::memory_order_acquire); }
