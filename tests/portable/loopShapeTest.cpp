// The evidence that lets a settle be short: a loop seen to draw after one read of those after each advance,
// settle after settle, and nothing else.
#include "runcontrol/loopShape.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LoopShape fed(const std::vector<std::uint32_t>& readsBeforeDraw, LoopShape s = LoopShape()) {
  for (std::uint32_t r : readsBeforeDraw) s = afterSettle(s, r);
  return s;
}

std::vector<std::uint32_t> ones(std::uint32_t n) { return std::vector<std::uint32_t>(n, 1); }

TEST(LoopShape, OneReadAPassOnlyAfterEnoughSettlesInARowSawOneReadBeforeTheDraw) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> seen;
    bool oneRead;
  };
  std::vector<std::uint32_t> brokenLate = ones(oneReadEvidence);
  brokenLate.push_back(2);
  std::vector<std::uint32_t> brokenThenEnough = ones(oneReadEvidence - 1);
  brokenThenEnough.push_back(0);
  for (std::uint32_t r : ones(oneReadEvidence)) brokenThenEnough.push_back(r);
  std::vector<std::uint32_t> oneShort = {3};
  for (std::uint32_t r : ones(oneReadEvidence - 1)) oneShort.push_back(r);
  const Row rows[] = {
      {"nothing seen", {}, false},
      {"one short of the evidence", ones(oneReadEvidence - 1), false},
      {"exactly the evidence", ones(oneReadEvidence), true},
      {"long after", ones(5 * oneReadEvidence), true},
      {"a draw after two reads ends it", brokenLate, false},
      {"no draw before the settle ended breaks the row; a new row counts again", brokenThenEnough, true},
      {"an early three reads, then one short", oneShort, false},
  };
  for (const Row& row : rows) EXPECT_EQ(oneReadLoop(fed(row.seen)), row.oneRead) << row.name;
}

TEST(LoopShape, AShortSettleThatWentWrongEndsTheShortSettlesForTheRun) {
  const LoopShape failed = afterShortSettleFailed(fed(ones(oneReadEvidence)));
  EXPECT_FALSE(oneReadLoop(failed));
  EXPECT_FALSE(oneReadLoop(fed(ones(10 * oneReadEvidence), failed)));
  EXPECT_TRUE(fed(ones(3), failed).failed);
}

}  // namespace
