// Saves that cannot half-fail: a save interrupted at any of its steps leaves the old pair or the new pair
// for the next read or save, which also removes the leftovers; a failed save undoes its own moves, and
// says where the old files are when it cannot; read-only targets are not overwritten.
#include "movie/movieFile.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <thread>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

Movie oldMovie() { return workedExample(); }

Movie newMovie() {
  Movie m(4, 600);
  for (std::uint32_t i = 0; i < 50; ++i) m.appendFrame(PadWord(i));
  m.setExtraWait(3, 9);
  m.setEndSnapshot(GameSnapshot(7, 7, 7, 7, 7));
  return m;
}

Movie thirdMovie() {
  Movie m(8, 8);
  m.appendFrame(PadWord(8));
  return m;
}

// The steps a hook makes fail, and the interruption point: from `frozenFrom` on every step fails.
std::set<int> failingSteps;
int frozenFrom = 0;
int lastStep = 0;

bool faultHook(int step) {
  lastStep = step;
  return failingSteps.count(step) == 0 && (frozenFrom == 0 || step < frozenFrom);
}

#ifndef _WIN32
int killAt = 0;
bool killingHook(int step) {
  if (step == killAt) raise(SIGKILL);
  return true;
}
#endif

// Runs the operation stopped before its step n as if the process had died there: natively a child process
// killed at that step; on Windows, in-process, with that step and every later one failing (each change to
// the folder is a step, so the folder is left exactly as at the stop). False when it finished before step n.
bool interruptAt(int n, const std::function<void()>& operation) {
#ifndef _WIN32
  const pid_t child = fork();
  if (child == 0) {
    killAt = n;
    setMovieFolderStepHook(killingHook);
    operation();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
#else
  frozenFrom = n;
  lastStep = 0;
  setMovieFolderStepHook(faultHook);
  operation();
  setMovieFolderStepHook(nullptr);
  frozenFrom = 0;
  return lastStep >= n;
#endif
}

// Stops a save before each of its steps n in turn, then the recovery that the next operation (recover) makes
// of what it left, before each of the recovery's steps m (fewer than mostSteps), each on a copy of the folder;
// check judges the copy the recovery left, as a save stopped before step n should have it.
void interruptSaveThenItsRecovery(
    const std::string& name, int mostSteps, const std::function<void(const std::string&)>& prepare,
    const std::function<void(const std::string&)>& save,
    const std::function<void(const std::string&)>& recover,
    const std::function<void(const ScratchDir&, const std::string&, int)>& check) {
  for (int n = 1;; ++n) {
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    prepare(path);
    if (!interruptAt(n, [&] { save(path); })) break;
    bool finished = false;
    for (int m = 1; !finished; ++m) {
      SCOPED_TRACE(name + ", save stopped before step " + std::to_string(n) + ", its recovery before step " +
                   std::to_string(m));
      ASSERT_LT(m, mostSteps);
      ScratchDir again;
      const std::string copy = again.file("m.kvx");
      for (const std::string& file : dir.names()) fs::copy_file(dir.file(file), again.file(file));
      finished = !interruptAt(m, [&] { recover(copy); });
      check(again, copy, n);
    }
  }
}

// The pair at path is `expected` (or absent, when expected is null), read by a reader that knows the
// save's names, and nothing else is left in the folder.
void expectPair(const ScratchDir& dir, const std::string& path, const Movie* expected) {
  Movie back;
  MovieReadFailure failure;
  const bool read = readMovieReporting(back, path, &failure);
  if (expected) {
    ASSERT_TRUE(read) << describeReadFailure(failure);
    EXPECT_TRUE(identicalMovies(back, *expected));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"m.kvx", "m.kvx.st"}));
  } else {
    EXPECT_FALSE(read);
    EXPECT_TRUE(dir.names().empty()) << dir.names().size();
  }
}

TEST(MovieSave, InterruptedAtAnyStepTheNextReadOrSaveFindsAWholePair) {
  for (bool hadOld : {true, false}) {
    for (bool thenSave : {false, true}) {
      bool finished = false;
      for (int n = 1; !finished; ++n) {
        SCOPED_TRACE(std::string(hadOld ? "over an old movie" : "new movie") +
                     (thenSave ? ", then a save" : ", then a read") + ", stopped before step " +
                     std::to_string(n));
        ASSERT_LT(n, 20);
        ScratchDir dir;
        const std::string path = dir.file("m.kvx");
        if (hadOld) {
          ASSERT_TRUE(writeMovie(oldMovie(), path));
        }
        finished = !interruptAt(n, [&] { writeMovie(newMovie(), path); });
        // Before the commit mark (steps 1 and 2) the old pair stands; from the mark on, the new one.
        const Movie old = oldMovie(), fresh = newMovie(), third = thirdMovie();
        const Movie* expected = n <= 2 ? (hadOld ? &old : nullptr) : &fresh;
        if (thenSave) {
          std::string reason;
          ASSERT_TRUE(writeMovieReporting(third, path, &reason)) << reason;
          expected = &third;
        }
        expectPair(dir, path, expected);
      }
    }
  }
}

TEST(MovieSave, ARecoveryInterruptedItselfIsTakenUpAgain) {
  // Every state a stopped save leaves, each recovery stopped at each of its steps, then read.
  for (int n = 1; n <= 7; ++n) {
    bool finished = false;
    for (int m = 1; !finished; ++m) {
      SCOPED_TRACE("save stopped before step " + std::to_string(n) + ", its recovery before step " +
                   std::to_string(m));
      ASSERT_LT(m, 20);
      ScratchDir dir;
      const std::string path = dir.file("m.kvx");
      ASSERT_TRUE(writeMovie(oldMovie(), path));
      ASSERT_TRUE(interruptAt(n, [&] { writeMovie(newMovie(), path); }));
      finished = !interruptAt(m, [&] {
        Movie ignored;
        readMovie(ignored, path);
      });
      const Movie expected = n <= 2 ? oldMovie() : newMovie();
      expectPair(dir, path, &expected);
    }
  }
}

struct LeftoverCase {
  const char* name;
  bool commit;                // the commit mark is there
  Bytes movie, side;          // the targets (empty: none)
  Bytes movieTemp, sideTemp;  // the temporaries (empty: none)
  Bytes sideBackup;           // the set-aside side file (empty: none)
  bool expectNew;             // the pair read is the one in the temporaries (else the one in the targets)
};

TEST(MovieSave, EveryLeftoverStateReadsAsOnePairAndIsCleanedUp) {
  ScratchDir source;
  ASSERT_TRUE(writeMovie(oldMovie(), source.file("old.kvx")));
  ASSERT_TRUE(writeMovie(newMovie(), source.file("new.kvx")));
  const Bytes oldM = readBytes(source.file("old.kvx")), oldS = readBytes(source.file("old.kvx.st"));
  const Bytes newM = readBytes(source.file("new.kvx")), newS = readBytes(source.file("new.kvx.st"));
  const Bytes partial = Bytes(newM.begin(), newM.begin() + 10);
  const LeftoverCase cases[] = {
      {"no mark, partial temporaries", false, oldM, oldS, partial, Bytes(3, 0), {}, false},
      {"no mark, complete temporaries", false, oldM, oldS, newM, newS, {}, false},
      {"mark, nothing moved yet", true, oldM, oldS, newM, newS, {}, true},
      {"mark, old side set aside", true, oldM, {}, newM, newS, oldS, true},
      {"mark, new side in", true, oldM, newS, newM, {}, oldS, true},
      {"mark, both in", true, newM, newS, {}, {}, oldS, true},
      {"mark alone", true, newM, newS, {}, {}, {}, true},
      // An undo that could not put the new side file back: the old one is set aside, no mark.
      {"no mark, new side in, old set aside", false, oldM, newS, newM, {}, oldS, false},
      {"no mark, side temporary back, old set aside", false, oldM, {}, newM, newS, oldS, false},
      // What saves without the mark left: stopped before or after the movie file moved.
      {"unmarked save stopped after its side file moved", false, oldM, newS, newM, {}, oldS, false},
      {"unmarked save stopped before removing the old side file", false, newM, newS, {}, {}, oldS, true},
  };
  for (const LeftoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    const std::pair<std::string, const Bytes*> files[] = {
        {path, &c.movie},
        {path + ".st", &c.side},
        {path + movieTempSuffix, &c.movieTemp},
        {path + ".st" + movieTempSuffix, &c.sideTemp},
        {path + ".st" + movieBackupSuffix, &c.sideBackup},
    };
    for (const auto& [name, bytes] : files)
      if (!bytes->empty()) writeBytes(name, *bytes);
    if (c.commit) writeBytes(path + movieCommitSuffix, {});
    const Movie expected = c.expectNew ? newMovie() : oldMovie();
    expectPair(dir, path, &expected);
  }
}

TEST(MovieSave, LeftoversNeverBlockALaterSave) {
  ScratchDir dir;
  const std::string path = dir.file("m.kvx");
  ASSERT_TRUE(writeMovie(oldMovie(), path));
  // Read-only leftovers of every name a save uses, no mark: the old pair stands and the save goes on.
  for (const std::string& suffix : {std::string(movieTempSuffix), ".st" + std::string(movieTempSuffix)}) {
    writeBytes(path + suffix, Bytes(5, 1));
    fs::permissions(path + suffix, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  std::string reason;
  ASSERT_TRUE(writeMovieReporting(newMovie(), path, &reason)) << reason;
  const Movie expected = newMovie();
  expectPair(dir, path, &expected);
}

struct UndoCase {
  const char* name;
  bool hadOld;
  std::set<int> failing;  // steps of the save that fail
  const char* reason;
  bool markStays;                  // the save is left to be finished by the next read
  std::vector<std::string> names;  // the folder right after the failed save
};

TEST(MovieSave, AFailedSaveUndoesItsMovesAndSaysWhenItCannot) {
  // Steps of a save over an old movie: 1 temporaries, 2 mark, 3 old side aside, 4 side in, 5 movie in,
  // then the undo: 6 side back to its temporary, 7 old side back, 8 mark removed, 9 and 10 temporaries.
  const std::string tmp = movieTempSuffix, old = movieBackupSuffix, mark = movieCommitSuffix;
  const UndoCase cases[] = {
      {"movie file cannot move in", true, {5}, "cannot replace the old files", false, {"m.kvx", "m.kvx.st"}},
      {"old side file cannot be set aside",
       true,
       {3},
       "cannot replace the old files",
       false,
       {"m.kvx", "m.kvx.st"}},
      {"new side file cannot go back",
       true,
       {5, 6},
       "old files kept as m.kvx and m.kvx.st.mirelund-old",
       false,
       {"m.kvx", "m.kvx.st", "m.kvx.st" + old, "m.kvx" + tmp}},
      {"old side file cannot go back",
       true,
       {5, 7},
       "old files kept as m.kvx and m.kvx.st.mirelund-old",
       false,
       {"m.kvx", "m.kvx.st" + old, "m.kvx.st" + tmp, "m.kvx" + tmp}},
      {"mark cannot be removed",
       true,
       {5, 8},
       "cannot replace the old files; the next load finishes the save",
       true,
       {"m.kvx", "m.kvx" + mark, "m.kvx.st", "m.kvx.st" + tmp, "m.kvx" + tmp}},
      // Steps without an old movie: 1 temporaries, 2 mark, 3 side in, 4 movie in, 5 side back.
      {"new movie, side file cannot go back",
       false,
       {4, 5},
       "save left unfinished; the next load finishes it",
       true,
       {"m.kvx" + mark, "m.kvx.st", "m.kvx" + tmp}},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    if (c.hadOld) {
      ASSERT_TRUE(writeMovie(oldMovie(), path));
    }
    failingSteps = c.failing;
    setMovieFolderStepHook(faultHook);
    std::string reason;
    const bool saved = writeMovieReporting(newMovie(), path, &reason);
    setMovieFolderStepHook(nullptr);
    failingSteps.clear();
    EXPECT_FALSE(saved);
    EXPECT_EQ(reason, c.reason);
    std::vector<std::string> names = c.names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names);
    const Movie expected = c.markStays ? newMovie() : oldMovie();
    expectPair(dir, path, &expected);
  }
}

TEST(MovieSave, ReadOnlyTargetsAreNotOverwritten) {
  for (const char* target : {"m.kvx", "m.kvx.st"}) {
    SCOPED_TRACE(target);
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    ASSERT_TRUE(writeMovie(oldMovie(), path));
    fs::permissions(dir.file(target),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string reason;
    EXPECT_FALSE(writeMovieReporting(newMovie(), path, &reason));
    EXPECT_EQ(reason, "read-only");
    const Movie expected = oldMovie();
    expectPair(dir, path, &expected);
    fs::permissions(dir.file(target), fs::perms::owner_write, fs::perm_options::add);
  }
}

#ifdef _WIN32
TEST(MovieSave, AFileHeldBrieflyByAnotherProgramIsWaitedFor) {
  // A scanner or an indexer opens the old movie file without delete sharing and lets go a moment later.
  ScratchDir dir;
  const std::string path = dir.file("m.kvx");
  ASSERT_TRUE(writeMovie(oldMovie(), path));
  const HANDLE held =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::atomic<bool> released{false};
  std::thread release([held, &released] {
    Sleep(300);  // "a moment later": real time, well inside what the save waits out
    released = true;
    CloseHandle(held);
  });
  std::string reason;
  const bool saved = writeMovieReporting(newMovie(), path, &reason);
  const bool waitedOut = released;
  release.join();
  EXPECT_TRUE(saved) << reason;
  EXPECT_TRUE(waitedOut) << "the save was done while the file was still held";
  const Movie expected = newMovie();
  expectPair(dir, path, &expected);
}
#endif

}  // namespace

namespace {

MovieInfo oldInfo() {
  MovieInfo info;
  info.rerecords = 5;
  info.author = "old";
  return info;
}

MovieInfo newInfo() {
  MovieInfo info;
  info.rerecords = 6;
  info.comment = "new\nnotes";
  info.otherKeys = {{"later", "kept"}};
  return info;
}

MovieInfo thirdInfo() {
  MovieInfo info;
  info.rerecords = 7;
  return info;
}

// The movie at path is `movie` (or absent, when null) and its info `info`, read as the library reads them,
// and only their files are left in the folder.
void expectWithInfo(const ScratchDir& dir, const std::string& path, const Movie* movie,
                    const MovieInfo& info) {
  MovieInfo backInfo;
  backInfo.author = "sentinel";
  MovieInfoFailure infoFailure;
  ASSERT_TRUE(readMovieInfo(path, backInfo, &infoFailure)) << describeInfoFailure(infoFailure);
  EXPECT_TRUE(sameInfo(backInfo, info)) << backInfo.rerecords << " " << backInfo.author;
  Movie back;
  MovieReadFailure failure;
  const bool read = readMovieReporting(back, path, &failure);
  std::vector<std::string> names;
  if (movie) {
    ASSERT_TRUE(read) << describeReadFailure(failure);
    EXPECT_TRUE(identicalMovies(back, *movie));
    names = {"m.kvx", "m.kvx.st"};
  } else {
    EXPECT_FALSE(read);
  }
  if (!emptyInfo(info)) names.push_back("m.kvx.info");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.names(), names);
}

// A save of the new movie over what a folder holds: nothing, or the old movie with or without notes.
struct InfoSaveCase {
  const char* name;
  bool hadOld;
  MovieInfo before;  // beside the old movie
  bool keepInfo;     // the save is writeMovie's, which leaves the info file alone
  MovieInfo after;   // the record the save writes
};

std::vector<InfoSaveCase> infoSaveCases() {
  return {
      {"new movie with notes", false, {}, false, newInfo()},
      {"notes added", true, {}, false, newInfo()},
      {"notes replaced", true, oldInfo(), false, newInfo()},
      {"notes removed", true, oldInfo(), false, {}},
      {"writeMovie beside notes", true, oldInfo(), true, oldInfo()},
  };
}

void prepare(const InfoSaveCase& c, const std::string& path) {
  if (c.hadOld) {
    std::string reason;
    ASSERT_TRUE(writeMovieWithInfo(oldMovie(), c.before, path, &reason)) << reason;
  }
}

bool saveNew(const InfoSaveCase& c, const std::string& path, std::string* reason) {
  return c.keepInfo ? writeMovieReporting(newMovie(), path, reason)
                    : writeMovieWithInfo(newMovie(), c.after, path, reason);
}

TEST(MovieSaveWithInfo, ThePairIsByteForByteWriteMoviesAndTheNotesComeBack) {
  ScratchDir dir;
  ASSERT_TRUE(writeMovie(newMovie(), dir.file("plain.kvx")));
  std::string reason;
  ASSERT_TRUE(writeMovieWithInfo(newMovie(), newInfo(), dir.file("m.kvx"), &reason)) << reason;
  EXPECT_EQ(readBytes(dir.file("m.kvx")), readBytes(dir.file("plain.kvx")));
  EXPECT_EQ(readBytes(dir.file("m.kvx.st")), readBytes(dir.file("plain.kvx.st")));
  const Bytes text = readBytes(dir.file("m.kvx.info"));
  EXPECT_EQ(std::string(text.begin(), text.end()), infoFileText(newInfo()));
  // An empty record writes no info file: such a movie is the pair alone, as before.
  ASSERT_TRUE(writeMovieWithInfo(newMovie(), MovieInfo(), dir.file("e.kvx"), &reason)) << reason;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"e.kvx", "e.kvx.st", "m.kvx", "m.kvx.info", "m.kvx.st",
                                                   "plain.kvx", "plain.kvx.st"}));
}

TEST(MovieSaveWithInfo, InterruptedAtAnyStepTheNextReadOrSaveFindsOldOrNewWhole) {
  for (const InfoSaveCase& c : infoSaveCases()) {
    for (bool thenSave : {false, true}) {
      bool finished = false;
      for (int n = 1; !finished; ++n) {
        SCOPED_TRACE(std::string(c.name) + (thenSave ? ", then a save" : ", then a read") +
                     ", stopped before step " + std::to_string(n));
        ASSERT_LT(n, 20);
        ScratchDir dir;
        const std::string path = dir.file("m.kvx");
        prepare(c, path);
        finished = !interruptAt(n, [&] { saveNew(c, path, nullptr); });
        // Before the commit mark (steps 1 and 2) the old files stand; from the mark on, the new ones.
        const Movie old = oldMovie(), fresh = newMovie(), third = thirdMovie();
        const Movie* movie = n <= 2 ? (c.hadOld ? &old : nullptr) : &fresh;
        MovieInfo info = n <= 2 ? c.before : c.after;
        if (thenSave) {
          std::string reason;
          ASSERT_TRUE(writeMovieWithInfo(third, thirdInfo(), path, &reason)) << reason;
          movie = &third;
          info = thirdInfo();
        }
        expectWithInfo(dir, path, movie, info);
      }
    }
  }
}

TEST(MovieSaveWithInfo, ARecoveryInterruptedItselfIsTakenUpAgain) {
  for (const InfoSaveCase& c : infoSaveCases()) {
    if (!c.hadOld) continue;
    interruptSaveThenItsRecovery(
        c.name, 20, [&](const std::string& path) { prepare(c, path); },
        [&](const std::string& path) { saveNew(c, path, nullptr); },
        [](const std::string& copy) {
          MovieInfo ignored;
          readMovieInfo(copy, ignored, nullptr);
        },
        [&](const ScratchDir& again, const std::string& copy, int n) {
          const Movie expected = n <= 2 ? oldMovie() : newMovie();
          expectWithInfo(again, copy, &expected, n <= 2 ? c.before : c.after);
        });
  }
}

TEST(MovieSaveWithInfo, AnyTwoFailingStepsLeaveOldOrNewWholeAsTheReasonSays) {
  for (const InfoSaveCase& c : infoSaveCases()) {
    // Steps 1 to 7 are the save's own (temporaries, mark, two set aside, three moved in); up to 12 its
    // undo's moves and mark, or the removals that end a save that went through.
    for (int i = 1; i <= 12; ++i) {
      for (int j = i; j <= 12; ++j) {
        SCOPED_TRACE(std::string(c.name) + ", steps " + std::to_string(i) + " and " + std::to_string(j) +
                     " fail");
        ScratchDir dir;
        const std::string path = dir.file("m.kvx");
        prepare(c, path);
        failingSteps = {i, j};
        setMovieFolderStepHook(faultHook);
        std::string reason;
        const bool saved = saveNew(c, path, &reason);
        setMovieFolderStepHook(nullptr);
        failingSteps.clear();
        const bool finishesLater = reason.find("the next load finishes") != std::string::npos;
        if (!saved) {
          EXPECT_TRUE(finishesLater || reason == "cannot replace the old files" ||
                      reason == "cannot create files in the folder" ||
                      reason.rfind("old files kept as m.kvx", 0) == 0)
              << reason;
        }
        const Movie old = oldMovie(), fresh = newMovie();
        const bool isNew = saved || finishesLater;
        expectWithInfo(dir, path, isNew ? &fresh : (c.hadOld ? &old : nullptr), isNew ? c.after : c.before);
      }
    }
  }
}

TEST(MovieSaveWithInfo, RefusedSavesChangeNothing) {
  MovieInfo huge;
  huge.comment = std::string(maxInfoFileBytes, 'c');
  MovieInfo badKey;
  badKey.otherKeys = {{"author", "twice"}};
  const std::pair<MovieInfo, const char*> cases[] = {{huge, "info too large"},
                                                     {badKey, "bad info key 'author'"}};
  for (const auto& [info, expected] : cases) {
    SCOPED_TRACE(expected);
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    ASSERT_TRUE(writeMovieWithInfo(oldMovie(), oldInfo(), path, nullptr));
    std::string reason;
    EXPECT_FALSE(writeMovieWithInfo(newMovie(), info, path, &reason));
    EXPECT_EQ(reason, expected);
    const Movie movie = oldMovie();
    expectWithInfo(dir, path, &movie, oldInfo());
  }
  // A read-only info file is not replaced, nor removed; writeMovie, which leaves it alone, still saves.
  for (const MovieInfo& info : {newInfo(), MovieInfo()}) {
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    ASSERT_TRUE(writeMovieWithInfo(oldMovie(), oldInfo(), path, nullptr));
    fs::permissions(path + ".info", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string reason;
    EXPECT_FALSE(writeMovieWithInfo(newMovie(), info, path, &reason));
    EXPECT_EQ(reason, "read-only");
    const Movie movie = oldMovie(), fresh = newMovie();
    expectWithInfo(dir, path, &movie, oldInfo());
    EXPECT_TRUE(writeMovieReporting(newMovie(), path, &reason)) << reason;
    expectWithInfo(dir, path, &fresh, oldInfo());
    fs::permissions(path + ".info", fs::perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace

namespace {

// A save of a movie with a trace, or without one, over what a folder holds.
struct TraceSaveCase {
  const char* name;
  bool hadOld;
  bool oldTrace;  // the old movie has a trace
  bool newTrace;  // the movie saved has one
  bool withInfo;  // both saves are writeMovieWithInfo's with notes
};

const TraceSaveCase traceSaveCases[] = {
    {"new movie with a trace", false, false, true, false},
    {"trace added", true, false, true, false},
    {"trace replaced", true, true, true, false},
    {"trace removed", true, true, false, false},
    {"trace replaced beside notes replaced", true, true, true, true},
    {"trace removed beside notes replaced", true, true, false, true},
};

Movie tracedOld(const TraceSaveCase& c) { return c.oldTrace ? withTrace(oldMovie(), 1) : oldMovie(); }
Movie tracedNew(const TraceSaveCase& c) { return c.newTrace ? withTrace(newMovie(), 2) : newMovie(); }

bool saveWithTrace(const TraceSaveCase& c, const Movie& m, const MovieInfo& info, const std::string& path,
                   std::string* reason) {
  return c.withInfo ? writeMovieWithInfo(m, info, path, reason) : writeMovieReporting(m, path, reason);
}

// The movie at path is `movie` with its trace (or absent, when null), its notes `info` when the case has
// notes, the trace file read without trouble, and only the movie's own files are left.
void expectWithTrace(const ScratchDir& dir, const std::string& path, const Movie* movie,
                     const MovieInfo& info) {
  Movie back;
  MovieReadFailure failure;
  TraceReadFailure traceFailure;
  const bool read = readMovieReporting(back, path, &failure, &traceFailure);
  std::vector<std::string> names;
  if (movie) {
    ASSERT_TRUE(read) << describeReadFailure(failure);
    EXPECT_TRUE(identicalMovies(back, *movie));
    EXPECT_EQ(traceFailure.problem, TraceReadProblem::None) << describeTraceFailure(traceFailure);
    EXPECT_TRUE(identicalTraces(back.trace(), movie->trace()))
        << back.trace().frameCount() << " frames, wanted " << movie->trace().frameCount();
    names = {"m.kvx", "m.kvx.st"};
    if (!movie->trace().empty()) names.push_back("m.kvx.trace");
  } else {
    EXPECT_FALSE(read);
  }
  MovieInfo backInfo;
  ASSERT_TRUE(readMovieInfo(path, backInfo, nullptr));
  EXPECT_TRUE(sameInfo(backInfo, info));
  if (!emptyInfo(info)) names.push_back("m.kvx.info");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.names(), names);
}

void prepareTraced(const TraceSaveCase& c, const std::string& path) {
  if (!c.hadOld) return;
  std::string reason;
  ASSERT_TRUE(saveWithTrace(c, tracedOld(c), oldInfo(), path, &reason)) << reason;
}

TEST(MovieSaveWithTrace, InterruptedAtAnyStepTheNextReadOrSaveFindsOldOrNewWhole) {
  for (const TraceSaveCase& c : traceSaveCases) {
    for (bool thenSave : {false, true}) {
      bool finished = false;
      for (int n = 1; !finished; ++n) {
        SCOPED_TRACE(std::string(c.name) + (thenSave ? ", then a save" : ", then a read") +
                     ", stopped before step " + std::to_string(n));
        ASSERT_LT(n, 24);
        ScratchDir dir;
        const std::string path = dir.file("m.kvx");
        prepareTraced(c, path);
        finished = !interruptAt(n, [&] { saveWithTrace(c, tracedNew(c), newInfo(), path, nullptr); });
        // Before the commit mark (steps 1 and 2) the old files stand; from the mark on, the new ones.
        const Movie old = tracedOld(c), fresh = tracedNew(c);
        const Movie third = withTrace(thirdMovie(), 3);
        const Movie* movie = n <= 2 ? (c.hadOld ? &old : nullptr) : &fresh;
        MovieInfo info =
            c.withInfo ? (n <= 2 ? (c.hadOld ? oldInfo() : MovieInfo()) : newInfo()) : MovieInfo();
        if (thenSave) {
          std::string reason;
          ASSERT_TRUE(writeMovieReporting(third, path, &reason)) << reason;
          movie = &third;
        }
        expectWithTrace(dir, path, movie, info);
      }
    }
  }
}

TEST(MovieSaveWithTrace, ARecoveryInterruptedItselfIsTakenUpAgain) {
  for (const TraceSaveCase& c : traceSaveCases) {
    if (!c.hadOld) continue;
    interruptSaveThenItsRecovery(
        c.name, 24, [&](const std::string& path) { prepareTraced(c, path); },
        [&](const std::string& path) { saveWithTrace(c, tracedNew(c), newInfo(), path, nullptr); },
        [](const std::string& copy) {
          Movie ignored;
          readMovie(ignored, copy);
        },
        [&](const ScratchDir& again, const std::string& copy, int n) {
          const Movie expected = n <= 2 ? tracedOld(c) : tracedNew(c);
          expectWithTrace(again, copy, &expected,
                          c.withInfo ? (n <= 2 ? oldInfo() : newInfo()) : MovieInfo());
        });
  }
}

TEST(MovieSaveWithTrace, AnyTwoFailingStepsLeaveOldOrNewWholeAsTheReasonSays) {
  for (const TraceSaveCase& c : traceSaveCases) {
    // Steps 1 to 9 are the save's own at most (temporaries, mark, three set aside, four moved in); up to 16
    // its undo's moves and mark, or the removals that end a save that went through.
    for (int i = 1; i <= 16; ++i) {
      for (int j = i; j <= 16; ++j) {
        SCOPED_TRACE(std::string(c.name) + ", steps " + std::to_string(i) + " and " + std::to_string(j) +
                     " fail");
        ScratchDir dir;
        const std::string path = dir.file("m.kvx");
        prepareTraced(c, path);
        failingSteps = {i, j};
        setMovieFolderStepHook(faultHook);
        std::string reason;
        const bool saved = saveWithTrace(c, tracedNew(c), newInfo(), path, &reason);
        setMovieFolderStepHook(nullptr);
        failingSteps.clear();
        const bool finishesLater = reason.find("the next load finishes") != std::string::npos;
        if (!saved) {
          EXPECT_TRUE(finishesLater || reason == "cannot replace the old files" ||
                      reason == "cannot create files in the folder" ||
                      reason.rfind("old files kept as m.kvx", 0) == 0)
              << reason;
        }
        const Movie old = tracedOld(c), fresh = tracedNew(c);
        const bool isNew = saved || finishesLater;
        const MovieInfo info =
            c.withInfo ? (isNew ? newInfo() : (c.hadOld ? oldInfo() : MovieInfo())) : MovieInfo();
        expectWithTrace(dir, path, isNew ? &fresh : (c.hadOld ? &old : nullptr), info);
      }
    }
  }
}

TEST(MovieSaveWithTrace, AReadOnlyTraceFileIsNotReplacedNorRemoved) {
  for (bool newTrace : {true, false}) {
    SCOPED_TRACE(newTrace ? "replaced" : "removed");
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    ASSERT_TRUE(writeMovie(withTrace(oldMovie(), 1), path));
    fs::permissions(path + ".trace",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string reason;
    EXPECT_FALSE(writeMovieReporting(newTrace ? withTrace(newMovie(), 2) : newMovie(), path, &reason));
    EXPECT_EQ(reason, "read-only");
    const Movie old = withTrace(oldMovie(), 1);
    expectWithTrace(dir, path, &old, MovieInfo());
    fs::permissions(path + ".trace", fs::perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace
