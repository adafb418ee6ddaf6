// Nothing recorded is lost when the tool stops in the middle of a recording: unloaded by the launcher or by a
// bare FreeLibrary, or the game closing its window. The recording goes to a new autosave file in the replay
// folder, next to movies of the user's that it never writes over, with the frames recorded and the game's
// state as its end. Driven with X keys in the stand-in game.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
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
#include "tests/commands/sessionFixture.h"
#include "tests/host/hostRig.h"
#include "tests/support/gameFolder.h"
#include "tests/support/portClient.h"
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

// "autosave-MOVIE-YYYYMMDD-HHMMSS.kvx" for a moment of the local clock.
std::string autosaveNameAt(const std::string& movie, std::time_t t) {
  std::tm local = *std::localtime(&t);
  char moment[32];
  std::strftime(moment, sizeof moment, "%Y%m%d-%H%M%S", &local);
  return "autosave-" + movie + "-" + moment + ".kvx";
}

std::set<std::string> autosavesIn(const std::string& folder, const std::string& pattern = "autosave-*.kvx") {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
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

class Autosave : public SessionTest<::testing::TestWithParam<Case>> {
 protected:
  void answer(const char* title, const std::string& name) {
    HWND dialog = waitForDialog(session, title);
    ASSERT_NE(dialog, nullptr) << "no " << title << " dialog";
    ASSERT_TRUE(answerDialog(dialog, name));
  }
};

TEST_P(Autosave, TheRecordingGoesToANewFileBesideTheUsersMovies) {
  const Case& c = GetParam();
  const std::string replay = session.replay;
  // The user's own movies: the one played, and one under each autosave name of the recording's movie in the
  // next half minute.
  const Movie played = rightRun(4242, 10);
  MovieInfo playedNotes;
  playedNotes.rerecords = 5;
  playedNotes.comment = "mine";
  ASSERT_TRUE(writeMovieWithInfo(played, playedNotes, replayFile(session, "mine.kvx"), nullptr));
  std::set<std::string> users;
  const std::time_t now = std::time(nullptr);
  const std::string recorded = c.takeOver ? "mine" : "fresh";
  for (std::time_t t = now - 2; t <= now + 30; ++t) {
    users.insert(autosaveNameAt(recorded, t));
    ASSERT_TRUE(writeMovie(played, replayFile(session, autosaveNameAt(recorded, t))));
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
  EXPECT_EQ(name.rfind("autosave-" + recorded + "-", 0), 0u) << name << " does not name its movie";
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

// Frames of a movie file, 0 when it cannot be read (a save may be moving it into place).
// Whether a save of the movie at path is under way: its commit mark or a temporary is there.
bool saveUnderWay(const std::string& path) {
  for (const std::string& leftover :
       {path + movieCommitSuffix, path + movieTempSuffix, sideFilePath(path) + movieTempSuffix,
        sideFilePath(path) + movieBackupSuffix})
    if (GetFileAttributesA(leftover.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return false;
}

FILETIME writtenAt(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

bool sameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Reads the movie at path when no save of it is under way and none began while it was read.
bool readBetweenSaves(const std::string& path, Movie& movie) {
  return waitFor(
      [&] {
        if (saveUnderWay(path)) return false;
        const FILETIME before = writtenAt(path), sideBefore = writtenAt(sideFilePath(path));
        Movie read(0, 0);
        if (!readMovie(read, path)) return false;
        if (saveUnderWay(path) || !sameTime(before, writtenAt(path)) ||
            !sameTime(sideBefore, writtenAt(sideFilePath(path))))
          return false;
        movie = std::move(read);
        return true;
      },
      20000);
}

// The frame count in the movie file's header, 0 while a save of it is under way or when it cannot be read. It
// reads the header only: a readMovie here would finish the game's save from this process, beside the game
// doing the same, and leave the files torn.
std::uint32_t framesIn(const std::string& path) {
  if (saveUnderWay(path)) return 0;
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char header[12] = {};
  DWORD got = 0;
  const BOOL read = ReadFile(file, header, sizeof header, &got, nullptr);
  CloseHandle(file);
  if (!read || got != sizeof header) return 0;
  return static_cast<std::uint32_t>(header[8]) | static_cast<std::uint32_t>(header[9]) << 8 |
         static_cast<std::uint32_t>(header[10]) << 16 | static_cast<std::uint32_t>(header[11]) << 24;
}

class PeriodicAutosave : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(startPortSession("autosave", "--pos 500,0", session, why)) << why;
  }
  void TearDown() override { endSession(session); }

  void marks(bool paused, bool playing, bool recording) {
    std::string why;
    ASSERT_TRUE(waitForMarks(session, paused, playing, recording, why)) << why;
  }
  void record(const std::string& name) {
    ASSERT_TRUE(pressKey("r", {"alt"}));
    HWND dialog = waitForDialog(session, "Record movie");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(answerDialog(dialog, name));
    marks(true, false, true);
    ASSERT_TRUE(focusThroughX(session.overlay));
  }
  // The one autosave of the movie, once it holds more than after frames; its name.
  std::string autosaveBeyond(const std::string& movie, std::uint32_t after) {
    std::string name;
    waitFor(
        [&] {
          const std::set<std::string> names = autosavesIn(session.replay, "autosave-" + movie + "-*.kvx");
          if (names.size() != 1) return false;
          name = *names.begin();
          return framesIn(replayFile(session, name)) > after;
        },
        20000);
    return name;
  }
  // The autosave read back plays in sync: its end state is where the game's own simulation of it ends. It is
  // read between two saves: a read while the game writes it would finish that save from this process too.
  void expectInSync(const std::string& name, Movie& saved) {
    ASSERT_TRUE(readBetweenSaves(replayFile(session, name), saved)) << name;
    Movie simulated = saved;
    setSimulatedEnd(simulated);
    // For the message: after how many of its frames (a few either side) the simulation ends as the save does.
    int endsAfter = -1;
    for (std::uint32_t n = saved.frameCount() > 8 ? saved.frameCount() - 8 : 0;
         n <= saved.frameCount() && endsAfter < 0 && !sameBits(simulated.endSnapshot(), saved.endSnapshot());
         ++n) {
      Movie cut = saved;
      cut.resizeFrames(n);
      setSimulatedEnd(cut);
      if (sameBits(cut.endSnapshot(), saved.endSnapshot())) endsAfter = static_cast<int>(n);
    }
    // For the message: the first frame whose values the trace keeps in full and the simulation does not reach.
    std::string firstOff = "none";
    {
      StandinWorld world;
      startStage(world, saved.stage());
      std::uint32_t r = saved.rand();
      for (std::uint32_t i = 0; i < saved.frameCount() && firstOff == "none"; ++i) {
        r = tickWorld(world, saved.stage(), r, keysOfWord(saved.frame(i).raw()), 0);
        TraceValues v;
        if (saved.trace().fullValues(i, &v) && (v.rand != r || v.x != world.player.x))
          firstOff = std::to_string(i) + " (x " + std::to_string(v.x) + " traced, " +
                     std::to_string(world.player.x) + " simulated)";
      }
    }
    EXPECT_TRUE(sameBits(simulated.endSnapshot(), saved.endSnapshot()))
        << "(first traced frame off: " << firstOff << "; trace of " << saved.trace().frameCount()
        << " frames; first row not run again " << portValue(session.overlay, PortFirstRowNotRun)
        << ") (the simulation ends so after " << endsAfter << " frames) " << name << " ("
        << saved.frameCount() << " frames) does not end where it plays to: x " << saved.endSnapshot().x
        << " rand " << saved.endSnapshot().rand << " saved, x " << simulated.endSnapshot().x << " rand "
        << simulated.endSnapshot().rand << " simulated";
  }

  Session session;
};

// Every interval the running recording is written to one file of its own, rewritten each time; a new
// movie gets a file of its own and leaves the first as it was; the unload's autosave rewrites the file
// of the movie in use.
TEST_F(PeriodicAutosave, OneFilePerMovieRewrittenEveryIntervalAndByTheUnload) {
  ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 700), 1);
  ASSERT_TRUE(pressKey("Pause"));
  marks(true, false, false);
  record("run");
  ASSERT_TRUE(pressKey("d"));
  ASSERT_TRUE(pressKey("Pause"));
  std::uint32_t seen = 0;
  std::string first;
  for (int save = 0; save < 3; ++save) {
    const std::string name = autosaveBeyond("run", seen);
    ASSERT_FALSE(name.empty()) << "no autosave of run beyond " << seen << " frames";
    if (first.empty()) first = name;
    EXPECT_EQ(name, first) << "a second file";
    // No save while the files are read: a reader that holds them open can make a save of them fail.
    ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 0), 1);
    Movie saved(0, 0);
    expectInSync(name, saved);
    ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 700), 1);
    EXPECT_GT(saved.frameCount(), seen);
    seen = saved.frameCount();
  }
  EXPECT_EQ(autosavesIn(session.replay).size(), 1u);
  // Paused and stopped: the recording is in its own file, and the autosave is not written any more.
  ASSERT_TRUE(pressKey("Pause"));
  marks(true, false, true);
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);
  const std::uint32_t stoppedAt = framesIn(replayFile(session, "run.kvx"));
  EXPECT_GT(stoppedAt, 0u);
  ASSERT_TRUE(gameRunsOn(session, quietPasses));
  Sleep(1500);
  Movie firstSaved(0, 0);
  ASSERT_TRUE(readMovie(firstSaved, replayFile(session, first)));
  EXPECT_LE(firstSaved.frameCount(), stoppedAt);

  // Another movie: its own file, and run's stays as it was.
  record("other");
  ASSERT_TRUE(pressKey("d"));
  ASSERT_TRUE(pressKey("Pause"));
  const std::string other = autosaveBeyond("other", 0);
  ASSERT_FALSE(other.empty()) << "no autosave of other";
  const UnloadReport unload = unloadWithLauncher(session.game.pid);
  ASSERT_EQ(unload.exitCode, 0u) << unload.output;
  EXPECT_EQ(autosavesIn(session.replay, "autosave-other-*.kvx"), std::set<std::string>{other});
  Movie otherSaved(0, 0);
  expectInSync(other, otherSaved);
  Movie firstAgain(0, 0);
  ASSERT_TRUE(readMovie(firstAgain, replayFile(session, first)));
  EXPECT_TRUE(identicalMovies(firstAgain, firstSaved)) << first << " was written again";
  EXPECT_EQ(autosavesIn(session.replay).size(), 2u);
}

// The longest time the game ran no tick while a recording of a million frames ran at the fast pace, saved every
// interval (0: never), and the saves seen.
struct Stall {
  double longestGapMs = 0;
  int saves = 0;
};

Stall watchLongRecording(const Session& session, const std::string& autosave, DWORD forMs) {
  Stall stall;
  LARGE_INTEGER frequency, at, lastTick;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&lastTick);
  std::uint32_t ticks = session.game.shared->stageTick;
  FILETIME written = {};
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < forMs) {
    QueryPerformanceCounter(&at);
    const std::uint32_t now = session.game.shared->stageTick;
    if (now != ticks) {
      const double gap = double(at.QuadPart - lastTick.QuadPart) * 1000.0 / double(frequency.QuadPart);
      if (gap > stall.longestGapMs) stall.longestGapMs = gap;
      ticks = now;
      lastTick = at;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!autosave.empty() && GetFileAttributesExA(autosave.c_str(), GetFileExInfoStandard, &data) &&
        CompareFileTime(&data.ftLastWriteTime, &written) != 0) {
      written = data.ftLastWriteTime;
      ++stall.saves;
    }
    Sleep(0);
  }
  return stall;
}

// A recording of a million frames saved every second: the game's ticks go on with no gap much longer than
// without the saves.
TEST_F(PeriodicAutosave, ALongRecordingIsSavedWithoutAStall) {
  constexpr std::uint32_t frames = 1000000;
  ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 0), 1);
  ASSERT_EQ(port(session.overlay, PortSetPaused, 1), 1);
  ASSERT_EQ(port(session.overlay, PortResetGame), 1);
  Movie longRun = knownMovie(frames, session.game.shared->rand);
  ASSERT_EQ(longRun.stage(), session.game.shared->stage);
  ASSERT_TRUE(writeMovie(longRun, slotFile(session.folder, 9)));
  ASSERT_EQ(port(session.overlay, PortAdoptSlot, 9), 1);
  ASSERT_EQ(port(session.overlay, PortSetMode, 2), 1);
  ASSERT_EQ(port(session.overlay, PortSetPaused, 0), 1);
  const Stall without = watchLongRecording(session, "", 4000);
  ASSERT_EQ(port(session.overlay, PortSetAutosaveInterval, 1000), 1);
  // The recording has no file name: its autosave has the name of a movie with none.
  std::string name;
  ASSERT_TRUE(waitFor(
      [&] {
        const std::set<std::string> names = autosavesIn(session.replay);
        if (names.size() != 1) return false;
        name = *names.begin();
        return true;
      },
      10000));
  EXPECT_EQ(name.size(), std::string("autosave-YYYYMMDD-HHMMSS.kvx").size()) << name;
  const Stall with = watchLongRecording(session, replayFile(session, name), 8000);
  ASSERT_EQ(port(session.overlay, PortSetPaused, 1), 1);
  std::printf(
      "longest gap between ticks: %.1f ms without autosaves, %.1f ms with %d autosaves of %u+ frames\n",
      without.longestGapMs, with.longestGapMs, with.saves, frames);
  EXPECT_GE(with.saves, 5);
  EXPECT_GE(framesIn(replayFile(session, name)), frames);
  EXPECT_LT(with.longestGapMs, without.longestGapMs + 100.0) << "a save stopped the frames";
}

INSTANTIATE_TEST_SUITE_P(Stops, Autosave, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
