/*
 * Pins down the two ways of comparing game snapshots. The operators follow floating-point rules,
 * under which NaN differs from itself and both zeros are equal, while sameBits looks at the stored
 * bits and decides the other way in both cases. One table runs each pair through both comparisons.
 */
#include "gamelink/gameSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Builds a double from exact bits, which lets a case choose the payload of a NaN. Copying the
// bytes avoids any numeric conversion.
double withBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

struct EqualityCase {
  const char* name;
  GameSnapshot a;
  GameSnapshot b;
  bool equal;
  bool sameBits;
};

TEST(GameSnapshot, ConstructionKeepsFieldOrder) {
  const GameSnapshot s(42, 1.5, -2.0, 0.25, 8.0);
  EXPECT_EQ(s.rand, 42u);
  EXPECT_EQ(s.x, 1.5);
  EXPECT_EQ(s.y, -2.0);
  EXPECT_EQ(s.vx, 0.25);
  EXPECT_EQ(s.vy, 8.0);
  // Compared by bits, so a default field holding -0.0 would fail here although it equals 0.0.
  const GameSnapshot zero;
  EXPECT_TRUE(sameBits(zero, GameSnapshot(0, 0.0, 0.0, 0.0, 0.0)));
}

TEST(GameSnapshot, EqualityFollowsIeeeRulesAndSameBitsDoesNot) {
  const GameSnapshot base(7, 1.0, 2.0, 3.0, 4.0);
  // The closest double above 1.0, to show that equality allows no tolerance.
  const double nextAfterOne = std::nextafter(1.0, 2.0);
  const EqualityCase cases[] = {
      {"identical", base, base, true, true},
      {"rand differs", base, GameSnapshot(8, 1.0, 2.0, 3.0, 4.0), false, false},
      {"rand 2^31 vs 0", GameSnapshot(0x80000000u, 0, 0, 0, 0), GameSnapshot(0, 0, 0, 0, 0), false, false},
      {"x one ulp apart", base, GameSnapshot(7, nextAfterOne, 2.0, 3.0, 4.0), false, false},
      {"NaN x against itself", GameSnapshot(7, nan, 2, 3, 4), GameSnapshot(7, nan, 2, 3, 4), false, true},
      {"NaN y against itself", GameSnapshot(7, 1, nan, 3, 4), GameSnapshot(7, 1, nan, 3, 4), false, true},
      {"NaN vx against itself", GameSnapshot(7, 1, 2, nan, 4), GameSnapshot(7, 1, 2, nan, 4), false, true},
      {"NaN vy against itself", GameSnapshot(7, 1, 2, 3, nan), GameSnapshot(7, 1, 2, 3, nan), false, true},
      {"NaN payloads differ", GameSnapshot(0, withBits(0x7FF8000000000001), 0, 0, 0),
       GameSnapshot(0, withBits(0x7FF8000000000002), 0, 0, 0), false, false},
      {"+0 vs -0 in x", GameSnapshot(0, 0.0, 0, 0, 0), GameSnapshot(0, -0.0, 0, 0, 0), true, false},
      {"+0 vs -0 in vy", GameSnapshot(0, 0, 0, 0, -0.0), GameSnapshot(0, 0, 0, 0, 0.0), true, false},
      {"infinities", GameSnapshot(0, inf, -inf, 0, 0), GameSnapshot(0, inf, -inf, 0, 0), true, true},
      {"inf vs -inf", GameSnapshot(0, inf, 0, 0, 0), GameSnapshot(0, -inf, 0, 0, 0), false, false},
  };
  for (const EqualityCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Equality must not depend on the order of the operands, and != has to be the exact opposite
    // of == even where a NaN is involved.
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
    EXPECT_EQ(sameBits(c.a, c.b), c.sameBits);
  }
}

}  // namespace
