/*
 * Pins the contract of Movie itself: what a new one holds, how resizing treats frames and waits,
 * and that a copy shares nothing with its source.
 */
#include "movie/movie.h"

#include <gtest/gtest.h>

namespace {

TEST(Movie, StartsEmptyWithZeroSnapshot) {
  const Movie m(3, 0x80000001u);
  EXPECT_EQ(m.stage(), 3u);
  EXPECT_EQ(m.rand(), 0x80000001u);
  EXPECT_EQ(m.frameCount(), 0u);
  EXPECT_TRUE(m.extraWaits().empty());
  EXPECT_TRUE(sameBits(m.endSnapshot(), GameSnapshot(0, 0.0, 0.0, 0.0, 0.0)));
}

TEST(Movie, ResizeFramesPadsWithZeroCutsAndLeavesWaits) {
  Movie m(1, 2);
  m.appendFrame(PadWord(0xFFFFFFFFu));
  m.appendFrame(PadWord(5));
  m.setExtraWait(1, 9);
  m.setExtraWait(40, 3);

  m.resizeFrames(4);
  ASSERT_EQ(m.frameCount(), 4u);
  EXPECT_EQ(m.frame(0).raw(), 0xFFFFFFFFu);
  EXPECT_EQ(m.frame(1).raw(), 5u);
  EXPECT_EQ(m.frame(2).raw(), 0u);
  EXPECT_EQ(m.frame(3).raw(), 0u);

  m.resizeFrames(1);
  ASSERT_EQ(m.frameCount(), 1u);
  EXPECT_EQ(m.frame(0).raw(), 0xFFFFFFFFu);

  // Waits are keyed by frame index apart from the frames, so both survive the cut to nothing, even
  // the one at 40 that never had a frame. An index with no record reads as 0.
  m.resizeFrames(0);
  EXPECT_EQ(m.frameCount(), 0u);
  EXPECT_EQ(m.extraWait(1), 9u);
  EXPECT_EQ(m.extraWait(40), 3u);
  EXPECT_EQ(m.extraWait(2), 0u);
  EXPECT_EQ(m.extraWaits().size(), 2u);
}

TEST(Movie, CopiesAreDeep) {
  Movie a(1, 2);
  a.appendFrame(PadWord(3));
  a.setExtraWait(0, 4);
  a.setEndSnapshot(GameSnapshot(5, 6, 7, 8, 9));
  Movie b = a;
  b.appendFrame(PadWord(1));
  b.setExtraWait(0, 7);
  b.setEndSnapshot(GameSnapshot());
  // Frames, wait and snapshot were all changed in b, so any part still shared would show here in
  // a.
  EXPECT_EQ(a.frameCount(), 1u);
  EXPECT_EQ(a.extraWait(0), 4u);
  EXPECT_EQ(a.endSnapshot().rand, 5u);
  EXPECT_FALSE(identicalMovies(a, b));
  b = a;
  EXPECT_TRUE(identicalMovies(a, b));
}

}  // namespace
