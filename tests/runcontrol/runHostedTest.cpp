// The frame step of the real library in the stand-in game (test build, see tests/support/portProtocol.h): what the
// game held in each of its ticks, record then play back from the same start, the end-of-movie check.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/hostRig.h"
#include "tests/runcontrol/runRig.h"
#include "tests/support/padModel.h"
#include "tests/support/overlayText.h"
#include "tests/support/portClient.h"

namespace {

const std::uint32_t startRand = 777;

// Live words of a run: each button follows its own pattern of Hold, Press and Release runs; the last
// frames release everything, so that the run ends with no key down.
std::vector<std::uint32_t> liveWords(std::uint32_t n) {
  std::vector<std::uint32_t> words;
  for (std::uint32_t f = 0; f < n; ++f) {
    std::uint32_t w = 0;
    for (std::uint32_t i = 0; i < 7; ++i) {
      const std::uint32_t phase = (f + 3 * i) % (5 + i);
      const std::uint32_t s = phase < 2 ? 1u : phase == 2 ? 3u : phase == 3 && i % 2 ? 2u : 0u;
      w |= s << (2 * i);
    }
    words.push_back(f + 2 >= n ? 0u : w);
  }
  return words;
}

class RunHosted : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string output;
    overlay = startWithTestLibrary(GetParam(), game, output);
    ASSERT_NE(overlay, nullptr) << output;
    port(overlay, PortSetPaused, 1);
    // The player record, as a user sets it in the address dialog: the end check then compares it too.
    port(overlay, PortSetPlayerAddress, game.shared->playerAddress);
  }
  void TearDown() override {
    for (HWND box : messageBoxes(game.pid, "mirelund")) dismiss(box);
    closeStandin(game);
  }

  // Records the live words from a fresh stage; returns the words recorded and the game's ticks.
  void record(const std::vector<std::uint32_t>& live, std::vector<StandinTick>& ticks) {
    ASSERT_TRUE(resetStage(game, overlay, startRand));
    port(overlay, PortNewMovie);
    port(overlay, PortSetMode, 2);
    for (std::uint32_t w : live) {
      port(overlay, PortSetLivePad, w);
      port(overlay, PortStep, 1);
    }
    ASSERT_EQ(portValue(overlay, PortFrameIndex), live.size());
    ASSERT_EQ(game.shared->stageTick, live.size()) << "one game tick per step";
    ASSERT_TRUE(stageTicks(game.shared, 1, static_cast<std::uint32_t>(live.size()), ticks));
    port(overlay, PortTakeEndSnapshot);
    port(overlay, PortSetMode, 0);
  }

  // Plays the run's movie from a fresh stage through the overlay loop until it pauses at its end.
  void play(std::uint32_t n) {
    ASSERT_TRUE(resetStage(game, overlay, startRand));
    port(overlay, PortSetMode, 1);
    port(overlay, PortSetPaused, 0);
    ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortPaused) == 1; }, 60000));
    EXPECT_EQ(portValue(overlay, PortFrameIndex), n);
    EXPECT_EQ(portValue(overlay, PortRunMode), 1u) << "paused at the end, still Playing";
  }

  // Records 120 frames of live words, then plays them back to the movie's end.
  void recordThenPlay(std::vector<std::uint32_t>& live, std::vector<StandinTick>& recorded) {
    live = liveWords(120);
    record(live, recorded);
    if (HasFatalFailure()) return;
    play(static_cast<std::uint32_t>(live.size()));
  }

  StandinProcess game;
  HWND overlay = nullptr;
};

// The movie holds the normalised words, and the game held in each tick exactly the keys of its frame.
TEST_P(RunHosted, RecordingStoresTheNormalisedWordsAndTheGameHeldTheirKeys) {
  const std::vector<std::uint32_t> live = liveWords(120);
  std::vector<StandinTick> recorded;
  record(live, recorded);
  if (HasFatalFailure()) return;
  PadModel model;
  const std::vector<std::uint32_t> frames = movieFrames(overlay);
  ASSERT_EQ(frames.size(), live.size());
  for (std::size_t f = 0; f < live.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_EQ(frames[f], model.apply(live[f]));
    EXPECT_EQ(recorded[f].keys, model.held);
  }
}

TEST_P(RunHosted, PlayingTheRecordingReproducesTheGameTickForTick) {
  std::vector<std::uint32_t> live;
  std::vector<StandinTick> recorded;
  recordThenPlay(live, recorded);
  if (HasFatalFailure()) return;
  std::vector<StandinTick> played;
  ASSERT_TRUE(stageTicks(game.shared, 1, static_cast<std::uint32_t>(live.size()), played));
  EXPECT_EQ(game.shared->stageTick, live.size()) << "no tick beyond the movie's frames";
  for (std::size_t f = 0; f < live.size(); ++f) {
    SCOPED_TRACE("tick " + std::to_string(f + 1));
    EXPECT_EQ(played[f].keys, recorded[f].keys);
    EXPECT_EQ(played[f].rand, recorded[f].rand);
    EXPECT_EQ(played[f].x, recorded[f].x);
    EXPECT_EQ(played[f].y, recorded[f].y);
    EXPECT_EQ(played[f].vx, recorded[f].vx);
    EXPECT_EQ(played[f].vy, recorded[f].vy);
  }
  EXPECT_TRUE(messageBoxes(game.pid, "mirelund").empty()) << "the same run must not report a desync";
}

TEST_P(RunHosted, TheStepAfterThePlayedEndRunsFree) {
  std::vector<std::uint32_t> live;
  std::vector<StandinTick> recorded;
  recordThenPlay(live, recorded);
  if (HasFatalFailure()) return;
  const std::uint32_t frameBefore = game.shared->stageTick;
  port(overlay, PortStep, 1);
  EXPECT_EQ(portValue(overlay, PortRunMode), 0u);
  EXPECT_EQ(portValue(overlay, PortFrameIndex), live.size() + 1);
  EXPECT_TRUE(waitFor([&] { return game.shared->stageTick == frameBefore + 1; }, 2000));
}

INSTANTIATE_TEST_SUITE_P(ReadsPerPass, RunHosted, ::testing::Values("--reads 1", "--reads 3"));

class NondeterministicRun : public RunHosted {};

// The recording's trace pauses the playback at the first frame that went another way; played on from there,
// the run meets the end check, which still reports the desync in its box.
TEST_P(NondeterministicRun, TheTracePausesAtTheFirstFrameAndTheEndCheckReportsDesync) {
  const std::vector<std::uint32_t> live = liveWords(40);
  std::vector<StandinTick> recorded;
  record(live, recorded);
  if (HasFatalFailure()) return;
  ASSERT_EQ(portValue(overlay, PortTraceFrames), live.size());
  ASSERT_TRUE(resetStage(game, overlay, startRand));
  port(overlay, PortSetMode, 1);
  port(overlay, PortSetPaused, 0);
  ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortTraceDiverged) == 1; }, 20000));
  EXPECT_EQ(portValue(overlay, PortPaused), 1u);
  EXPECT_LT(portValue(overlay, PortFrameIndex), live.size()) << "paused before the end";
  EXPECT_TRUE(messageBoxes(game.pid, "mirelund").empty());
  port(overlay, PortSetPaused, 0);
  std::vector<HWND> boxes;
  ASSERT_TRUE(waitFor([&] { return !(boxes = messageBoxes(game.pid, "mirelund")).empty(); }, 60000));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(staticTexts(boxes[0]), "DESYNC!!!");
  EXPECT_EQ(GetWindow(boxes[0], GW_OWNER), nullptr) << "the box has no owner";
  EXPECT_NE(boxIcon(boxes[0]), nullptr) << "the box shows an icon";
  // While the box is open the run is paused at the end and the overlay still answers.
  EXPECT_EQ(portValue(overlay, PortPaused), 1u);
  EXPECT_EQ(portValue(overlay, PortFrameIndex), live.size());
  ASSERT_TRUE(dismiss(boxes[0]));
  // Answered once the controller thread is past the box: a second box would be open by then.
  EXPECT_EQ(portValue(overlay, PortRunMode), 1u);
  EXPECT_TRUE(messageBoxes(game.pid, "mirelund").empty()) << "one check, one box";
  port(overlay, PortStep, 1);
  EXPECT_EQ(portValue(overlay, PortRunMode), 0u);
}

INSTANTIATE_TEST_SUITE_P(Game, NondeterministicRun, ::testing::Values("--nondeterministic"));

class EmptyMovie : public RunHosted {};

TEST_P(EmptyMovie, SwitchesToFreeAtOnceAndAppliesTheLivePad) {
  ASSERT_TRUE(resetStage(game, overlay, startRand));
  port(overlay, PortNewMovie);
  port(overlay, PortSetLivePad, 1u << 8);  // Z held
  port(overlay, PortSetMode, 1);
  port(overlay, PortStep, 1);
  EXPECT_EQ(portValue(overlay, PortRunMode), 0u);
  EXPECT_EQ(portValue(overlay, PortPaused), 1u) << "was paused before; the empty movie changes nothing there";
  EXPECT_EQ(portValue(overlay, PortFrameIndex), 1u);
  EXPECT_EQ(game.shared->keysHeld, 1u << StandinZ);
  EXPECT_TRUE(waitFor([&] { return game.shared->stageTick == 1; }, 2000));
  // The step ran on the controller thread inside the command: a box it opened would be open now.
  EXPECT_TRUE(messageBoxes(game.pid, "mirelund").empty());
}

INSTANTIATE_TEST_SUITE_P(Game, EmptyMovie, ::testing::Values("--reads 1"));

class OverlayLoop : public RunHosted {};

// A paint costs more than a step: while the run plays, the steps are painted at most once per 16 ms, and the
// pause at the movie's end is painted at once, so that the overlay ends on the last frame.
TEST_P(OverlayLoop, APlayedRunIsPaintedAtMostEvery16MsAndEndsOnItsLastFrame) {
  const std::vector<std::uint32_t> live = liveWords(400);
  std::vector<StandinTick> recorded;
  record(live, recorded);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(resetStage(game, overlay, startRand));
  port(overlay, PortSetMode, 1);
  // Read off the screen: beside the game, not under it.
  SetWindowPos(overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  // The paint the move asks for, made now (sent to the overlay's thread) so that it is cleared with the rest.
  UpdateWindow(overlay);
  port(overlay, PortClearPaints);
  port(overlay, PortSetPaused, 0);
  ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortPaused) == 1; }, 60000));
  EXPECT_EQ(portValue(overlay, PortFrameIndex), live.size());
  std::string why;
  EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 282, 100, "400 / 400", why); }, 2000))
      << "the overlay does not show the last frame: " << why;

  std::vector<LRESULT> paints;
  for (WPARAM i = 0;; ++i) {
    const LRESULT at = port(overlay, PortPaintAt, i);
    if (at < 0) break;
    paints.push_back(at);
  }
  ASSERT_EQ(paints.size(), portValue(overlay, PortPaintCount));
  ASSERT_GE(paints.size(), 3u) << "a run of 400 frames is painted while it runs, not only at its end";
  // The last paint is the pause's, which need not wait.
  for (std::size_t i = 1; i + 1 < paints.size(); ++i)
    EXPECT_GE(paints[i] - paints[i - 1], 15000)
        << "paints " << i - 1 << " and " << i << " of " << paints.size();
}

// Paused, the loop sleeps on its message queue instead of polling it.
TEST_P(OverlayLoop, PausedTheControllerThreadSleeps) {
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetWindowThreadProcessId(overlay, nullptr));
  ASSERT_NE(thread, nullptr);
  auto cpuSeconds = [&] {
    FILETIME created, exited, kernel, user;
    EXPECT_TRUE(GetThreadTimes(thread, &created, &exited, &kernel, &user));
    auto value = [](const FILETIME& t) {
      return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
  };
  // Answered by the controller thread: it is in its paused loop when the period starts.
  ASSERT_EQ(portValue(overlay, PortPaused), 1u);
  const double before = cpuSeconds();
  const DWORD start = GetTickCount();
  // Processor time over a period of real time: the period has to pass.
  Sleep(1000);
  const double used = cpuSeconds() - before;
  const double elapsed = (GetTickCount() - start) / 1000.0;
  CloseHandle(thread);
  // A loop that polls keeps a processor busy; one that waits uses next to nothing.
  EXPECT_LT(used, 0.05 * elapsed) << used << " s of processor time in " << elapsed << " s paused";
}

// Paused, a frame advance key still wakes the loop, for one frame.
TEST_P(OverlayLoop, PausedAFrameAdvanceKeyRunsOneFrame) {
  ASSERT_EQ(portValue(overlay, PortPaused), 1u);
  const std::uint32_t frame = portValue(overlay, PortFrameIndex), ticks = game.shared->tick;
  ASSERT_TRUE(PostMessageA(overlay, WM_KEYDOWN, VK_OEM_5, 1));
  EXPECT_TRUE(waitFor([&] { return game.shared->tick == ticks + 1; }, 2000))
      << "the frame advance reached no tick";
  EXPECT_EQ(portValue(overlay, PortFrameIndex), frame + 1);
  EXPECT_EQ(portValue(overlay, PortPaused), 1u);
  // A second frame would have ticked within these passes of the game's loop.
  ASSERT_TRUE(waitForPasses(game.shared, 2000)) << "the game stopped looping";
  EXPECT_EQ(game.shared->tick, ticks + 1) << "one key, one frame";
}

// While the run plays, the loop still looks at its queue: a frame advance key pauses the run on the frame
// it reached, long before the movie's end, and the paused run stays where it stopped.
TEST_P(OverlayLoop, AFrameAdvanceKeyPausesAPlayingRunWhereItIs) {
  const std::uint32_t frames = 3000;
  ASSERT_TRUE(resetStage(game, overlay, startRand));
  port(overlay, PortNewMovie);
  for (std::uint32_t f = 0; f < frames; ++f) port(overlay, PortAppendFrame, f % 2 ? 0u : 0x1555u);
  port(overlay, PortSetMode, 1);
  const std::uint32_t first = game.shared->tick;
  port(overlay, PortSetPaused, 0);
  ASSERT_TRUE(waitFor([&] { return game.shared->tick - first >= 20; }, 5000)) << "the run does not play";
  ASSERT_TRUE(PostMessageA(overlay, WM_KEYDOWN, VK_OEM_5, 1));
  ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortPaused) == 1; }, 5000)) << "the key did not pause";
  const std::uint32_t stopped = portValue(overlay, PortFrameIndex);
  EXPECT_LT(stopped, frames) << "the run played to its end before the key paused it";
  EXPECT_EQ(portValue(overlay, PortRunMode), 1u);
  const std::uint32_t ticks = game.shared->tick;
  // A frame stepped after the pause would have ticked within these passes of the game's loop.
  ASSERT_TRUE(waitForPasses(game.shared, 2000)) << "the game stopped looping";
  EXPECT_EQ(portValue(overlay, PortFrameIndex), stopped);
  EXPECT_EQ(game.shared->tick, ticks) << "the game ran ticks after the pause";
  PostMessageA(overlay, WM_KEYUP, VK_OEM_5, 0xC0000001);
}

// At game speed the loop looks at its queue before every step: a frame advance key posted while the run
// plays pauses it before the next frame begins, whatever the moment of the frame it comes at (the frame under
// way then may still tick).
TEST_P(OverlayLoop, AtGameSpeedAKeyIsHandledBeforeTheNextFrame) {
  const std::uint32_t frames = 3000;
  ASSERT_TRUE(resetStage(game, overlay, startRand));
  port(overlay, PortNewMovie);
  for (std::uint32_t f = 0; f < frames; ++f) port(overlay, PortAppendFrame, f % 2 ? 0u : 0x1555u);
  port(overlay, PortSetMode, 1);
  // The pace key, once: fast to game speed.
  const std::uint32_t keyDowns = portValue(overlay, PortKeyDowns);
  ASSERT_TRUE(PostMessageA(overlay, WM_KEYDOWN, VK_F11, 1));
  ASSERT_TRUE(PostMessageA(overlay, WM_KEYUP, VK_F11, 0xC0000001));
  ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortKeyDowns) == keyDowns + 1; }, 5000));
  for (DWORD phaseMs = 0; phaseMs < 16; phaseMs += 2) {
    SCOPED_TRACE("posted " + std::to_string(phaseMs) + " ms after a tick");
    port(overlay, PortSetPaused, 0);
    const std::uint32_t start = game.shared->tick;
    ASSERT_TRUE(waitFor([&] { return game.shared->tick - start >= 3; }, 5000)) << "the run does not play";
    const std::uint32_t before = game.shared->tick;
    ASSERT_TRUE(waitFor([&] { return game.shared->tick != before; }, 1000));
    Sleep(phaseMs);
    const std::uint32_t posted = game.shared->tick;
    ASSERT_TRUE(PostMessageA(overlay, WM_KEYDOWN, VK_OEM_5, 1));
    ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortPaused) == 1; }, 5000))
        << "the key did not pause";
    ASSERT_TRUE(waitForPasses(game.shared, 200)) << "the game stopped looping";
    EXPECT_LE(game.shared->tick - posted, 1u) << "frames stepped after the key arrived";
    PostMessageA(overlay, WM_KEYUP, VK_OEM_5, 0xC0000001);
  }
  ASSERT_LT(portValue(overlay, PortFrameIndex), frames) << "the movie ran out";
}

INSTANTIATE_TEST_SUITE_P(Game, OverlayLoop, ::testing::Values("--reads 1 --pos 520,0"));

}  // namespace
