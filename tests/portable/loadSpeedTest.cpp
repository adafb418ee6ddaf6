// The load speed's settings text and the rules that raise and lower the frames a load hands the game per read.
#include "runcontrol/loadSpeed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoadSpeed, ReadsItsTextLenientlyAndWritesWhatItReads) {
  struct Row {
    const char* name;
    std::string text;
    LoadSpeed want;
  };
  const Row rows[] = {
      {"empty: one frame per read, nothing failed", "", LoadSpeed{true, 1, 0}},
      {"all three", "fast-loads on\nframes-per-read 4\nfailed-at 6\n", LoadSpeed{true, 4, 6}},
      {"off", "fast-loads off\nframes-per-read 3\n", LoadSpeed{false, 3, 0}},
      {"Windows line ends", "fast-loads off\r\nframes-per-read 2\r\nfailed-at 5\r\n", LoadSpeed{false, 2, 5}},
      {"no line end at the end", "frames-per-read 5", LoadSpeed{true, 5, 0}},
      {"unknown lines and comments ignored", "# mine\nspeed 9\nframes-per-read 2\n\n", LoadSpeed{true, 2, 0}},
      {"bad values keep the defaults",
       "fast-loads maybe\nframes-per-read 0\nfailed-at 1\nframes-per-read 9\n", LoadSpeed{true, 1, 0}},
      {"a number at or above the one that failed falls below it", "frames-per-read 6\nfailed-at 4\n",
       LoadSpeed{true, 3, 4}},
      {"the last of two lines holds", "frames-per-read 2\nframes-per-read 7\n", LoadSpeed{true, 7, 0}},
      {"hex as elsewhere", "frames-per-read 0x8\n", LoadSpeed{true, 8, 0}},
      {"a value with a trailing space is bad", "frames-per-read 4 \n", LoadSpeed{true, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const LoadSpeed got = parseLoadSpeed(row.text);
    EXPECT_EQ(got.on, row.want.on);
    EXPECT_EQ(got.framesPerRead, row.want.framesPerRead);
    EXPECT_EQ(got.failedAt, row.want.failedAt);
    EXPECT_TRUE(parseLoadSpeed(loadSpeedText(got)) == got) << loadSpeedText(got);
  }
  EXPECT_EQ(loadSpeedText(LoadSpeed{false, 3, 7}), "fast-loads off\nframes-per-read 3\nfailed-at 7\n");
}

TEST(LoadSpeed, TriesOneMoreBelowWhatFailedAndWithinTheMost) {
  struct Row {
    LoadSpeed s;
    std::uint32_t probe;
  };
  const Row rows[] = {
      {LoadSpeed{true, 1, 0}, 2},
      {LoadSpeed{true, 4, 0}, 5},
      {LoadSpeed{true, maxFramesPerRead - 1, 0}, maxFramesPerRead},
      {LoadSpeed{true, maxFramesPerRead, 0}, 0},
      {LoadSpeed{true, 3, 5}, 4},
      {LoadSpeed{true, 4, 5}, 0},
      {LoadSpeed{true, 1, 2}, 0},
      {LoadSpeed{false, 1, 0}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(loadSpeedText(row.s));
    EXPECT_EQ(probedFramesPerRead(row.s), row.probe);
  }
}

TEST(LoadSpeed, AConfirmedNumberRaisesAndAFailedOneLowersForGood) {
  struct Row {
    const char* name;
    LoadSpeed s;
    bool failed;
    std::uint32_t k;
    LoadSpeed want;
  };
  const Row rows[] = {
      {"confirmed above", LoadSpeed{true, 2, 0}, false, 3, LoadSpeed{true, 3, 0}},
      {"confirmed below changes nothing", LoadSpeed{true, 4, 0}, false, 2, LoadSpeed{true, 4, 0}},
      {"confirmed at what failed changes nothing", LoadSpeed{true, 2, 3}, false, 3, LoadSpeed{true, 2, 3}},
      {"confirmed above the most changes nothing", LoadSpeed{true, 8, 0}, false, 9, LoadSpeed{true, 8, 0}},
      {"failed at the number in use", LoadSpeed{true, 4, 0}, true, 4, LoadSpeed{true, 3, 4}},
      {"failed at the trial number", LoadSpeed{true, 4, 0}, true, 5, LoadSpeed{true, 4, 5}},
      {"failed lower than before", LoadSpeed{true, 3, 6}, true, 2, LoadSpeed{true, 1, 2}},
      {"failed higher than before keeps the lower", LoadSpeed{true, 3, 4}, true, 7, LoadSpeed{true, 3, 4}},
      {"one frame per read cannot fail", LoadSpeed{true, 1, 0}, true, 1, LoadSpeed{true, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const LoadSpeed got = row.failed ? failedAtFrames(row.s, row.k) : confirmedAt(row.s, row.k);
    EXPECT_TRUE(got == row.want) << loadSpeedText(got);
  }
}

}  // namespace
