// Sessions of a user at the keyboard, recorded through the overlay's keys (and the input editor's) in the
// stand-in game with the plain library, each saved with Alt+Q: the saved movie must be the run the game had.
// It is checked against the game's own simulation of the saved frames (every frame's trace entry, the end state,
// and the game's values when the session saved, the second object included), and by the launcher's headless
// playback, which plays it in a game of its own against its trace and its end. The autosaves of a recording with
// an edit not run again keep its end (the minute's autosave is set going through the test build's port).
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "movie/movieFile.h"
#include "movie/movieTrace.h"
#include "standin/standinWorld.h"
#include "tests/commands/commandsRig.h"
#include "tests/host/hostRig.h"
#include "tests/support/portClient.h"
#include "tests/support/padModel.h"
#include "tests/support/xinput.h"

namespace {

constexpr int statusY = 318;
const char* const editorClass = "QZV_MIRELUND_INPUTS";
const char* const editorTitle = "mirelund inputs";
constexpr int editorStatusId = 1;
constexpr int editorMessageId = 2;

// One thing the user does. Keys go to the window that has the keyboard: the overlay, or the editor once
// opened, until Overlay gives the overlay the keyboard again.
struct Act {
  enum Kind {
    Record,   // Alt+R from no movie, the name typed into "Record movie"
    Key,      // a key with modifiers held around it
    Frames,   // n frame advances (\), each seen as a tick of the game
    Run,      // Pause, at least n ticks of the running game, Pause
    TabHeld,  // n frame advances with Tab held down
    Said,     // a key, then the status line's text
    Play,     // Alt+P, the movie's name typed into "Play movie"
    Editor,   // Ctrl+I: the input editor opens and takes the keyboard
    Row,      // digits typed in the editor: the cursor goes to row n
    Edit,     // a key in the editor; its top line then says the rows from n are not run again
    Jump,     // Enter in the editor: the game goes to the cursor's row n
    Overlay,  // the overlay takes the keyboard again
  } kind;
  std::string key;
  std::vector<std::string> modifiers;
  std::uint32_t n = 0;
  std::string said;
};

Act act(Act::Kind kind, const std::string& k = "", const std::vector<std::string>& modifiers = {},
        std::uint32_t n = 0, const std::string& text = "") {
  return {kind, k, modifiers, n, text};
}
Act record() { return act(Act::Record); }
Act key(const std::string& k, const std::vector<std::string>& modifiers = {}) {
  return act(Act::Key, k, modifiers);
}
Act frames(std::uint32_t n) { return act(Act::Frames, "", {}, n); }
Act run(std::uint32_t n) { return act(Act::Run, "", {}, n); }
Act tabHeld(std::uint32_t n) { return act(Act::TabHeld, "", {}, n); }
Act said(const std::string& k, const std::vector<std::string>& modifiers, const std::string& text) {
  return act(Act::Said, k, modifiers, 0, text);
}
Act play() { return act(Act::Play); }
Act editor() { return act(Act::Editor); }
Act row(std::uint32_t n) { return act(Act::Row, "", {}, n); }
Act edit(const std::string& k, const std::vector<std::string>& modifiers, std::uint32_t staleFrom) {
  return act(Act::Edit, k, modifiers, staleFrom);
}
Act jump(std::uint32_t to) { return act(Act::Jump, "", {}, to); }
Act overlay() { return act(Act::Overlay); }

const std::vector<std::string> shift = {"shift"};

struct SessionCase {
  const char* name;
  std::vector<Act> acts;  // then Alt+Q
};

std::ostream& operator<<(std::ostream& out, const SessionCase& c) { return out << c.name; }

const SessionCase sessionCases[] = {
    {"EditBehindTheFrameCounter",
     {record(), key("d"), frames(60), editor(), row(40), edit("z", shift, 40), overlay(), frames(30)}},
    {"EditsBehindTheCounterWhileRunning",
     {record(), key("d"), run(50), editor(), row(12), edit("x", {}, 12), row(30), edit("z", shift, 12),
      overlay(), key("z", shift), run(20)}},
    {"EditThenAJumpToTheEnd",
     {record(), key("d"), frames(50), editor(), row(20), edit("z", shift, 20), row(50), jump(50), overlay()}},
    {"EditThenAJumpBackAndATakeOver",
     {record(), key("d"), frames(50), editor(), row(20), edit("z", shift, 20), row(30), jump(30), overlay(),
      said("r", {"alt"}, "recording into take.kvx"), key("x"), frames(20)}},
    {"SlotSaveAfterAnEditBehindTheCounter",
     {record(), key("d"), frames(40), editor(), row(15), edit("z", shift, 15), overlay(),
      said("F1", shift, "State 0 saved"), frames(10), said("F1", {}, "State 0 loaded"), key("x"),
      frames(10)}},
    {"StateLoadsInRecording",
     {record(), key("d"), frames(20), said("F1", shift, "State 0 saved"), key("z", shift), frames(10),
      said("F1", {}, "State 0 loaded"), key("s"), frames(15), said("F2", shift, "State 1 saved"), key("z"),
      frames(10), said("F2", {}, "State 1 loaded"), said("F1", {}, "State 0 loaded"), key("x", shift),
      frames(10)}},
    {"TakeOverFromAPlayback",
     {record(), key("d"), frames(30), key("z", shift), frames(10),
      said("q", {"alt"}, "saved take.kvx (40 frames)"), play(), frames(25),
      said("r", {"alt"}, "recording into take.kvx"), key("x"), frames(15)}},
    {"PaceAndTurboChanges",
     {record(), key("F11"), key("d"), run(20), key("Tab", shift), key("F11"), key("z", shift), run(30),
      key("Tab", shift), key("F11"), tabHeld(8), key("x"), frames(5)}},
};

// The values the trace keeps for the world after a tick.
TraceValues valuesOf(const StandinWorld& world, std::uint32_t stage, std::uint32_t rand) {
  TraceValues v;
  v.stage = stage;
  v.rand = rand;
  v.x = world.player.x;
  v.y = world.player.y;
  v.vx = world.player.vx;
  v.vy = world.player.vy;
  v.shikiX = world.shiki.x;
  v.shikiY = world.shiki.y;
  v.shikiVx = world.shiki.vx;
  v.shikiVy = world.shiki.vy;
  v.shikiMode = world.shiki.mode;
  v.shikiTimer = world.shiki.timer;
  v.shikiTimerExtra = world.shiki.timerExtra;
  v.shikiOb = world.shiki.ob;
  return v;
}

// A game with the plain library and the user's hands on it.
class SessionKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(withPort() ? startPortSession("sessions", "--reads 1 --pos 500,0", session, why)
                           : startSession("--reads 1", session, why))
        << why;
  }
  // The test build of the library instead of the plain one, for its port.
  virtual bool withPort() const { return false; }
  void performAll(const std::vector<Act>& acts) {
    for (const Act& a : acts) {
      perform(a);
      if (HasFatalFailure()) return;
    }
  }
  void TearDown() override { endSession(session); }

  const StandinShared& game() const { return *session.game.shared; }

  void status(const std::string& text) {
    std::string why;
    ASSERT_TRUE(waitForText(session, statusY, text, why, 60000)) << "status line: " << text << ": " << why;
  }
  void marks(bool paused, bool playing, bool recording) {
    std::string why;
    ASSERT_TRUE(waitForMarks(session, paused, playing, recording, why)) << why;
  }
  void advance() {
    const std::uint32_t before = game().stageTick;
    ASSERT_TRUE(pressKey("backslash"));
    ASSERT_TRUE(waitFor([&] { return game().stageTick == before + 1; }, 5000)) << "no frame after " << before;
  }
  void answer(const char* title, const std::string& name) {
    HWND dialog = waitForDialog(session, title);
    ASSERT_NE(dialog, nullptr) << "no " << title << " dialog";
    ASSERT_TRUE(answerDialog(dialog, name));
    ASSERT_TRUE(focusThroughX(session.overlay));
  }
  std::string editorLine(int id) const {
    char text[512] = "";
    GetWindowTextA(GetDlgItem(editorWindow, id), text, sizeof text);
    return text;
  }
  void editorSays(int id, const std::string& part) {
    EXPECT_TRUE(waitFor([&] { return editorLine(id).find(part) != std::string::npos; }, 30000))
        << "the editor's line shows '" << editorLine(id) << "', not '" << part << "'";
  }

  void perform(const Act& a) {
    switch (a.kind) {
      case Act::Record:
        ASSERT_TRUE(pressKey("r", {"alt"}));
        answer("Record movie", "take");
        marks(true, false, true);
        break;
      case Act::Key: ASSERT_TRUE(pressKey(a.key, a.modifiers)); break;
      case Act::Frames:
        for (std::uint32_t i = 0; i < a.n; ++i) {
          advance();
          if (HasFatalFailure()) return;
        }
        break;
      case Act::Run: {
        const std::uint32_t from = game().stageTick;
        ASSERT_TRUE(pressKey("Pause"));
        ASSERT_TRUE(waitFor([&] { return game().stageTick >= from + a.n; }, 30000)) << "the run stood";
        ASSERT_TRUE(pressKey("Pause"));
        marks(true, false, true);
        break;
      }
      case Act::TabHeld:
        ASSERT_TRUE(runXdotool("keydown Tab"));
        for (std::uint32_t i = 0; i < a.n && !HasFatalFailure(); ++i) advance();
        ASSERT_TRUE(runXdotool("keyup Tab"));
        break;
      case Act::Said:
        ASSERT_TRUE(pressKey(a.key, a.modifiers));
        status(a.said);
        break;
      case Act::Play:
        ASSERT_TRUE(pressKey("p", {"alt"}));
        answer("Play movie", "take.kvx");
        status("playing take.kvx");
        break;
      case Act::Editor: {
        ASSERT_TRUE(pressKey("i", {"ctrl"}));
        std::vector<HWND> found;
        ASSERT_TRUE(waitFor(
            [&] { return !(found = windowsOf(session.game.pid, editorClass, editorTitle)).empty(); }, 10000))
            << "no input editor";
        editorWindow = found.front();
        ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == editorWindow; }, 5000));
        break;
      }
      case Act::Row: {
        std::string keys;
        for (char c : std::to_string(a.n)) keys += std::string(" ") + c;
        ASSERT_TRUE(runXdotool("key" + keys));
        editorSays(editorMessageId, "row " + std::to_string(a.n));
        break;
      }
      case Act::Edit:
        ASSERT_TRUE(pressKey(a.key, a.modifiers));
        editorSays(editorStatusId, "not run again from " + std::to_string(a.n));
        break;
      case Act::Jump:
        ASSERT_TRUE(pressKey("Return"));
        editorSays(editorMessageId, "at frame " + std::to_string(a.n));
        EXPECT_EQ(game().stageTick, a.n);
        break;
      case Act::Overlay:
        // As a user goes back to it: a click on the overlay (X alone does not move the focus from a window to
        // its owner under Wine).
        ASSERT_TRUE(clickWindow(session.overlay));
        ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == session.overlay; }, 5000))
            << "the overlay did not take the keyboard";
        break;
    }
  }

  // A record of the game's, read from its memory.
  template <typename Record>
  bool readGame(std::uint32_t address, Record& out) const {
    SIZE_T got = 0;
    return address != 0 &&
           ReadProcessMemory(session.game.process,
                             reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), &out,
                             sizeof out, &got) &&
           got == sizeof out;
  }

  Session session;
  HWND editorWindow = nullptr;
};

class Sessions : public SessionKeys, public ::testing::WithParamInterface<SessionCase> {};

class PortSessionKeys : public SessionKeys {
  bool withPort() const override { return true; }
};

TEST_P(Sessions, TheSavedMovieIsTheRunTheGameHad) {
  for (const Act& a : GetParam().acts) {
    perform(a);
    if (HasFatalFailure()) return;
  }
  // The game has run the recording's frames since its stage's last start: Alt+Q saves them all.
  const std::uint32_t n = game().stageTick;
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("saved take.kvx (" + std::to_string(n) + " frames)");
  marks(true, false, false);
  EXPECT_TRUE(messageBoxes(session.game.pid, "mirelund").empty()) << "a box after the save";
  ASSERT_EQ(game().stageTick, n) << "the save ran frames the recording does not hold";
  const StandinShared& end = game();

  Movie saved(0, 0);
  const std::string path = replayFile(session, "take.kvx");
  ASSERT_TRUE(readMovie(saved, path));
  ASSERT_EQ(saved.frameCount(), n);
  const MovieTrace& trace = saved.trace();
  EXPECT_EQ(trace.frameCount(), n) << "the trace covers every frame";

  // The game's own simulation of the saved frames, frame by frame against the trace.
  StandinWorld world;
  startStage(world, saved.stage());
  std::uint32_t rand = saved.rand();
  std::uint32_t firstOther = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    rand = tickWorld(world, saved.stage(), rand, keysOfWord(saved.frame(i).raw()), 0);
    if (firstOther == n && i < trace.frameCount() &&
        traceHash(valuesOf(world, saved.stage(), rand)) != trace.hashAt(i))
      firstOther = i;
  }
  EXPECT_EQ(firstOther, n) << "the trace holds values the saved frames do not lead to from this frame on";
  TraceValues last;
  EXPECT_TRUE(trace.fullValues(n - 1, &last) && sameTraceBits(last, valuesOf(world, saved.stage(), rand)))
      << "the trace's last frame is where the saved frames lead, the second object included";
  EXPECT_TRUE(sameBits(saved.endSnapshot(),
                       GameSnapshot(rand, world.player.x, world.player.y, world.player.vx, world.player.vy)))
      << "the end state is where the saved frames lead";

  // The game the session saved from stood where its saved frames lead: what it publishes, and its player and
  // second object read from its memory (the jumps made and the second object's position are in no snapshot).
  EXPECT_EQ(end.rand, rand);
  EXPECT_EQ(end.x, world.player.x);
  EXPECT_EQ(end.y, world.player.y);
  EXPECT_EQ(end.vx, world.player.vx);
  EXPECT_EQ(end.vy, world.player.vy);
  EXPECT_EQ(end.shikiMode, world.shiki.mode);
  EXPECT_EQ(end.shikiTimer, world.shiki.timer);
  StandinPlayer player;
  StandinShiki shiki;
  ASSERT_TRUE(readGame(end.playerAddress, player) && readGame(end.shikiAddress, shiki));
  EXPECT_EQ(player.jumps, world.player.jumps) << "jumps made";
  EXPECT_EQ(player.onFloor, world.player.onFloor);
  EXPECT_EQ(player.wind, world.player.wind);
  StandinWorld inGame = world;
  inGame.player = player;
  inGame.shiki = shiki;
  EXPECT_TRUE(sameTraceBits(valuesOf(inGame, end.stage, end.rand), valuesOf(world, saved.stage(), rand)))
      << "the game's player and second object";

  // Played back headless in a game of its own: every frame as its trace, and the end.
  std::string output;
  const DWORD code = runLauncherInNewGame("--verify \"" + path + "\" \"" + standinExePath() + "\" --reads 1",
                                          output, 120000);
  EXPECT_EQ(code, 0u) << output;
  EXPECT_NE(output.find("in sync: take.kvx, " + std::to_string(n) + " frames, every frame as its trace"),
            std::string::npos)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Keys, Sessions, ::testing::ValuesIn(sessionCases),
                         [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

// The unload's autosave cannot wait for the game to run again an edit behind the frame counter: it keeps the end
// state the recording had (a new recording's is unknown) rather than the game's, which never ran the edit.
TEST_F(SessionKeys, TheUnloadsAutosaveKeepsTheEndWhenRowsWereNotRunAgain) {
  // Z pressed five frames before the end: the saved frames end in the air, the game that never ran it on the floor.
  performAll({record(), key("d"), frames(90), editor(), row(85), edit("z", shift, 85), overlay()});
  if (HasFatalFailure()) return;
  const GameSnapshot live(game().rand, game().x, game().y, game().vx, game().vy);
  const UnloadReport unload = unloadWithLauncher(session.game.pid);
  ASSERT_EQ(unload.exitCode, 0u) << unload.output;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(replayFile(session, "autosave-take-*.kvx").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no autosave";
  FindClose(search);
  Movie saved(0, 0);
  ASSERT_TRUE(readMovie(saved, replayFile(session, found.cFileName)));
  ASSERT_EQ(saved.frameCount(), 90u);
  EXPECT_EQ(saved.frame(85).buttonState(StandinZ), ButtonState::Press) << "the edit is saved";
  EXPECT_EQ(saved.trace().frameCount(), 85u) << "the trace ends at the edit";
  Movie simulated = saved;
  setSimulatedEnd(simulated);
  ASSERT_FALSE(sameBits(simulated.endSnapshot(), live))
      << "the game's state is not where the saved frames lead";
  EXPECT_FALSE(sameBits(saved.endSnapshot(), live)) << "the end of a game that never ran the edit";
  EXPECT_TRUE(sameBits(saved.endSnapshot(), GameSnapshot())) << "the recording's own end, unknown";
}

// A playback that a jump made of the recording keeps the recording's end when written; with rows not run again
// since, Alt+Q says so.
TEST_F(SessionKeys, AltQOfAJumpsPlaybackWithAnEditNotRunAgainSaysTheEndIsUnchanged) {
  performAll(
      {record(), key("d"), frames(50), editor(), row(30), jump(30), row(10), edit("x", {}, 10), overlay()});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("saved take.kvx (50 frames), end state unchanged: rows from 10 not run again");
  Movie saved(0, 0);
  ASSERT_TRUE(readMovie(saved, replayFile(session, "take.kvx")));
  EXPECT_EQ(saved.frameCount(), 50u);
  EXPECT_EQ(saved.frame(10).buttonState(StandinX), ButtonState::Hold) << "the edit is saved";
  EXPECT_EQ(saved.trace().frameCount(), 10u) << "the trace ends at the edit";
}

// The minute's autosave does not replay under the user: with an edit not run again it keeps the recording's end
// and says so, and the save after the rows were run again takes the game's.
TEST_F(PortSessionKeys, APeriodicAutosaveKeepsTheEndWhileRowsAreNotRunAgain) {
  ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 0), 1);
  performAll({record(), key("d"), frames(90), editor(), row(85), edit("z", shift, 85), overlay()});
  if (HasFatalFailure()) return;
  const GameSnapshot live(game().rand, game().x, game().y, game().vx, game().vy);
  ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 300), 1);
  status("autosaved, end state unchanged: rows from 85 not run again");
  ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 0), 1);
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(replayFile(session, "autosave-take-*.kvx").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no autosave";
  FindClose(search);
  const std::string autosave = replayFile(session, found.cFileName);
  Movie saved(0, 0);
  ASSERT_TRUE(readMovie(saved, autosave));
  ASSERT_EQ(saved.frameCount(), 90u);
  EXPECT_FALSE(sameBits(saved.endSnapshot(), live)) << "the end of a game that never ran the edit";
  EXPECT_TRUE(sameBits(saved.endSnapshot(), GameSnapshot())) << "the recording's own end, unknown";

  // A slot save runs the rows again; the next autosave then takes the game's state, where the frames lead.
  performAll({said("F1", shift, "State 0 saved")});
  if (HasFatalFailure()) return;
  Movie slot(0, 0);
  ASSERT_TRUE(readMovie(slot, slotFile(session.folder, 0)));
  Movie simulated = saved;
  setSimulatedEnd(simulated);
  EXPECT_TRUE(sameBits(slot.endSnapshot(), simulated.endSnapshot()))
      << "the slot's end is where its frames lead";
  EXPECT_EQ(slot.trace().frameCount(), 90u);
  ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 300), 1);
  EXPECT_TRUE(waitFor(
      [&] {
        Movie again(0, 0);
        return readMovie(again, autosave) && sameBits(again.endSnapshot(), simulated.endSnapshot());
      },
      20000))
      << "the autosave after the rows were run again";
}

}  // namespace

// Standard output stops under Wine after the file dialogs (see commandsHostedTest): the report goes to
// standard error; the list of tests stays on standard output, where ctest reads it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) _dup2(_fileno(stderr), _fileno(stdout));
  return RUN_ALL_TESTS();
}
