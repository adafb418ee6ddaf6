// What the overlay says after each command, driven with X keys in the stand-in game: every movie and slot
// command leaves its own text on the status line (never an older command's), a slot load says why it was
// refused, the rerecord count of the movie in use counts the state loads into a recording, and a game
// attached with no replay folder gets one, where the dialogs open.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "movie/movieFile.h"
#include "standin/standinWorld.h"
#include "tests/commands/commandsRig.h"
#include "tests/commands/sessionFixture.h"
#include "tests/host/hostRig.h"
#include "tests/support/xinput.h"

namespace {

constexpr int statusY = 318;
constexpr int rerecordY = 246;
constexpr std::uint32_t holdRight = 1u << 2;

class CommandStatus : public SessionTest<> {
 protected:
  // What the first reset of a session says instead of its command's text: it found the player.
  std::string playerFound() const {
    char text[40];
    std::snprintf(text, sizeof text, "player found at %08x", static_cast<unsigned>(game().playerAddress));
    return text;
  }

  void status(const std::string& text) {
    std::string why;
    EXPECT_TRUE(waitForText(session, statusY, text, why, 20000)) << why;
  }
  // The rerecord line; empty where none is drawn.
  void rerecords(const std::string& text) {
    std::string why;
    EXPECT_TRUE(waitForText(session, rerecordY, text, why)) << why;
  }
  // Alt+R or Alt+P, the dialog answered with the name (Escape when empty), and the status line then; the
  // focus goes back to the overlay once the command has said that it is done, unless a box is to take it.
  void chooseIn(const char* key, const char* title, const std::string& name, const std::string& said,
                bool boxFollows = false) {
    ASSERT_TRUE(pressKey(key, {"alt"}));
    HWND dialog = waitForDialog(session, title);
    ASSERT_NE(dialog, nullptr) << "no " << title << " dialog";
    if (name.empty()) {
      ASSERT_TRUE(focusDialog(dialog));
      ASSERT_TRUE(runXdotool("key Escape"));
      ASSERT_TRUE(waitFor([&] { return !IsWindow(dialog); }, 5000));
    } else {
      ASSERT_TRUE(answerDialog(dialog, name));
    }
    status(said);
    if (!boxFollows) {
      ASSERT_TRUE(focusThroughX(session.overlay));
    }
  }
  void expectStageMismatchBox() {
    std::vector<HWND> boxes;
    ASSERT_TRUE(
        waitFor([&] { return !(boxes = messageBoxes(session.game.pid, "mirelund")).empty(); }, 10000));
    EXPECT_EQ(staticTexts(boxes[0]), "Stage mismatch");
    ASSERT_TRUE(dismiss(boxes[0]));
    ASSERT_TRUE(focusThroughX(session.overlay));
  }
  // A movie of that stage and random value: n frames of Right held, its end snapshot the game's own
  // simulation of them, the player included (the reset before a playback or a load finds the player).
  void writeRun(const std::string& name, std::uint32_t stage, std::uint32_t rand, std::uint32_t frames,
                const MovieInfo& notes = MovieInfo()) {
    Movie movie(stage, rand);
    for (std::uint32_t i = 0; i < frames; ++i) movie.appendFrame(PadWord(holdRight));
    setSimulatedEnd(movie);
    std::string why;
    ASSERT_TRUE(writeMovieWithInfo(movie, notes, replayFile(session, name), &why)) << why;
  }
};

TEST_F(CommandStatus, CommandsThatChangeNothingSayWhy) {
  ASSERT_TRUE(pressKey("Pause"));
  marks(true, false, false);
  rerecords("");
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("no movie to stop");
  chooseIn("r", "Record movie", "", "no movie chosen");
  marks(true, false, false);
  EXPECT_EQ(game().resets, 0u);
}

TEST_F(CommandStatus, ARecordingRefusesAnotherRecordOrAPlayAndSaysWhy) {
  ASSERT_TRUE(pressKey("Pause"));
  chooseIn("r", "Record movie", "take", playerFound());
  rerecords("rerecords: 0");
  ASSERT_TRUE(pressKey("r", {"alt"}));
  status("already recording into take.kvx");
  ASSERT_TRUE(pressKey("p", {"alt"}));
  status("cannot play while recording: Alt+Q stops it");
  EXPECT_TRUE(windowsOf(session.game.pid, "#32770", nullptr).empty()) << "no dialog while recording";
  for (int i = 0; i < 3; ++i) advance();
  ASSERT_TRUE(pressKey("F1", {"shift"}));
  status("State 0 saved");
}

TEST_F(CommandStatus, SlotsTheRecordingCannotLoadSayWhyAndNoneCounts) {
  ASSERT_TRUE(pressKey("Pause"));
  chooseIn("r", "Record movie", "take", playerFound());
  const std::uint32_t run = game().rand;
  writeRun("mirelund-5.kvx", 1, run + 1, 2);
  writeRun("mirelund-6.kvx", 2, run, 2);
  struct Refusal {
    const char* key;
    const char* text;
  } refusals[] = {
      {"F5", "State 4 load error: empty slot"},
      {"F6", "State 5 load error: another run"},
      {"F7", "State 6 load error: another stage"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    const std::uint32_t resets = game().resets;
    ASSERT_TRUE(pressKey(r.key));
    status(r.text);
    rerecords("rerecords: 0");
    EXPECT_EQ(game().resets, resets) << "refused before any reset";
  }
}

TEST_F(CommandStatus, EachLoadOfTheRecordingsOwnStateIsARerecordSavedWithIt) {
  ASSERT_TRUE(pressKey("Pause"));
  chooseIn("r", "Record movie", "take", playerFound());
  for (int i = 0; i < 3; ++i) advance();
  ASSERT_TRUE(pressKey("F1", {"shift"}));
  status("State 0 saved");
  rerecords("rerecords: 0");

  // Each load of the recording's own state is a rerecord; a save is not.
  for (int i = 0; i < 2; ++i) advance();
  ASSERT_TRUE(pressKey("F1"));
  status("State 0 loaded");
  rerecords("rerecords: 1");
  EXPECT_EQ(game().stageTick, 3u);
  ASSERT_TRUE(pressKey("F2", {"shift"}));
  status("State 1 saved");
  ASSERT_TRUE(pressKey("F1"));
  status("State 0 loaded");
  rerecords("rerecords: 2");

  advance();
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("saved take.kvx (4 frames)");
  marks(true, false, false);
  rerecords("");
  Movie saved(0, 0);
  ASSERT_TRUE(readMovie(saved, replayFile(session, "take.kvx")));
  EXPECT_EQ(saved.frameCount(), 4u);
  MovieInfo notes;
  ASSERT_TRUE(readMovieInfo(replayFile(session, "take.kvx"), notes, nullptr));
  EXPECT_EQ(notes.rerecords, 2u) << "the count is saved with the movie";
  EXPECT_EQ(game().resets, 3u) << "the recording's reset and its two loads' only";
}

TEST_F(CommandStatus, AMovieOfAnotherStageIsRefusedInABoxAndOnTheStatusLine) {
  ASSERT_TRUE(pressKey("Pause"));
  writeRun("other.kvx", 2, 7, 3);
  chooseIn("p", "Play movie", "other.kvx", "cannot play other.kvx: another stage", true);
  expectStageMismatchBox();
  status("cannot play other.kvx: another stage");
  EXPECT_EQ(game().resets, 0u) << "refused before any reset";
}

TEST_F(CommandStatus, AGoodPlayAfterAFailedOneSaysItsOwnTextAndTheMoviesCount) {
  MovieInfo played;
  played.rerecords = 7;
  writeRun("known.kvx", 1, 4242, 6, played);
  writeRun("lonely.kvx", 1, 4242, 2);
  ASSERT_TRUE(DeleteFileA(sideFilePath(replayFile(session, "lonely.kvx")).c_str()));
  ASSERT_TRUE(pressKey("Pause"));
  chooseIn("p", "Play movie", "lonely.kvx", "cannot play lonely.kvx: side file missing");
  chooseIn("p", "Play movie", "known.kvx", playerFound());
  marks(true, true, false);
  rerecords("rerecords: 7");
}

TEST_F(CommandStatus, APlaybackRefusesALongerStateAndItsLoadsAreNoRerecords) {
  MovieInfo played;
  played.rerecords = 7;
  writeRun("known.kvx", 1, 4242, 6, played);
  writeRun("mirelund-2.kvx", 1, 4242, 7);
  writeRun("mirelund-3.kvx", 1, 4242, 2);
  ASSERT_TRUE(pressKey("Pause"));
  chooseIn("p", "Play movie", "known.kvx", playerFound());
  ASSERT_TRUE(pressKey("F3"));
  status("State 2 load error: longer than the movie");
  ASSERT_TRUE(pressKey("F4"));
  status("State 3 loaded");
  rerecords("rerecords: 7");
}

TEST_F(CommandStatus, ATakeOverCountsOnFromThePlayedMoviesCountAndKeepsItsNotes) {
  MovieInfo played;
  played.rerecords = 7;
  played.author = "A. Player";
  writeRun("known.kvx", 1, 4242, 6, played);
  writeRun("mirelund-3.kvx", 1, 4242, 2);
  ASSERT_TRUE(pressKey("Pause"));
  chooseIn("p", "Play movie", "known.kvx", playerFound());
  ASSERT_TRUE(pressKey("F4"));
  status("State 3 loaded");

  // Taken over at frame 2, the recording counts on from the played movie's count.
  ASSERT_TRUE(pressKey("r", {"alt"}));
  status("recording into known.kvx");
  marks(true, false, true);
  ASSERT_TRUE(pressKey("F4"));
  status("State 3 loaded");
  rerecords("rerecords: 8");

  // A jump of the input editor while recording is a state load of the recording too.
  ASSERT_TRUE(pressKey("i", {"ctrl"}));
  std::vector<HWND> editors;
  ASSERT_TRUE(waitFor(
      [&] { return !(editors = windowsOf(session.game.pid, nullptr, "mirelund inputs")).empty(); }, 10000));
  const HWND editor = editors.front();
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == editor; }, 5000))
      << "the editor did not take the keyboard";
  const HWND said = GetDlgItem(editor, 2);
  auto saying = [&](const std::string& text) {
    return waitFor(
        [&] {
          char line[256] = "";
          GetWindowTextA(said, line, sizeof line);
          return text == line;
        },
        10000);
  };
  ASSERT_TRUE(runXdotool("key 1"));
  ASSERT_TRUE(saying("row 1"));
  ASSERT_TRUE(runXdotool("key Return"));
  ASSERT_TRUE(saying("at frame 1"));
  rerecords("rerecords: 9");
  ASSERT_TRUE(pressKey("i", {"ctrl"}));
  ASSERT_TRUE(waitFor([&] { return !IsWindow(editor); }, 5000));
  ASSERT_TRUE(focusThroughX(session.overlay));
  advance();

  // Saved with the count and the played movie's other notes; stopping a playback says so.
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("saved known.kvx (2 frames)");
  MovieInfo notes;
  ASSERT_TRUE(readMovieInfo(replayFile(session, "known.kvx"), notes, nullptr));
  EXPECT_EQ(notes.rerecords, 9u);
  EXPECT_EQ(notes.author, "A. Player");
  chooseIn("p", "Play movie", "known.kvx", "playing known.kvx");
  rerecords("rerecords: 9");
  advance();
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("stopped");
  marks(true, false, false);
  rerecords("");
}

TEST_F(CommandStatus, AMovieWithADamagedInfoFilePlaysSaysSoAndASaveLeavesThatFile) {
  // A playback stopped first: its reset found the player, so the next play says its own text.
  writeRun("known.kvx", 1, 4242, 2);
  ASSERT_TRUE(pressKey("Pause"));
  chooseIn("p", "Play movie", "known.kvx", playerFound());
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("stopped");

  writeRun("n.kvx", 1, 4242, 2);
  const std::string damaged = "not the format\n";
  {
    FILE* info = std::fopen(infoFilePath(replayFile(session, "n.kvx")).c_str(), "wb");
    ASSERT_NE(info, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), info);
    std::fclose(info);
  }
  chooseIn("p", "Play movie", "n.kvx", "playing n.kvx, info file damaged (line 1)");
  rerecords("rerecords: 0");
  advance();
  ASSERT_TRUE(pressKey("r", {"alt"}));
  status("recording into n.kvx");
  advance();
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("saved n.kvx (2 frames)");
  std::string kept(64, '\0');
  FILE* info = std::fopen(infoFilePath(replayFile(session, "n.kvx")).c_str(), "rb");
  ASSERT_NE(info, nullptr);
  kept.resize(std::fread(&kept[0], 1, kept.size(), info));
  std::fclose(info);
  EXPECT_EQ(kept, damaged);
}

// The process's folder without a replay folder in it, the game attached by hand.
class NoReplayFolder : public CommandStatus {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    session.folder = std::string(temp) + "mirelund-feedback-" + std::to_string(GetCurrentProcessId());
    session.replay = session.folder + "\\replay";
    removeTree(session.folder);
    ASSERT_TRUE(CreateDirectoryA(session.folder.c_str(), nullptr));
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof before, before);
    SetCurrentDirectoryA(session.folder.c_str());
    const bool started = startStandin("--reads 1 --pos 500,0", session.game);
    SetCurrentDirectoryA(before);
    ASSERT_TRUE(started);
    ASSERT_EQ(GetFileAttributesA(session.replay.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string output;
    ASSERT_EQ(runLauncher("--attach " + std::to_string(session.game.pid), output), 0u) << output;
    std::vector<HWND> overlays;
    ASSERT_TRUE(waitFor(
        [&] { return !(overlays = windowsOf(session.game.pid, "QZV_MIRELUND_UI", "mirelund")).empty(); },
        20000));
    session.overlay = overlays.front();
    SetWindowPos(session.overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(focusThroughX(session.overlay));
  }
};

TEST_F(NoReplayFolder, TheLibraryMakesItAndTheDialogsAndSlotsUseIt) {
  const DWORD attributes = GetFileAttributesA(session.replay.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "no replay folder after start-up";
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

  ASSERT_TRUE(pressKey("Pause"));
  chooseIn("r", "Record movie", "fresh", playerFound());
  advance();
  advance();
  ASSERT_TRUE(pressKey("F1", {"shift"}));
  status("State 0 saved");
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("saved fresh.kvx (2 frames)");
  // A bare name typed into the dialog lands in the replay folder: that is where it opened.
  Movie movie(0, 0);
  EXPECT_TRUE(readMovie(movie, replayFile(session, "fresh.kvx")));
  EXPECT_EQ(movie.frameCount(), 2u);
  EXPECT_TRUE(readMovie(movie, replayFile(session, "mirelund-0.kvx")));
  EXPECT_EQ(movie.frameCount(), 2u);
  chooseIn("p", "Play movie", "fresh.kvx", "playing fresh.kvx");
  ASSERT_TRUE(pressKey("q", {"alt"}));
  status("stopped");
  // Once the player address is known, a new recording says its own name.
  chooseIn("r", "Record movie", "again", "recording into again.kvx");
}

}  // namespace

// As in the other command tests: under Wine this process's standard output can stop taking text after the
// game's file dialogs were used, so the report goes to standard error.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) _dup2(_fileno(stderr), _fileno(stdout));
  return RUN_ALL_TESTS();
}
