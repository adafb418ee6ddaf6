// Load and unload cycles in a row into the running stand-in game, each unload during another kind of work
// of the tool: a free run holding a key, a movie playing with keys held, a state load of 10 000 frames; in a
// game with one thread and in one whose second thread calls timeGetTime and BitBlt as fast as it can; by the
// launcher (which has the tool stop first) and by a bare FreeLibrary, as another tool would unload it. The
// test build sets the work up. MIRELUND_SOAK_CYCLES sets the number of cycles (a dozen by default).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movie/movieFile.h"
#include "runcontrol/runState.h"
#include "tests/host/hostRig.h"
#include "tests/seek/seekRig.h"
#include "tests/support/padModel.h"

namespace {

constexpr std::uint32_t loadFrames = 10000;
constexpr std::uint32_t holdLeft = 1u;                // Left at Hold
constexpr std::uint32_t holdLeftAndZ = 1u | 1u << 8;  // Left and Z at Hold
constexpr int loadSlot = 0, playSlot = 1;

int cycles() {
  const char* asked = std::getenv("MIRELUND_SOAK_CYCLES");
  const int n = asked ? std::atoi(asked) : 0;
  return n > 0 ? n : 12;
}

enum class Work { Free, Playing, Loading };
const char* const workNames[] = {"a free run", "a playback", "a state load"};

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = enterFreshGameFolder("soak");
    ASSERT_FALSE(folder.empty());
    Movie state(1, 777);
    for (std::uint32_t w : sparseWords(loadFrames, 9)) state.appendFrame(PadWord(w));
    state.setEndSnapshot(snapshotAfter(state, simulateTicks(state), false));
    ASSERT_TRUE(writeMovie(state, slotFile(folder, loadSlot)));
    Movie held(1, 12345);
    for (std::uint32_t f = 0; f < loadFrames; ++f) held.appendFrame(PadWord(holdLeftAndZ));
    ASSERT_TRUE(writeMovie(held, slotFile(folder, playSlot)));
    for (int g = 0; g < 2; ++g) ASSERT_TRUE(startGame(g));
  }

  // Starts game g and waits until it runs its loop.
  bool startGame(int g) {
    if (!startStandin(gameArgs[g], games[g])) return false;
    const StandinProcess& game = games[g];
    if (!waitFor([&] { return game.shared->loopPasses > 200; }, 10000)) return false;
    threadsBefore[g] = threadCount(game.pid);
    return true;
  }

  // Loads the probe into game g. A game that Wine hung before any code of the tool was in it
  // (endWineHungGame) is replaced by a new one and the load tried once more; the output says so.
  HWND load(int g, std::string& output) {
    HWND overlay = loadLibraryInto(games[g], false, output);
    if (overlay || !endWineHungGame(games[g], output)) return overlay;
    ++wineHangs;
    if (!startGame(g)) {
      output = "the new game did not start";
      return nullptr;
    }
    return loadLibraryInto(games[g], false, output);
  }
  void TearDown() override {
    for (StandinProcess& game : games) {
      dismissBoxes(game);
      closeStandin(game);
    }
  }

  // Sets the work going and waits until it runs; false (with why) when it does not.
  bool start(HWND overlay, const StandinProcess& game, Work work, std::string& why) {
    switch (work) {
      case Work::Free:
        port(overlay, PortSetLivePad, holdLeft);
        if (waitFor([&] { return game.shared->keysHeld == keysOfWord(holdLeft); }, 5000)) return true;
        why = "the free run did not hold Left";
        return false;
      case Work::Playing: {
        if (port(overlay, PortAdoptSlot, playSlot) != 1 || port(overlay, PortSetMode, 1) != 1) {
          why = "no playback";
          return false;
        }
        const std::uint32_t from = portValue(overlay, PortFrameIndex);
        if (waitFor(
                [&] {
                  return game.shared->keysHeld == keysOfWord(holdLeftAndZ) &&
                         portValue(overlay, PortFrameIndex) > from + 20;
                },
                5000))
          return true;
        why = "the playback did not run with its keys held";
        return false;
      }
      case Work::Loading: {
        const std::uint32_t resets = game.shared->resets;
        // Posted: the port runs the load when the loop takes the message, and the test goes on meanwhile.
        PostMessageA(overlay, PORT_BASE + PortLoadSlot, loadSlot, 0);
        if (waitFor([&] { return game.shared->resets > resets && game.shared->stageTick > 100; }, 10000))
          return true;
        why = "the state load did not get under way";
        return false;
      }
    }
    return false;
  }

  std::string folder;
  const std::string gameArgs[2] = {"--pos 520,0", "--pos 520,0 --clock-thread 0 --thread-blits"};
  StandinProcess games[2];
  int threadsBefore[2] = {0, 0};
  int wineHangs = 0;  // loads that hung inside Wine and were tried again
};

std::string figures(const char* how, std::vector<long> times) {
  if (times.empty()) return std::string();
  std::sort(times.begin(), times.end());
  return std::to_string(times.size()) + " unloads " + how + ": min " + std::to_string(times.front()) +
         " ms, median " + std::to_string(times[times.size() / 2]) + " ms, max " +
         std::to_string(times.back()) + " ms";
}

TEST_F(Soak, EveryUnloadIsPromptLeavesNothingAndTheToolLoadsAgain) {
  std::vector<long> times[2];
  const int n = cycles();
  for (int cycle = 0; cycle < n; ++cycle) {
    const Work work = static_cast<Work>(cycle % 3);
    const int g = (cycle / 3) % 2;
    const bool bare = (cycle / 6) % 2 == 1;
    SCOPED_TRACE("cycle " + std::to_string(cycle) + ": " + workNames[cycle % 3] +
                 (g ? ", second thread" : "") + (bare ? ", bare FreeLibrary" : ", launcher"));

    std::string output;
    HWND overlay = load(g, output);
    ASSERT_NE(overlay, nullptr) << "the tool did not load again: " << output;
    StandinProcess& game = games[g];
    std::string why;
    ASSERT_TRUE(start(overlay, game, work, why)) << why;
    ASSERT_TRUE(clockVirtual(game.shared)) << "the tool does not drive the clock";
    Sleep(50 + 37 * (cycle % 5));  // a varied time into the work, so the unloads meet it at varied moments

    if (bare) {
      double ms = 0;
      ASSERT_TRUE(freeLibraryIn(game.pid, moduleIn(game.pid, "mirelund.dll"), 10000, ms))
          << "FreeLibrary did not return";
      times[1].push_back(static_cast<long>(ms + 0.5));
      EXPECT_LT(ms, 3000);
    } else {
      const UnloadReport unload = unloadWithLauncher(game.pid);
      ASSERT_EQ(unload.exitCode, 0u) << unload.output;
      ASSERT_GE(unload.ms, 0) << unload.output;
      times[0].push_back(unload.ms);
      EXPECT_LT(unload.ms, 3000) << unload.output;
    }
    EXPECT_FALSE(moduleLoaded(game.pid, "mirelund.dll"));
    MirelundPresence presence;
    ASSERT_TRUE(presenceOf(game.pid, presence));
    EXPECT_EQ(presence.pinnedModule, 0u) << presence.pinReason;
    EXPECT_EQ(presence.owner, 0u) << "the copy that left still counts as running the tool";

    // Nothing of the tool is left: its thread, its window, a box or dialog, a key held down in the game.
    EXPECT_TRUE(waitFor([&] { return threadCount(game.pid) == threadsBefore[g]; }, 3000))
        << threadCount(game.pid) << " threads, " << threadsBefore[g] << " before";
    EXPECT_TRUE(windowsOf(game.pid, "QZV_MIRELUND_UI", nullptr).empty());
    EXPECT_TRUE(dialogsOf(game.pid).empty());
    EXPECT_EQ(game.shared->keysHeld, 0u) << "a key the tool held stays down";

    // The game runs on with the real clock, and its second thread too.
    const std::uint32_t ticks = game.shared->tick, threadReads = game.shared->threadClockReads;
    EXPECT_FALSE(clockVirtual(game.shared));
    EXPECT_GT(game.shared->tick, ticks);
    if (g == 1) {
      EXPECT_GT(game.shared->threadClockReads, threadReads);
    }
    ASSERT_EQ(WaitForSingleObject(game.process, 0), WAIT_TIMEOUT) << "the game died";
    if (HasFatalFailure() || HasFailure()) break;
  }

  // And a last load after the last unload.
  for (int g = 0; g < 2; ++g) {
    std::string output;
    HWND overlay = load(g, output);
    ASSERT_NE(overlay, nullptr) << output;
    EXPECT_TRUE(clockVirtual(games[g].shared));
  }
  // Each is a second load in a row that had to be made because of Wine: more than one in a run is not chance.
  EXPECT_LE(wineHangs, 1) << "loads that hung inside Wine";
  if (wineHangs) RecordProperty("loadsHungInWine", wineHangs);

  for (int how = 0; how < 2; ++how) {
    const std::string said = figures(how ? "by a bare FreeLibrary" : "by the launcher", times[how]);
    if (said.empty()) continue;
    RecordProperty(how ? "bareFreeLibrary" : "launcher", said);
    std::printf("%s\n", said.c_str());
  }
}

}  // namespace
