// searchPlayerObject on blocks this test maps below and above 0x05000000. The test process holds no
// 2880.0 of its own: the marker is made at run time, and a search with only the anchor planted must
// find exactly it, so any stray double elsewhere in the process would show as a failure.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "gamelink/gameMemory.h"
#include "tests/gamelink/testMemory.h"

namespace {

const std::uint32_t page = 0x1000u;
const std::uint32_t block = 0x10000u;
const std::uint32_t limit = 0x05000000u;

bool wholeBlockReadable(std::uint32_t address) {
  std::uint32_t base = address & ~(block - 1);
  std::uint64_t cursor = base;
  while (cursor < std::uint64_t(base) + block) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<void*>(static_cast<std::uintptr_t>(cursor)), &info, sizeof info) !=
        sizeof info)
      return false;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD))) return false;
    cursor = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
  }
  return true;
}

void plant(std::uint32_t address) {
  const double marker = playerMarker();
  std::memcpy(at<void>(address), &marker, sizeof marker);
}

// Four blocks below the limit (anchor, second copies, partly readable, guarded) and one block above it.
class PlayerSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    low = reserveArena(0x01000000u, limit, 4 * block);
    high = reserveArena(limit, 0x10000000u, block);
    ASSERT_NE(low.base, 0u);
    ASSERT_NE(high.base, 0u);
    anchorBlock = low.base;
    otherBlock = low.base + block;
    partBlock = low.base + 2 * block;
    guardBlock = low.base + 3 * block;
    ASSERT_TRUE(commitPages(anchorBlock, block));
    ASSERT_TRUE(commitPages(otherBlock, block));
    ASSERT_TRUE(commitPages(partBlock, 2 * page));
    ASSERT_TRUE(protectPages(partBlock + page, page, PAGE_NOACCESS));
    ASSERT_TRUE(commitPages(guardBlock, 2 * page));
    ASSERT_TRUE(protectPages(guardBlock + page, page, PAGE_READWRITE | PAGE_GUARD));
    ASSERT_TRUE(commitPages(high.base, block));
  }
  void TearDown() override {
    releaseArena(low);
    releaseArena(high);
    releaseArena(boundary);
  }

  TestArena low, high, boundary;
  std::uint32_t anchorBlock = 0, otherBlock = 0, partBlock = 0, guardBlock = 0;
};

enum class Extra {
  None,
  Unaligned1,
  Unaligned4,
  SecondSameBlock,
  SecondOtherBlock,
  ReadOnlyBlock,
  PartlyReadableBlock,
  GuardedBlock,
  AboveLimit,
  LastBelowLimit
};

struct SearchCase {
  const char* name;
  std::uint32_t anchorOffset;  // 8-aligned offset of the one hit in the anchor block
  Extra extra;                 // a second 2880.0 somewhere
  bool found;                  // whether the search gives true with the anchor
};

const SearchCase searchCases[] = {
    {"anchor alone", 0x2468, Extra::None, true},
    {"anchor at block start", 0, Extra::None, true},
    {"anchor at last aligned offset", block - 8, Extra::None, true},
    {"copy 1 byte off alignment", 0x2468, Extra::Unaligned1, true},
    {"copy 4 bytes off alignment", 0x2468, Extra::Unaligned4, true},
    {"second aligned copy in the same block", 0x2468, Extra::SecondSameBlock, false},
    {"second aligned copy in another block", 0x2468, Extra::SecondOtherBlock, false},
    {"second copy in a read-only block", 0x2468, Extra::ReadOnlyBlock, false},
    {"copy in a block with a no-access page", 0x2468, Extra::PartlyReadableBlock, true},
    {"copy in a block with a guard page", 0x2468, Extra::GuardedBlock, true},
    {"copy above 0x04FFFFFF", 0x2468, Extra::AboveLimit, true},
    {"copy at 0x04FFFFF8", 0x2468, Extra::LastBelowLimit, false},
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class PlayerSearchCases : public PlayerSearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(PlayerSearchCases, countsExactlyTheAlignedCopiesInReadableBlocksBelowTheLimit) {
  const SearchCase& c = GetParam();
  std::uint32_t extraAt = 0;
  switch (c.extra) {
    case Extra::None: break;
    case Extra::Unaligned1: extraAt = anchorBlock + 0x4001; break;
    case Extra::Unaligned4: extraAt = anchorBlock + 0x4004; break;
    case Extra::SecondSameBlock: extraAt = anchorBlock + 0x8000; break;
    case Extra::SecondOtherBlock: extraAt = otherBlock + 0x1230; break;
    case Extra::ReadOnlyBlock: extraAt = otherBlock + 0x1230; break;
    case Extra::PartlyReadableBlock: extraAt = partBlock + 0x10; break;
    case Extra::GuardedBlock: extraAt = guardBlock + 0x10; break;
    case Extra::AboveLimit: extraAt = high.base + 0x10; break;
    case Extra::LastBelowLimit:
      boundary = reserveArenaAt(limit - block, block);
      if (!boundary.base) GTEST_SKIP() << "the block at 0x04FF0000 is in use in this process";
      ASSERT_TRUE(commitPages(limit - block, block));
      extraAt = limit - 8;
      break;
  }
  plant(anchorBlock + c.anchorOffset);
  if (extraAt) plant(extraAt);
  if (c.extra == Extra::ReadOnlyBlock) {
    ASSERT_TRUE(protectPages(otherBlock, block, PAGE_READONLY));
  }
  const DWORD guardBefore = protectionAt(guardBlock + page);

  std::uint32_t address = 0;
  const bool found = searchPlayerObject(address);
  EXPECT_EQ(found, c.found);
  if (c.found) {
    EXPECT_EQ(address, anchorBlock + c.anchorOffset);
  }
  EXPECT_EQ(protectionAt(guardBlock + page), guardBefore) << "the search touched a guard page";
  EXPECT_EQ(*at<double>(anchorBlock + c.anchorOffset), playerMarker());
}

INSTANTIATE_TEST_SUITE_P(, PlayerSearchCases, ::testing::ValuesIn(searchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST_F(PlayerSearchTest, nothingPlantedFindsNothing) {
  std::uint32_t address = 0;
  EXPECT_FALSE(searchPlayerObject(address));
}

// The tool's own memory is not the game's: a copy on the searching thread's stack or in the image that
// holds the search code is never counted, while the anchor still is.
alignas(8) double imageCopy = 0.0;

bool searchWithStackCopy(std::uint32_t& address, bool& stackBlockReadable, std::uint32_t& stackCopyAt) {
  // Deep enough that the marker's whole block is committed stack.
  alignas(8) volatile unsigned char frame[3 * 0x10000];
  for (std::size_t i = 0; i < sizeof frame; i += page) frame[i] = 0;
  const std::uint32_t copyAt = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&frame[0x18000]));
  const double marker = playerMarker();
  std::memcpy(const_cast<unsigned char*>(&frame[0x18000]), &marker, sizeof marker);
  stackCopyAt = copyAt;
  stackBlockReadable = wholeBlockReadable(copyAt);
  const bool found = searchPlayerObject(address);
  std::memset(const_cast<unsigned char*>(&frame[0x18000]), 0, 8);
  return found;
}

TEST_F(PlayerSearchTest, ownStackAndImageAreNotCounted) {
  plant(anchorBlock + 0x100);
  imageCopy = playerMarker();
  const std::uint32_t imageAt = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&imageCopy));
  ASSERT_LT(imageAt, limit);
  ASSERT_TRUE(wholeBlockReadable(imageAt)) << "the copy in the image would be skipped anyway";

  std::uint32_t address = 0;
  bool stackBlockReadable = false;
  std::uint32_t stackAt = 0;
  const bool found = searchWithStackCopy(address, stackBlockReadable, stackAt);
  imageCopy = 0.0;
  ASSERT_LT(stackAt, limit);
  ASSERT_TRUE(stackBlockReadable) << "the copy on the stack would be skipped anyway";
  EXPECT_TRUE(found);
  EXPECT_EQ(address, anchorBlock + 0x100);
}

// The search's block buffer holds the last block it read. Wherever the buffer lies, its own block must
// not be read and counted: here all free address space but one block right after the anchor's is taken,
// so the buffer has to lie there, just after it held a copy of the anchor.
TEST_F(PlayerSearchTest, bufferBelowTheLimitDoesNotCountItsOwnCopy) {
  const std::uint32_t anchor = otherBlock + 0x340;
  plant(anchor);
  // The block after the anchor's becomes the only free block in the process.
  ASSERT_TRUE(VirtualFree(at<void>(low.base), 0, MEM_RELEASE));
  low = TestArena{};
  TestArena before = reserveArenaAt(anchorBlock, block);
  TestArena anchorArena = reserveArenaAt(otherBlock, block);
  TestArena after = reserveArenaAt(guardBlock, block);
  ASSERT_NE(before.base, 0u);
  ASSERT_NE(anchorArena.base, 0u);
  ASSERT_NE(after.base, 0u);
  ASSERT_TRUE(commitPages(otherBlock, block));
  plant(anchor);
  const std::uint32_t hole = partBlock;

  std::vector<TestArena> filler;
  filler.reserve(4096);
  bool filledAll = true;
  MEMORY_BASIC_INFORMATION info;
  std::uint64_t cursor = 0x10000;
  while (cursor < 0x80000000ull && VirtualQuery(reinterpret_cast<void*>(static_cast<std::uintptr_t>(cursor)),
                                                &info, sizeof info) == sizeof info) {
    const std::uint64_t regionBase = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
    const std::uint64_t regionEnd = regionBase + info.RegionSize;
    if (info.State == MEM_FREE) {
      const std::uint64_t from = (regionBase + block - 1) / block * block;
      const std::uint64_t to = regionEnd / block * block;
      for (std::uint64_t piece = from; piece < to;) {
        if (piece == hole) {
          piece += block;
          continue;
        }
        std::uint64_t pieceEnd = (piece < hole && hole < to) ? hole : to;
        TestArena taken =
            reserveArenaAt(static_cast<std::uint32_t>(piece), static_cast<std::uint32_t>(pieceEnd - piece));
        if (!taken.base || filler.size() == filler.capacity()) {
          filledAll = false;
          if (taken.base) releaseArena(taken);
          break;
        }
        filler.push_back(taken);
        piece = pieceEnd;
      }
    }
    cursor = regionEnd;
  }
  // Where a 64 KiB allocation goes now, the search's buffer goes too.
  void* probe = VirtualAlloc(nullptr, block, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
  const std::uint32_t probeAt = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(probe));
  if (probe) VirtualFree(probe, 0, MEM_RELEASE);
  std::uint32_t address = 0;
  const bool found = searchPlayerObject(address);
  for (TestArena& a : filler) releaseArena(a);
  releaseArena(before);
  releaseArena(anchorArena);
  releaseArena(after);

  ASSERT_TRUE(filledAll);
  ASSERT_EQ(probeAt, hole) << "the only free block was not where an allocation went";
  EXPECT_TRUE(found);
  EXPECT_EQ(address, anchor);
}

}  // namespace
