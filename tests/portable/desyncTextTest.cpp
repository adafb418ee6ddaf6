#include "runcontrol/desyncText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(DesyncText, NamesEachDifferingValueWithWhatWasExpectedAndFound) {
  const GameSnapshot movie(77, 4351.2084, 96.0, 2.5, -0.125);
  struct Row {
    const char* name;
    GameSnapshot found;
    const char* text;
  } rows[] = {
      {"the same", movie, ""},
      {"x only", GameSnapshot(77, 0.0, 96.0, 2.5, -0.125), "desync: x 4351.2084 expected, 0.0000 found"},
      {"rand only", GameSnapshot(78, 4351.2084, 96.0, 2.5, -0.125), "desync: rand 77 expected, 78 found"},
      {"vy by its last bit", GameSnapshot(77, 4351.2084, 96.0, 2.5, -0.12500000000000003),
       "desync: vy -0.1250 expected, -0.1250 found"},
      {"two that fit", GameSnapshot(78, 4351.2084, 96.0, 2.5, 0.0),
       "desync: rand 77 expected, 78 found; vy -0.1250 expected, 0.0000 found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(desyncText(movie, row.found, 80), row.text);
  }
}

TEST(DesyncText, ALineTooShortForAllNamesThemAndGivesTheFirstAsFullyAsFits) {
  const GameSnapshot movie(77, 4351.2084, 96.0, 2.5, -0.125);
  const GameSnapshot zeros(77, 0.0, 0.0, 0.0, 0.0);
  const std::string all =
      "desync: x 4351.2084 expected, 0.0000 found; y 96.0000 expected, 0.0000 found; vx 2.5000 expected, "
      "0.0000 found; vy -0.1250 expected, 0.0000 found";
  struct Row {
    std::size_t width;
    const char* text;
  } rows[] = {
      {all.size(), all.c_str()},
      {all.size() - 1, "desync in x, y, vx, vy: x 4351.2084 expected, 0.0000 found"},
      {58, "desync in x, y, vx, vy: x 4351.2084 expected, 0.0000 found"},
      {57, "desync in x, y, vx, vy: x 4351.2084/0.0000"},
      {52, "desync in x, y, vx, vy: x 4351.2084/0.0000"},
      // The names and the first value show even when the line is narrower than they are.
      {10, "desync in x, y, vx, vy: x 4351.2084/0.0000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    EXPECT_EQ(desyncText(movie, zeros, row.width), row.text);
  }
  EXPECT_EQ(desyncText(movie, GameSnapshot(77, 4351.2084, 96.0, 1.5, 0.0), 52),
            "desync in vx, vy: vx 2.5000 expected, 1.5000 found");
}

TEST(DesyncText, ANaNDiffersFromItselfAsTheComparisonHasIt) {
  const GameSnapshot movie(5, nan, 1.0, 1.0, 1.0);
  EXPECT_EQ(desyncText(movie, movie, 80), "desync: x nan expected, nan found");
  EXPECT_EQ(desyncText(GameSnapshot(5, 0.0, 1.0, 1.0, 1.0), GameSnapshot(5, -0.0, 1.0, 1.0, 1.0), 80), "");
}

}  // namespace
