// The probe on memory this test maps itself: a transfer succeeds only over committed, accessible pages
// and fails whole otherwise (under Wine too, whose ReadProcessMemory would read such memory as zeros).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gamelink/gameMemory.h"
#include "gamelink/gameMemoryFields.h"
#include "overlay/statusLine.h"
#include "tests/gamelink/testMemory.h"

namespace {

const std::uint32_t page = 0x1000u;

// Eight pages at a free place: page 0 read-write with a known pattern, the other pages as a case sets them.
class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    arena = reserveArena(0x01000000u, 0x04000000u, 0x10000u);
    ASSERT_NE(arena.base, 0u) << "no free 64 KiB below 0x04000000";
    ASSERT_TRUE(commitPages(arena.base, page));
    for (std::uint32_t i = 0; i < page; ++i)
      at<std::uint8_t>(arena.base)[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  void TearDown() override { releaseArena(arena); }

  std::uint32_t pageAt(unsigned i) const { return arena.base + i * page; }

  TestArena arena;
};

enum class Next { Reserved, ReadWrite, ReadOnly, ExecuteRead, NoAccess, Guard, Freed };

const char* nextName(Next n) {
  switch (n) {
    case Next::Reserved: return "reserved";
    case Next::ReadWrite: return "read-write";
    case Next::ReadOnly: return "read-only";
    case Next::ExecuteRead: return "execute-read";
    case Next::NoAccess: return "no-access";
    case Next::Guard: return "guard";
    case Next::Freed: return "freed";
  }
  return "?";
}

// Makes page 1 of the arena the given kind; Freed releases the arena's upper part altogether.
void makeSecondPage(TestArena& arena, Next kind) {
  const std::uint32_t second = arena.base + page;
  switch (kind) {
    case Next::Reserved: return;
    case Next::Freed: {
      // Re-reserve only the first page: everything after it is free address space.
      std::vector<std::uint8_t> keep(at<std::uint8_t>(arena.base), at<std::uint8_t>(arena.base) + page);
      const std::uint32_t base = arena.base;
      releaseArena(arena);
      arena = reserveArenaAt(base, 0x10000u);
      ASSERT_NE(arena.base, 0u);
      ASSERT_TRUE(VirtualFree(at<void>(base), 0, MEM_RELEASE));
      ASSERT_EQ(VirtualAlloc(at<void>(base), page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), at<void>(base));
      arena.size = page;
      std::memcpy(at<void>(base), keep.data(), page);
      MEMORY_BASIC_INFORMATION info;
      ASSERT_EQ(VirtualQuery(at<void>(second), &info, sizeof info), sizeof info);
      ASSERT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
      return;
    }
    default: break;
  }
  ASSERT_TRUE(commitPages(second, page));
  for (std::uint32_t i = 0; i < page; ++i) at<std::uint8_t>(second)[i] = static_cast<std::uint8_t>(0xA0 ^ i);
  const DWORD protect = kind == Next::ReadWrite     ? PAGE_READWRITE
                        : kind == Next::ReadOnly    ? PAGE_READONLY
                        : kind == Next::ExecuteRead ? PAGE_EXECUTE_READ
                        : kind == Next::NoAccess    ? PAGE_NOACCESS
                                                    : (PAGE_READWRITE | PAGE_GUARD);
  ASSERT_TRUE(protectPages(second, page, protect));
}

struct RangeCase {
  Next second;      // what follows the read-write first page
  bool readWorks;   // a read from the end of page 0 into page 1
  bool writeWorks;  // the same range written
};

const RangeCase rangeCases[] = {
    {Next::ReadWrite, true, true},  {Next::ReadOnly, true, false},  {Next::ExecuteRead, true, false},
    {Next::Reserved, false, false}, {Next::NoAccess, false, false}, {Next::Guard, false, false},
    {Next::Freed, false, false},
};

TEST_F(ProbeTest, rangeIntoSecondPageWorksOnlyWhenAllOfItIsAccessible) {
  for (const RangeCase& c : rangeCases) {
    SCOPED_TRACE(std::string("second page ") + nextName(c.second));
    TearDown();
    SetUp();
    makeSecondPage(arena, c.second);
    if (HasFatalFailure()) return;
    const std::uint32_t from = arena.base + page - 8;  // 8 bytes in page 0, 8 in page 1
    const DWORD secondBefore = protectionAt(arena.base + page);

    std::uint8_t got[16];
    std::memset(got, 0xEE, sizeof got);
    EXPECT_EQ(readGameMemory(from, got, sizeof got), c.readWorks);
    if (c.readWorks) {
      EXPECT_EQ(std::memcmp(got, at<void>(from), sizeof got), 0);
    } else {
      for (std::uint8_t b : got) EXPECT_EQ(b, 0xEE) << "a failed read touched the buffer";
    }

    std::uint8_t before[8];
    std::memcpy(before, at<void>(from), 8);
    const std::uint8_t fresh[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(writeGameMemory(from, fresh, sizeof fresh), c.writeWorks);
    if (c.writeWorks) {
      EXPECT_EQ(std::memcmp(at<void>(from), fresh, sizeof fresh), 0);
    } else {
      EXPECT_EQ(std::memcmp(at<void>(from), before, 8), 0) << "a failed write changed the accessible part";
    }
    // The probe never touched the second page: a guard page is still armed.
    EXPECT_EQ(protectionAt(arena.base + page), secondBefore);
  }
}

TEST_F(ProbeTest, readsWithinOneRegionAndEdges) {
  std::uint8_t got[page];
  EXPECT_TRUE(readGameMemory(arena.base, got, page));
  EXPECT_EQ(std::memcmp(got, at<void>(arena.base), page), 0);
  // Nothing mapped: the rest of the arena is only reserved.
  EXPECT_FALSE(readGameMemory(arena.base + 2 * page, got, 4));
  // Outside the user address space and running past its end.
  EXPECT_FALSE(readGameMemory(0xFFFF0000u, got, 4));
  EXPECT_FALSE(readGameMemory(0xFFFFFFFCu, got, 8));
  EXPECT_FALSE(readGameMemory(0, got, 4));
  const std::uint32_t value = 0x12345678u;
  EXPECT_FALSE(writeGameMemory(0xFFFFFFFCu, &value, 8));
}

TEST_F(ProbeTest, typedReadsGiveTheValueOrZero) {
  const std::uint32_t a = arena.base + 64;
  *at<std::uint32_t>(a) = 0xFFFFFFFEu;
  *at<double>(a + 8) = -1.25;
  EXPECT_EQ(readGameU32(a), 0xFFFFFFFEu);
  EXPECT_EQ(readGameI32(a), -2);
  EXPECT_EQ(readGameF64(a + 8), -1.25);

  // Unmapped, and straddling into unmapped: every typed read gives zero (a +0.0 double).
  for (std::uint32_t bad : {arena.base + 2 * page, arena.base + page - 2}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(readGameU32(bad), 0u);
    EXPECT_EQ(readGameI32(bad), 0);
    const double d = readGameF64(bad);
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(std::signbit(d));
  }

  writeGameU32(a, 77u);
  EXPECT_EQ(*at<std::uint32_t>(a), 77u);
  ASSERT_TRUE(protectPages(arena.base, page, PAGE_READONLY));
  writeGameU32(a, 78u);
  EXPECT_EQ(*at<std::uint32_t>(a), 77u);
}

// Keeps the process-wide addresses as they were for the next test in the same process.
class GameValuesTest : public ProbeTest {
 protected:
  void SetUp() override {
    saved[0] = stageAddress();
    saved[1] = randAddress();
    saved[2] = playerAddress();
    ProbeTest::SetUp();
  }
  void TearDown() override {
    setStageAddress(saved[0]);
    setRandAddress(saved[1]);
    setPlayerAddress(saved[2]);
    ProbeTest::TearDown();
  }
  std::uint32_t saved[3] = {};
};

TEST_F(GameValuesTest, settingsStartAtTheGameDefaultsAndChangeOnlyBySetters) {
  EXPECT_EQ(saved[0], 0x00BFB8D8u);
  EXPECT_EQ(saved[1], 0x00B31EA4u);
  EXPECT_EQ(saved[2], 0u);
  setStageAddress(1);
  setRandAddress(2);
  setPlayerAddress(3);
  EXPECT_EQ(stageAddress(), 1u);
  EXPECT_EQ(randAddress(), 2u);
  EXPECT_EQ(playerAddress(), 3u);
}

TEST_F(GameValuesTest, stageRandPlayerAndSnapshotReadTheirOwnFields) {
  const std::uint32_t stage = arena.base + 0x10, rand = arena.base + 0x14, player = arena.base + 0x100;
  *at<std::uint32_t>(stage) = 6;
  *at<std::uint32_t>(rand) = 0xCAFEF00Du;
  const double fields[4] = {11.5, -22.25, 0.125, -0.0};
  std::memcpy(at<void>(player), fields, sizeof fields);
  setStageAddress(stage);
  setRandAddress(rand);
  setPlayerAddress(player);

  EXPECT_EQ(readStage(), 6u);
  EXPECT_EQ(readRand(), 0xCAFEF00Du);
  double x = 1, y = 1, vx = 1, vy = 1;
  readPlayerPos(x, y);
  readPlayerVel(vx, vy);
  EXPECT_EQ(x, 11.5);
  EXPECT_EQ(y, -22.25);
  EXPECT_EQ(vx, 0.125);
  EXPECT_TRUE(vy == 0.0 && std::signbit(vy));

  const GameSnapshot s = takeSnapshot();
  EXPECT_TRUE(sameBits(s, GameSnapshot(0xCAFEF00Du, 11.5, -22.25, 0.125, -0.0)));

  // A player address with nothing behind it reads as zeros, the rand still as it is.
  setPlayerAddress(arena.base + 3 * page);
  EXPECT_TRUE(sameBits(takeSnapshot(), GameSnapshot(0xCAFEF00Du, 0.0, 0.0, 0.0, 0.0)));
}

TEST_F(GameValuesTest, shikiChainFollowsPlayerLinkAndSlot) {
  const std::uint32_t player = arena.base + 0x100, slot = arena.base + 0x300, shiki = arena.base + 0x400;
  setPlayerAddress(player);
  *at<std::uint32_t>(player + 168) = slot;
  *at<std::uint32_t>(slot) = shiki;
  const double motion[4] = {1.5, 2.5, -3.5, 4.5};
  std::memcpy(at<void>(shiki + 48), motion, sizeof motion);
  *at<std::uint32_t>(shiki + 104) = 3;
  *at<std::uint32_t>(shiki + 108) = 40;
  *at<std::int32_t>(shiki + 116) = -12;
  *at<std::uint32_t>(shiki + 120) = 29;

  EXPECT_EQ(shikiObject(), shiki);
  ShikiState state;
  readShiki(state);
  EXPECT_EQ(state.x, 1.5);
  EXPECT_EQ(state.y, 2.5);
  EXPECT_EQ(state.vx, -3.5);
  EXPECT_EQ(state.vy, 4.5);
  EXPECT_EQ(state.mode, 3u);
  EXPECT_EQ(state.timer, 40u);
  EXPECT_EQ(state.timerExtra, -12);
  EXPECT_EQ(state.ob, 29u);

  // No object: an empty slot, a link to nowhere, no player; the state stays as it was each time.
  struct NoObject {
    const char* why;
    std::uint32_t player, link, slotValue;
  };
  const NoObject none[] = {
      {"empty slot", player, slot, 0},
      {"link into unmapped memory", player, arena.base + 5 * page, shiki},
      {"no player", 0, slot, shiki},
  };
  for (const NoObject& n : none) {
    SCOPED_TRACE(n.why);
    setPlayerAddress(n.player);
    *at<std::uint32_t>(player + 168) = n.link;
    *at<std::uint32_t>(slot) = n.slotValue;
    EXPECT_EQ(shikiObject(), 0u);
    ShikiState kept;
    kept.x = 9.0;
    kept.timerExtra = 5;
    readShiki(kept);
    EXPECT_EQ(kept.x, 9.0);
    EXPECT_EQ(kept.timerExtra, 5);
    EXPECT_EQ(kept.mode, 0u);
  }
}

// Stands in for the overlay window, which lies above the memory probe: it tells the status leaf of its paints
// as the overlay's procedure does.
LRESULT CALLBACK paintedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) noteOverlayPainted();
  return DefWindowProcA(window, message, wParam, lParam);
}

// The paint reads the player record and the shiki object whole; where part of one cannot be read (it ends
// close to an uncommitted page) it shows what field reads would: the readable fields, zeros for the rest.
TEST_F(GameValuesTest, recordReadsOfAPaintGiveWhatCanBeReadFieldByField) {
  const double motion[4] = {11.5, -22.25, 0.125, 6.0};
  struct PlayerCase {
    const char* why;
    std::uint32_t offset;  // of the record in page 0
    double x, y, vx, vy;
    bool slotRead;
  };
  const PlayerCase players[] = {
      {"all of it readable", 0x100, 11.5, -22.25, 0.125, 6.0, true},
      {"the slot on the next page", page - 40, 11.5, -22.25, 0.125, 6.0, false},
      {"the velocity on the next page", page - 16, 11.5, -22.25, 0.0, 0.0, false},
  };
  for (const PlayerCase& c : players) {
    SCOPED_TRACE(c.why);
    const std::uint32_t player = arena.base + c.offset;
    // Only what lies in page 0: page 1 is not committed.
    std::memcpy(at<void>(player), motion, std::min<std::size_t>(sizeof motion, page - c.offset));
    if (c.slotRead) *at<std::uint32_t>(player + 168) = arena.base + 0x300;
    setPlayerAddress(player);
    const PlayerRecord r = readPlayerRecord();
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.vx, c.vx);
    EXPECT_EQ(r.vy, c.vy);
    EXPECT_EQ(r.shikiSlot, c.slotRead ? arena.base + 0x300 : 0u);
  }

  struct ShikiCase {
    const char* why;
    std::uint32_t offset;  // of the object in page 0
    bool countsRead;       // mode, timer, timerExtra, ob
  };
  const ShikiCase objects[] = {{"all of it readable", 0x400, true},
                               {"the counts on the next page", page - 100, false}};
  for (const ShikiCase& c : objects) {
    SCOPED_TRACE(c.why);
    const std::uint32_t shiki = arena.base + c.offset;
    std::memcpy(at<void>(shiki + 48), motion, sizeof motion);
    if (c.countsRead) {
      *at<std::uint32_t>(shiki + 104) = 2;
      *at<std::uint32_t>(shiki + 108) = 40;
      *at<std::int32_t>(shiki + 116) = -12;
      *at<std::uint32_t>(shiki + 120) = 29;
    }
    const std::uint32_t slot = arena.base + 0x300;
    *at<std::uint32_t>(slot) = shiki;
    PlayerRecord player;
    player.shikiSlot = slot;
    ASSERT_EQ(shikiObjectOf(player), shiki);
    ShikiState state;
    state.mode = 77;
    readShikiAt(shiki, state);
    EXPECT_EQ(state.x, 11.5);
    EXPECT_EQ(state.y, -22.25);
    EXPECT_EQ(state.vx, 0.125);
    EXPECT_EQ(state.vy, 6.0);
    EXPECT_EQ(state.mode, c.countsRead ? 2u : 0u);
    EXPECT_EQ(state.timer, c.countsRead ? 40u : 0u);
    EXPECT_EQ(state.timerExtra, c.countsRead ? -12 : 0);
    EXPECT_EQ(state.ob, c.countsRead ? 29u : 0u);
  }
  ShikiState kept;
  kept.mode = 5;
  readShikiAt(0, kept);
  EXPECT_EQ(kept.mode, 5u) << "no object: the state stays as it was";
}

TEST_F(GameValuesTest, writeRandWritesAndAsksForARepaintEvenWhenTheWriteFails) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = paintedWindowProc;
  windowClass.lpszClassName = "QZV_PROBE_TEST_OVERLAY";
  ASSERT_NE(RegisterClassExA(&windowClass), 0);
  HWND overlay = CreateWindowExA(0, windowClass.lpszClassName, "probe test", WS_OVERLAPPED | WS_VISIBLE, 0, 0,
                                 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(overlay, nullptr);
  setOverlayWindow(overlay);
  const std::uint32_t rand = arena.base + 0x20;
  *at<std::uint32_t>(rand) = 5;

  struct Case {
    const char* why;
    DWORD protect;
    std::uint32_t expected;
  };
  const Case cases[] = {{"writable", PAGE_READWRITE, 0xABCDu}, {"read-only", PAGE_READONLY, 5u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(protectPages(arena.base, page, PAGE_READWRITE));
    *at<std::uint32_t>(rand) = 5;
    ASSERT_TRUE(protectPages(arena.base, page, c.protect));
    setRandAddress(rand);
    UpdateWindow(overlay);  // painted through its procedure, as the overlay's loop paints it
    ASSERT_FALSE(GetUpdateRect(overlay, nullptr, FALSE));
    writeRand(0xABCDu);
    EXPECT_EQ(*at<std::uint32_t>(rand), c.expected);
    EXPECT_TRUE(GetUpdateRect(overlay, nullptr, FALSE)) << "no repaint was asked for";
  }
  setOverlayWindow(nullptr);
  DestroyWindow(overlay);
  UnregisterClassA(windowClass.lpszClassName, nullptr);
}

}  // namespace
