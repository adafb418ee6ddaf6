// Nothing recorded is lost when the tool stops in the middle of a recording: unloaded by the launcher or by a
// bare FreeLibrary, or the game closing its window. The recording goes to a new autosave file in the replay
// folder, next to movies of the user's that it never writes over, with the frames recorded and the game's
// state as its end. Driven with X keys in the stand-in game.
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "movie/movieFile.h"
#include "standin/standinWorld.h"
#include "tests/commands/commandsRig.h"
#include "tests/host/hostRig.h"
#include "tests/support/xinput.h"

namespace {

constexpr std::uint32_t holdRight = 1u << 2;
constexpr std::uint32_t pressRight = 3u << 2;

enum class Stop { Launcher, FreeLibrary, GameCloses };

struct Case {
  const char* name;
  Stop stop;
  bool takeOver;         // the recording takes over a playback of the user's movie
  std::uint32_t frames;  // recorded before the stop (after the take-over's frames)
  bool running;          // the recording runs unpaused when the stop comes
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case cases[] = {
    {"LauncherUnloadOfATakenOverPlayback", Stop::Launcher, true, 2, false},
    {"BareFreeLibrary", Stop::FreeLibrary, false, 4, false},
    {"GameClosesItsWindow", Stop::GameCloses, false, 4, false},
    {"GameClosesItsWindowWhileRecordingRuns", Stop::GameCloses, false, 0, true},
    {"NothingRecordedYet", Stop::Launcher, false, 0, false},
};

// "autosave-YYYYMMDD-HHMMSS.kvx" for a moment of the local clock.
std::string autosaveNameAt(std::time_t t) {
  std::tm local = *std::localtime(&t);
  char name[64];
  std::strftime(name, sizeof name, "autosave-%Y%m%d-%H%M%S.kvx", &local);
  return name;
}

std::set<std::string> autosavesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\autosave-*.kvx").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.insert(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// n frames of Right held from no key, and the game's own end state after them.
Movie rightRun(std::uint32_t rand, std::uint32_t n) {
  Movie movie(1, rand);
  for (std::uint32_t i = 0; i < n; ++i) movie.appendFrame(PadWord(i == 0 ? pressRight : holdRight));
  setSimulatedEnd(movie);
  return movie;
}

class Autosave : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(startSession("--reads 1", session, why)) << why;
  }
  void TearDown() override { endSession(session); }

  void advance() {
    const std::uint32_t before = session.game.shared->stageTick;
    ASSERT_TRUE(pressKey("backslash"));
    ASSERT_TRUE(waitFor([&] { return session.game.shared->stageTick == before + 1; }, 5000))
        << "after " << before;
  }
  void answer(const char* title, const std::string& name) {
    HWND dialog = waitForDialog(session, title);
    ASSERT_NE(dialog, nullptr) << "no " << title << " dialog";
    ASSERT_TRUE(answerDialog(dialog, name));
  }
  void marks(bool paused, bool playing, bool recording) {
    std::string why;
    EXPECT_TRUE(waitForMarks(session, paused, playing, recording, why)) << why;
  }

  Session session;
};

TEST_P(Autosave, TheRecordingGoesToANewFileBesideTheUsersMovies) {
  const Case& c = GetParam();
  const std::string replay = session.replay;
  // The user's own movies: the one played, and one under each autosave name of the next half minute.
  const Movie played = rightRun(4242, 10);
  MovieInfo playedNotes;
  playedNotes.rerecords = 5;
  playedNotes.comment = "mine";
  ASSERT_TRUE(writeMovieWithInfo(played, playedNotes, replayFile(session, "mine.kvx"), nullptr));
  std::set<std::string> users;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 2; t <= now + 30; ++t) {
    users.insert(autosaveNameAt(t));
    ASSERT_TRUE(writeMovie(played, replayFile(session, autosaveNameAt(t))));
  }

  ASSERT_TRUE(pressKey("Pause"));
  marks(true, false, false);
  std::uint32_t start = 0;
  if (c.takeOver) {
    ASSERT_TRUE(pressKey("p", {"alt"}));
    answer("Play movie", "mine.kvx");
    marks(true, true, false);
    ASSERT_TRUE(focusThroughX(session.overlay));
    for (int i = 0; i < 3; ++i) advance();
    ASSERT_TRUE(pressKey("r", {"alt"}));
    marks(true, false, true);
    start = 3;
  } else {
    ASSERT_TRUE(pressKey("r", {"alt"}));
    answer("Record movie", "fresh");
    marks(true, false, true);
    ASSERT_TRUE(focusThroughX(session.overlay));
  }
  // Right held from here on; a take-over records with the live pad it was given.
  const std::uint32_t runRand = session.game.shared->rand;
  if (!c.takeOver && (c.frames > 0 || c.running)) {
    ASSERT_TRUE(pressKey("d"));
  }
  for (std::uint32_t i = 0; i < c.frames; ++i) advance();
  if (c.running) {
    ASSERT_TRUE(pressKey("Pause"));
    ASSERT_TRUE(waitFor([&] { return session.game.shared->stageTick >= 60; }, 20000));
  }
  const std::uint32_t randAtStop = session.game.shared->rand;
  const std::uint32_t ticksAtStop = session.game.shared->stageTick;

  const DWORD pid = session.game.pid;
  switch (c.stop) {
    case Stop::Launcher: {
      const UnloadReport unload = unloadWithLauncher(pid);
      ASSERT_EQ(unload.exitCode, 0u) << unload.output;
      break;
    }
    case Stop::FreeLibrary: {
      double ms = 0;
      ASSERT_TRUE(freeLibraryIn(pid, moduleIn(pid, "mirelund.dll"), 10000, ms));
      EXPECT_FALSE(moduleLoaded(pid, "mirelund.dll"));
      break;
    }
    case Stop::GameCloses: {
      PostMessageA(session.game.window, WM_CLOSE, 0, 0);
      ASSERT_EQ(WaitForSingleObject(session.game.process, 15000), WAIT_OBJECT_0) << "the game did not end";
      DWORD code = 1;
      GetExitCodeProcess(session.game.process, &code);
      EXPECT_EQ(code, 0u) << "the game did not end by itself";
      break;
    }
  }

  // The user's movies are as they were.
  for (const std::string& name : users) {
    Movie back(0, 0);
    ASSERT_TRUE(readMovie(back, replayFile(session, name))) << name;
    EXPECT_TRUE(identicalMovies(back, played)) << name << " was written over";
  }
  Movie mine(0, 0);
  ASSERT_TRUE(readMovie(mine, replayFile(session, "mine.kvx")));
  EXPECT_TRUE(identicalMovies(mine, played)) << "the played movie was written over";
  MovieInfo mineNotes;
  ASSERT_TRUE(readMovieInfo(replayFile(session, "mine.kvx"), mineNotes, nullptr));
  EXPECT_TRUE(sameInfo(mineNotes, playedNotes));
  EXPECT_EQ(GetFileAttributesA(replayFile(session, "fresh.kvx").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the recording's own file is written by Alt+Q only";

  std::set<std::string> made;
  for (const std::string& name : autosavesIn(replay)) {
    if (!users.count(name)) made.insert(name);
  }
  if (start + c.frames == 0 && !c.running) {
    EXPECT_TRUE(made.empty()) << "an empty recording left " << *made.begin();
    return;
  }
  ASSERT_EQ(made.size(), 1u) << "autosaves made";
  const std::string name = *made.begin();
  // Every second of the run had a movie of the user's by that name: the autosave took the next free one.
  EXPECT_EQ(name.substr(name.size() - 6), "-2.kvx") << name;
  EXPECT_TRUE(users.count(name.substr(0, name.size() - 6) + ".kvx")) << name;

  Movie saved(0, 0);
  ASSERT_TRUE(readMovie(saved, replayFile(session, name))) << name;
  EXPECT_EQ(saved.stage(), 1u);
  // The run's notes go with it: a taken-over playback's count and comment, a new recording's none.
  MovieInfo notes;
  ASSERT_TRUE(readMovieInfo(replayFile(session, name), notes, nullptr));
  EXPECT_TRUE(sameInfo(notes, c.takeOver ? playedNotes : MovieInfo()));
  if (c.takeOver) {
    EXPECT_EQ(saved.rand(), played.rand());
  } else {
    EXPECT_EQ(saved.rand(), runRand) << "the random value the recording started with";
  }
  if (c.running) {
    // Stopped in the middle of running: every frame the game had run by then, maybe less the one cut short.
    EXPECT_GE(saved.frameCount() + 1, ticksAtStop);
    EXPECT_LE(saved.frameCount(), session.game.shared->stageTick);
    EXPECT_GT(saved.frameCount(), 0u);
    return;
  }
  ASSERT_EQ(saved.frameCount(), start + c.frames);
  EXPECT_EQ(ticksAtStop, start + c.frames);
  for (std::uint32_t i = 0; i < start; ++i)
    EXPECT_EQ(saved.frame(i).raw(), played.frame(i).raw()) << "frame " << i;
  if (!c.takeOver) {
    for (std::uint32_t i = 0; i < saved.frameCount(); ++i) {
      EXPECT_EQ(saved.frame(i).raw(), i == 0 ? pressRight : holdRight) << "frame " << i;
    }
  }
  EXPECT_EQ(saved.endSnapshot().rand, randAtStop) << "the game's state when the tool stopped";
}

// Unloads at random moments of a recording that runs at the fast pace, most of them inside a frame step: each
// autosave holds the frames whose ticks ran and the state after the last of them, so it plays back in sync in
// the game (no "DESYNC!!!" at its end) and in the stand-in's own simulation.
TEST(AutosaveOfARunningRecording, TenUnloadsAtRandomMomentsEachPlayBackInSync) {
  if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Session session;
    std::string why;
    ASSERT_TRUE(startSession("", session, why)) << why;
    struct Ending {
      Session& session;
      ~Ending() { endSession(session); }
    } ending{session};
    std::string marksWhy;
    ASSERT_TRUE(pressKey("Pause"));
    ASSERT_TRUE(waitForMarks(session, true, false, false, marksWhy)) << marksWhy;
    ASSERT_TRUE(pressKey("r", {"alt"}));
    HWND dialog = waitForDialog(session, "Record movie");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(answerDialog(dialog, "run"));
    ASSERT_TRUE(waitForMarks(session, true, false, true, marksWhy)) << marksWhy;
    ASSERT_TRUE(focusThroughX(session.overlay));
    ASSERT_TRUE(pressKey("d"));
    ASSERT_TRUE(pressKey("Pause"));
    // Z held for a while in the middle: the player jumps, so a tick more or less shows in every value.
    Sleep(std::uniform_int_distribution<DWORD>(50, 300)(random));
    ASSERT_TRUE(pressKey("z"));
    Sleep(std::uniform_int_distribution<DWORD>(0, 300)(random));
    ASSERT_TRUE(pressKey("z"));
    Sleep(std::uniform_int_distribution<DWORD>(0, 400)(random));
    const UnloadReport unload = unloadWithLauncher(session.game.pid);
    ASSERT_EQ(unload.exitCode, 0u) << unload.output;

    const std::set<std::string> made = autosavesIn(session.replay);
    ASSERT_EQ(made.size(), 1u);
    const std::string name = *made.begin();
    Movie saved(0, 0);
    ASSERT_TRUE(readMovie(saved, replayFile(session, name))) << name;
    ASSERT_GT(saved.frameCount(), 0u);
    Movie simulated = saved;
    setSimulatedEnd(simulated);
    EXPECT_TRUE(sameBits(simulated.endSnapshot(), saved.endSnapshot()))
        << name << ": " << saved.frameCount() << " frames; end x " << saved.endSnapshot().x << " rand "
        << saved.endSnapshot().rand << ", played back x " << simulated.endSnapshot().x << " rand "
        << simulated.endSnapshot().rand;

    // Played in the game by the library loaded again: it ends paused, with no box.
    std::string output;
    ASSERT_EQ(runLauncher("--attach " + std::to_string(session.game.pid), output), 0u) << output;
    ASSERT_NE(session.overlay = waitForOverlay(session.game.pid, 20000, true), nullptr);
    SetWindowPos(session.overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(focusThroughX(session.overlay));
    ASSERT_TRUE(pressKey("Pause"));
    ASSERT_TRUE(waitForMarks(session, true, false, false, marksWhy)) << marksWhy;
    ASSERT_TRUE(pressKey("p", {"alt"}));
    dialog = waitForDialog(session, "Play movie");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(answerDialog(dialog, name));
    ASSERT_TRUE(waitForMarks(session, true, true, false, marksWhy)) << marksWhy;
    ASSERT_TRUE(focusThroughX(session.overlay));
    ASSERT_TRUE(pressKey("Pause"));
    ASSERT_TRUE(waitFor([&] { return session.game.shared->stageTick == saved.frameCount(); }, 30000))
        << "the playback got to tick " << session.game.shared->stageTick << " of " << saved.frameCount();
    ASSERT_TRUE(gameRunsOn(session, quietPasses));
    EXPECT_TRUE(messageBoxes(session.game.pid, "mirelund").empty()) << name << " ended in a box";
    EXPECT_EQ(session.game.shared->stageTick, saved.frameCount());
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, Autosave, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
