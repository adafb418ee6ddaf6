// The autosave's file name: the moment in fixed-width fields, and a free name whatever the folder holds.
#include "movie/autosaveName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(AutosaveName, FixedWidthFieldsAndTheFirstFreeCounter) {
  const AutosaveTime newYear{2027, 1, 2, 3, 4, 5};
  struct Case {
    std::set<std::string> inFolder;
    const char* expected;
  } cases[] = {
      {{}, "autosave-20270102-030405.kvx"},
      // A movie of the user's that happens to have the name, and an earlier autosave of the same second.
      {{"autosave-20270102-030405.kvx"}, "autosave-20270102-030405-2.kvx"},
      {{"autosave-20270102-030405.kvx", "autosave-20270102-030405-2.kvx"}, "autosave-20270102-030405-3.kvx"},
      // A gap is taken: the names are asked in order, not counted.
      {{"autosave-20270102-030405.kvx", "autosave-20270102-030405-3.kvx"}, "autosave-20270102-030405-2.kvx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<std::string> asked;
    const std::string name = autosaveName(newYear, [&](const std::string& n) {
      asked.push_back(n);
      return c.inFolder.count(n) != 0;
    });
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(asked.back(), c.expected) << "the name returned was the last one asked about";
  }
  EXPECT_EQ(autosaveName({2026, 12, 31, 23, 59, 59}, [](const std::string&) { return false; }),
            "autosave-20261231-235959.kvx");
}

TEST(AutosaveName, AFolderWhereEveryNameIsTakenGivesNone) {
  unsigned asked = 0;
  EXPECT_EQ(autosaveName({2027, 1, 2, 3, 4, 5}, [&](const std::string&) { return ++asked, true; }), "");
  EXPECT_EQ(asked, 1000u);
}

}  // namespace
