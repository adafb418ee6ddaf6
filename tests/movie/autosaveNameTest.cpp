// The autosave's file name: the movie it belongs to, the moment in fixed-width fields, and a free name
// whatever the folder holds.
#include "movie/autosaveName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const auto nothingTaken = [](const std::string&) { return false; };

TEST(AutosaveName, FixedWidthFieldsAndTheFirstFreeCounter) {
  const AutosaveTime newYear{2027, 1, 2, 3, 4, 5};
  struct Case {
    const char* movie;
    std::set<std::string> inFolder;
    const char* expected;
  } cases[] = {
      {"run", {}, "autosave-run-20270102-030405.kvx"},
      // A movie of the user's that happens to have the name, and an earlier autosave of the same second.
      {"run", {"autosave-run-20270102-030405.kvx"}, "autosave-run-20270102-030405-2.kvx"},
      {"run",
       {"autosave-run-20270102-030405.kvx", "autosave-run-20270102-030405-2.kvx"},
       "autosave-run-20270102-030405-3.kvx"},
      // A gap is taken: the names are asked in order, not counted.
      {"run",
       {"autosave-run-20270102-030405.kvx", "autosave-run-20270102-030405-3.kvx"},
       "autosave-run-20270102-030405-2.kvx"},
      // Another movie's autosave of the same second is no reason for a counter.
      {"run",
       {"autosave-20270102-030405.kvx", "autosave-other-20270102-030405.kvx"},
       "autosave-run-20270102-030405.kvx"},
      // A recording with no file name keeps the old form.
      {"", {}, "autosave-20270102-030405.kvx"},
      {"", {"autosave-20270102-030405.kvx"}, "autosave-20270102-030405-2.kvx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<std::string> asked;
    const std::string name = autosaveName(c.movie, newYear, [&](const std::string& n) {
      asked.push_back(n);
      return c.inFolder.count(n) != 0;
    });
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(asked.back(), c.expected) << "the name returned was the last one asked about";
  }
  EXPECT_EQ(autosaveName("run", {2026, 12, 31, 23, 59, 59}, nothingTaken),
            "autosave-run-20261231-235959.kvx");
}

TEST(AutosaveName, AFolderWhereEveryNameIsTakenGivesNone) {
  unsigned asked = 0;
  EXPECT_EQ(autosaveName("run", {2027, 1, 2, 3, 4, 5}, [&](const std::string&) { return ++asked, true; }),
            "");
  EXPECT_EQ(asked, 1000u);
}

TEST(AutosaveName, TheMovieNameIsTheFileNameWithoutFolderAndKvx) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\game\\replay\\run.kvx", "run"},
      {"C:/game/replay/run.kvx", "run"},
      {"C:\\game/replay\\run.kvx", "run"},
      {"run.kvx", "run"},
      {"RUN.KVX", "RUN"},
      {"C:\\replay\\run.Kvx", "run"},
      // Only the last ".kvx" goes; another extension stays.
      {"C:\\replay\\run.kvx.kvx", "run.kvx"},
      {"C:\\replay\\run.bin", "run.bin"},
      {"C:\\replay\\run", "run"},
      {"C:\\replay.kvx\\run", "run"},
      {"C:\\replay\\my run 2.kvx", "my run 2"},
      {"C:\\replay\\.kvx", ""},
      {"C:\\replay\\kvx", "kvx"},
      {"C:\\replay\\", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(autosaveMovieName(c.path), c.name) << c.path;
  EXPECT_EQ(autosaveName(autosaveMovieName("C:\\replay\\my run.kvx"), {2027, 1, 2, 3, 4, 5}, nothingTaken),
            "autosave-my run-20270102-030405.kvx");
}

}  // namespace
