// The real library in the stand-in game, loaded and unloaded by the launcher, watched from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/host/hostRig.h"
#include "tests/support/overlayText.h"
#include "tests/support/standinProcess.h"

namespace {

struct HostedGame : ::testing::Test {
  StandinProcess game;
  void SetUp() override { ASSERT_TRUE(startStandin("--reads 1", game)); }
  void TearDown() override { closeStandin(game); }

  void load() {
    std::string output;
    ASSERT_EQ(runLauncher("--attach " + std::to_string(game.pid), output), 0u) << output;
  }
};

// Waits until the game has read the clock twice more: the value it shows then was read after what came before.
bool readsClockAgain(const StandinShared* shared) {
  const std::uint32_t reads = shared->clockReads;
  return waitFor([&] { return shared->clockReads - reads >= 2; }, 5000);
}

// Clock values the game read, sampled over a while.
std::vector<std::uint32_t> sampleClock(const StandinShared* shared, int samples) {
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < samples; ++i) {
    seen.push_back(shared->lastClock);
    Sleep(
        23);  // real time between samples, not a multiple of a frame: a real clock shows it, a virtual one not
  }
  return seen;
}

bool allSixteenApart(const std::vector<std::uint32_t>& clock) {
  for (std::uint32_t v : clock) {
    if ((v - clock.front()) % 16 != 0) return false;
  }
  return clock.back() != clock.front();
}

TEST_F(HostedGame, StartUpTakesTheClockAndShowsTheOverlay) {
  load();
  HWND overlay = waitForOverlay(game.pid, 10000, true);
  ASSERT_NE(overlay, nullptr) << "no visible overlay";
  RECT outer;
  GetWindowRect(overlay, &outer);
  EXPECT_EQ(outer.right - outer.left, 480);
  EXPECT_EQ(outer.bottom - outer.top, 512);
  EXPECT_TRUE(moduleLoaded(game.pid, "dbghelp.dll"));
  EXPECT_TRUE(messageBoxes(game.pid, nullptr).empty()) << "start-up reported a failure";

  // The game now reads the virtual clock: whole frames of 16 ms from one base, moving frame by frame.
  ASSERT_TRUE(readsClockAgain(game.shared));
  EXPECT_TRUE(allSixteenApart(sampleClock(game.shared, 12)));

  // The status line reads the start text, pixel for pixel as the overlay's font draws it. The overlay repaints
  // as the run goes on, and a capture may come between its white background and its text: the band is read
  // until it shows the text.
  ASSERT_TRUE(overlayAnswers(overlay)) << "start-up did not get to the overlay's loop";
  const std::string text = "Press Ctrl-P to setup addresses";
  std::string why;
  EXPECT_TRUE(waitForBand(overlay, 0, 318, 0, text, why, 5000)) << why;
  EXPECT_GT(matchBand(overlay, 0, 318, 0, text).inked, 100) << "the reference text drew nothing";
}

TEST_F(HostedGame, UnloadIsPromptHandsTheClockBackAndCanLoadAgain) {
  const int threadsBefore = threadCount(game.pid);
  load();
  HWND overlay = waitForOverlay(game.pid, 10000, true);
  ASSERT_NE(overlay, nullptr);
  // The unload comes once start-up is over, in the overlay's loop.
  ASSERT_TRUE(overlayAnswers(overlay)) << "start-up did not get to the overlay's loop";

  std::string output;
  ASSERT_EQ(runLauncher("--unload " + std::to_string(game.pid), output), 0u) << output;
  const std::size_t in = output.find(" in ");
  ASSERT_NE(in, std::string::npos) << output;
  const long ms = std::strtol(output.c_str() + in + 4, nullptr, 10);
  EXPECT_LT(ms, 3000) << "the unload ran out the bound of its wait: " << output;

  EXPECT_FALSE(moduleLoaded(game.pid, "mirelund.dll"));
  EXPECT_TRUE(waitFor([&] { return threadCount(game.pid) == threadsBefore; }, 3000))
      << "the controller thread did not end: " << threadCount(game.pid) << " threads, " << threadsBefore
      << " before";
  EXPECT_TRUE(windowsOf(game.pid, "QZV_MIRELUND_UI", nullptr).empty());
  EXPECT_TRUE(messageBoxes(game.pid, nullptr).empty());

  // The game goes on with the real clock.
  const std::uint32_t ticks = game.shared->tick;
  EXPECT_FALSE(allSixteenApart(sampleClock(game.shared, 12)));
  EXPECT_GT(game.shared->tick, ticks);
  EXPECT_EQ(WaitForSingleObject(game.process, 0), WAIT_TIMEOUT) << "the game died";

  load();
  ASSERT_NE(waitForOverlay(game.pid, 10000, true), nullptr) << "a second load must start up again";
  EXPECT_TRUE(messageBoxes(game.pid, nullptr).empty());
  ASSERT_TRUE(readsClockAgain(game.shared));
  EXPECT_TRUE(allSixteenApart(sampleClock(game.shared, 8)));
}

}  // namespace
