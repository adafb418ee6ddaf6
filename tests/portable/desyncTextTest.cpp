/*
 * Checks the one-line text that tells how a found snapshot differs from the movie's, and how such
 * a text is broken into the overlay's status lines. The expected strings pin two ways of
 * shortening: desyncText falls back to naming the fields and showing the first one, while
 * statusLines falls back to expected/found pairs and then to a cut marked with dots. Widths are
 * chosen right at the limits where one form gives way to the next.
 */
#include "runcontrol/desyncText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(DesyncText, NamesEachDifferingValueWithWhatWasExpectedAndFound) {
  // The expected side of each row. A row changes one or two fields of it, so its text must name
  // just those.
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
    // The longest of these texts has 69 characters, so a width of 80 never forces the short form.
    // The last-bit row shows that values are compared exactly and not as printed: both sides read
    // -0.1250 and are still reported.
    EXPECT_EQ(desyncText(movie, row.found, 80), row.text);
  }
}

TEST(DesyncText, ALineTooShortForAllNamesThemAndGivesTheFirstAsFullyAsFits) {
  // rand is the same on both sides, so the four doubles differ and rand must not be named.
  const GameSnapshot movie(77, 4351.2084, 96.0, 2.5, -0.125);
  const GameSnapshot zeros(77, 0.0, 0.0, 0.0, 0.0);
  // This text has 145 characters. One column less switches to the form that lists the names first:
  // a lead of 24 characters and 34 for the full x value make 58, which is why the rows test 58 and
  // 57. At 57 the value shrinks to a pair, 42 characters in all.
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
  // Both values in full would take 75 characters. The names with the first value take 50 and fit
  // the 52.
  EXPECT_EQ(desyncText(movie, GameSnapshot(77, 4351.2084, 96.0, 1.5, 0.0), 52),
            "desync in vx, vy: vx 2.5000 expected, 1.5000 found");
}

TEST(DesyncText, ANaNDiffersFromItselfAsTheComparisonHasIt) {
  const GameSnapshot movie(5, nan, 1.0, 1.0, 1.0);
  EXPECT_EQ(desyncText(movie, movie, 80), "desync: x nan expected, nan found");
  // Zero and minus zero compare equal, so no difference is reported although their bits differ.
  EXPECT_EQ(desyncText(GameSnapshot(5, 0.0, 1.0, 1.0, 1.0), GameSnapshot(5, -0.0, 1.0, 1.0, 1.0), 80), "");
}

TEST(DesyncText, IsKnownByItsLead) {
  // The word may be followed by a colon, by a frame number or by a list of names, and each of
  // these forms has to be recognised.
  EXPECT_TRUE(isDesyncText("desync: x 1.0000 expected, 2.0000 found"));
  EXPECT_TRUE(isDesyncText("desync at frame 812: y 1.0000 expected, 2.0000 found"));
  EXPECT_TRUE(isDesyncText("desync in x, y: x 4351.2084/0.0000"));
  EXPECT_FALSE(isDesyncText("playing standin-demo.kvx"));
  EXPECT_FALSE(isDesyncText(""));
}

// The status line in the overlay's lines: whole words, every line as full as they let it, nothing lost that fits.
TEST(StatusLines, FillsEachLineAndShortensOnlyWhatDoesNotFit) {
  const std::string trace =
      "desync at frame 812: x 4351.2084 expected, 0.0000 found, y 96.0000 expected, 1.5000 found, shiki ob 3 "
      "expected, 4 found";
  struct Row {
    const char* name;
    std::string text;
    // The first line has its own width, the later ones share another, and lines is the most that
    // may be returned.
    std::size_t first, width, lines;
    std::vector<std::string> want;
  } const rows[] = {
      {"empty", "", 46, 56, 6, {}},
      {"one line", "State 3 saved", 46, 56, 6, {"State 3 saved"}},
      {"exactly the first width", std::string(46, 'a'), 46, 56, 6, {std::string(46, 'a')}},
      {"a word longer than a line is cut", std::string(50, 'a'), 46, 56, 6, {std::string(46, 'a'), "aaaa"}},
      {"in full, each line filled",
       trace,
       46,
       56,
       6,
       {"desync at frame 812: x 4351.2084 expected,",
        "0.0000 found, y 96.0000 expected, 1.5000 found, shiki ob", "3 expected, 4 found"}},
      {"too long in full: the pairs, labelled",
       trace,
       46,
       56,
       2,
       {"desync at frame 812 (expected/found): x", "4351.2084/0.0000, y 96.0000/1.5000, shiki ob 3/4"}},
      {"the end snapshot's text the same way",
       "desync: rand 77 expected, 78 found; vy -0.1250 expected, 0.0000 found",
       46,
       56,
       1,
       {"desync (expected/found): rand 77/78; vy..."}},
      {"too long even so: the last line says so",
       trace,
       20,
       20,
       2,
       {"desync at frame 812", "(expected/found):..."}},
      {"no room at all", "State 3 saved", 46, 56, 0, {}},
  };
  // In the filled row, the first line stops at 42 characters because the next word would make it
  // 49, over the limit of 46. The second line comes to exactly 56.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string> lines = statusLines(row.text, row.first, row.width, row.lines);
    EXPECT_EQ(lines, row.want);
    // Measures the result against the limits themselves, so a wrong expectation in the table
    // cannot hide a line that is too long.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), i == 0 ? row.first : row.width);
  }
}

// At the overlay's measures (40 characters beside the marks, 47 below them, nine lines) the eight doubles of a
// trace, all different and as wide as they print, show in full, each labelled; all fourteen values at their
// widest do not even as pairs, and the last line says that more was cut.
TEST(StatusLines, ATracesValuesAtTheOverlaysMeasures) {
  const struct {
    const char* name;
    const char* value;
  } values[] = {{"x", "-4351.2084"},        {"y", "-1234.5678"},        {"vx", "-1234.5678"},
                {"vy", "-1234.5678"},       {"shiki x", "-4351.2084"},  {"shiki y", "-1234.5678"},
                {"shiki vx", "-1234.5678"}, {"shiki vy", "-1234.5678"}, {"stage", "3"},
                {"rand", "4294967295"},     {"shiki mode", "2"},        {"shiki timer", "115"},
                {"shiki extra", "-12"},     {"shiki ob", "30"}};
  for (const std::size_t count : {std::size_t(8), std::size_t(14)}) {
    SCOPED_TRACE(count);
    std::string text = "desync at frame 16777215: ";
    for (std::size_t i = 0; i < count; ++i)
      text += std::string(i ? ", " : "") + values[i].name + " " + values[i].value + " expected, " +
              values[i].value + " found";
    // Nine lines hold at most 40 + 8 * 47 = 416 characters. The text with eight values has 380 and
    // can stay in full, while all fourteen have to be shortened.
    const std::vector<std::string> lines = statusLines(text, 40, 47, 9);
    // The checks below read the first line, so an empty result must end the test here.
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), i == 0 ? 40u : 47u);
    // The lines break at spaces: joined again with one they give back what they show.
    std::string joined = lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) joined += " " + lines[i];
    if (count == 8) {
      EXPECT_EQ(joined, text);
      continue;
    }
    EXPECT_EQ(lines.size(), 9u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(joined.rfind("desync at frame 16777215 (expected/found): x -4351.2084/-4351.2084, ", 0), 0u)
        << joined;
    EXPECT_EQ(joined.substr(joined.size() - 3), "...");
  }
}

}  // namespace
