#include "timing/frameClock.h"

#include <mmsystem.h>

#include <atomic>

#include "host/toolPhase.h"

namespace {

std::atomic<std::uint32_t> baseTime{0};
std::atomic<std::uint32_t> frameCount{0};
std::atomic<bool> gateOpen{false};
std::atomic<bool> renderOpen{true};
// The thread whose reads open the gate, 0 until it is known; the game window's thread and window, which it is
// known from; a thread other than the window's that drew into the window, the loop's if it reads the clock.
std::atomic<std::uint32_t> gateThread{0};
std::atomic<std::uint32_t> windowThread{0};
std::atomic<HWND> gateWindow{nullptr};
std::atomic<std::uint32_t> drawingThread{0};
// What a wait does while the game's loop leaves its clock unread; true while the waits are given up.
std::atomic<StalledWaitWatch> stallWatch{nullptr};
std::atomic<bool> givenUp{false};
// What the base taken on first use adds to the real clock: the game's clock as an earlier copy left it.
std::atomic<std::uint32_t> startOffset{0};
// Set, under the gate's lock, once the clock has stopped for good; the offset it was handed on with.
bool stopped = false;
std::uint32_t stopOffset = 0;
// Under the gate's lock: the reads of the gate's thread so far and at the last advance, and how many of the
// reads after that advance came before the gate thread's first draw after one of them (0: none yet).
std::uint32_t gateReads = 0, readsAtAdvance = 0, readsToDraw = 0;

// The gate's lock is made once, by whichever thread needs it first (a function-local static, whose guard keeps
// the hot path, every clock read of the game, to one load), and never destroyed.
CRITICAL_SECTION gateLock;

CRITICAL_SECTION* lockedGate() {
  [[maybe_unused]] static const bool made = (InitializeCriticalSection(&gateLock), true);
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
    baseTime.compare_exchange_strong(expected, timeGetTime() + startOffset.load(std::memory_order_acquire),
                                     std::memory_order_acq_rel);
    base = baseTime.load(std::memory_order_acquire);
  }
  return base + frameCount.load(std::memory_order_acquire) * frameStepMs;
}

namespace {

// Whether a read of this thread, while the gate's thread is not known, opens the gate: with no window every
// thread's does; else the window's thread's or the drawing thread's, which then is the gate's for good.
bool takesTheGate(std::uint32_t self) {
  const std::uint32_t window = windowThread.load(std::memory_order_acquire);
  if (window == 0) return true;
  if (self != window && self != drawingThread.load(std::memory_order_acquire)) return false;
  std::uint32_t none = 0;
  return gateThread.compare_exchange_strong(none, self, std::memory_order_acq_rel) || none == self;
}

}  // namespace

DWORD WINAPI virtualTime() {
  const std::uint32_t self = GetCurrentThreadId();
  const std::uint32_t owner = gateThread.load(std::memory_order_acquire);
  if (owner != self && (owner != 0 || !takesTheGate(self))) return peekVirtualTime();
  // The time is taken before the gate opens, inside the lock that clears it: the controller advances only
  // once it sees the gate open, so this read can never return the advance its own opening allowed. Taken
  // after the opening, one read could see that advance and the next the one after it, and the game's clock
  // would move by two frames between two of its reads (runcontrol/frameReplay.cpp says why that matters).
  CRITICAL_SECTION* lock = lockedGate();
  const std::uint32_t now = peekVirtualTime();
  gateOpen.store(true, std::memory_order_release);
  ++gateReads;
  LeaveCriticalSection(lock);
  return now;
}

void setGateWindow(HWND window) {
  gateThread.store(0, std::memory_order_release);
  drawingThread.store(0, std::memory_order_release);
  gateWindow.store(window, std::memory_order_release);
  windowThread.store(window ? GetWindowThreadProcessId(window, nullptr) : 0, std::memory_order_release);
}

void setStalledWaitWatch(StalledWaitWatch watch) { stallWatch.store(watch, std::memory_order_release); }

void giveUpWaits(bool on) { givenUp.store(on, std::memory_order_release); }

void advanceFrame() {
  // Under the gate's lock, which the stop takes too: no advance can follow the value the stop hands on.
  CRITICAL_SECTION* lock = lockedGate();
  if (!stopped) frameCount.fetch_add(1, std::memory_order_acq_rel);
  readsAtAdvance = gateReads;
  readsToDraw = 0;
  LeaveCriticalSection(lock);
}

void startVirtualClockFrom(std::uint32_t offset) { startOffset.store(offset, std::memory_order_release); }

std::uint32_t stopVirtualClock() {
  CRITICAL_SECTION* lock = lockedGate();
  if (!stopped) {
    stopped = true;
    // A game that never read the virtual clock has the clock it had: the real one plus what it started from.
    stopOffset = startOffset.load(std::memory_order_acquire);
    if (baseTime.load(std::memory_order_acquire) != 0) stopOffset = peekVirtualTime() - timeGetTime();
  }
  const std::uint32_t offset = stopOffset;
  LeaveCriticalSection(lock);
  return offset;
}

namespace {

bool waitEnds() { return toolStopping() || givenUp.load(std::memory_order_acquire); }

// Spins until done() or the waits end, telling the watch while it stalls.
template <typename Done>
void spinUntil(Done done) {
  const DWORD start = GetTickCount();
  DWORD told = 0;
  while (!done() && !waitEnds()) {
    Sleep(0);
    const DWORD waited = GetTickCount() - start;
    if (waited < stalledWaitMs || waited - told < stalledWaitEveryMs) continue;
    told = waited;
    if (StalledWaitWatch watch = stallWatch.load(std::memory_order_acquire)) watch(waited);
  }
  if (told != 0) {
    if (StalledWaitWatch watch = stallWatch.load(std::memory_order_acquire)) watch(0);
  }
}

}  // namespace

void waitTicks(std::int32_t n) {
  for (std::int32_t pass = 0; pass < n && !waitEnds(); ++pass) {
    setGate(false);
    spinUntil([] { return gateOpen.load(std::memory_order_acquire); });
  }
}

void waitLoopDraw(std::uint32_t maxReads) {
  spinUntil([maxReads] {
    const LoopSinceAdvance seen = loopSinceAdvance();
    return seen.readsBeforeDraw != 0 || seen.reads >= maxReads;
  });
}

namespace {

// A thread that draws into the game window while it is not the window's: the game's loop, once it reads the
// clock (a timer or sound thread does not draw there).
void noteDrawing(HDC dest) {
  const std::uint32_t self = GetCurrentThreadId();
  if (self == windowThread.load(std::memory_order_acquire) ||
      drawingThread.load(std::memory_order_acquire) != 0)
    return;
  const HWND drawn = WindowFromDC(dest);
  if (!drawn || GetAncestor(drawn, GA_ROOT) != gateWindow.load(std::memory_order_acquire)) return;
  std::uint32_t none = 0;
  drawingThread.compare_exchange_strong(none, self, std::memory_order_acq_rel);
}

// The loop's draw, as the settles see it: the first after a read that followed the last advance.
void noteLoopDraw() {
  CRITICAL_SECTION* lock = lockedGate();
  if (readsToDraw == 0 && gateReads != readsAtAdvance) readsToDraw = gateReads - readsAtAdvance;
  LeaveCriticalSection(lock);
}

}  // namespace

BOOL WINAPI gatedBitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                        DWORD rop) {
  // Only while the gate's thread is not known: then one load.
  if (gateThread.load(std::memory_order_acquire) == 0 && windowThread.load(std::memory_order_acquire) != 0)
    noteDrawing(dest);
  else if (GetCurrentThreadId() == gateThread.load(std::memory_order_acquire))
    noteLoopDraw();
  if (!renderOpen.load(std::memory_order_acquire)) return 1;
  return BitBlt(dest, x, y, width, height, src, srcX, srcY, rop);
}

void setRenderGate(bool open) { renderOpen.store(open, std::memory_order_release); }

bool renderGateOpen() { return renderOpen.load(std::memory_order_acquire); }

bool frameGateOpen() { return gateOpen.load(std::memory_order_acquire); }

std::uint32_t advancedFrames() { return frameCount.load(std::memory_order_acquire); }

LoopSinceAdvance loopSinceAdvance() {
  CRITICAL_SECTION* lock = lockedGate();
  const LoopSinceAdvance seen{gateReads - readsAtAdvance, readsToDraw};
  LeaveCriticalSection(lock);
  return seen;
}
