// A save that fails must leave the movie that was there (both files) exactly as it was, and nothing else behind.
#include "movie/movieFile.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace {

// Every entry below the folder, with the bytes of each regular file (folders and links map to a marker).
std::map<std::string, Bytes> folderState(const ScratchDir& dir) {
  std::map<std::string, Bytes> state;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = e.path().lexically_relative(dir.path()).generic_string();
    if (e.is_symlink())
      state[name] = Bytes{'L'};
    else if (e.is_regular_file())
      state[name] = readBytes(e.path().string());
    else
      state[name] = Bytes{'D'};
  }
  return state;
}

Movie newMovie(std::uint32_t frames) {
  Movie m(4, 600);
  for (std::uint32_t i = 0; i < frames; ++i) m.appendFrame(PadWord(i));
  m.setExtraWait(0, 1);
  m.setEndSnapshot(GameSnapshot(7, 7, 7, 7, 7));
  return m;
}

void makeFolderWithFile(const std::string& path) {
  fs::create_directory(path);
  writeBytes(path + "/keep", Bytes{1, 2, 3});
}

struct FailCase {
  const char* name;
  std::string movieName;  // relative to the scratch folder
  std::function<void(const std::string& path)>
      prepare;                             // sets the condition up (old files are written first)
  bool writeOldMovie;                      // start from a complete old movie at the path
  std::uint32_t frames;                    // size of the movie the failing save writes
  std::set<std::string> removedByCleanup;  // condition entries the save takes away as its own temporaries
  bool limitFileSize;                      // save under a 64 KiB file size limit
  bool holdMovieOpen = false;              // a reader keeps the old movie file open meanwhile
};

void runCase(const FailCase& c) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  const std::string path = dir.file(c.movieName);
  if (c.writeOldMovie) {
    ASSERT_TRUE(writeMovie(workedExample(), path));
  }
  c.prepare(path);
  std::map<std::string, Bytes> expected = folderState(dir);
  for (const std::string& name : c.removedByCleanup) expected.erase(name);

  bool written = true;
#ifndef _WIN32
  rlimit saved{};
  if (c.limitFileSize) {
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  written = writeMovie(newMovie(c.frames), path);
  if (c.limitFileSize) {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
  }
#else
  {
    std::ifstream holder;
    if (c.holdMovieOpen) {
      holder.open(path, std::ios::binary);
      ASSERT_TRUE(holder.is_open());
    }
    written = writeMovie(newMovie(c.frames), path);
  }
#endif
  EXPECT_FALSE(written);
  EXPECT_EQ(folderState(dir), expected);
  if (c.writeOldMovie && fs::is_regular_file(path) && fs::is_regular_file(path + ".st")) {
    Movie back;
    EXPECT_TRUE(readMovie(back, path));
    EXPECT_TRUE(identicalMovies(back, workedExample()));
  }
}

TEST(MovieWriteFailure, LeavesTheOldFilesUntouched) {
  const std::string tmp = movieTempSuffix;
  const std::string old = movieBackupSuffix;
  const FailCase cases[] = {
      {"side file's name is a folder",
       "m.kvx",
       [](const std::string& p) {
         fs::remove(p + ".st");
         makeFolderWithFile(p + ".st");
       },
       true,
       10,
       {},
       false},
      {"movie file's name is a folder, side file there",
       "m.kvx",
       [](const std::string& p) {
         fs::remove(p);
         makeFolderWithFile(p);
       },
       true,
       10,
       {},
       false},
      {"parent folder missing", "missing/m.kvx", [](const std::string&) {}, false, 10, {}, false},
      {"side temporary's name is a folder",
       "m.kvx",
       [tmp](const std::string& p) { makeFolderWithFile(p + ".st" + tmp); },
       true,
       10,
       {},
       false},
      {"movie temporary's name is a folder",
       "m.kvx",
       [tmp](const std::string& p) { makeFolderWithFile(p + tmp); },
       true,
       10,
       {},
       false},
      {"old side file cannot be set aside",
       "m.kvx",
       [old](const std::string& p) { makeFolderWithFile(p + ".st" + old); },
       true,
       10,
       {},
       false},
#ifndef _WIN32
      // Real writes that fail: the device is full, or the process may not grow a file any further.
      {"side temporary leads to a full device",
       "m.kvx",
       [tmp](const std::string& p) { fs::create_symlink("/dev/full", p + ".st" + tmp); },
       true,
       10,
       {"m.kvx.st" + tmp},
       false},
      {"movie temporary leads to a full device",
       "m.kvx",
       [tmp](const std::string& p) { fs::create_symlink("/dev/full", p + tmp); },
       true,
       100000,
       {"m.kvx" + tmp},
       false},
      {"file size limit reached part-way", "m.kvx", [](const std::string&) {}, true, 100000, {}, true},
#else
      // Windows will not replace a file another handle holds open without delete sharing.
      {"old movie file held open", "m.kvx", [](const std::string&) {}, true, 10, {}, false, true},
#endif
  };
  for (const FailCase& c : cases) {
    runCase(c);
  }
}

}  // namespace
