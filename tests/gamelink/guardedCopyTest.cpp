// The guarded copy against real pages: committed, no-access, guard, free and the edges between them,
// and faulting copies from several threads at once.
#include "gamelink/guardedCopy.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/gamelink/testMemory.h"

namespace {

constexpr std::uint32_t page = 0x1000;

// The fault a one-byte load from the address raised (0: none), caught by a handler of the test's own that
// steps over the load.
std::atomic<DWORD> touchFault{0};
LONG CALLBACK touchHandler(EXCEPTION_POINTERS* fault) {
  touchFault = fault->ExceptionRecord->ExceptionCode;
  fault->ContextRecord->Eip += 3;  // movzbl (%eax), %eax is 0F B6 00
  return EXCEPTION_CONTINUE_EXECUTION;
}

DWORD faultingTouch(const void* address) {
  touchFault = 0;
  PVOID handler = AddVectoredExceptionHandler(1, touchHandler);
  unsigned value;
  asm volatile("movzbl (%1), %0" : "=a"(value) : "a"(address) : "memory");
  RemoveVectoredExceptionHandler(handler);
  return touchFault.load();
}

class GuardedCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    arena = reserveArena(0x01000000u, 0x70000000u, 0x10000u);
    ASSERT_NE(arena.base, 0u);
    // Pages 0 and 1 readable, page 2 no-access, page 3 guard, page 4 committed then decommitted.
    ASSERT_TRUE(commitPages(arena.base, 5 * page));
    for (std::uint32_t i = 0; i < 2 * page; ++i)
      at<unsigned char>(arena.base)[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(protectPages(arena.base + 2 * page, page, PAGE_NOACCESS));
    ASSERT_TRUE(protectPages(arena.base + 3 * page, page, PAGE_READWRITE | PAGE_GUARD));
    ASSERT_TRUE(VirtualFree(at<void>(arena.base + 4 * page), page, MEM_DECOMMIT));
  }
  void TearDown() override { releaseArena(arena); }
  TestArena arena;
};

TEST_F(GuardedCopy, CopiesReadableBytesAndFailsOnEveryKindOfUnreadablePage) {
  struct Case {
    const char* name;
    std::uint32_t offset, size;
    bool copies;
  };
  const Case cases[] = {
      {"nothing", 2 * page, 0, true},
      {"one byte", 5, 1, true},
      {"both readable pages, to the last byte", 0, 2 * page, true},
      {"no-access page", 2 * page, 8, false},
      {"from readable into no-access", 2 * page - 4, 8, false},
      {"guard page", 3 * page, 4, false},
      {"decommitted page", 4 * page, 4, false},
      {"reserved and never committed", 8 * page, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> got(c.size + 1, 0xEE);
    EXPECT_EQ(guardedCopy(got.data(), at<void>(arena.base + c.offset), c.size), c.copies);
    if (c.copies) {
      EXPECT_EQ(std::memcmp(got.data(), at<void>(arena.base + c.offset), c.size), 0);
      EXPECT_EQ(got[c.size], 0xEE) << "wrote past the end";
    }
  }
  EXPECT_FALSE(guardedCopy(&arena, nullptr, 4)) << "address 0";
}

// A guard page loses its guard to the fault of a touch; a thread's stack grows only through it, so the copy
// that touched it must leave it as it was, however often it is touched.
TEST_F(GuardedCopy, AGuardPageKeepsItsGuardAfterACopyFailsOnIt) {
  struct Case {
    const char* name;
    std::uint32_t offset, size;
  } cases[] = {
      {"the guard page itself", 3 * page, 4},
      {"again, further in", 3 * page + 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char got[8];
    EXPECT_FALSE(guardedCopy(got, at<void>(arena.base + c.offset), c.size));
    MEMORY_BASIC_INFORMATION info;
    ASSERT_EQ(VirtualQuery(at<void>(arena.base + 3 * page), &info, sizeof info), sizeof info);
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE | PAGE_GUARD));
  }
  // The guard still works for the game: its own first touch faults once and takes it away.
  EXPECT_EQ(faultingTouch(at<void>(arena.base + 3 * page)), static_cast<DWORD>(EXCEPTION_GUARD_PAGE));
  EXPECT_EQ(faultingTouch(at<void>(arena.base + 3 * page)), 0u);
}

// Stands for the game's own handling of its faults: steps over the faulting three-byte load in
// faultingLoad and makes it give 0x5A.
std::atomic<int> faultsSeen{0};
LONG CALLBACK gameHandler(EXCEPTION_POINTERS* fault) {
  if (fault->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
  ++faultsSeen;
  fault->ContextRecord->Eip += 3;  // movzbl (%eax), %eax is 0F B6 00
  fault->ContextRecord->Eax = 0x5A;
  return EXCEPTION_CONTINUE_EXECUTION;
}

unsigned faultingLoad(const void* address) {
  unsigned value;
  asm volatile("movzbl (%1), %0" : "=a"(value) : "a"(address) : "memory");
  return value;
}

TEST_F(GuardedCopy, FaultsOutsideTheCopyReachTheGamesOwnHandlerWhileCopiesRun) {
  // The game's handler goes last, behind the copy's: the copy's handler must pass these on.
  PVOID game = AddVectoredExceptionHandler(0, gameHandler);
  ASSERT_NE(game, nullptr);
  faultsSeen = 0;
  std::atomic<bool> done{false};
  std::atomic<int> copies{0};
  std::thread copier([&] {
    unsigned char buffer[16];
    while (!done) {
      if (!guardedCopy(buffer, at<void>(arena.base + 2 * page), sizeof buffer)) ++copies;
    }
  });
  int answered = 0;
  for (int i = 0; i < 2000; ++i) answered += faultingLoad(at<void>(arena.base + 2 * page)) == 0x5A;
  done = true;
  copier.join();
  RemoveVectoredExceptionHandler(game);
  EXPECT_EQ(answered, 2000);
  EXPECT_EQ(faultsSeen.load(), 2000);
  EXPECT_GT(copies.load(), 0);
}

TEST_F(GuardedCopy, ThreadsFaultingAtOnceEachGetTheirOwnAnswer) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      unsigned char buffer[64];
      for (int i = 0; i < 2000; ++i) {
        const bool readable = (i + t) % 2 == 0;
        const std::uint32_t from =
            readable ? arena.base + 64 * (i % 32) : arena.base + 2 * page + 64 * (i % 32);
        if (guardedCopy(buffer, at<void>(from), sizeof buffer) != readable) ++wrong;
        if (readable && std::memcmp(buffer, at<void>(from), sizeof buffer) != 0) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
