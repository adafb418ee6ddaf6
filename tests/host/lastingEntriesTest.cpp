// The lasting entries run for real: machine code made at run time, called with real arguments from real
// threads. ctest runs every test in a process of its own, so each test has a block of its own.
#include "host/lastingEntries.h"

#include <mmsystem.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<std::uint32_t> seenInFlight{0};
std::uint32_t seenArguments[9];

DWORD WINAPI clockLike() {
  seenInFlight = entryCallsInFlight();
  return 0x12345678;
}

BOOL WINAPI blitLike(HDC a, int b, int c, int d, int e, HDC f, int g, int h, DWORD i) {
  seenInFlight = entryCallsInFlight();
  const std::uint32_t all[9] = {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(a)),
                                static_cast<std::uint32_t>(b),
                                static_cast<std::uint32_t>(c),
                                static_cast<std::uint32_t>(d),
                                static_cast<std::uint32_t>(e),
                                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(f)),
                                static_cast<std::uint32_t>(g),
                                static_cast<std::uint32_t>(h),
                                i};
  for (int k = 0; k < 9; ++k) seenArguments[k] = all[k];
  return 0x77;
}

LRESULT CALLBACK hookLike(int code, WPARAM wParam, LPARAM lParam) {
  seenInFlight = entryCallsInFlight();
  seenArguments[0] = static_cast<std::uint32_t>(code);
  seenArguments[1] = static_cast<std::uint32_t>(wParam);
  seenArguments[2] = static_cast<std::uint32_t>(lParam);
  return 0x55;
}

DWORD WINAPI threadLike(void* argument) {
  seenInFlight = entryCallsInFlight();
  seenArguments[0] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(argument));
  return 0x33;
}

template <typename Function>
Function entry(Entry e) {
  return reinterpret_cast<Function>(const_cast<void*>(entryAddress(e)));
}

template <typename Function>
const void* address(Function* function) {
  return reinterpret_cast<const void*>(function);
}

TEST(LastingEntries, PassEveryShapeOfCallOnAndCountItWhileItRuns) {
  ASSERT_TRUE(openEntries(false));
  pointEntry(Entry::Clock, address(&clockLike));
  pointEntry(Entry::Blit, address(&blitLike));
  pointEntry(Entry::KeyboardHook, address(&hookLike));
  pointEntry(Entry::Controller, address(&threadLike));
  // Many calls in a row: an entry that left the stack one word off would not survive them.
  volatile std::uint32_t guard = 0xC0FFEE;
  for (std::uint32_t n = 0; n < 1000; ++n) {
    seenInFlight = 0;
    ASSERT_EQ(entry<DWORD(WINAPI*)()>(Entry::Clock)(), 0x12345678u);
    ASSERT_EQ(seenInFlight, 1u);

    seenInFlight = 0;
    const BOOL blit = entry<BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, DWORD)>(Entry::Blit)(
        reinterpret_cast<HDC>(static_cast<std::uintptr_t>(101)), 102, 103, 104, 105,
        reinterpret_cast<HDC>(static_cast<std::uintptr_t>(106)), 107, 108, n);
    ASSERT_EQ(blit, 0x77);
    ASSERT_EQ(seenInFlight, 1u);
    for (std::uint32_t k = 0; k < 8; ++k) ASSERT_EQ(seenArguments[k], 101 + k) << "argument " << k;
    ASSERT_EQ(seenArguments[8], n);

    seenInFlight = 0;
    ASSERT_EQ(entry<HOOKPROC>(Entry::KeyboardHook)(-3, 0xAB, n), 0x55);
    ASSERT_EQ(seenInFlight, 1u);
    ASSERT_EQ(seenArguments[0], static_cast<std::uint32_t>(-3));
    ASSERT_EQ(seenArguments[1], 0xABu);
    ASSERT_EQ(seenArguments[2], n);

    seenInFlight = 0;
    ASSERT_EQ(entry<LPTHREAD_START_ROUTINE>(Entry::Controller)(
                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(n + 9))),
              0x33u);
    ASSERT_EQ(seenInFlight, 1u);
    ASSERT_EQ(seenArguments[0], n + 9);
    ASSERT_EQ(entryCallsInFlight(), 0u);
  }
  EXPECT_EQ(guard, 0xC0FFEEu);

  // A thread started through its entry, as the controller thread is.
  DWORD code = 0;
  HANDLE thread =
      CreateThread(nullptr, 0, entry<LPTHREAD_START_ROUTINE>(Entry::Controller), nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  EXPECT_EQ(code, 0x33u);
}

TEST(LastingEntries, PointedAtNothingReturnZeroAndCallNothing) {
  ASSERT_TRUE(openEntries(false));
  pointEntry(Entry::KeyboardHook, address(&hookLike));
  pointEntry(Entry::KeyboardHook, nullptr);
  seenInFlight = 99;
  EXPECT_EQ(entry<HOOKPROC>(Entry::KeyboardHook)(0, 1, 2), 0);
  EXPECT_EQ(entry<DWORD(WINAPI*)()>(Entry::Clock)(), 0u) << "never pointed";
  EXPECT_EQ(entry<LPTHREAD_START_ROUTINE>(Entry::Release)(nullptr), 0u);
  EXPECT_EQ(seenInFlight, 99u) << "a function was called";
  EXPECT_EQ(entryCallsInFlight(), 0u);
}

// The unload's argument, with callers that go through a slot as a game does: once the slot holds the real
// function again, the entry points at it, and no call is in flight, the tool's function never runs again,
// also for a caller that read the slot before it was put back.
std::atomic<bool> gone{false};
std::atomic<std::uint32_t> enteredAfterGone{0};
std::atomic<std::uint32_t> toolCalls{0}, realCalls{0};

DWORD WINAPI toolClock() {
  if (gone) ++enteredAfterGone;
  ++toolCalls;
  // Long enough that calls overlap the unload's steps.
  for (volatile int i = 0; i < 200; ++i) {}
  return 1;
}

DWORD WINAPI realClock() {
  ++realCalls;
  return 2;
}

TEST(LastingEntries, OnceRepointedAndIdleTheOldFunctionIsNeverEnteredAgain) {
  ASSERT_TRUE(openEntries(false));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    gone = false;
    pointEntry(Entry::Clock, address(&toolClock));
    using Clock = DWORD(WINAPI*)();
    std::atomic<Clock> slot{entry<Clock>(Entry::Clock)};
    std::atomic<bool> run{true};
    std::vector<std::thread> game;
    constexpr int callers = 3;
    std::atomic<std::uint32_t> callsOf[callers] = {};
    for (int t = 0; t < callers; ++t) {
      game.emplace_back([&, t] {
        while (run) {
          const Clock read = slot.load();
          std::this_thread::yield();  // a caller that holds the slot's old value a while
          read();
          ++callsOf[t];
        }
      });
    }
    while (toolCalls < 50) std::this_thread::yield();
    slot = &realClock;
    pointEntry(Entry::Clock, address(&realClock));
    while (entryCallsInFlight() != 0) std::this_thread::yield();
    gone = true;
    // Every caller makes calls enough after that point that one which held the old value has made its call.
    std::uint32_t from[callers];
    for (int t = 0; t < callers; ++t) from[t] = callsOf[t];
    const auto allCalledAgain = [&] {
      for (int t = 0; t < callers; ++t)
        if (callsOf[t] < from[t] + 100) return false;
      return true;
    };
    const DWORD start = GetTickCount();
    while (!allCalledAgain() && GetTickCount() - start < 5000) std::this_thread::yield();
    run = false;
    for (std::thread& t : game) t.join();
    EXPECT_EQ(enteredAfterGone, 0u);
    EXPECT_TRUE(allCalledAgain()) << "the callers stopped";
    toolCalls = 0;
  }
}

// Once the library lets go, the clock's entry hands the game the real clock plus the offset it was handed on
// with, at real speed, ahead or behind, across the wrap.
TEST(LastingEntries, TheClockHandedOnIsTheRealClockPlusItsOffset) {
  ASSERT_TRUE(openEntries(false));
  EXPECT_EQ(handedOnClockOffset(), 0u);
  using Clock = DWORD(WINAPI*)();
  for (const std::uint32_t offset : {0x00200000u, 0xFFFFD8F0u, 0x80000000u, 0u}) {
    SCOPED_TRACE(offset);
    handClockOn(offset);
    EXPECT_EQ(handedOnClockOffset(), offset);
    const DWORD before = timeGetTime();
    const DWORD seen = entry<Clock>(Entry::Clock)();
    const DWORD later = timeGetTime();
    EXPECT_GE(static_cast<std::int32_t>(seen - (before + offset)), 0);
    EXPECT_LE(static_cast<std::int32_t>(seen - (later + offset)), 0);
    EXPECT_EQ(entryCallsInFlight(), 0u);
  }
  const DWORD first = entry<Clock>(Entry::Clock)();
  Sleep(60);
  const std::int32_t moved = static_cast<std::int32_t>(entry<Clock>(Entry::Clock)() - first);
  EXPECT_GE(moved, 50) << "the clock handed on runs with real time";
  EXPECT_LT(moved, 2000);
}

}  // namespace
