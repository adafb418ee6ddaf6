#include "runcontrol/pace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Pace, TheKeyCyclesThroughEveryPaceAndBackToFast) {
  struct Row {
    Pace pace;
    Pace next;
    std::uint32_t ms;
    const char* name;
  } rows[] = {
      {Pace::Fast, Pace::Game, 0, "fast"},
      {Pace::Game, Pace::Half, 16, "game speed"},
      {Pace::Half, Pace::Quarter, 32, "1/2 speed"},
      {Pace::Quarter, Pace::Fast, 64, "1/4 speed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(nextPace(row.pace), row.next);
    EXPECT_EQ(paceFrameMs(row.pace), row.ms);
    EXPECT_EQ(std::string(paceName(row.pace)), row.name);
  }
}

TEST(Pace, FramesAreSpacedFromWhenTheyWereDueNotFromWhenTheyEnded) {
  PaceTimer timer;
  const std::int64_t frame = 16000;
  // The first frame starts at once; each later one waits out what is left of its frame.
  EXPECT_EQ(paceWait(timer, 1000000, frame), 0);
  EXPECT_EQ(paceWait(timer, 1005000, frame), 11000);
  // That sleep overshot by 1500 us and the frame took 5000: the next wait makes up for it instead of drifting.
  EXPECT_EQ(paceWait(timer, 1022500, frame), 9500);
  // Less than a frame late: it starts at once, and the ones after it keep to the spacing they had.
  EXPECT_EQ(paceWait(timer, 1060000, frame), 0);
  EXPECT_EQ(paceWait(timer, 1064000, frame), 0);
  EXPECT_EQ(paceWait(timer, 1070000, frame), 10000);
}

TEST(Pace, APauseOrAnUnpacedStretchStartsTheSpacingAfresh) {
  PaceTimer timer;
  const std::int64_t frame = 64000;
  EXPECT_EQ(paceWait(timer, 0, frame), 0);
  EXPECT_EQ(paceWait(timer, 10000, frame), 54000);
  // Paused for a second: no burst of frames to catch up, and the spacing goes on from the late frame.
  EXPECT_EQ(paceWait(timer, 1000000, frame), 0);
  EXPECT_EQ(paceWait(timer, 1001000, frame), 63000);
  // Unpaced frames (Fast, or turbo) wait nothing and forget the timer: the first paced one starts at once.
  EXPECT_EQ(paceWait(timer, 1070000, 0), 0);
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(paceWait(timer, 1071000, frame), 0);
  EXPECT_EQ(paceWait(timer, 1072000, frame), 63000);
}

}  // namespace
