// Game reset, movie seek and the state slots of the real library in the stand-in game: the test build
// (tests/support/portProtocol.h) to set up run modes, the plain library for the user's view, hotkeys as X key events.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "movie/movieFile.h"
#include "runcontrol/runState.h"
#include "tests/host/hostRig.h"
#include "tests/seek/gameFolderFixture.h"
#include "tests/seek/seekRig.h"
#include "tests/support/xinput.h"

namespace {

const std::uint32_t gameStage = 1;
const std::uint32_t gameRand = 12345;  // the stand-in game's own starting value

Movie stateOf(std::uint32_t stage, std::uint32_t rand, const std::vector<std::uint32_t>& words,
              bool withPlayer) {
  Movie m(stage, rand);
  for (std::uint32_t w : words) m.appendFrame(PadWord(w));
  m.setEndSnapshot(snapshotAfter(m, simulateTicks(m), withPlayer));
  return m;
}

std::uint32_t lastWord(const Movie& m) { return m.frameCount() ? m.frame(m.frameCount() - 1).raw() : 0; }

using GameInFolder = GameInFolderTest<>;

// A game started with the given arguments in a fresh folder, with the test build loaded.
class SeekRun : public GameInFolder {
 protected:
  void startWith(const std::string& args) {
    std::string why;
    ASSERT_TRUE(startInFreshFolder("probe", args, false, folder, game, overlay, why)) << why;
    port(overlay, PortSetPaused, 1);
    port(overlay, PortSetPlayerAddress, game.shared->playerAddress);
  }

  void writeState(int slot, const Movie& m) { ASSERT_TRUE(writeMovie(m, slotFile(folder, slot))); }

  // Puts the run into the mode with m as its movie, from the game reset with m's random value, without stepping.
  void enterMode(RunMode mode, const Movie& m) {
    writeState(9, stateOf(m.stage(), m.rand(), {}, true));
    writeState(8, m);
    ASSERT_EQ(port(overlay, PortSetMode, 0), 1);
    ASSERT_EQ(port(overlay, PortLoadSlot, 9), PortLoadDone);
    ASSERT_EQ(port(overlay, PortAdoptSlot, 8), 1);
    ASSERT_EQ(port(overlay, PortSetMode, static_cast<WPARAM>(mode)), 1);
  }
};

// A state in a slot that the run in its mode may or may not take: its stage, random value and length.
struct StateRow {
  const char* name;
  RunMode mode;
  std::uint32_t stage, rand, frames;
  bool loads;
};

const StateRow stateRows[] = {
    {"Free, other stage", RunMode::Free, gameStage + 1, 500, 30, false},
    {"Playing, other stage", RunMode::Playing, gameStage + 1, 500, 30, false},
    {"Recording, other stage", RunMode::Recording, gameStage + 1, 500, 30, false},
    {"Playing, other rand", RunMode::Playing, gameStage, 501, 30, false},
    {"Recording, other rand", RunMode::Recording, gameStage, 501, 30, false},
    {"Playing, one frame longer", RunMode::Playing, gameStage, 500, 41, false},
    {"Free, other rand", RunMode::Free, gameStage, 999, 30, true},
    {"Playing, the movie's length", RunMode::Playing, gameStage, 500, 40, true},
    {"Playing, shorter", RunMode::Playing, gameStage, 500, 25, true},
    {"Recording, longer", RunMode::Recording, gameStage, 500, 55, true},
    {"Recording, shorter", RunMode::Recording, gameStage, 500, 12, true},
};

// The run as it was before a state load, and the game's counters then.
struct Before {
  std::uint32_t frameCount, livePad, randNow, resets, ticks, events;
};

class SeekGame : public SeekRun, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { startWith(GetParam()); }

  // The rows that load (or do not), each from the row's mode with ten frames of the movie run (Right held), so
  // that the run has a state of its own to lose; check looks at what the load left.
  void forStateRows(bool loads, const Movie& movie,
                    const std::function<void(const StateRow&, const Movie&, const Before&)>& check) {
    for (const StateRow& row : stateRows) {
      if (row.loads != loads) continue;
      SCOPED_TRACE(row.name);
      enterMode(row.mode, movie);
      if (HasFatalFailure()) return;
      port(overlay, PortSetLivePad, 0x4);
      port(overlay, PortStep, 10);
      const Before before = {portValue(overlay, PortFrameCount),
                             portValue(overlay, PortLivePad),
                             portValue(overlay, PortRandNow),
                             game.shared->resets,
                             game.shared->tick,
                             game.shared->eventCount};
      const Movie state = stateOf(row.stage, row.rand, sparseWords(row.frames, row.frames), true);
      writeState(1, state);
      ASSERT_EQ(port(overlay, PortLoadSlot, 1), row.loads ? PortLoadDone : PortLoadRefused);
      check(row, state, before);
      if (HasFatalFailure()) return;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(LoopOrders, SeekGame,
                         ::testing::Values("--order tick-first", "--order pump-first",
                                           "--order tick-first --reads 3"));

// Mouse button-downs and -ups, key messages and clock changes the game saw, in order.
struct Seen {
  std::vector<StandinEvent> clicks;  // the WM_MOUSEMOVE of each click
  std::vector<StandinEvent> downs;   // button-down of each click
  std::vector<StandinEvent> keys;
  std::vector<StandinEvent> clock;
};

Seen seenAfter(const StandinShared* shared, std::uint32_t seq) {
  Seen s;
  for (const StandinEvent& e : eventsAfter(shared, seq)) {
    if (e.kind == StandinEventMouse && e.a == WM_MOUSEMOVE) s.clicks.push_back(e);
    if (e.kind == StandinEventMouse && (e.a == WM_LBUTTONDOWN || e.a == WM_RBUTTONDOWN)) s.downs.push_back(e);
    if (e.kind == StandinEventKeyDown || e.kind == StandinEventKeyUp) s.keys.push_back(e);
    if (e.kind == StandinEventClock) s.clock.push_back(e);
  }
  return s;
}

// The runs a reset is made in: paused in every mode, and running while recording.
struct ResetRow {
  bool paused;
  RunMode mode;
};

const ResetRow resetRows[] = {
    {true, RunMode::Free}, {true, RunMode::Playing}, {true, RunMode::Recording}, {false, RunMode::Recording}};

std::string rowName(const ResetRow& row) {
  return std::string("paused ") + (row.paused ? "yes" : "no") + ", mode " + std::to_string(int(row.mode));
}

// What a game reset made in one run did, seen from the game.
struct ResetSeen {
  Seen seen;
  std::uint32_t clockBefore = 0;
  std::uint32_t resets = 0;
};

// Left and Z held in the game, then a reset made in the row's run; the loop is paused again right after it, so
// that what follows the reset is only the reset's.
void resetWithKeysDown(HWND overlay, const StandinProcess& game, const ResetRow& row, ResetSeen& out) {
  port(overlay, PortSetMode, 0);
  port(overlay, PortSetPaused, 1);
  port(overlay, PortSetLivePad, 0x21);  // Left Hold, Z Repress
  // Left and Z go down in the game; then the mode the reset runs in (the loop does not step a paused run).
  ASSERT_EQ(port(overlay, PortApplyPad, 0x101), 0x303);
  ASSERT_TRUE(waitFor([&] { return game.shared->keysHeld == 0x11; }, 5000));
  ASSERT_EQ(port(overlay, PortNewMovie), 1);
  port(overlay, PortSetMode, static_cast<WPARAM>(row.mode));
  port(overlay, PortSetPaused, row.paused ? 1 : 0);
  const std::uint32_t seq = game.shared->eventCount;
  out.clockBefore = game.shared->lastClock;
  out.resets = game.shared->resets;
  ASSERT_EQ(port(overlay, PortResetGame), 1);
  port(overlay, PortSetPaused, 1);
  out.seen = seenAfter(game.shared, seq);
}

TEST_P(SeekGame, ResetClicksWaitsAndStepsTheClockInOrderAndKeepsTheMode) {
  for (const ResetRow& row : resetRows) {
    SCOPED_TRACE(rowName(row));
    ResetSeen r;
    resetWithKeysDown(overlay, game, row, r);
    if (HasFatalFailure()) return;
    const Seen& seen = r.seen;
    EXPECT_EQ(game.shared->resets, r.resets + 1);
    EXPECT_EQ(game.shared->screen, static_cast<std::uint32_t>(StandinScreenPlaying));
    ASSERT_EQ(seen.downs.size(), 6u);
    const std::uint32_t want[6][3] = {{WM_LBUTTONDOWN, 270, 255}, {WM_RBUTTONDOWN, 550, 260},
                                      {WM_LBUTTONDOWN, 550, 260}, {WM_LBUTTONDOWN, 270, 255},
                                      {WM_LBUTTONDOWN, 270, 255}, {WM_LBUTTONDOWN, 270, 255}};
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE("click " + std::to_string(i));
      EXPECT_EQ(seen.downs[i].a, want[i][0]);
      EXPECT_EQ(seen.downs[i].b, want[i][2] << 16 | want[i][1]);
      // Three clock reads before every click: one read a pass, so three passes at least.
      if (i > 0 && game.shared->readsPerPass == 1) {
        EXPECT_GE(seen.clicks[i].pass - seen.clicks[i - 1].pass, 3u);
      }
    }
    if (row.paused) {
      // The two frames: after the fourth click, and after the fifth; nothing else moved the clock.
      std::vector<std::uint32_t> values;
      for (const StandinEvent& e : seen.clock) {
        if (e.a == r.clockBefore + 16) {
          EXPECT_TRUE(e.seq > seen.downs[3].seq && e.seq < seen.downs[4].seq);
        }
        if (e.a == r.clockBefore + 32) {
          EXPECT_TRUE(e.seq > seen.downs[4].seq && e.seq < seen.downs[5].seq);
        }
        values.push_back(e.a - r.clockBefore);
      }
      EXPECT_EQ(values, (std::vector<std::uint32_t>{16, 32}));
      EXPECT_EQ(portValue(overlay, PortFrameIndex), 0u);
      EXPECT_TRUE(seen.keys.empty()) << "the reset sent key messages";
    }
    EXPECT_EQ(portValue(overlay, PortRunMode), static_cast<std::uint32_t>(row.mode));
    port(overlay, PortSetPaused, row.paused ? 1 : 0);
    EXPECT_EQ(portValue(overlay, PortPaused), row.paused ? 1u : 0u);
    port(overlay, PortSetPaused, 1);
  }
}

// The game forgets its keys at the reset with no key-up sent, and so does the run: a key held before the reset
// goes down again with no key-up before it.
TEST_P(SeekGame, TheResetForgetsKeysWithoutKeyUpsAndAHeldKeyGoesDownAgain) {
  for (const ResetRow& row : resetRows) {
    SCOPED_TRACE(rowName(row));
    ResetSeen r;
    resetWithKeysDown(overlay, game, row, r);
    if (HasFatalFailure()) return;
    EXPECT_EQ(portValue(overlay, PortLivePad), 0u);
    EXPECT_EQ(portValue(overlay, PortHeldKeys), 0u);
    EXPECT_EQ(game.shared->keysHeld, 0u) << "the game forgot its keys itself";

    port(overlay, PortSetMode, 0);
    const std::uint32_t seq2 = game.shared->eventCount;
    EXPECT_EQ(port(overlay, PortApplyPad, 0x100), 0x300) << "Z Hold reads Press: the key went down from up";
    const Seen after = seenAfter(game.shared, seq2);
    ASSERT_EQ(after.keys.size(), 1u);
    EXPECT_EQ(after.keys[0].kind, static_cast<std::uint32_t>(StandinEventKeyDown));
    EXPECT_EQ(after.keys[0].a, static_cast<std::uint32_t>('Z'));
    port(overlay, PortApplyPad, 0);
  }
}

// A game that takes its keys from the scan code and extended bit alone gets every button: each key message
// carries a keyboard's lParam, the arrows with the extended bit, a key-up with bits 30 and 31.
class ScanCodeGame : public SeekRun {
 protected:
  void SetUp() override { startWith("--keys scan-code"); }
};

TEST_F(ScanCodeGame, EveryButtonsKeyMessagesCarryAKeyboardsLParam) {
  struct Key {
    std::uint32_t virtualKey, scanCode;
    bool extended;
  };
  const Key keys[padButtonCount] = {{VK_LEFT, 0x4B, true}, {VK_RIGHT, 0x4D, true}, {VK_UP, 0x48, true},
                                    {VK_DOWN, 0x50, true}, {'Z', 0x2C, false},     {'X', 0x2D, false},
                                    {'C', 0x2E, false}};
  port(overlay, PortSetMode, 0);
  for (int b = 0; b < padButtonCount; ++b) {
    const Key& k = keys[b];
    SCOPED_TRACE("button " + std::to_string(b));
    const std::uint32_t seq = game.shared->eventCount;
    ASSERT_EQ(port(overlay, PortApplyPad, 1u << (2 * b)), static_cast<LRESULT>(3u << (2 * b)));
    EXPECT_EQ(game.shared->keysHeld, 1u << b) << "the game took the button from the scan code";
    // Press again while down: a key-up and a key-down; then Release.
    port(overlay, PortApplyPad, 3u << (2 * b));
    EXPECT_EQ(game.shared->keysHeld, 1u << b);
    port(overlay, PortApplyPad, 0);
    EXPECT_EQ(game.shared->keysHeld, 0u) << "the key-up took it away";
    const std::vector<StandinEvent> seen = seenAfter(game.shared, seq).keys;
    const std::uint32_t down = 1u | k.scanCode << 16 | (k.extended ? 1u << 24 : 0u);
    const std::uint32_t up = down | 0xC0000000u;
    const std::uint32_t want[4][2] = {{StandinEventKeyDown, down},
                                      {StandinEventKeyUp, up},
                                      {StandinEventKeyDown, down},
                                      {StandinEventKeyUp, up}};
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(seen[i].kind, want[i][0]) << "message " << i;
      EXPECT_EQ(seen[i].a, k.virtualKey) << "message " << i;
      EXPECT_EQ(seen[i].b, want[i][1]) << "message " << i;
      EXPECT_EQ(seen[i].c, 1u) << "message " << i << " was sent";
    }
  }
}

TEST_P(SeekGame, RefusedStatesChangeNothing) {
  const Movie movie = stateOf(gameStage, 500, sparseWords(40, 7), true);
  forStateRows(false, movie, [&](const StateRow& row, const Movie&, const Before& before) {
    EXPECT_EQ(dismissBoxes(game), 0) << "DESYNC!!!";
    EXPECT_EQ(portValue(overlay, PortRunMode), static_cast<std::uint32_t>(row.mode));
    EXPECT_EQ(portValue(overlay, PortPaused), 1u);
    EXPECT_TRUE(portValue(overlay, PortRenderGate));
    EXPECT_EQ(game.shared->resets, before.resets);
    EXPECT_EQ(game.shared->tick, before.ticks);
    EXPECT_EQ(seenAfter(game.shared, before.events).downs.size(), 0u);
    EXPECT_EQ(portValue(overlay, PortFrameIndex), 10u);
    EXPECT_EQ(portValue(overlay, PortFrameCount), before.frameCount);
    EXPECT_EQ(portValue(overlay, PortLivePad), before.livePad);
    EXPECT_EQ(portValue(overlay, PortRandNow), before.randNow);
  });
}

TEST_P(SeekGame, AcceptedStatesReplayTheirTicksAndFollowTheMode) {
  const Movie movie = stateOf(gameStage, 500, sparseWords(40, 7), true);
  forStateRows(true, movie, [&](const StateRow& row, const Movie& state, const Before& before) {
    EXPECT_EQ(dismissBoxes(game), 0) << "DESYNC!!!";
    EXPECT_EQ(portValue(overlay, PortRunMode), static_cast<std::uint32_t>(row.mode));
    EXPECT_EQ(portValue(overlay, PortPaused), 1u);
    EXPECT_TRUE(portValue(overlay, PortRenderGate));
    EXPECT_EQ(game.shared->resets, before.resets + 1);
    EXPECT_EQ(portValue(overlay, PortFrameIndex), row.frames);
    EXPECT_EQ(game.shared->stageTick, row.frames);
    std::vector<StandinTick> ticksSeen;
    ASSERT_TRUE(stageTicks(game.shared, 1, row.frames, ticksSeen));
    std::string what;
    EXPECT_EQ(firstDifference(ticksSeen, simulateTicks(state), what), -1) << what;
    if (row.mode == RunMode::Playing) {
      EXPECT_EQ(portValue(overlay, PortFrameCount), movie.frameCount()) << "the played movie stays";
      EXPECT_EQ(portValue(overlay, PortLivePad), before.livePad);
    } else {
      EXPECT_EQ(portValue(overlay, PortLivePad), lastWord(state));
      const Movie& expected = row.mode == RunMode::Recording ? state : movie;
      EXPECT_EQ(portValue(overlay, PortFrameCount),
                row.mode == RunMode::Recording ? row.frames : before.frameCount);
      EXPECT_EQ(portValue(overlay, PortMovieRand), expected.rand());
    }
    if (row.mode == RunMode::Playing && row.frames == movie.frameCount()) {
      port(overlay, PortSetLivePad, 0);
      port(overlay, PortStep, 1);
      EXPECT_EQ(portValue(overlay, PortRunMode), 0u) << "the step after the movie's end runs free";
    }
  });
}

TEST_P(SeekGame, AZeroFrameStateResetsWritesItsRandAndChecksTheStart) {
  for (bool matching : {true, false}) {
    SCOPED_TRACE(matching ? "matching snapshot" : "other snapshot");
    port(overlay, PortSetMode, 0);
    port(overlay, PortSetLivePad, 0x5);
    Movie state = stateOf(gameStage, 4242, {}, true);
    if (!matching) {
      GameSnapshot s = state.endSnapshot();
      s.rand ^= 1;
      state.setEndSnapshot(s);
    }
    writeState(2, state);
    const std::uint32_t resets = game.shared->resets;
    // A mismatch holds the seek in its message box: the load waits on another thread meanwhile.
    LRESULT loaded = -1;
    std::thread load([&] { loaded = port(overlay, PortLoadSlot, 2); });
    if (!matching) {
      ASSERT_TRUE(waitFor([&] { return !messageBoxes(game.pid, "mirelund").empty(); }, 20000));
      const std::vector<HWND> boxes = messageBoxes(game.pid, "mirelund");
      EXPECT_EQ(staticTexts(boxes.front()).find("DESYNC!!!") != std::string::npos, true)
          << staticTexts(boxes.front());
      EXPECT_EQ(GetWindow(boxes.front(), GW_OWNER), nullptr);
      EXPECT_TRUE(dismiss(boxes.front()));
    }
    load.join();
    ASSERT_EQ(loaded, PortLoadDone);
    EXPECT_EQ(messageBoxes(game.pid, "mirelund").size(), 0u);
    EXPECT_EQ(game.shared->resets, resets + 1);
    EXPECT_TRUE(waitFor([&] { return game.shared->rand == 4242u; }, 2000)) << "rand " << game.shared->rand;
    EXPECT_EQ(game.shared->stageTick, 0u);
    EXPECT_EQ(portValue(overlay, PortFrameIndex), 0u);
    EXPECT_EQ(portValue(overlay, PortLivePad), 0u);
    EXPECT_TRUE(portValue(overlay, PortRenderGate));
  }
}

// A long load shows how far it is on the status line, and Escape on the overlay abandons it: the game goes
// back to the stage's start and the movie in use stays as it was (a recording then plays from its start, as
// its frames no longer follow the game's).
TEST_F(SeekRun, EscapeAbandonsALongLoadInEveryModeAndLeavesTheMovieInUse) {
  if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
  startWith("--reads 1");
  const Movie state = stateOf(gameStage, 5150, sparseWords(30000, 4), true);
  Movie recording = state;
  recording.resizeFrames(40);
  struct Row {
    RunMode mode;
    const Movie* inUse;
    RunMode after;
  } rows[] = {{RunMode::Free, &recording, RunMode::Free},
              {RunMode::Playing, &state, RunMode::Playing},
              {RunMode::Recording, &recording, RunMode::Playing}};
  writeState(0, state);
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(row.mode)));
    enterMode(row.mode, *row.inUse);
    ASSERT_TRUE(focusOverlay(overlay, true));
    const std::uint32_t resets = game.shared->resets, ticks = game.shared->tick;
    ASSERT_TRUE(pressKey("F1", {}));
    ASSERT_TRUE(waitFor([&] { return statusBegins(overlay, "Loading frame "); }, 10000))
        << "no progress shown";
    const std::vector<std::uint32_t> first = statusPixels(overlay);
    EXPECT_TRUE(waitFor(
        [&] { return statusPixels(overlay) != first && statusBegins(overlay, "Loading frame "); }, 3000))
        << "the progress does not move on";
    ASSERT_TRUE(pressKey("Escape", {}));
    std::string why;
    ASSERT_TRUE(waitForStatus(overlay, "State 0 load abandoned, stage restarted", why)) << why;
    EXPECT_EQ(game.shared->resets, resets + 2) << "the load's reset and one more";
    EXPECT_LT(game.shared->tick - ticks, state.frameCount()) << "the whole state was replayed";
    EXPECT_EQ(game.shared->stageTick, 0u);
    EXPECT_TRUE(messageBoxes(game.pid, "mirelund").empty());
    EXPECT_EQ(portValue(overlay, PortRunMode), static_cast<std::uint32_t>(row.after));
    EXPECT_EQ(portValue(overlay, PortFrameIndex), 0u);
    EXPECT_EQ(portValue(overlay, PortFrameCount), row.inUse->frameCount());
    EXPECT_EQ(portValue(overlay, PortMovieFrame0), row.inUse->frame(0).raw());
    EXPECT_EQ(portValue(overlay, PortPaused), 1u);
    EXPECT_TRUE(portValue(overlay, PortRenderGate));
    if (row.mode != RunMode::Free) {
      EXPECT_EQ(portValue(overlay, PortRandNow), state.rand());
    }
  }
}

// A game whose loop stands in the middle of a long load, at the top of its pass as a game's loop does while
// it waits on work of its own: the wait says so on the status line from two seconds on, Escape still
// abandons the load, and the reset of the abandoning waits for the game's clock, saying so, until the loop
// runs again. (A thread suspended from outside could stand anywhere, inside the clock's lock too.)
TEST_F(SeekRun, AWaitTheGameLeavesStandingSaysSoAndEscapeStillAbandonsTheLoad) {
  if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
  startWith("--loop-thread");
  writeState(0, stateOf(gameStage, 5150, sparseWords(30000, 4), true));
  port(overlay, PortSetMode, 0);
  ASSERT_TRUE(focusOverlay(overlay, true));
  const std::uint32_t resets = game.shared->resets;
  ASSERT_TRUE(pressKey("F1", {}));
  ASSERT_TRUE(waitFor([&] { return statusBegins(overlay, "Loading frame "); }, 10000)) << "no progress shown";
  ASSERT_TRUE(holdLoop(game, true));
  std::string why;
  EXPECT_TRUE(waitForStatus(overlay, "Waiting for the game's clock: 2 s, Esc abandons", why, 5000)) << why;
  const std::uint32_t ticks = game.shared->tick;
  ASSERT_TRUE(pressKey("Escape", {}));
  EXPECT_TRUE(waitForStatus(overlay, "Waiting for the game's clock: 2 s", why, 8000)) << why;
  EXPECT_EQ(game.shared->tick, ticks) << "the loop ran while held";
  ASSERT_TRUE(holdLoop(game, false));
  EXPECT_TRUE(waitForStatus(overlay, "State 0 load abandoned, stage restarted", why)) << why;
  EXPECT_EQ(game.shared->resets, resets + 2) << "the load's reset and the abandoning one";
  EXPECT_EQ(game.shared->stageTick, 0u);
  EXPECT_TRUE(messageBoxes(game.pid, "mirelund").empty());
}

// The loop shapes real games have: the order of taking the time, pumping and ticking; one to three clock
// reads a pass, judged on the first or the last; other work after taking the time; a second thread that
// reads the clock on its own; keys taken from their scan codes; a loop on a thread of its own while the
// window's thread pumps. tries is how often the state is loaded again.
struct Shape {
  const char* args;
  int tries;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.args; }

class StateLoadShape : public SeekRun, public ::testing::WithParamInterface<Shape> {
 protected:
  void SetUp() override {
    startWith(GetParam().args);
    if (HasFatalFailure()) return;
    // Traced loads start at four frames per read, more than some of the shapes take: those fall back.
    LoadSpeed fast;
    fast.framesPerRead = 4;
    ASSERT_TRUE(writeLoadSpeed(loadSpeedPath(folder), fast));
  }
};

// Records a run by stepping, saves it into a slot with Shift+F4 while recording, goes on recording, then loads
// the slot with F4: the game runs the recording's ticks again, bit for bit, and the recording goes on from there.
TEST_P(StateLoadShape, AStateLoadRepeatsTheRecordingTickForTick) {
  if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
  const std::uint32_t saved = 150;
  port(overlay, PortSetMode, 0);
  ASSERT_EQ(port(overlay, PortResetGame), 1);
  ASSERT_EQ(port(overlay, PortNewMovie), 1);
  port(overlay, PortSetMode, 2);
  // Holds, presses every frame for a while, releases: key changes right after advances in every pattern.
  std::vector<std::uint32_t> live = sparseWords(saved + 40, 3);
  for (std::uint32_t f = 60; f < 90; ++f) live[f] = 0x3000 | (f % 2 ? 0x1 : 0x4);
  for (std::uint32_t w : live) {
    port(overlay, PortSetLivePad, w);
    port(overlay, PortStep, 1);
    if (portValue(overlay, PortFrameIndex) == saved) {
      ASSERT_TRUE(focusOverlay(overlay, true));
      ASSERT_TRUE(pressKey("F4", {"shift"}));
      std::string why;
      ASSERT_TRUE(waitForStatus(overlay, "State 3 saved", why)) << why;
    }
  }
  std::vector<StandinTick> recorded;
  ASSERT_TRUE(stageTicks(game.shared, 1, saved + 40, recorded));
  Movie slot;
  ASSERT_TRUE(readMovie(slot, slotFile(folder, 3)));
  ASSERT_EQ(slot.frameCount(), saved);
  Movie whole = slot;
  for (std::uint32_t f = saved; f < saved + 40; ++f) whole.appendFrame(PadWord(live[f]));
  std::string what;
  EXPECT_EQ(firstDifference(recorded, simulateTicks(whole), what), -1) << "the recording itself: " << what;
  recorded.resize(saved);

  const std::uint32_t resets = game.shared->resets;
  const LoadSpeed speedBefore = readLoadSpeed(loadSpeedPath(folder));
  ASSERT_TRUE(focusOverlay(overlay, true));
  ASSERT_TRUE(pressKey("F4", {}));
  std::string why;
  ASSERT_TRUE(waitForStatus(overlay, "State 3 loaded", why, 60000)) << why;
  EXPECT_EQ(dismissBoxes(game), 0) << "DESYNC!!!";
  // A load whose frames per read went wrong for this game ran again from another reset, one frame per read.
  const bool fellBack = readLoadSpeed(loadSpeedPath(folder)).failedAt != speedBefore.failedAt;
  EXPECT_EQ(game.shared->resets, resets + (fellBack ? 2 : 1));
  std::vector<StandinTick> replayed;
  ASSERT_TRUE(stageTicks(game.shared, 1, saved, replayed));
  EXPECT_EQ(game.shared->stageTick, saved);
  EXPECT_EQ(firstDifference(replayed, recorded, what), -1) << what;
  EXPECT_EQ(portValue(overlay, PortRunMode), 2u);
  EXPECT_EQ(portValue(overlay, PortFrameIndex), saved);
  EXPECT_EQ(portValue(overlay, PortFrameCount), saved) << "the recording is the state again";
  EXPECT_EQ(portValue(overlay, PortLivePad), slot.frame(saved - 1).raw());

  // Loaded again and again, the state gives the same ticks every time.
  for (int t = 1; t < GetParam().tries; ++t) {
    SCOPED_TRACE("load " + std::to_string(t + 1));
    ASSERT_EQ(port(overlay, PortLoadSlot, 3), PortLoadDone);
    EXPECT_EQ(dismissBoxes(game), 0) << "DESYNC!!!";
    ASSERT_TRUE(stageTicks(game.shared, 1, saved, replayed));
    EXPECT_EQ(game.shared->stageTick, saved);
    ASSERT_EQ(firstDifference(replayed, recorded, what), -1) << what;
  }

  // Recording goes on from the state: its next frames land on the game's next ticks.
  Movie extended = slot;
  for (std::uint32_t f = 0; f < 20; ++f) {
    const std::uint32_t w = (f / 5) % 2 ? 0x10 : 0x3;
    port(overlay, PortSetLivePad, w);
    port(overlay, PortStep, 1);
    extended.appendFrame(PadWord(w));
  }
  std::vector<StandinTick> all;
  ASSERT_TRUE(stageTicks(game.shared, 1, saved + 20, all));
  EXPECT_EQ(firstDifference(all, simulateTicks(extended), what), -1) << what;
}

// A long state load with rare key changes, where most frames go to the game one clock read each (the movie has
// no trace, so the frames per read kept for the game do not apply): no read of the loop's thread sees the clock
// move by more than one frame, so a game that runs at most one tick a read and
// drops the time it is late runs every frame too, and the ticks are the state's.
TEST_P(StateLoadShape, ALongLoadHandsTheGameOneFrameAtATime) {
  const std::uint32_t frames = 4000;
  std::vector<std::uint32_t> words(frames, 0);
  for (std::uint32_t f = 0; f + 2 < frames; ++f)
    words[f] = (f / 40) % 3 == 0 ? 0x4 : (f / 40) % 3 == 1 ? 0x11 : 0;
  const Movie state = stateOf(gameStage, 2024, words, true);
  writeState(4, state);
  port(overlay, PortSetMode, 0);
  const std::uint32_t jumps = game.shared->clockJumps, dropped = game.shared->ticksDropped;
  // A load that desyncs waits in its box: the load runs on a thread of its own and any box is closed.
  LRESULT loaded = -1;
  std::atomic<bool> done{false};
  std::thread load([&] {
    loaded = port(overlay, PortLoadSlot, 4);
    done = true;
  });
  int boxes = 0;
  while (!done) {
    boxes += dismissBoxes(game);
    Sleep(20);  // a poll of the box list, bounded by the port's own timeout
  }
  load.join();
  EXPECT_EQ(loaded, PortLoadDone);
  EXPECT_EQ(boxes, 0) << "DESYNC!!!";
  EXPECT_EQ(game.shared->clockJumps - jumps, 0u) << "reads that saw the clock move by more than a frame";
  EXPECT_EQ(game.shared->ticksDropped - dropped, 0u);
  EXPECT_EQ(game.shared->stageTick, frames);
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(game.shared, 1, frames, ticks));
  std::string what;
  EXPECT_EQ(firstDifference(ticks, simulateTicks(state), what), -1) << what;
}

// A traced state load hands quiet frames to the game several at a read, as many as the trace confirmed for the
// game, and stays in sync also where the game takes fewer than the number tried or changes its loop mid-run.
struct FastRow {
  const char* args;
  const char* before;   // the speed file before the first load (null: none)
  std::uint32_t loads;  // how often the state is loaded
  LoadSpeed after;      // what the file holds after the loads
  bool exact;  // the file must hold exactly that (else the number depends on how the loop's passes fall)
  bool jumps;  // some reads saw the clock move by several frames
};

void PrintTo(const FastRow& row, std::ostream* os) {
  *os << row.args << " / " << (row.before ? row.before : "none");
}

class FastLoad : public SeekRun, public ::testing::WithParamInterface<FastRow> {
 protected:
  void SetUp() override { startWith(GetParam().args); }
};

TEST_P(FastLoad, ATracedLoadLearnsTheFramesPerReadFromItsTraceAndStaysInSync) {
  const FastRow& row = GetParam();
  const std::uint32_t frames = 1200;
  // A recording with its trace: 40 frames a key pattern, by stepping.
  port(overlay, PortSetMode, 0);
  ASSERT_EQ(port(overlay, PortResetGame), 1);
  ASSERT_EQ(port(overlay, PortNewMovie), 1);
  port(overlay, PortSetMode, static_cast<WPARAM>(RunMode::Recording));
  for (std::uint32_t f = 0; f < frames; f += 40) {
    port(overlay, PortSetLivePad, (f / 40) % 3 == 0 ? 0x4 : (f / 40) % 3 == 1 ? 0x11 : 0);
    port(overlay, PortStep, 40);
  }
  port(overlay, PortTakeEndSnapshot);
  ASSERT_EQ(port(overlay, PortSaveSlot, 4), 1);
  std::vector<StandinTick> recorded;
  ASSERT_TRUE(stageTicks(game.shared, 1, frames, recorded));
  port(overlay, PortSetMode, 0);
  const std::string speedFile = loadSpeedPath(folder);
  if (row.before) {
    const LoadSpeed before = parseLoadSpeed(row.before);
    ASSERT_TRUE(writeLoadSpeed(speedFile, before));
  }

  const std::uint32_t jumps = game.shared->clockJumps;
  for (std::uint32_t load = 0; load < row.loads; ++load) {
    SCOPED_TRACE("load " + std::to_string(load + 1));
    const DWORD start = GetTickCount();
    const LoadSeen seen = loadSlotClosingBoxes(overlay, game, 4);
    std::printf("load %u: %lu ms, %s", load + 1, static_cast<unsigned long>(GetTickCount() - start),
                loadSpeedText(readLoadSpeed(speedFile)).c_str());
    ASSERT_EQ(seen.answer, PortLoadDone);
    EXPECT_EQ(seen.boxes, 0) << "DESYNC!!!";
    EXPECT_EQ(game.shared->stageTick, frames);
    std::vector<StandinTick> replayed;
    ASSERT_TRUE(stageTicks(game.shared, 1, frames, replayed));
    std::string what;
    ASSERT_EQ(firstDifference(replayed, recorded, what), -1) << what;
    EXPECT_EQ(portValue(overlay, PortFrameIndex), frames);
  }
  const LoadSpeed after = readLoadSpeed(speedFile);
  if (row.exact) {
    EXPECT_TRUE(after == row.after) << loadSpeedText(after);
  }
  EXPECT_EQ(game.shared->clockJumps != jumps, row.jumps) << game.shared->clockJumps - jumps << " jumps";
}

std::string fastRowName(const ::testing::TestParamInfo<FastRow>& info) {
  const char* const names[] = {
      "FromNothing", "CatchUpTwo", "LoopChangesMidRun", "ThreeReadsAPass", "ThreeReadsCatchUpThree",
      "TurnedOff"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(
    Learned, FastLoad,
    ::testing::Values(
        // From nothing kept: one more a load, each confirmed at every group before it is kept.
        FastRow{"--order read-tick-pump", nullptr, 3, LoadSpeed{true, 4, 0}, true, true},
        // A game that catches up two ticks a pass and drops the rest: each load tries one more than it keeps
        // (five, then four, then three) and goes wrong there; two holds and is kept.
        FastRow{"--order read-tick-pump --catch-up 2", "frames-per-read 4\n", 4, LoadSpeed{true, 2, 3}, true,
                true},
        // A loop that stops catching up at its 600th tick: the load before goes fast, the rest at one per read,
        // and each load's number goes wrong there, down to one.
        FastRow{"--order read-pump-tick --catch-up 1 --catch-up-after 600", "frames-per-read 4\n", 5,
                LoadSpeed{true, 1, 2}, true, true},
        // Three reads a pass: a group goes once the loop drew after the one before, and where the tool's advance
        // comes after the next pass's judged read that pass sees nothing new, so how many it takes is timing; what
        // it took stays in sync.
        FastRow{"--order pump-read-tick --reads 3 --judge first", "frames-per-read 4\n", 3,
                LoadSpeed{true, 1, 0}, false, true},
        // The same with a game that catches up three ticks a pass, as many as one frame per read may hand a pass
        // of three reads: groups of more go wrong, are found by the trace and loaded again one frame per read, in
        // sync.
        FastRow{"--order read-pump-tick --reads 3 --judge first --catch-up 3", "frames-per-read 4\n", 4,
                LoadSpeed{true, 1, 0}, false, true},
        // Turned off: one frame per read, as without a trace, and the file as it was.
        FastRow{"--order read-tick-pump", "fast-loads off\nframes-per-read 4\n", 3, LoadSpeed{false, 4, 0},
                true, false}),
    fastRowName);

// A game whose loop changes its shape at a tick (a menu's loop, then the play's): a recording across the change
// plays back and loads in sync with the trace, though the settles were short before it.
struct ShapeChange {
  const char* name;
  const char* args;    // the change lies at tick changeAt
  bool oneReadBefore;  // one read a pass before the change: the playback settles short there
};

void PrintTo(const ShapeChange& row, std::ostream* os) { *os << row.args; }

constexpr std::uint32_t changeAt = 350;

class LoopChange : public SeekRun, public ::testing::WithParamInterface<ShapeChange> {
 protected:
  void SetUp() override { startWith(GetParam().args); }
};

TEST_P(LoopChange, AGameWhoseLoopChangesShapeMidRunPlaysAndLoadsInSync) {
  const std::uint32_t frames = 700;
  // Sparse changes, and a key change every frame from before the change to after it.
  std::vector<std::uint32_t> words = sparseWords(frames, 9);
  for (std::uint32_t f = changeAt - 30; f < changeAt + 30; ++f) words[f] = 0x3000 | (f % 2 ? 0x1 : 0x4);
  port(overlay, PortSetMode, 0);
  ASSERT_EQ(port(overlay, PortResetGame), 1);
  ASSERT_EQ(port(overlay, PortNewMovie), 1);
  port(overlay, PortSetMode, static_cast<WPARAM>(RunMode::Recording));
  for (std::uint32_t w : words) {
    port(overlay, PortSetLivePad, w);
    port(overlay, PortStep, 1);
  }
  port(overlay, PortTakeEndSnapshot);
  ASSERT_EQ(port(overlay, PortSaveSlot, 4), 1);
  Movie run;
  ASSERT_TRUE(readMovie(run, slotFile(folder, 4)));
  ASSERT_EQ(run.trace().frameCount(), frames);
  std::vector<StandinTick> recorded;
  ASSERT_TRUE(stageTicks(game.shared, 1, frames, recorded));
  std::string what;
  ASSERT_EQ(firstDifference(recorded, simulateTicks(run), what), -1) << "the recording itself: " << what;

  // Played back from the stage's start, compared with the trace frame by frame.
  port(overlay, PortSetMode, 0);
  ASSERT_EQ(port(overlay, PortResetGame), 1);
  port(overlay, PortWriteRand, run.rand());
  ASSERT_EQ(port(overlay, PortAdoptSlot, 4), 1);
  port(overlay, PortSetMode, static_cast<WPARAM>(RunMode::Playing));
  const std::uint32_t before = changeAt - 40, passes = game.shared->loopPasses;
  port(overlay, PortStep, before);
  const double perFrame = double(game.shared->loopPasses - passes) / before;
  // Six reads a settle are six passes of a one-read loop a frame at the least; a short settle two.
  if (GetParam().oneReadBefore) {
    EXPECT_LT(perFrame, 4.0) << "the settles stayed at six reads";
  }
  port(overlay, PortStep, frames - before);
  EXPECT_EQ(dismissBoxes(game), 0) << "DESYNC!!!";
  EXPECT_EQ(portValue(overlay, PortTraceDiverged), 0u) << "a played frame differed from the trace";
  std::vector<StandinTick> played;
  ASSERT_TRUE(stageTicks(game.shared, 1, frames, played));
  EXPECT_EQ(firstDifference(played, recorded, what), -1) << "played: " << what;

  // Loaded, twice: the second load starts with what the first taught.
  port(overlay, PortSetMode, 0);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load + 1));
    const LoadSeen seen = loadSlotClosingBoxes(overlay, game, 4);
    ASSERT_EQ(seen.answer, PortLoadDone);
    EXPECT_EQ(seen.boxes, 0) << "DESYNC!!!";
    std::vector<StandinTick> loaded;
    ASSERT_TRUE(stageTicks(game.shared, 1, frames, loaded));
    EXPECT_EQ(firstDifference(loaded, recorded, what), -1) << "loaded: " << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LoopChange,
    ::testing::Values(
        ShapeChange{"OrderOnly", "--order read-tick-pump --then-after 350 --then-order read-pump-tick", true},
        ShapeChange{"ToThreeReads", "--order pump-read-tick --judge first --then-after 350 --then-reads 3",
                    true},
        ShapeChange{"ToThreeReadsPumpBeforeTick",
                    "--order read-tick-pump --then-after 350 --then-order read-pump-tick --then-reads 3",
                    true},
        ShapeChange{"FromThreeReads",
                    "--order read-pump-tick --reads 3 --judge first --then-after 350 --then-reads 1", false}),
    [](const ::testing::TestParamInfo<ShapeChange>& info) { return std::string(info.param.name); });

std::string shapeName(const ::testing::TestParamInfo<Shape>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = info.param.args; *c; ++c) {
    if (*c == '-' || *c == ' ') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(toupper(static_cast<unsigned char>(*c))) : *c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    GameShapes, StateLoadShape,
    ::testing::Values(Shape{"--order read-tick-pump", 2}, Shape{"--order pump-read-tick", 2},
                      Shape{"--order read-pump-tick", 20}, Shape{"--order read-pump-tick --work 300", 20},
                      Shape{"--order read-tick-pump --reads 3 --judge first --work 300", 3},
                      Shape{"--order read-pump-tick --reads 3 --judge first --work 300", 10},
                      Shape{"--order read-pump-tick --reads 3 --judge last", 3},
                      Shape{"--order pump-read-tick --reads 3 --judge first --work 300", 3},
                      Shape{"--order read-pump-tick --reads 2 --judge first", 3},
                      Shape{"--order read-pump-tick --work 200 --clock-thread 1", 5},
                      Shape{"--order read-tick-pump --no-catch-up", 2},
                      Shape{"--order pump-read-tick --no-catch-up", 2},
                      Shape{"--order read-pump-tick --no-catch-up --work 300", 5},
                      Shape{"--order read-tick-pump --reads 3 --clock-thread 0", 3},
                      Shape{"--order read-pump-tick --keys scan-code", 3}, Shape{"--loop-thread", 3},
                      Shape{"--loop-thread --clock-thread 1 --work 200", 3},
                      Shape{"--order pump-read-tick --never-idle", 3}),
    shapeName);

// Saves while a movie is in use write the frames up to the frame counter, with the game's state as their end.
TEST_P(SeekGame, SavesWhileRecordingAndPlayingCutAtTheFrameCounter) {
  if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
  const Movie movie = stateOf(gameStage, 321, sparseWords(100, 11), true);
  struct Row {
    RunMode mode;
    int slot;
    std::uint32_t steps;
  } rows[] = {{RunMode::Recording, 2, 100}, {RunMode::Playing, 1, 40}};
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(int(row.mode)));
    std::uint32_t startRand = movie.rand();
    if (row.mode == RunMode::Recording) {
      port(overlay, PortSetMode, 0);
      ASSERT_EQ(port(overlay, PortResetGame), 1);
      startRand = portValue(overlay, PortRandNow);
      port(overlay, PortNewMovie);
      port(overlay, PortSetMode, 2);
      for (std::uint32_t f = 0; f < row.steps; ++f) {
        port(overlay, PortSetLivePad, movie.frame(f).raw());
        port(overlay, PortStep, 1);
      }
    } else {
      enterMode(row.mode, movie);
      if (HasFatalFailure()) return;
      port(overlay, PortStep, row.steps);
    }
    ASSERT_EQ(portValue(overlay, PortFrameIndex), row.steps);
    ASSERT_TRUE(focusOverlay(overlay, true));
    ASSERT_TRUE(pressKey("F" + std::to_string(row.slot + 1), {"shift"}));
    std::string why;
    ASSERT_TRUE(waitForStatus(overlay, "State " + std::to_string(row.slot) + " saved", why)) << why;
    Movie saved;
    ASSERT_TRUE(readMovie(saved, slotFile(folder, row.slot)));
    EXPECT_EQ(saved.frameCount(), row.steps);
    EXPECT_EQ(saved.stage(), gameStage);
    EXPECT_EQ(saved.rand(), startRand);
    for (std::uint32_t f = 0; f < row.steps && row.mode == RunMode::Playing; ++f) {
      EXPECT_EQ(saved.frame(f), movie.frame(f)) << "frame " << f;
    }
    // The saved frames repeat the game's ticks so far, and the end is the game's state after the last of them.
    std::vector<StandinTick> ticks;
    ASSERT_TRUE(stageTicks(game.shared, 1, row.steps, ticks));
    std::string what;
    EXPECT_EQ(firstDifference(simulateTicks(saved), ticks, what), -1) << what;
    EXPECT_EQ(saved.endSnapshot(), snapshotAfter(saved, ticks, true));
    EXPECT_EQ(portValue(overlay, PortFrameIndex), row.steps) << "a save changes nothing in the run";
    EXPECT_EQ(portValue(overlay, PortRunMode), static_cast<std::uint32_t>(row.mode));
  }
}

// The plain library as a user meets it: keys into the overlay, the outcome on the status line.
class SlotKeys : public GameInFolder {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(startInFreshFolder("plain", "", true, folder, game, overlay, why)) << why;
    ASSERT_TRUE(focusOverlay(overlay, false));
    // Paused, so that the game sees no time pass between the checks.
    ASSERT_TRUE(pressKey("Pause", {}));
    ASSERT_TRUE(waitFor(
        [&] {
          // Still once the game has read it again and again in further passes of its loop.
          const std::uint32_t clock = game.shared->lastClock;
          return waitForPasses(game.shared, 500, 1000) && game.shared->lastClock == clock;
        },
        5000));
  }
};

TEST_F(SlotKeys, FreeModeSavesNothingAndMissingOrForeignSlotsLeaveTheGameAlone) {
  struct Row {
    std::vector<std::string> modifiers;
    std::string key;
    int slot;
    std::uint32_t otherStage;  // 0: no file in the slot
    const char* status;
  } rows[] = {
      {{"shift"}, "F1", 0, 0, "State 0 save error: no movie in use"},
      {{}, "F10", 9, 0, "State 9 load error: empty slot"},
      {{}, "F2", 1, gameStage + 1, "State 1 load error: another stage"},
      {{"shift"}, "F10", 9, 0, "State 9 save error: no movie in use"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    if (row.otherStage) {
      ASSERT_TRUE(writeMovie(stateOf(row.otherStage, 1, {1, 1, 0}, false), slotFile(folder, row.slot)));
    }
    const std::uint32_t resets = game.shared->resets, events = game.shared->eventCount,
                        rand = game.shared->rand;
    const std::uint32_t clock = game.shared->lastClock;
    ASSERT_TRUE(pressKey(row.key, row.modifiers));
    std::string why;
    EXPECT_TRUE(waitForStatus(overlay, row.status, why)) << why;
    EXPECT_EQ(fileExists(slotFile(folder, row.slot)), row.otherStage != 0);
    EXPECT_EQ(game.shared->resets, resets);
    EXPECT_EQ(game.shared->rand, rand);
    EXPECT_EQ(game.shared->lastClock, clock);
    const Seen seen = seenAfter(game.shared, events);
    EXPECT_TRUE(seen.downs.empty() && seen.keys.empty()) << "the game got clicks or keys";
  }
}

TEST_F(SlotKeys, AStateLoadsInFreeModeAndADesyncIsShownBeforeTheStatus) {
  // No player address set by hand: the reset at the start of the load finds the player, so the snapshot
  // compares the player too.
  const Movie state = stateOf(gameStage, 777, sparseWords(90, 5), true);
  for (bool matching : {true, false}) {
    SCOPED_TRACE(matching ? "matching" : "desync");
    Movie file = state;
    if (!matching) {
      GameSnapshot s = file.endSnapshot();
      s.rand += 1;
      file.setEndSnapshot(s);
    }
    ASSERT_TRUE(writeMovie(file, slotFile(folder, 0)));
    const std::uint32_t resets = game.shared->resets;
    ASSERT_TRUE(pressKey("F1", {}));
    std::string why;
    if (!matching) {
      ASSERT_TRUE(waitFor([&] { return !messageBoxes(game.pid, "mirelund").empty(); }, 30000));
      EXPECT_FALSE(statusShows(overlay, "State 0 loaded", why)) << "the status comes after the box";
      EXPECT_EQ(dismissBoxes(game), 1);
    }
    ASSERT_TRUE(waitForStatus(overlay, "State 0 loaded", why, 30000)) << why;
    EXPECT_EQ(game.shared->resets, resets + 1);
    std::vector<StandinTick> ticks;
    ASSERT_TRUE(stageTicks(game.shared, 1, state.frameCount(), ticks));
    EXPECT_EQ(game.shared->stageTick, state.frameCount());
    std::string what;
    EXPECT_EQ(firstDifference(ticks, simulateTicks(state), what), -1) << what;
    EXPECT_TRUE(messageBoxes(game.pid, "mirelund").empty());
    // Reset the status line between rounds: a failed save in Free mode.
    ASSERT_TRUE(pressKey("F6", {"shift"}));
    ASSERT_TRUE(waitForStatus(overlay, "State 5 save error: no movie in use", why)) << why;
  }
}

// A state load that shows "DESYNC!!!" runs until the box is closed; the box has no owner, so the overlay keeps
// getting keys meanwhile, and its procedure hands them to the dispatch from inside the box's loop.
class BoxDuringALoad : public GameInFolder {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(startInFreshFolder("box", "", false, folder, game, overlay, why)) << why;
    port(overlay, PortSetPaused, 1);
    port(overlay, PortSetPlayerAddress, game.shared->playerAddress);
  }
};

TEST_F(BoxDuringALoad, HotkeysPressedWhileTheBoxIsOpenStartNoOtherCommand) {
  // A recording at frame 0 of the reset game, and a state of it whose end the game will not match.
  const std::uint32_t rand = 4321;
  ASSERT_TRUE(writeMovie(stateOf(gameStage, rand, {}, true), slotFile(folder, 9)));
  ASSERT_EQ(port(overlay, PortLoadSlot, 9), PortLoadDone);
  ASSERT_EQ(port(overlay, PortAdoptSlot, 9), 1);
  ASSERT_EQ(port(overlay, PortSetMode, static_cast<WPARAM>(RunMode::Recording)), 1);
  Movie state = stateOf(gameStage, rand, sparseWords(60, 11), true);
  GameSnapshot wrongEnd = state.endSnapshot();
  wrongEnd.rand += 1;
  state.setEndSnapshot(wrongEnd);
  ASSERT_TRUE(writeMovie(state, slotFile(folder, 0)));
  ASSERT_TRUE(writeMovie(stateOf(gameStage, rand, sparseWords(30, 3), true), slotFile(folder, 2)));
  const std::uint32_t resets = game.shared->resets;

  ASSERT_TRUE(focusOverlay(overlay, true));
  const std::uint32_t keysBefore = portValue(overlay, PortKeyDowns);
  ASSERT_TRUE(pressKey("F1", {}));
  ASSERT_TRUE(waitFor([&] { return !messageBoxes(game.pid, "mirelund").empty(); }, 30000)) << "no DESYNC box";
  ASSERT_TRUE(focusOverlay(overlay, true));
  // A frame advance, the pause key, another state load, stop, and a save into slot 1.
  const struct {
    std::vector<std::string> modifiers;
    const char* key;
  } keys[] = {{{}, "backslash"}, {{}, "Pause"}, {{}, "F3"}, {{"alt"}, "q"}, {{"shift"}, "F2"}};
  for (const auto& k : keys) ASSERT_TRUE(pressKey(k.key, k.modifiers)) << k.key;
  const std::uint32_t keysWanted = keysBefore + 1 + sizeof keys / sizeof keys[0];
  EXPECT_TRUE(waitFor([&] { return portValue(overlay, PortKeyDowns) >= keysWanted; }, 10000))
      << "the overlay got " << portValue(overlay, PortKeyDowns) - keysBefore << " key-downs";
  EXPECT_EQ(messageBoxes(game.pid, "mirelund").size(), 1u) << "only the load's own box";
  EXPECT_EQ(dismissBoxes(game), 1);

  std::string why;
  ASSERT_TRUE(waitForStatus(overlay, "State 0 loaded", why, 30000)) << why;
  EXPECT_EQ(portValue(overlay, PortFrameIndex), state.frameCount());
  EXPECT_EQ(portValue(overlay, PortFrameCount), state.frameCount())
      << "the recording's length is the frame counter";
  EXPECT_EQ(portValue(overlay, PortRunMode), static_cast<std::uint32_t>(RunMode::Recording));
  EXPECT_EQ(portValue(overlay, PortPaused), 1u);
  EXPECT_EQ(game.shared->resets, resets + 1) << "no second load";
  EXPECT_EQ(game.shared->stageTick, state.frameCount());
  EXPECT_FALSE(fileExists(slotFile(folder, 1))) << "no save";
  EXPECT_TRUE(messageBoxes(game.pid, "mirelund").empty()) << "no stop tried to write";

  // The load is over: the keys work again.
  ASSERT_TRUE(focusOverlay(overlay, true));
  ASSERT_TRUE(pressKey("backslash", {}));
  EXPECT_TRUE(waitFor([&] { return portValue(overlay, PortFrameIndex) == state.frameCount() + 1; }, 5000));
  EXPECT_EQ(portValue(overlay, PortFrameCount), state.frameCount() + 1);
}

}  // namespace
