// The virtual clock and the gates, with real threads standing in for the game's.
// ctest runs every test in a process of its own, so "first use" means first in that test.
#include "timing/frameClock.h"

#include <mmsystem.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs waitTicks(n) on a thread of its own and tells when it has returned.
struct Waiter {
  std::atomic<bool> done{false};
  std::atomic<HANDLE> self{nullptr};  // the thread, for its processor time; set before it waits
  std::thread thread;
  explicit Waiter(std::int32_t n)
      : thread([this, n] {
          HANDLE own = nullptr;
          DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &own,
                          THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0);
          self = own;
          waitTicks(n);
          done = true;
        }) {}
  ~Waiter() {
    // A failed expectation must not leave the waiter spinning forever.
    while (!done) {
      virtualTime();
      Sleep(1);
    }
    thread.join();
    if (self) CloseHandle(self);
  }
};

// Processor time a thread has had, in 100 ns units.
std::uint64_t processorTime(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
  const auto units = [](FILETIME t) { return std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
  return units(kernel) + units(user);
}

// Waits until the waiter has spun for 20 ms of processor time more (or has returned): a wait that could end
// without the game's clock read has then had the processor to end in, however loaded the machine is.
bool spunAWhile(const Waiter& waiter) {
  const std::uint64_t from = processorTime(waiter.self);
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!waiter.done && processorTime(waiter.self) - from < 200000) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Waits until the waiting side has cleared the gate for its next pass.
bool gateClosedWithin(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (frameGateOpen()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

bool doneWithin(const Waiter& waiter, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!waiter.done) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(VirtualClock, StandsStillUntilAdvancedThenMovesSixteenPerFrame) {
  const DWORD first = virtualTime();
  Sleep(40);  // real time passes, more than two frames of it
  EXPECT_EQ(virtualTime(), first) << "no frame was advanced";
  for (std::uint32_t k = 1; k <= 5; ++k) {
    advanceFrame();
    EXPECT_EQ(virtualTime(), first + 16 * k);
  }
  EXPECT_EQ(peekVirtualTime(), first + 16 * 5);
}

TEST(VirtualClock, PeekTakesTheBaseAndTheGameSeesTheSameBase) {
  ASSERT_EQ(advancedFrames(), 0u);
  const DWORD before = timeGetTime();
  const std::uint32_t peeked = peekVirtualTime();
  EXPECT_GE(peeked, before);
  EXPECT_LE(peeked, timeGetTime());
  EXPECT_FALSE(frameGateOpen()) << "peeking must not open the gate";
  Sleep(30);  // real time passes: the base taken stays, the real clock moves on
  EXPECT_EQ(virtualTime(), peeked);
  EXPECT_TRUE(frameGateOpen());
}

TEST(VirtualClock, BaseAndLockAreMadeOnceUnderRaces) {
  constexpr int threads = 16;
  std::vector<DWORD> seen(threads);
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      DWORD last = 0;
      for (int j = 0; j < 1000; ++j) last = virtualTime();
      seen[i] = last;
    });
  }
  go = true;
  for (std::thread& t : pool) t.join();
  for (int i = 1; i < threads; ++i) EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
  EXPECT_EQ(virtualTime(), seen[0]);
}

TEST(FrameGate, NonPositiveCountsReturnAtOnceAndLeaveTheFlag) {
  for (std::int32_t n : {0, -5}) {
    SCOPED_TRACE(n);
    virtualTime();
    waitTicks(n);
    EXPECT_TRUE(frameGateOpen());
  }
  {
    // A gate left closed by a finished pass stays closed too.
    Waiter one(1);
    ASSERT_TRUE(gateClosedWithin(2000ms));
    virtualTime();
  }
  Waiter clear(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  waitTicks(0);
  waitTicks(-5);
  EXPECT_FALSE(frameGateOpen());
  virtualTime();
}

TEST(FrameGate, ThreePassesNeedThreeQueriesEachAfterItsOwnClearing) {
  virtualTime();  // a query before the call must not count
  Waiter waiter(3);
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(gateClosedWithin(2000ms));
    ASSERT_TRUE(spunAWhile(waiter)) << "the waiter got no processor time";
    EXPECT_FALSE(waiter.done) << "returned before the game read its clock";
    virtualTime();
  }
  EXPECT_TRUE(doneWithin(waiter, 2000ms));
}

TEST(FrameGate, QueriesFromAnyThreadOpenIt) {
  virtualTime();  // the gate starts closed: open it so that the first clearing can be seen
  Waiter waiter(2);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(gateClosedWithin(2000ms));
    std::thread([] { virtualTime(); }).join();
  }
  EXPECT_TRUE(doneWithin(waiter, 2000ms));
}

// A timer or sound thread of the game reads the clock too; once the gate's thread is known only its
// reads may end a wait, while every thread still gets the virtual time.
TEST(FrameGate, OnceItsThreadIsSetOnlyThatThreadsQueriesOpenIt) {
  setGateThread(GetCurrentThreadId());
  advanceFrame();
  const DWORD now = virtualTime();
  Waiter waiter(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  DWORD seenByOther = 0;
  std::thread other([&seenByOther] {
    for (int i = 0; i < 200; ++i) seenByOther = virtualTime();
  });
  other.join();
  EXPECT_EQ(seenByOther, now) << "another thread must still get the virtual time";
  ASSERT_TRUE(spunAWhile(waiter)) << "the waiter got no processor time";
  EXPECT_FALSE(frameGateOpen()) << "another thread's reads opened the gate";
  EXPECT_FALSE(waiter.done);
  virtualTime();
  EXPECT_TRUE(doneWithin(waiter, 2000ms));

  setGateThread(0);
  Waiter anyThread(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  std::thread([] { virtualTime(); }).join();
  EXPECT_TRUE(doneWithin(anyThread, 2000ms)) << "with no gate thread every thread's read counts";
}

// The unload cancels the waits from another thread, while the game may never read its clock again.
TEST(FrameGate, CancelledWaitsEndAtOnceAlsoOneAlreadySpinningAndStayCancelled) {
  virtualTime();
  Waiter waiter(3);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  ASSERT_TRUE(spunAWhile(waiter)) << "the waiter got no processor time";
  ASSERT_FALSE(waiter.done) << "the game has not read its clock";
  EXPECT_FALSE(waitsCancelled());
  std::thread([] { cancelWaits(); }).join();
  EXPECT_TRUE(doneWithin(waiter, 200ms)) << "a spinning wait did not see the cancel";
  EXPECT_TRUE(waitsCancelled());
  const auto start = std::chrono::steady_clock::now();
  waitTicks(1000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms) << "a later wait still waited";
}

// A memory device context holding a small bitmap filled with one colour.
struct Canvas {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
  explicit Canvas(COLORREF colour) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    previous = SelectObject(dc, bitmap);
    RECT all = {0, 0, 8, 8};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

TEST(RenderGate, ClosedSwallowsOpenPassesThrough) {
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  Canvas dest(red), src(blue);
  EXPECT_TRUE(renderGateOpen()) << "starts open";

  setRenderGate(false);
  EXPECT_EQ(gatedBitBlt(dest.dc, 0, 0, 8, 8, src.dc, 0, 0, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(dest.dc, 3, 3), red) << "closed gate must not draw";
  EXPECT_EQ(gatedBitBlt(nullptr, 0, 0, 8, 8, nullptr, 0, 0, SRCCOPY), 1)
      << "not even a failing call reaches BitBlt";

  setRenderGate(true);
  EXPECT_EQ(gatedBitBlt(dest.dc, 0, 0, 8, 8, src.dc, 0, 0, SRCCOPY),
            BitBlt(dest.dc, 0, 0, 8, 8, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dest.dc, 3, 3), blue);
  EXPECT_EQ(gatedBitBlt(nullptr, 0, 0, 8, 8, nullptr, 0, 0, SRCCOPY),
            BitBlt(nullptr, 0, 0, 8, 8, nullptr, 0, 0, SRCCOPY));
}

}  // namespace
