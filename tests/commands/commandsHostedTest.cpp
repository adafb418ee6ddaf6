// The movie commands of the real library in the stand-in game, used as a user uses them: hotkeys as X key
// events into the overlay, file names typed into the "Record movie" and "Play movie" dialogs. What they did
// is read from the game's own record, from the files written and from what the overlay shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "movie/movieFile.h"
#include "standin/standinWorld.h"
#include "tests/commands/commandsRig.h"
#include "tests/commands/sessionFixture.h"
#include "tests/host/hostRig.h"
#include "tests/support/overlayText.h"
#include "tests/support/xinput.h"
#include "tools/movieTool.h"

namespace {

// Button words as a recording stores them (bits 2i..2i+1 of button i: Left Right Up Down Z X C).
constexpr std::uint32_t hold(int button) { return 1u << (2 * button); }
constexpr std::uint32_t pressed(int button) { return 3u << (2 * button); }
enum { Left, Right, Up, Down, Z, X, C };

class Commands : public SessionTest<> {
 protected:
  bool checksDialogOwner() const override { return true; }

  void frameText(const std::string& text) {
    std::string why;
    EXPECT_TRUE(waitForText(session, 282, text, why)) << why;
  }
  // The one box captioned "mirelund" that must be open now: its text, stop icon, owner.
  void expectBox(const std::string& text, HWND owner) {
    std::vector<HWND> boxes;
    ASSERT_TRUE(waitFor([&] { return !(boxes = messageBoxes(session.game.pid, "mirelund")).empty(); }, 10000))
        << "no box saying " << text;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(staticTexts(boxes[0]), text);
    EXPECT_TRUE(waitFor([&] { return hasStopIcon(boxes[0]); }, 3000)) << "the box shows no stop icon";
    EXPECT_EQ(GetWindow(boxes[0], GW_OWNER), owner);
    ASSERT_TRUE(dismiss(boxes[0]));
    ASSERT_TRUE(focusThroughX(session.overlay));
  }
};

TEST_F(Commands, RecordFromFreeThenStopWritesWhatWasPlayed) {
  // Cancelling the dialog changes nothing: the game runs on, unreset.
  ASSERT_TRUE(pressKey("r", {"alt"}));
  HWND dialog = waitForDialog(session, "Record movie");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(focusDialog(dialog));
  const std::uint32_t ticksWithDialog = game().tick;
  ASSERT_TRUE(gameRunsOn(session, quietPasses)) << "the game's loop stopped";
  EXPECT_EQ(game().tick, ticksWithDialog) << "no frame is stepped while the dialog is open";
  ASSERT_TRUE(runXdotool("key Escape"));
  ASSERT_TRUE(waitFor([&] { return !IsWindow(dialog); }, 5000));
  ASSERT_TRUE(focusThroughX(session.overlay));
  marks(false, false, false);
  EXPECT_TRUE(waitFor([&] { return game().tick > ticksWithDialog + 5; }, 5000)) << "the run goes on";
  EXPECT_EQ(game().resets, 0u);

  // The name without extension gets ".kvx"; the recording starts paused on a reset game.
  startRecording("take");
  EXPECT_EQ(game().resets, 1u);
  EXPECT_EQ(game().stageTick, 0u);
  frameText("0");
  const std::uint32_t startRand = game().rand;

  // Alt+R and Alt+P do nothing while recording: no dialog, no reset.
  ASSERT_TRUE(pressKey("r", {"alt"}));
  ASSERT_TRUE(pressKey("p", {"alt"}));
  ASSERT_TRUE(flushKeys(session));
  EXPECT_TRUE(windowsOf(session.game.pid, "#32770", nullptr).empty());
  EXPECT_EQ(game().resets, 1u);
  marks(true, false, true);

  // Right held from frame 0, Z pressed for frame 2.
  ASSERT_TRUE(pressKey("d"));
  advance();
  advance();
  ASSERT_TRUE(pressKey("z", {"shift"}));
  advance();
  ASSERT_TRUE(pressKey("z"));  // toggles a pressed button back to released
  ASSERT_TRUE(pressKey("d"));
  advance();
  frameText("4");

  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);  // Free, still paused
  frameText("4");
  const Movie movie = readBack("take.kvx");
  EXPECT_EQ(movie.stage(), 1u);
  EXPECT_EQ(movie.rand(), startRand) << "the random value read after the reset";
  const std::vector<std::uint32_t> expected = {pressed(Right), hold(Right), hold(Right) | pressed(Z), 0};
  ASSERT_EQ(movie.frameCount(), expected.size());
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, 4, ticks));
  for (std::uint32_t i = 0; i < movie.frameCount(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(movie.frame(i).raw(), expected[i]);
    EXPECT_EQ(ticks[i].keys, keysOfWord(expected[i]));
  }
  EXPECT_EQ(movie.endSnapshot().rand, game().rand);
  EXPECT_EQ(movie.endSnapshot().rand, ticks[3].rand);
  expectNoBox();
}

TEST_F(Commands, StopThatCannotWriteSaysSoAndStaysRecording) {
  startRecording("kept.kvx");
  advance();
  advance();
  // A folder where the movie's file is first written makes the write fail.
  const std::string blocker = replayFile(session, "kept.kvx") + movieTempSuffix;
  ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
  ASSERT_TRUE(pressKey("q", {"alt"}));
  expectBox("Can't save movie", session.overlay);
  std::string why;
  EXPECT_TRUE(waitForText(session, 318, "Can't save movie: cannot create files in the folder", why)) << why;
  marks(true, false, true);
  advance();
  ASSERT_TRUE(RemoveDirectoryA(blocker.c_str()));
  EXPECT_EQ(GetFileAttributesA(replayFile(session, "kept.kvx").c_str()), INVALID_FILE_ATTRIBUTES);

  // A later Alt+Q tries again and writes the whole recording.
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);
  EXPECT_EQ(readBack("kept.kvx").frameCount(), 3u);
  expectNoBox();
}

TEST_F(Commands, PlayRefusesAnotherStageAndIgnoresAMovieWithoutItsSideFile) {
  Movie other(2, 99);
  other.appendFrame(PadWord(hold(Right)));
  ASSERT_TRUE(writeMovie(other, replayFile(session, "other.kvx")));
  Movie lonely(1, 99);
  lonely.appendFrame(PadWord(hold(Right)));
  ASSERT_TRUE(writeMovie(lonely, replayFile(session, "lonely.kvx")));
  ASSERT_TRUE(DeleteFileA(sideFilePath(replayFile(session, "lonely.kvx")).c_str()));
  ASSERT_TRUE(pressKey("Pause"));
  marks(true, false, false);

  struct Case {
    const char* file;
    bool box;
  } cases[] = {{"other.kvx", true}, {"lonely.kvx", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    choosePlay(c.file, c.box);
    if (c.box) expectBox("Stage mismatch", session.overlay);
    ASSERT_TRUE(flushKeys(session));
    expectNoBox();
    marks(true, false, false);
    EXPECT_EQ(game().resets, 0u) << "refused before any reset";
    EXPECT_NE(game().rand, 99u);
  }
}

// A file of the size given whose first bytes are these (the rest zeros, sparse where the file system can).
void writeSparse(const std::string& path, const std::vector<std::uint8_t>& start, std::uint64_t size) {
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, start.data(), static_cast<DWORD>(start.size()), &written, nullptr));
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
  CloseHandle(h);
}

// The process's current directory, read from its process parameters (32-bit layout).
std::string currentDirectoryOf(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return "(cannot open the process)";
  using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  struct {
    LONG exitStatus;
    std::uint32_t peb;
    std::uint32_t affinity, priority, id, parent;
  } basic = {};
  std::uint32_t parameters = 0;
  struct {
    USHORT length, maximum;
    std::uint32_t buffer;
  } dosPath = {};
  std::wstring text;
  if (query && query(process, 0, &basic, sizeof basic, nullptr) == 0 &&
      ReadProcessMemory(process, reinterpret_cast<void*>(basic.peb + 0x10), &parameters, 4, nullptr) &&
      ReadProcessMemory(process, reinterpret_cast<void*>(parameters + 0x24), &dosPath, sizeof dosPath,
                        nullptr)) {
    text.resize(dosPath.length / 2);
    if (!ReadProcessMemory(process, reinterpret_cast<void*>(dosPath.buffer), &text[0], dosPath.length,
                           nullptr))
      text.clear();
  }
  CloseHandle(process);
  return std::string(text.begin(), text.end());
}

TEST_F(Commands, FilesItCannotUseAreRefusedWithTheReasonOnTheStatusLine) {
  // 2^32-1 frames claimed in an 800 MiB file: refused unread, nothing reset.
  std::vector<std::uint8_t> header = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  writeSparse(replayFile(session, "mirelund-6.kvx"), header, 800u << 20);
  writeSparse(replayFile(session, "mirelund-6.kvx.st"), {}, 36);
  CopyFileA(replayFile(session, "mirelund-6.kvx").c_str(), replayFile(session, "big.kvx").c_str(), FALSE);
  CopyFileA(replayFile(session, "mirelund-6.kvx.st").c_str(), replayFile(session, "big.kvx.st").c_str(),
            FALSE);
  ASSERT_TRUE(CreateDirectoryA(replayFile(session, "mirelund-5.kvx.st").c_str(), nullptr));
  writeSparse(replayFile(session, "mirelund-5.kvx"), {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 12);
  Movie lonely(1, 99);
  ASSERT_TRUE(writeMovie(lonely, replayFile(session, "lonely.kvx")));
  ASSERT_TRUE(DeleteFileA(sideFilePath(replayFile(session, "lonely.kvx")).c_str()));
  ASSERT_TRUE(pressKey("Pause"));
  marks(true, false, false);

  std::string why;
  struct Row {
    const char* key;
    const char* file;  // a name for the "Play movie" dialog, or none
    const char* status;
  } rows[] = {
      {"F7", nullptr, "State 6 load error: file too large"},
      {"F6", nullptr, "State 5 load error: side file is not a regular file"},
      {"p", "big.kvx", "cannot play big.kvx: file too large"},
      {"p", "lonely.kvx", "cannot play lonely.kvx: side file missing"},
  };
  const std::string folderBefore = currentDirectoryOf(session.game.pid);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    if (row.file) {
      choosePlay(row.file);
    } else {
      ASSERT_TRUE(pressKey(row.key));
    }
    EXPECT_TRUE(waitForText(session, 318, row.status, why, 20000)) << why;
    expectNoBox();
    marks(true, false, false);
    EXPECT_EQ(game().resets, 0u) << "refused before any reset";
  }
  // The dialog did not move the game's current directory into the replay folder.
  EXPECT_EQ(currentDirectoryOf(session.game.pid), folderBefore);
  EXPECT_NE(folderBefore.find(':'), std::string::npos) << folderBefore;

  // A slot the user made read-only is not overwritten.
  startRecording("ro.kvx");
  advance();
  ASSERT_TRUE(writeMovie(Movie(1, 1), replayFile(session, "mirelund-3.kvx")));
  ASSERT_TRUE(SetFileAttributesA(replayFile(session, "mirelund-3.kvx").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(pressKey("F4", {"shift"}));
  EXPECT_TRUE(waitForText(session, 318, "State 3 save error: read-only", why)) << why;
  EXPECT_EQ(readBack("mirelund-3.kvx").frameCount(), 0u);
  EXPECT_EQ(currentDirectoryOf(session.game.pid), folderBefore) << "after the Record movie dialog";
  SetFileAttributesA(replayFile(session, "mirelund-3.kvx").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A movie of 40 frames in the replay folder as known.kvx.
Movie writeKnown(const Session& session) {
  const Movie original = knownMovie(40, 4242);
  EXPECT_TRUE(writeMovie(original, replayFile(session, "known.kvx")));
  return original;
}

TEST_F(Commands, APlaybackUnpausedPlaysToItsEndAndPausesThere) {
  const Movie original = writeKnown(session);
  choosePlay("known.kvx");
  marks(true, true, false);
  frameText("0 / 40");
  EXPECT_EQ(game().resets, 1u);
  EXPECT_EQ(game().rand, 4242u) << "the movie's random value written after the reset";

  // The end matches.
  ASSERT_TRUE(pressKey("Pause"));
  frameText("40 / 40");
  marks(true, true, false);
  EXPECT_EQ(game().stageTick, 40u);
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, 40, ticks));
  for (std::uint32_t i = 0; i < 40; ++i) {
    SCOPED_TRACE("tick " + std::to_string(i + 1));
    EXPECT_EQ(ticks[i].keys, keysOfWord(original.frame(i).raw()));
  }
  EXPECT_EQ(game().rand, original.endSnapshot().rand);
  ASSERT_TRUE(gameRunsOn(session, quietPasses));
  expectNoBox();
}

TEST_F(Commands, PlayWhilePlayingStartsAgainAndAltRTakesOverAtFrameK) {
  const Movie original = writeKnown(session);
  choosePlay("known.kvx");
  frameText("0 / 40");
  for (int i = 0; i < 3; ++i) advance();
  frameText("3 / 40");

  // Alt+P while playing starts the movie again, paused at frame 0; seven frames in, Alt+R takes over.
  choosePlay("known.kvx");
  frameText("0 / 40");
  EXPECT_EQ(game().resets, 2u);
  for (int i = 0; i < 7; ++i) advance();
  frameText("7 / 40");
  ASSERT_TRUE(pressKey("r", {"alt"}));
  marks(true, false, true);
  frameText("7");
  EXPECT_TRUE(windowsOf(session.game.pid, "#32770", nullptr).empty()) << "no dialog when taking over";
  EXPECT_EQ(game().resets, 2u) << "no reset when taking over";
  advance();  // recorded with the live pad, which is empty
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);

  // The played file now holds the first seven frames and the one recorded after them.
  const Movie cut = readBack("known.kvx");
  EXPECT_EQ(cut.stage(), 1u);
  EXPECT_EQ(cut.rand(), 4242u);
  ASSERT_EQ(cut.frameCount(), 8u);
  for (std::uint32_t i = 0; i < 7; ++i)
    EXPECT_EQ(cut.frame(i).raw(), original.frame(i).raw()) << "frame " << i;
  EXPECT_EQ(cut.frame(7).raw(), 0u) << "the live pad, cleared by the reset";
  EXPECT_EQ(cut.endSnapshot().rand, game().rand);
}

TEST_F(Commands, StoppingAPlaybackWritesNothingAndAltQInFreeDoesNothing) {
  writeKnown(session);
  const Movie before = readBack("known.kvx");
  choosePlay("known.kvx");
  marks(true, true, false);
  advance();
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);
  ASSERT_TRUE(pressKey("q", {"alt"}));
  ASSERT_TRUE(flushKeys(session));
  EXPECT_TRUE(identicalMovies(readBack("known.kvx"), before));
  expectNoBox();
}

// Sets the player address the way a user does at the start of a stage, where the player's x is 2880: the
// setup dialog's search button clicked, and once its box shows what it found, OK clicked.
void findPlayer(Session& session) {
  const int playerBox = 100, searchButton = 105;
  ASSERT_TRUE(pressKey("p", {"ctrl"}));
  HWND dialog = waitForDialog(session, "mirelund preferences");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == dialog; }, 5000));
  ASSERT_TRUE(waitForFocusInside(dialog));
  ASSERT_TRUE(clickWindow(GetDlgItem(dialog, searchButton)));
  char found[16];
  std::snprintf(found, sizeof found, "%08x", static_cast<unsigned>(session.game.shared->playerAddress));
  char shown[16] = "";
  ASSERT_TRUE(waitFor(
      [&] { return GetDlgItemTextA(dialog, playerBox, shown, sizeof shown) && std::string(shown) == found; },
      5000))
      << "the box shows " << shown << ", the game's record is at " << found;
  ASSERT_TRUE(clickWindow(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(waitFor([&] { return !IsWindow(dialog); }, 5000));
  ASSERT_TRUE(focusThroughX(session.overlay));
}

// The overlay's player line for the game's state after a tick.
std::string posLine(const StandinTick& t) {
  char text[96];
  std::snprintf(text, sizeof text, "pos: (%.4f, %.4f)", t.x, t.y);
  return text;
}

// Runs unpaused until the game has ticked to at least the stage tick, then pauses with the backslash key;
// the frame counter it stopped at.
std::uint32_t runTo(Session& session, std::uint32_t stageTick) {
  std::string why;
  EXPECT_TRUE(pressKey("Pause"));
  EXPECT_TRUE(waitFor([&] { return session.game.shared->stageTick >= stageTick; }, 20000));
  EXPECT_TRUE(pressKey("backslash"));
  EXPECT_TRUE(waitForMarks(session, true, false, true, why)) << why;
  // A frame the pause caught in flight still ticks: settled once the frame counter shows the game's own
  // ticks and the game runs on without another.
  std::uint32_t ticks = 0;
  EXPECT_TRUE(waitFor(
      [&] {
        ticks = session.game.shared->stageTick;
        return bandShows(session.overlay, 0, 282, 320, std::to_string(ticks), why) &&
               gameRunsOn(session, 200) && session.game.shared->stageTick == ticks;
      },
      20000))
      << why;
  return ticks;
}

bool sameState(const GameSnapshot& s, const StandinTick& t) {
  return s.rand == t.rand && s.x == t.x && s.y == t.y && s.vx == t.vx && s.vy == t.vy;
}

// A game the user's session runs in: its arguments and its build.
struct SessionGame {
  const char* name;
  const char* args;
  StandinBuild build;
};

void PrintTo(const SessionGame& game, std::ostream* os) { *os << game.name; }

class UserSession : public Commands, public ::testing::WithParamInterface<SessionGame> {
 protected:
  std::string args() const override { return GetParam().args; }
  StandinBuild build() const override { return GetParam().build; }
  bool deterministic() const {
    return std::string(GetParam().args).find("--nondeterministic") == std::string::npos;
  }
  // A state load in the game that adds noise of its own reports a desync at the end of its replay.
  void loadSlot(const std::string& key, const std::string& status) {
    ASSERT_TRUE(pressKey(key));
    std::string why;
    if (!deterministic()) {
      std::vector<HWND> boxes;
      ASSERT_TRUE(
          waitFor([&] { return !(boxes = messageBoxes(session.game.pid, "mirelund")).empty(); }, 20000));
      EXPECT_EQ(staticTexts(boxes[0]), "DESYNC!!!");
      ASSERT_TRUE(dismiss(boxes[0]));
      ASSERT_TRUE(focusThroughX(session.overlay));
    }
    EXPECT_TRUE(waitForText(session, 318, status, why, 20000)) << why;
  }
};

TEST_P(UserSession, HotkeysRecordWhatTheGameRanAndAStateHoldsTheRunSoFar) {
  startRecording("session");
  findPlayer(session);
  std::string why;

  // Right held, a few single frames, a jump pressed for one frame, running with X.
  ASSERT_TRUE(pressKey("d"));
  advance();
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, 1, ticks));
  EXPECT_TRUE(waitForText(session, 72, posLine(ticks[0]), why)) << why << ": the player address was not set";
  for (int i = 0; i < 9; ++i) advance();
  ASSERT_TRUE(pressKey("z", {"shift"}));
  advance();
  ASSERT_TRUE(pressKey("z"));
  ASSERT_TRUE(pressKey("x"));
  for (int i = 0; i < 5; ++i) advance();
  const std::uint32_t first = runTo(session, 150);

  ASSERT_TRUE(pressKey("F2", {"shift"}));
  EXPECT_TRUE(waitForText(session, 318, "State 1 saved", why)) << why;
  const Movie slot1 = readBack("mirelund-1.kvx");
  ASSERT_EQ(slot1.frameCount(), first);
  ASSERT_TRUE(stageTicks(session.game.shared, 1, first, ticks));
  EXPECT_TRUE(sameState(slot1.endSnapshot(), ticks.back()))
      << "the state's snapshot is the game after its last frame";
  for (std::uint32_t i = 0; i < first; ++i)
    ASSERT_EQ(keysOfWord(slot1.frame(i).raw()), ticks[i].keys) << "frame " << i;
  EXPECT_EQ(slot1.frame(0).raw() & pressed(Right), pressed(Right));

  // Left instead of right, another state.
  ASSERT_TRUE(pressKey("d"));
  ASSERT_TRUE(pressKey("a"));
  const std::uint32_t second = runTo(session, first + 120);
  ASSERT_TRUE(pressKey("F3", {"shift"}));
  EXPECT_TRUE(waitForText(session, 318, "State 2 saved", why)) << why;
  EXPECT_EQ(readBack("mirelund-2.kvx").frameCount(), second);
}

TEST_P(UserSession, AStateLoadedIntoARecordingIsWhatThenPlaysBack) {
  startRecording("session");
  findPlayer(session);
  // State 1 of this run, as a recording with hotkeys leaves it: Right pressed then held, a jump, X held from
  // frame 16 on, so that its last word holds Right and X.
  const std::uint32_t first = 150;
  Movie slot1(1, game().rand);
  for (std::uint32_t i = 0; i < first; ++i) {
    std::uint32_t w = i == 0 ? pressed(Right) : hold(Right);
    if (i == 10) w |= pressed(Z);
    if (i >= 16) w |= i == 16 ? pressed(X) : hold(X);
    slot1.appendFrame(PadWord(w));
  }
  setSimulatedEnd(slot1);
  ASSERT_TRUE(writeMovie(slot1, replayFile(session, "mirelund-1.kvx")));

  // Run on elsewhere with Left, then back to the state and on from there with C held.
  ASSERT_TRUE(pressKey("a"));
  runTo(session, first + 120);
  loadSlot("F2", "State 1 loaded");
  EXPECT_EQ(game().stageTick, first) << "the state replayed, one tick per frame";
  marks(true, false, true);
  // The live pad is the state's last word again (right and X held): right off, C on.
  ASSERT_TRUE(pressKey("d"));
  ASSERT_TRUE(pressKey("c"));
  for (int i = 0; i < 20; ++i) advance();
  const std::uint32_t last = runTo(session, first + 100);
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);

  // The movie is the state and what was recorded after it.
  ASSERT_GT(last, first);
  const Movie movie = readBack("session.kvx");
  ASSERT_EQ(movie.frameCount(), last);
  for (std::uint32_t i = 0; i < first; ++i)
    ASSERT_EQ(movie.frame(i).raw(), slot1.frame(i).raw()) << "frame " << i;
  EXPECT_EQ(movie.frame(first).raw() & pressed(C), pressed(C));
  for (std::uint32_t i = first + 1; i < last; ++i) {
    ASSERT_EQ(movie.frame(i).raw() & (pressed(Left) | pressed(Right) | pressed(C)), hold(C)) << "frame " << i;
  }

  // Played back from the start to its end.
  choosePlay("session.kvx");
  marks(true, true, false);
  frameText("0 / " + std::to_string(last));
  ASSERT_TRUE(pressKey("Pause"));
  if (!deterministic()) {
    expectBox("DESYNC!!!", nullptr);
    return;
  }
  frameText(std::to_string(last) + " / " + std::to_string(last));
  marks(true, true, false);
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, last, ticks));
  for (std::uint32_t i = 0; i < last; ++i)
    ASSERT_EQ(ticks[i].keys, keysOfWord(movie.frame(i).raw())) << "tick " << i + 1;
  EXPECT_TRUE(sameState(movie.endSnapshot(), ticks.back()));
  ASSERT_TRUE(gameRunsOn(session, quietPasses));
  expectNoBox();
}

// The build without name tables: the import patch finds its slots by their resolved addresses. Games that take
// their keys from the scan code, run their loop on a thread of their own, or never go idle.
const SessionGame sessionGames[] = {
    {"Deterministic", "--reads 1", StandinBuild::Plain},
    {"Nondeterministic", "--nondeterministic", StandinBuild::Plain},
    {"WithoutNameTables", "--reads 1", StandinBuild::NoNameTables},
    {"KeysFromScanCodes", "--keys scan-code", StandinBuild::Plain},
    {"LoopOnAThreadOfItsOwn", "--loop-thread", StandinBuild::Plain},
    {"NeverIdle", "--never-idle", StandinBuild::Windowed},
};
INSTANTIATE_TEST_SUITE_P(Game, UserSession, ::testing::ValuesIn(sessionGames),
                         [](const ::testing::TestParamInfo<SessionGame>& info) {
                           return std::string(info.param.name);
                         });

// The bundled demo plays to its end in the stand-in game as it starts, with the player address found.
TEST_F(Commands, BundledDemoPlaysToItsEndWithoutDesync) {
  for (const char* name : {"standin-demo.kvx", "standin-demo.kvx.st"}) {
    ASSERT_TRUE(CopyFileA((std::string(MIRELUND_DEMO_DIR) + "\\" + name).c_str(),
                          replayFile(session, name).c_str(), FALSE));
  }
  Movie demo(0, 0);
  ASSERT_TRUE(readMovie(demo, replayFile(session, "standin-demo.kvx")));
  const std::string end = std::to_string(demo.frameCount());
  choosePlay("standin-demo.kvx");
  // The play command is done (its reset and search with it) before Ctrl+P, whose Ctrl it must see held.
  frameText("0 / " + end);
  findPlayer(session);
  ASSERT_TRUE(pressKey("Pause"));
  frameText(end + " / " + end);
  marks(true, true, false);
  EXPECT_EQ(game().stageTick, demo.frameCount());
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, demo.frameCount(), ticks));
  EXPECT_TRUE(sameState(demo.endSnapshot(), ticks.back()));
  std::string why;
  EXPECT_TRUE(waitForText(session, 72, posLine(ticks.back()), why))
      << why << ": the player address was not set";
  ASSERT_TRUE(gameRunsOn(session, quietPasses));
  expectNoBox();
}

// A movie edited as text keeps the end snapshot of the one it came from: played to its end it shows
// "DESYNC!!!". The way out the README gives: a state saved at that end (Shift+F1), whose end snapshot
// mirelund-movie set-end takes; played again, the movie ends with no box and with the game's own end.
TEST_F(Commands, SetEndFromAStateSavedAtTheEndEndsTheDesyncOfAnEditedMovie) {
  Movie edited(0, 0);
  ASSERT_TRUE(readMovie(edited, std::string(MIRELUND_DEMO_DIR) + "\\standin-demo.kvx"));
  // Right let go for a second of the run: the player ends elsewhere.
  for (std::uint32_t i = 200; i < 260; ++i)
    edited.replaceFrames(i, 1, {PadWord(edited.frame(i).raw() & ~pressed(Right))});
  const std::string path = replayFile(session, "edited.kvx");
  ASSERT_TRUE(writeMovie(edited, path));
  const std::string end = std::to_string(edited.frameCount());

  choosePlay("edited.kvx");
  frameText("0 / " + end);
  findPlayer(session);
  ASSERT_TRUE(pressKey("Pause"));
  expectBox("DESYNC!!!", nullptr);
  frameText(end + " / " + end);
  marks(true, true, false);
  ASSERT_TRUE(pressKey("F1", {"shift"}));
  std::string why;
  ASSERT_TRUE(waitForText(session, 318, "State 0 saved", why)) << why;

  std::istringstream in;
  std::ostringstream out, err;
  ASSERT_EQ(runMovieTool({"set-end", path, replayFile(session, "mirelund-0.kvx")}, in, out, err), MovieToolOk)
      << err.str();
  const Movie fixed = readBack("edited.kvx");
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, edited.frameCount(), ticks));
  EXPECT_TRUE(sameState(fixed.endSnapshot(), ticks.back()));
  EXPECT_FALSE(sameState(edited.endSnapshot(), ticks.back())) << "the edit did not change the end";

  choosePlay("edited.kvx");
  ASSERT_TRUE(pressKey("Pause"));
  frameText(end + " / " + end);
  marks(true, true, false);
  ASSERT_TRUE(gameRunsOn(session, quietPasses));
  expectNoBox();
}

}  // namespace

// Under Wine this process's standard output stopped taking text part way through these tests (lost without
// an error, seen after the game's file dialogs had been used), while standard error kept working: the
// test report goes to standard error. The list of tests stays on standard output, where ctest reads it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) _dup2(_fileno(stderr), _fileno(stdout));
  return RUN_ALL_TESTS();
}
