// The virtual clock and the gates, with real threads standing in for the game's.
// ctest runs every test in a process of its own, so "first use" means first in that test.
#include "timing/frameClock.h"

#include "host/toolPhase.h"

#include <mmsystem.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs waitTicks(n), or another wait, on a thread of its own and tells when it has returned.
struct Waiter {
  std::atomic<bool> done{false};
  std::atomic<HANDLE> self{nullptr};  // the thread, for its processor time; set before it waits
  std::thread thread;
  explicit Waiter(std::int32_t n) : Waiter([n] { waitTicks(n); }) {}
  explicit Waiter(std::function<void()> wait)
      : thread([this, wait] {
          HANDLE own = nullptr;
          DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &own,
                          THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0);
          self = own;
          wait();
          done = true;
        }) {}
  ~Waiter() {
    // A failed expectation must not leave the waiter spinning forever.
    if (!done) {
      giveUpWaits(true);
      while (!done) Sleep(1);
      giveUpWaits(false);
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

// Signed distance from b to a on the wrapping clock.
std::int32_t after(DWORD a, DWORD b) { return static_cast<std::int32_t>(a - b); }

// The library lets go: the clock stops where it got to and says how far it is then ahead of the real one,
// the same however often it is asked, and no advance moves it from there.
TEST(VirtualClock, StoppedItSaysHowFarItIsAheadOfTheRealClockAndMovesNoMore) {
  const DWORD first = virtualTime();
  for (int k = 0; k < 200; ++k) advanceFrame();  // 3.2 s ahead of the base
  const DWORD before = timeGetTime();
  const std::uint32_t offset = stopVirtualClock();
  const DWORD later = timeGetTime();
  const DWORD stoppedAt = first + 200 * 16;
  EXPECT_GE(after(stoppedAt, before + offset), 0);
  EXPECT_LE(after(stoppedAt, later + offset), 0);
  advanceFrame();
  EXPECT_EQ(virtualTime(), stoppedAt) << "an advance after the stop";
  EXPECT_EQ(advancedFrames(), 200u);
  Sleep(30);
  EXPECT_EQ(stopVirtualClock(), offset) << "asked again, later";
}

TEST(VirtualClock, StoppedBeforeAnyQueryItHandsOnWhatItWouldHaveStartedFrom) {
  startVirtualClockFrom(0xFFFFEC78u);  // 5 s behind the real clock
  advanceFrame();
  EXPECT_EQ(stopVirtualClock(), 0xFFFFEC78u) << "the game never saw the virtual clock";
}

// A copy loaded after an earlier one let go takes its base from the game's clock as it is then.
TEST(VirtualClock, StartedFromAnOffsetTheBaseIsTheRealClockPlusIt) {
  const std::uint32_t offset = 0x40000000u;
  startVirtualClockFrom(offset);
  const DWORD before = timeGetTime();
  const DWORD base = virtualTime();
  const DWORD later = timeGetTime();
  EXPECT_GE(after(base, before + offset), 0);
  EXPECT_LE(after(base, later + offset), 0);
  startVirtualClockFrom(0);
  Sleep(20);
  EXPECT_EQ(virtualTime(), base) << "the base once taken stays";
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

// A window of the calling thread, standing in for the game's.
HWND makeWindow() {
  return CreateWindowExA(0, "STATIC", "game", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                         nullptr);
}

// Draws into the window through the replaced BitBlt, as a game's loop draws its picture.
void drawInto(HWND window) {
  HDC dc = GetDC(window);
  gatedBitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
}

// A timer or sound thread of the game reads the clock too; once the window's thread has read it only its
// reads may end a wait, also when another thread draws into the window, while every thread still gets the
// virtual time.
TEST(FrameGate, TheWindowsThreadReadingFirstOnlyItsQueriesOpenIt) {
  const HWND window = makeWindow();
  ASSERT_NE(window, nullptr);
  setGateWindow(window);
  advanceFrame();
  const DWORD now = virtualTime();
  Waiter waiter(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  DWORD seenByOther = 0;
  std::thread other([&seenByOther, window] {
    for (int i = 0; i < 200; ++i) {
      drawInto(window);
      seenByOther = virtualTime();
    }
  });
  other.join();
  EXPECT_EQ(seenByOther, now) << "another thread must still get the virtual time";
  ASSERT_TRUE(spunAWhile(waiter)) << "the waiter got no processor time";
  EXPECT_FALSE(frameGateOpen()) << "another thread's reads opened the gate";
  EXPECT_FALSE(waiter.done);
  virtualTime();
  EXPECT_TRUE(doneWithin(waiter, 2000ms));

  setGateWindow(nullptr);
  Waiter anyThread(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  std::thread([] { virtualTime(); }).join();
  EXPECT_TRUE(doneWithin(anyThread, 2000ms)) << "with no window every thread's read counts";
  DestroyWindow(window);
}

// One event of the loop's tables below: r a read of the loop, d its draw, o another thread's read and draw.
void loopEvent(HWND window, char e) {
  if (e == 'r') virtualTime();
  if (e == 'd') drawInto(window);
  if (e == 'o')
    std::thread([window] {
      virtualTime();
      drawInto(window);
    }).join();
}

// What a settle sees of the loop since the last advance: its reads, and how many of them came before its first
// draw after one of them. Reads and draws before the advance, and those of other threads, do not count.
TEST(FrameGate, SinceAnAdvanceTheLoopsReadsAndThoseBeforeItsFirstDrawAreCounted) {
  const HWND window = makeWindow();
  ASSERT_NE(window, nullptr);
  setGateWindow(window);
  virtualTime();  // the window's thread reads first: the loop's
  struct Row {
    const char* name;
    const char* events;  // r: a read of the loop, d: its draw, o: another thread's read and draw
    std::uint32_t reads, readsBeforeDraw;
  };
  const Row rows[] = {
      {"nothing yet", "", 0, 0},
      {"a draw before any read does not count", "d", 0, 0},
      {"one read, then the draw (a loop of one read)", "rd", 1, 1},
      {"three reads, then the draw", "rrrd", 3, 3},
      {"only the first draw counts", "rdrrd", 3, 1},
      {"reads with no draw", "rr", 2, 0},
      {"another thread's reads and draws count for nothing", "oorodo", 1, 1},
  };
  for (const Row& row : rows) {
    drawInto(window);
    virtualTime();
    advanceFrame();
    for (const char* e = row.events; *e; ++e) loopEvent(window, *e);
    const LoopSinceAdvance seen = loopSinceAdvance();
    EXPECT_EQ(seen.reads, row.reads) << row.name;
    EXPECT_EQ(seen.readsBeforeDraw, row.readsBeforeDraw) << row.name;
  }
  setGateWindow(nullptr);
  DestroyWindow(window);
}

// The settle's wait for the loop's draw: it ends at a draw of the loop that follows one of its reads since the
// advance, or at the most reads it is given, and nothing else ends it (a draw before any read, another thread's
// read and draw, reads short of the most).
TEST(FrameGate, TheWaitForTheLoopsDrawEndsAtADrawAfterAReadOrAtTheMostReads) {
  const HWND window = makeWindow();
  ASSERT_NE(window, nullptr);
  setGateWindow(window);
  virtualTime();  // the window's thread reads first: the loop's
  struct Row {
    const char* name;
    const char* before;  // events that must not end the wait (as in the table above)
    char ends;           // the event that ends it
  };
  const Row rows[] = {
      {"a read, then the draw", "dr", 'd'},
      {"reads with no draw, the second read", "dr", 'r'},
      {"another thread's reads and draws do not count", "ooro", 'd'},
  };
  for (const Row& row : rows) {
    virtualTime();
    advanceFrame();
    Waiter waiter([] { waitLoopDraw(2); });
    for (const char* e = row.before; *e; ++e) {
      loopEvent(window, *e);
      ASSERT_TRUE(spunAWhile(waiter)) << row.name << ": the waiter got no processor time";
      EXPECT_FALSE(waiter.done) << row.name << ": ended before its event";
    }
    loopEvent(window, row.ends);
    EXPECT_TRUE(doneWithin(waiter, 2000ms)) << row.name;
  }
  setGateWindow(nullptr);
  DestroyWindow(window);
}

// A game that pumps its window on one thread and runs its loop on another: the window's thread never reads
// the clock, and the loop's thread is known by what it does, drawing into the window and reading the clock. A
// timer thread that reads the clock and draws elsewhere never counts, and once known the loop's thread stays
// the one that counts.
TEST(FrameGate, ALoopOnAThreadOfItsOwnIsKnownByDrawingIntoTheWindow) {
  const HWND window = makeWindow();
  ASSERT_NE(window, nullptr);
  setGateWindow(window);
  Waiter waiter(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  std::atomic<bool> run{true};
  std::thread timer([&run] {
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    while (run) {
      virtualTime();
      gatedBitBlt(to, 0, 0, 1, 1, from, 0, 0, SRCCOPY);
      Sleep(0);
    }
    DeleteDC(from);
    DeleteDC(to);
  });
  ASSERT_TRUE(spunAWhile(waiter)) << "the waiter got no processor time";
  EXPECT_FALSE(waiter.done) << "a timer thread's reads ended the wait";

  std::atomic<int> step{0};
  std::thread loop([&step, window] {
    virtualTime();  // before it has drawn: not yet known as the loop
    step = 1;
    while (step != 2) Sleep(1);
    drawInto(window);
    virtualTime();
    step = 3;
    while (step != 4) Sleep(1);
    virtualTime();
    step = 5;
  });
  while (step != 1) Sleep(1);
  ASSERT_TRUE(spunAWhile(waiter)) << "the waiter got no processor time";
  EXPECT_FALSE(waiter.done) << "a read of a thread that had not drawn into the window ended the wait";
  step = 2;
  EXPECT_TRUE(doneWithin(waiter, 2000ms)) << "the loop's read after its drawing did not end the wait";
  while (step != 3) Sleep(1);

  Waiter next(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  for (int i = 0; i < 100; ++i) virtualTime();
  ASSERT_TRUE(spunAWhile(next)) << "the waiter got no processor time";
  EXPECT_FALSE(next.done) << "the window's thread took the gate from the loop's";
  step = 4;
  EXPECT_TRUE(doneWithin(next, 2000ms));
  loop.join();
  run = false;
  timer.join();
  DestroyWindow(window);
}

std::atomic<std::uint32_t> firstStall{0}, longestStall{0};
std::atomic<int> stallEnds{0};

void noteStall(std::uint32_t waitedMs) {
  if (waitedMs == 0) {
    ++stallEnds;
    return;
  }
  std::uint32_t none = 0;
  firstStall.compare_exchange_strong(none, waitedMs);
  if (waitedMs > longestStall) longestStall = waitedMs;
}

// A wait the game leaves standing says so from two seconds on, again and again, and once when it ends; a wait
// that ends sooner says nothing.
TEST(FrameGate, AWaitStandingTwoSecondsTellsItsWatchUntilItEnds) {
  setStalledWaitWatch(noteStall);
  virtualTime();
  {
    Waiter quick(2);
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(gateClosedWithin(2000ms));
      virtualTime();
    }
    EXPECT_TRUE(doneWithin(quick, 2000ms));
  }
  Waiter waiter(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (longestStall < stalledWaitMs + stalledWaitEveryMs && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  EXPECT_GE(firstStall.load(), stalledWaitMs);
  EXPECT_LT(firstStall.load(), stalledWaitMs + stalledWaitEveryMs);
  EXPECT_GE(longestStall.load(), stalledWaitMs + stalledWaitEveryMs) << "told once only";
  EXPECT_EQ(stallEnds, 0);
  EXPECT_FALSE(waiter.done);
  virtualTime();
  EXPECT_TRUE(doneWithin(waiter, 2000ms));
  EXPECT_EQ(stallEnds, 1);
  setStalledWaitWatch(nullptr);
}

// The user gives up what waited: every wait returns at once, also one spinning, until the waits are taken back.
TEST(FrameGate, GivenUpWaitsEndAtOnceUntilTakenBack) {
  virtualTime();
  Waiter spinning(3);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  ASSERT_TRUE(spunAWhile(spinning)) << "the waiter got no processor time";
  ASSERT_FALSE(spinning.done);
  giveUpWaits(true);
  EXPECT_TRUE(doneWithin(spinning, 2000ms));
  {
    Waiter later(2);
    EXPECT_TRUE(doneWithin(later, 2000ms)) << "a wait begun while given up";
  }
  giveUpWaits(false);
  EXPECT_FALSE(toolStopping());
  Waiter again(1);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  ASSERT_TRUE(spunAWhile(again)) << "the waiter got no processor time";
  EXPECT_FALSE(again.done) << "taken back, the waits wait again";
  virtualTime();
  EXPECT_TRUE(doneWithin(again, 2000ms));
}

// The unload stops the tool from another thread, while the game may never read its clock again.
TEST(FrameGate, CancelledWaitsEndAtOnceAlsoOneAlreadySpinningAndStayCancelled) {
  virtualTime();
  Waiter waiter(3);
  ASSERT_TRUE(gateClosedWithin(2000ms));
  ASSERT_TRUE(spunAWhile(waiter)) << "the waiter got no processor time";
  ASSERT_FALSE(waiter.done) << "the game has not read its clock";
  EXPECT_FALSE(toolStopping());
  std::thread([] { askToolToStop(); }).join();
  EXPECT_TRUE(doneWithin(waiter, 200ms)) << "a spinning wait did not see the cancel";
  EXPECT_TRUE(toolStopping());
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
