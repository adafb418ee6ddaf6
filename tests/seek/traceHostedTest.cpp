// The run's trace in the stand-in game, through the test build of the library: a recording keeps the game's
// values after every frame; a playback and a state load of a movie whose trace another run made stop just
// after the first frame that differs and say where.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/frameJump.h"
#include "movie/movieFile.h"
#include "movie/movieTrace.h"
#include "runcontrol/runState.h"
#include "tests/host/hostRig.h"
#include "tests/seek/seekRig.h"
#include "tests/support/xinput.h"

namespace {

const std::uint32_t gameStage = 1;
const std::uint32_t recorded = 300;

class TraceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(startInFreshFolder("trace", "--order read-pump-tick", false, folder, game, overlay, why))
        << why;
    port(overlay, PortSetPaused, 1);
    port(overlay, PortSetPlayerAddress, game.shared->playerAddress);
    // Traced loads go four frames per read where they send no keys, as the game takes them.
    LoadSpeed fast;
    fast.framesPerRead = 4;
    ASSERT_TRUE(writeLoadSpeed(loadSpeedPath(folder), fast));
    // A recording of its own, with the trace the tool kept, in slot 6.
    port(overlay, PortSetMode, 0);
    ASSERT_EQ(port(overlay, PortResetGame), 1);
    ASSERT_EQ(port(overlay, PortNewMovie), 1);
    port(overlay, PortSetMode, static_cast<WPARAM>(RunMode::Recording));
    for (std::uint32_t w : sparseWords(recorded, 17)) {
      port(overlay, PortSetLivePad, w);
      port(overlay, PortStep, 1);
    }
    port(overlay, PortTakeEndSnapshot);
    ASSERT_EQ(port(overlay, PortSaveSlot, 6), 1);
    ASSERT_TRUE(readMovie(run, slotFile(folder, 6)));
    ASSERT_TRUE(stageTicks(game.shared, 1, recorded, ticks));
  }

  void TearDown() override {
    dismissBoxes(game);
    closeStandin(game);
  }

  // The recording with its trace from frame k on made by another run: frame k's values are the game's but
  // for an x one further on (the shiki's are 0), and those of the frames after it are all alike.
  Movie divergingAt(std::uint32_t k) const {
    Movie m = run;
    m.trace().cut(k);
    TraceValues other;
    other.stage = gameStage;
    other.rand = ticks[k].rand;
    other.x = ticks[k].x + 1.0;
    other.y = ticks[k].y;
    other.vx = ticks[k].vx;
    other.vy = ticks[k].vy;
    while (m.trace().frameCount() < m.frameCount()) m.trace().append(other);
    return m;
  }

  // Playing m from the stage's start, paused at frame 0.
  void play(const Movie& m) {
    ASSERT_TRUE(writeMovie(m, slotFile(folder, 7)));
    port(overlay, PortSetMode, 0);
    ASSERT_EQ(port(overlay, PortResetGame), 1);
    port(overlay, PortWriteRand, m.rand());
    ASSERT_EQ(port(overlay, PortAdoptSlot, 7), 1);
    port(overlay, PortSetMode, static_cast<WPARAM>(RunMode::Playing));
    port(overlay, PortClearStatus);
  }

  std::string folder;
  StandinProcess game;
  HWND overlay = nullptr;
  Movie run;
  std::vector<StandinTick> ticks;
};

TEST_F(TraceRun, ARecordingKeepsTheValuesOfEveryFrameAndPlaysBackEqualToThem) {
  const MovieTrace& trace = run.trace();
  ASSERT_EQ(trace.frameCount(), recorded);
  int kept = 0;
  for (std::uint32_t i = 0; i < recorded; ++i) {
    TraceValues v;
    if (!trace.fullValues(i, &v)) continue;
    SCOPED_TRACE("frame " + std::to_string(i));
    ++kept;
    EXPECT_EQ(v.stage, gameStage);
    EXPECT_EQ(v.rand, ticks[i].rand);
    EXPECT_EQ(v.x, ticks[i].x);
    EXPECT_EQ(v.y, ticks[i].y);
    EXPECT_EQ(v.vx, ticks[i].vx);
    EXPECT_EQ(v.vy, ticks[i].vy);
  }
  EXPECT_GE(kept, 5) << "frames 0, 64, 128, 192, 256 and the last";

  play(run);
  if (HasFatalFailure()) return;
  port(overlay, PortStep, recorded);
  EXPECT_EQ(portValue(overlay, PortTraceDiverged), 0u) << "a frame differed from its own run's trace";
  EXPECT_EQ(portValue(overlay, PortFrameIndex), recorded);
  EXPECT_EQ(dismissBoxes(game), 0) << "DESYNC!!!";
}

// Frames whose values the trace keeps in full, and one it keeps only the hash of.
const std::uint32_t divergences[] = {0, 37, 64, 150, recorded - 1};

TEST_F(TraceRun, APlaybackPausesJustAfterTheFirstFrameThatDiffersFromItsTrace) {
  for (std::uint32_t k : divergences) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const Movie m = divergingAt(k);
    play(m);
    if (HasFatalFailure()) return;
    // The overlay's own loop plays it.
    port(overlay, PortSetPaused, 0);
    ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortPaused) == 1; }, 30000));
    EXPECT_EQ(portValue(overlay, PortTraceDiverged), 1u);
    EXPECT_EQ(portValue(overlay, PortFrameIndex), k + 1) << "the run pauses just after the frame";
    EXPECT_EQ(game.shared->stageTick, k + 1);
    const std::string head = "desync at frame " + std::to_string(k) + ": ";
    TraceValues kept;
    const bool full = m.trace().fullValues(k, &kept);
    // Where the trace keeps the values the line names the first that differs, else it says it cannot.
    EXPECT_TRUE(waitFor(
        [&] { return statusBegins(overlay, head + (full ? "x " : "the trace keeps no values")); }, 5000))
        << head;
    dismissBoxes(game);
  }
}

TEST_F(TraceRun, AStateLoadStopsJustAfterTheFirstFrameThatDiffersInEveryMode) {
  for (RunMode mode : {RunMode::Free, RunMode::Playing, RunMode::Recording}) {
    for (std::uint32_t k : divergences) {
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", frame " + std::to_string(k));
      play(run);
      if (HasFatalFailure()) return;
      port(overlay, PortSetMode, static_cast<WPARAM>(mode));
      const Movie m = divergingAt(k);
      ASSERT_TRUE(writeMovie(m, slotFile(folder, 2)));
      ASSERT_EQ(port(overlay, PortLoadSlot, 2), PortLoadDiverged);
      EXPECT_EQ(portValue(overlay, PortFrameIndex), k + 1);
      EXPECT_EQ(game.shared->stageTick, k + 1) << "the game stands just after the frame";
      EXPECT_EQ(portValue(overlay, PortPaused), 1u);
      EXPECT_EQ(portValue(overlay, PortRunMode), static_cast<std::uint32_t>(mode));
      EXPECT_TRUE(portValue(overlay, PortRenderGate));
      std::vector<StandinTick> replayed;
      ASSERT_TRUE(stageTicks(game.shared, 1, k + 1, replayed));
      std::vector<StandinTick> wanted(ticks.begin(), ticks.begin() + k + 1);
      std::string what;
      EXPECT_EQ(firstDifference(replayed, wanted, what), -1) << what;
      const std::string head = "desync at frame " + std::to_string(k) + ": ";
      EXPECT_TRUE(waitFor([&] { return statusBegins(overlay, head); }, 5000)) << head;
      if (mode == RunMode::Recording) {
        EXPECT_EQ(portValue(overlay, PortFrameCount), k + 1) << "the recording goes on from the frame";
        EXPECT_EQ(portValue(overlay, PortTraceFrames), k + 1) << "with the game's own values for it";
      } else {
        EXPECT_EQ(portValue(overlay, PortFrameCount), recorded) << "the movie in use stays";
      }
      EXPECT_EQ(dismissBoxes(game), 0) << "no end check of a load that stopped early";
    }
  }
  // The movie went another way, not the game: nothing failed at the frames per read in use.
  const LoadSpeed after = readLoadSpeed(loadSpeedPath(folder));
  EXPECT_GE(after.framesPerRead, 4u) << loadSpeedText(after);
  EXPECT_EQ(after.failedAt, 0u) << loadSpeedText(after);
}

// The input editor's jump replays the movie as a state load does, and stops just after the first frame that
// differs from the trace, paused there, the movie in use kept whole.
TEST_F(TraceRun, AJumpStopsJustAfterTheFirstFrameThatDiffers) {
  for (std::uint32_t k : {37u, 150u}) {
    SCOPED_TRACE("frame " + std::to_string(k));
    play(divergingAt(k));
    if (HasFatalFailure()) return;
    EXPECT_EQ(port(overlay, PortJumpToFrame, 250), static_cast<LRESULT>(JumpOutcome::Diverged));
    EXPECT_EQ(portValue(overlay, PortFrameIndex), k + 1);
    EXPECT_EQ(game.shared->stageTick, k + 1);
    EXPECT_EQ(portValue(overlay, PortPaused), 1u);
    EXPECT_EQ(portValue(overlay, PortRunMode), static_cast<std::uint32_t>(RunMode::Playing));
    EXPECT_EQ(portValue(overlay, PortFrameCount), recorded);
    const std::string head = "desync at frame " + std::to_string(k) + ": ";
    EXPECT_TRUE(waitFor([&] { return statusBegins(overlay, head); }, 5000)) << head;
  }
  // The same movie without the other run's trace jumps all the way.
  play(run);
  if (HasFatalFailure()) return;
  EXPECT_EQ(port(overlay, PortJumpToFrame, 250), static_cast<LRESULT>(JumpOutcome::Done));
  EXPECT_EQ(portValue(overlay, PortFrameIndex), 250u);
}

// Once a playback met a frame that differs, a movie made of the run keeps no trace from that frame on, which the
// run did not follow: a state saved later, and the recording a take-over makes.
TEST_F(TraceRun, AStateAndATakeOverAfterADivergenceKeepNoTraceFromIt) {
  if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
  const std::uint32_t k = 100;
  play(divergingAt(k));
  if (HasFatalFailure()) return;
  port(overlay, PortStep, 200);
  ASSERT_EQ(portValue(overlay, PortTraceDiverged), 1u);
  ASSERT_TRUE(focusOverlay(overlay, true));
  ASSERT_TRUE(pressKey("F3", {"shift"}));
  std::string why;
  ASSERT_TRUE(waitForStatus(overlay, "State 2 saved", why)) << why;
  Movie state;
  ASSERT_TRUE(readMovie(state, slotFile(folder, 2)));
  EXPECT_EQ(state.frameCount(), 200u);
  EXPECT_EQ(state.trace().frameCount(), k);
  ASSERT_TRUE(pressKey("r", {"alt"}));
  ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortRunMode) == 2; }, 5000));
  EXPECT_EQ(portValue(overlay, PortFrameCount), 200u);
  EXPECT_EQ(portValue(overlay, PortTraceFrames), k);
}

// A movie whose trace ends before its last frame (an edit cut it) loads as before and gets its trace back
// from the replay; one without a trace loads as it always did.
TEST_F(TraceRun, AStateLoadGivesACutTraceItsFramesBack) {
  for (std::uint32_t keep : {0u, 100u}) {
    SCOPED_TRACE("trace of " + std::to_string(keep) + " frames");
    Movie m = run;
    m.trace().cut(keep);
    play(m);
    if (HasFatalFailure()) return;
    ASSERT_EQ(portValue(overlay, PortTraceFrames), keep);
    ASSERT_EQ(port(overlay, PortLoadSlot, 7), PortLoadDone);
    EXPECT_EQ(dismissBoxes(game), 0) << "DESYNC!!!";
    EXPECT_EQ(portValue(overlay, PortFrameIndex), recorded);
    EXPECT_EQ(portValue(overlay, PortTraceFrames), keep == 0 ? 0u : recorded);
    if (keep == 0) continue;
    ASSERT_EQ(port(overlay, PortSaveSlot, 5), 1);
    Movie saved;
    ASSERT_TRUE(readMovie(saved, slotFile(folder, 5)));
    EXPECT_TRUE(identicalTraces(saved.trace(), run.trace())) << "the replay's trace is the recording's";
  }
}

// The launcher's headless check, in a game of its own with the plain library: a movie in sync, one whose trace
// another run made from a known frame on, one of another stage, and one whose frames were changed by hand (its
// trace is then another movie's and goes unread, so only the end tells).
TEST_F(TraceRun, TheLauncherChecksAMovieHeadlessAndNamesTheFirstFrameThatDiffers) {
  Movie otherStage(gameStage + 1, run.rand());
  for (std::uint32_t i = 0; i < 10; ++i) otherStage.appendFrame(PadWord(0));
  struct Row {
    const char* name;
    Movie movie;
    bool editFrame200;  // Z held in frame 200 of the file, written over its bytes
    DWORD code;
    std::string says;
  } rows[] = {
      {"in sync", run, false, 0, "in sync: verify.kvx, 300 frames, every frame as its trace"},
      {"trace of another run", divergingAt(150), false, 15, "desync at frame 150: the trace keeps no values"},
      {"trace of another run from a kept frame", divergingAt(299), false, 15, "desync at frame 299: x "},
      {"another stage", otherStage, false, 16, "cannot play verify.kvx: another stage"},
      {"frames changed by hand", run, true, 15, "desync at the end (frame 300): "},
  };
  const std::string movie = folder + "\\verify.kvx";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(writeMovie(row.movie, movie));
    if (row.editFrame200) {
      HANDLE file = CreateFileA(movie.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      const unsigned char z[4] = {0x00, 0x01, 0, 0};
      DWORD written = 0;
      SetFilePointer(file, 12 + 4 * 200, nullptr, FILE_BEGIN);
      EXPECT_TRUE(WriteFile(file, z, 4, &written, nullptr) && written == 4);
      CloseHandle(file);
    }
    std::string output;
    const DWORD code =
        runLauncherInNewGame("--verify \"" + movie + "\" \"" + standinExePath() + "\"", output, 120000);
    EXPECT_EQ(code, row.code) << output;
    EXPECT_NE(output.find("mirelund-launch: " + row.says), std::string::npos) << output;
  }
}

}  // namespace
