// Unloads at moments a user may choose, in the stand-in game: with a file dialog or a message box of the tool
// open, by the launcher (which has the tool stop first) or by a bare FreeLibrary as another tool would do it;
// a second copy of the library from another folder; the game's own exit while the tool is at work.
#include <windows.h>

#include <mmsystem.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "movie/movieFile.h"
#include "tests/commands/commandsRig.h"
#include "tests/host/hostRig.h"
#include "tests/seek/gameFolderFixture.h"
#include "tests/seek/seekRig.h"
#include "tests/support/windowsPath.h"
#include "tests/support/xinput.h"

namespace {

std::uint32_t baseOf(HMODULE module) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module));
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

bool sameText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// The plain library's overlay once its thread takes messages in its loop, start-up behind it; null when that
// does not come within 20 s.
HWND toolRunning(DWORD pid) {
  HWND overlay = waitForOverlay(pid, 20000);
  return overlay && overlayAnswers(overlay) ? overlay : nullptr;
}

struct OpenWindow {
  const char* name;
  const char* title;                   // caption of what is open when the unload comes
  std::vector<std::string> modifiers;  // and the key that opens it
  const char* key;
  bool bare;       // a FreeLibrary without the launcher's request to stop first
  bool mustUnmap;  // the library must be gone after the FreeLibrary
};

// Under Wine a file dialog cannot end while the loader's lock is held (its end loads and frees libraries),
// which a bare FreeLibrary holds throughout: the library then keeps itself loaded, and must leave the game
// as safe as an unload does.
const OpenWindow openWindows[] = {
    {"PlayDialogLauncher", "Play movie", {"alt"}, "p", false, true},
    {"RecordDialogLauncher", "Record movie", {"alt"}, "r", false, true},
    {"DesyncBoxLauncher", "mirelund", {}, "F1", false, true},
    {"DesyncBoxFreeLibrary", "mirelund", {}, "F1", true, true},
    {"PlayDialogFreeLibrary", "Play movie", {"alt"}, "p", true, false},
};

void PrintTo(const OpenWindow& c, std::ostream* out) { *out << c.name; }

class UnloadWhileOpen : public ::testing::TestWithParam<OpenWindow> {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(startSession("", session, why)) << why;
  }
  void TearDown() override { endSession(session); }
  Session session;
};

TEST_P(UnloadWhileOpen, EndsWhatIsOpenAndLeavesNothingBehind) {
  const OpenWindow& c = GetParam();
  const DWORD pid = session.game.pid;
  // A state whose end the game cannot match: its load ends in the "DESYNC!!!" box.
  Movie state(1, 5);
  state.setEndSnapshot(GameSnapshot{0xDEADu, 1.0, 2.0, 3.0, 4.0});
  ASSERT_TRUE(writeMovie(state, replayFile(session, "mirelund-0.kvx")));
  ASSERT_TRUE(pressKey(c.key, c.modifiers));
  ASSERT_NE(waitForDialog(session, c.title, 10000), nullptr) << "nothing titled " << c.title << " opened";
  HANDLE controller = OpenThread(SYNCHRONIZE, FALSE, GetWindowThreadProcessId(session.overlay, nullptr));
  ASSERT_NE(controller, nullptr);
  const HMODULE library = moduleIn(pid, "mirelund.dll");
  ASSERT_NE(library, nullptr);

  if (c.bare) {
    double ms = 0;
    ASSERT_TRUE(freeLibraryIn(pid, library, 10000, ms)) << "FreeLibrary did not return";
    EXPECT_LT(ms, 3500) << "the unload waits at most 3000 ms";
  } else {
    const UnloadReport unload = unloadWithLauncher(pid);
    EXPECT_EQ(unload.exitCode, 0u) << unload.output;
    EXPECT_GE(unload.ms, 0) << unload.output;
    EXPECT_LT(unload.ms, 3000) << unload.output;
  }

  // Kept loaded exactly when the record says so, and then for a reason.
  const bool stays = moduleLoaded(pid, "mirelund.dll");
  MirelundPresence presence;
  ASSERT_TRUE(presenceOf(pid, presence));
  EXPECT_EQ(stays, presence.pinnedModule == baseOf(library)) << presence.pinReason;
  if (c.mustUnmap) {
    EXPECT_FALSE(stays) << presence.pinReason;
  }

  // Either way the tool's thread ends on its own and takes its windows with it; then no copy runs the tool.
  EXPECT_EQ(WaitForSingleObject(controller, 5000), WAIT_OBJECT_0) << "the tool's thread did not end";
  CloseHandle(controller);
  EXPECT_TRUE(waitFor([&] { return dialogsOf(pid).empty(); }, 3000)) << "a dialog or box of the tool is left";
  EXPECT_TRUE(windowsOf(pid, "QZV_MIRELUND_UI", nullptr).empty());
  ASSERT_TRUE(presenceOf(pid, presence));
  EXPECT_EQ(presence.owner, 0u);

  if (stays) {
    // The launcher tells the kept library apart from one loaded twice, and a load of it starts nothing.
    const UnloadReport again = unloadWithLauncher(pid);
    EXPECT_EQ(again.exitCode, 13u) << again.output;
    EXPECT_NE(again.output.find("keeps itself loaded for the life of the process (" +
                                std::string(presence.pinReason) + ")"),
              std::string::npos)
        << again.output;
    std::string output;
    EXPECT_EQ(runLauncher("--attach " + std::to_string(pid), output), 0u) << output;
    EXPECT_NE(output.find("since an earlier unload and does not start again"), std::string::npos) << output;
    EXPECT_TRUE(windowsOf(pid, "QZV_MIRELUND_UI", nullptr).empty());
  }

  const std::uint32_t ticks = session.game.shared->tick;
  EXPECT_FALSE(clockVirtual(session.game.shared));
  EXPECT_GT(session.game.shared->tick, ticks);
  EXPECT_EQ(WaitForSingleObject(session.game.process, 0), WAIT_TIMEOUT) << "the game died";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnloadWhileOpen, ::testing::ValuesIn(openWindows),
                         [](const ::testing::TestParamInfo<OpenWindow>& info) {
                           return std::string(info.param.name);
                         });

// How the clock was left before the unload, and how the library goes.
struct ClockCase {
  const char* name;
  bool turbo;  // a free run in turbo (the virtual clock ahead of the real one); else a pause (behind)
  bool bare;   // a FreeLibrary without the launcher's request to stop first
};

const ClockCase clockCases[] = {
    {"TurboLauncher", true, false},
    {"PauseLauncher", false, false},
    {"TurboFreeLibrary", true, true},
};

void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

// The clock values the game read from the event ring after seq: each that differs from the one before.
std::vector<std::uint32_t> clockReadings(const StandinShared* shared, std::uint32_t seq) {
  std::vector<std::uint32_t> values;
  for (const StandinEvent& e : eventsAfter(shared, seq))
    if (e.kind == StandinEventClock) values.push_back(e.a);
  return values;
}

// The largest step between two readings in a row, and the largest step back (0 if none went back).
void steps(const std::vector<std::uint32_t>& values, std::int32_t& forward, std::int32_t& back) {
  forward = back = 0;
  for (std::size_t i = 1; i < values.size(); ++i) {
    const std::int32_t d = static_cast<std::int32_t>(values[i] - values[i - 1]);
    if (d > forward) forward = d;
    if (-d > back) back = -d;
  }
}

using ClockAcrossUnload = GameInFolderTest<::testing::TestWithParam<ClockCase>>;

// After turbo the virtual clock is seconds ahead of the real one, after a pause seconds behind. Across the
// unload the game's clock neither goes back nor jumps by more than a frame and the unload's own time, and
// runs at real speed from there; a load after it starts from the game's clock as it is then.
TEST_P(ClockAcrossUnload, TheGamesClockRunsOnFromWhereItWas) {
  const ClockCase& c = GetParam();
  std::string why;
  ASSERT_TRUE(startInFreshFolder("clock", "", false, folder, game, overlay, why)) << why;
  const StandinShared* s = game.shared;
  port(overlay, PortSetMode, 0);
  if (c.turbo) {
    port(overlay, PortSetFrameDelay, 5);
    port(overlay, PortSetPaused, 0);
    Sleep(2500);
  } else {
    port(overlay, PortSetPaused, 1);
    Sleep(3000);
  }
  const std::int32_t ahead = static_cast<std::int32_t>(s->lastClock - timeGetTime());
  if (c.turbo) {
    ASSERT_GT(ahead, 2000) << "the turbo did not take the virtual clock ahead";
  } else {
    ASSERT_LT(ahead, -2000) << "the pause did not leave the virtual clock behind";
  }
  const std::uint32_t from = s->eventCount > 100 ? s->eventCount - 100 : 0;
  const std::uint32_t backwards = s->clockBackwards, dropped = s->ticksDropped;

  long unloadMs = 0;
  if (c.bare) {
    double ms = 0;
    ASSERT_TRUE(freeLibraryIn(game.pid, moduleIn(game.pid, "mirelund.dll"), 10000, ms));
    unloadMs = static_cast<long>(ms + 0.5);
  } else {
    const UnloadReport unload = unloadWithLauncher(game.pid);
    ASSERT_EQ(unload.exitCode, 0u) << unload.output;
    unloadMs = unload.ms;
  }
  ASSERT_FALSE(moduleLoaded(game.pid, "mirelund.dll"));
  Sleep(100);
  const std::uint32_t clockThen = s->lastClock;
  const DWORD realThen = timeGetTime();
  Sleep(300);
  ASSERT_LT(s->eventCount - from, STANDIN_EVENTS) << "the ring moved past the unload";
  const std::vector<std::uint32_t> values = clockReadings(s, from);
  std::int32_t forward = 0, back = 0;
  steps(values, forward, back);
  // A pass of the game may fall between the unload's end and the launcher's report: a little more than both.
  const std::int32_t bound = 16 + unloadMs + 30;
  EXPECT_EQ(back, 0) << "the game's clock went back";
  EXPECT_LE(forward, bound) << "the unload took " << unloadMs << " ms";
  EXPECT_EQ(s->clockBackwards, backwards);
  EXPECT_EQ(s->ticksDropped, dropped) << "the game caught up a jump";
  const std::int32_t game300 = static_cast<std::int32_t>(s->lastClock - clockThen);
  const std::int32_t real300 = static_cast<std::int32_t>(timeGetTime() - realThen);
  EXPECT_NEAR(game300, real300, 30) << "the clock runs at real speed";
  EXPECT_FALSE(clockVirtual(s));

  // Loaded again, the tool takes the game's clock on from where it is.
  const std::uint32_t beforeLoad = s->eventCount;
  const DWORD loadStart = GetTickCount();
  std::string output;
  overlay = loadLibraryInto(game, false, output);
  ASSERT_NE(overlay, nullptr) << output;
  const std::int32_t loadMs = static_cast<std::int32_t>(GetTickCount() - loadStart);
  ASSERT_LT(s->eventCount - beforeLoad, STANDIN_EVENTS) << "the ring moved past the load";
  steps(clockReadings(s, beforeLoad), forward, back);
  EXPECT_EQ(back, 0) << "the game's clock went back at the load";
  EXPECT_LE(forward, 16 + loadMs) << "the load took " << loadMs << " ms";
  EXPECT_TRUE(clockVirtual(s)) << "the tool drives the clock again";
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockAcrossUnload, ::testing::ValuesIn(clockCases),
                         [](const ::testing::TestParamInfo<ClockCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SecondCopy, RefusesToStartSaysWhereTheFirstIsAndTheLauncherNamesTheCopyLeft) {
  StandinProcess game;
  ASSERT_TRUE(startStandin("--pos 520,0", game));
  const std::string pid = std::to_string(game.pid);
  const std::string first = mirelundDllPath();
  const std::string other = windowsPathOf(MIRELUND_OTHER_COPY_DLL);
  std::string output;
  ASSERT_EQ(runLauncher("--attach " + pid, output), 0u) << output;
  ASSERT_NE(toolRunning(game.pid), nullptr);

  ASSERT_EQ(runLauncher("--dll \"" + other + "\" --attach " + pid, output), 0u) << output;
  EXPECT_NE(output.find("note: a copy of mirelund from " + folderOf(first) + " is already loaded"),
            std::string::npos)
      << output;
  std::vector<HWND> boxes;
  ASSERT_TRUE(waitFor([&] { return !(boxes = messageBoxes(game.pid, "mirelund")).empty(); }, 10000));
  const std::string said = staticTexts(boxes.front());
  const std::string expected = "A copy of mirelund is already loaded from " + folderOf(first) +
                               ". This copy, from " + folderOf(other) + ", does not start.";
  EXPECT_TRUE(sameText(said, expected)) << said;
  EXPECT_EQ(windowsOf(game.pid, "QZV_MIRELUND_UI", nullptr).size(), 1u);
  EXPECT_TRUE(clockVirtual(game.shared)) << "the first copy still drives the game";

  // The launcher unloads the first copy loaded, and names the one left.
  UnloadReport unload = unloadWithLauncher(game.pid);
  ASSERT_EQ(unload.exitCode, 0u) << unload.output;
  const std::string note =
      "note: mirelund.dll is still loaded in pid " + pid + " (it was loaded more than once): ";
  const std::size_t at = unload.output.find(note);
  ASSERT_NE(at, std::string::npos) << unload.output;
  const std::size_t end = unload.output.find_first_of("\r\n", at);
  EXPECT_TRUE(sameText(unload.output.substr(at + note.size(), end - at - note.size()), other))
      << unload.output;
  EXPECT_FALSE(clockVirtual(game.shared));
  EXPECT_TRUE(windowsOf(game.pid, "QZV_MIRELUND_UI", nullptr).empty());

  // The other copy goes with its box; loaded again on its own, it runs the tool.
  unload = unloadWithLauncher(game.pid);
  ASSERT_EQ(unload.exitCode, 0u) << unload.output;
  EXPECT_EQ(unload.output.find("note:"), std::string::npos) << unload.output;
  EXPECT_FALSE(moduleLoaded(game.pid, "mirelund.dll"));
  EXPECT_TRUE(waitFor([&] { return dialogsOf(game.pid).empty(); }, 3000));
  ASSERT_EQ(runLauncher("--dll \"" + other + "\" --attach " + pid, output), 0u) << output;
  EXPECT_EQ(output.find("note:"), std::string::npos) << output;
  ASSERT_NE(toolRunning(game.pid), nullptr);
  EXPECT_TRUE(messageBoxes(game.pid, nullptr).empty());
  EXPECT_TRUE(clockVirtual(game.shared));
  unload = unloadWithLauncher(game.pid);
  EXPECT_EQ(unload.exitCode, 0u) << unload.output;
  closeStandin(game);
}

// FreeLibrary only counts a library loaded twice down: the first unload stops the tool and says the library is
// still loaded, a load meanwhile says it does not start again, and once unloaded for good it loads anew.
TEST(LoadedTwice, TheFirstUnloadStopsTheToolAndTheLauncherSaysWhatIsLeft) {
  StandinProcess game;
  ASSERT_TRUE(startStandin("--pos 520,0", game));
  const std::string pid = std::to_string(game.pid);
  std::string output;
  for (int load = 0; load < 2; ++load) ASSERT_EQ(runLauncher("--attach " + pid, output), 0u) << output;
  EXPECT_EQ(output.find("note:"), std::string::npos) << "the same copy again: " << output;
  ASSERT_NE(toolRunning(game.pid), nullptr);
  HANDLE controller =
      OpenThread(SYNCHRONIZE, FALSE,
                 GetWindowThreadProcessId(windowsOf(game.pid, "QZV_MIRELUND_UI", nullptr).front(), nullptr));
  ASSERT_NE(controller, nullptr);

  UnloadReport unload = unloadWithLauncher(game.pid);
  EXPECT_EQ(unload.exitCode, 0u) << unload.output;
  EXPECT_NE(unload.output.find("(it was loaded more than once): "), std::string::npos) << unload.output;
  EXPECT_TRUE(moduleLoaded(game.pid, "mirelund.dll"));
  EXPECT_EQ(WaitForSingleObject(controller, 5000), WAIT_OBJECT_0) << "the tool did not stop";
  CloseHandle(controller);
  EXPECT_TRUE(windowsOf(game.pid, "QZV_MIRELUND_UI", nullptr).empty());
  EXPECT_FALSE(clockVirtual(game.shared));

  const int threads = threadCount(game.pid);
  ASSERT_EQ(runLauncher("--attach " + pid, output), 0u) << output;
  EXPECT_NE(output.find("already and has been stopped"), std::string::npos) << output;
  // A stopped copy starts no thread of its own, so no overlay can come later; the game runs on meanwhile.
  EXPECT_TRUE(waitFor([&] { return threadCount(game.pid) <= threads; }, 3000))
      << threadCount(game.pid) << " threads, " << threads << " before the load";
  const std::uint32_t passes = game.shared->loopPasses;
  EXPECT_TRUE(waitFor([&] { return game.shared->loopPasses > passes + 100; }, 5000)) << "the game stopped";
  EXPECT_TRUE(windowsOf(game.pid, "QZV_MIRELUND_UI", nullptr).empty());
  for (int left = 2; left > 0; --left) {
    unload = unloadWithLauncher(game.pid);
    EXPECT_EQ(unload.exitCode, 0u) << unload.output;
    EXPECT_EQ(unload.output.find("note:") != std::string::npos, left > 1) << unload.output;
  }
  EXPECT_FALSE(moduleLoaded(game.pid, "mirelund.dll"));
  ASSERT_EQ(runLauncher("--attach " + pid, output), 0u) << output;
  EXPECT_EQ(output.find("note:"), std::string::npos) << output;
  EXPECT_NE(toolRunning(game.pid), nullptr);
  EXPECT_TRUE(clockVirtual(game.shared));
  closeStandin(game);
}

// What another program of the same session does to the tool's record, named after the game's process.
enum class Attack {
  ReleaseAtExitProcess,  // opens the library's record for writing and points its release entry at ExitProcess
  NameHeldBeforeLoad,    // holds an object of the record's name before the library is loaded
  RecordOfACopyNotThere  // makes the record beforehand, naming a copy that is not loaded
};

struct RecordAttack {
  const char* name;
  Attack attack;
};

void PrintTo(const RecordAttack& a, std::ostream* out) { *out << a.name; }

const RecordAttack recordAttacks[] = {
    {"ReleaseEntryAtExitProcess", Attack::ReleaseAtExitProcess},
    {"ObjectOfTheNameHeldBeforeTheLoad", Attack::NameHeldBeforeLoad},
    {"RecordNamingACopyNotLoaded", Attack::RecordOfACopyNotThere},
};

class RecordAttackRow : public ::testing::TestWithParam<RecordAttack> {
 protected:
  void SetUp() override { ASSERT_TRUE(startStandin("--pos 520,0", game)); }
  void TearDown() override {
    if (held) CloseHandle(held);
    closeStandin(game);
  }
  std::string recordName() const { return MIRELUND_PRESENCE_PREFIX + std::to_string(game.pid); }

  StandinProcess game;
  HANDLE held = nullptr;  // the attacker's object
};

TEST_P(RecordAttackRow, ChangesNothingTheToolOrTheLauncherDoes) {
  const std::string pid = std::to_string(game.pid);
  std::string output;
  switch (GetParam().attack) {
    case Attack::ReleaseAtExitProcess: {
      ASSERT_EQ(runLauncher("--attach " + pid, output), 0u) << output;
      ASSERT_NE(toolRunning(game.pid), nullptr);
      held = OpenFileMappingA(FILE_MAP_WRITE, FALSE, recordName().c_str());
      ASSERT_NE(held, nullptr) << "the record is not there to be written";
      auto* record =
          static_cast<MirelundPresence*>(MapViewOfFile(held, FILE_MAP_WRITE, 0, 0, sizeof(MirelundPresence)));
      ASSERT_NE(record, nullptr);
      // kernel32 lies at the same address in every process of the session.
      record->releaseEntry = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess"))));
      UnmapViewOfFile(record);
      const UnloadReport unload = unloadWithLauncher(game.pid);
      EXPECT_EQ(unload.exitCode, 14u) << unload.output;
      EXPECT_NE(unload.output.find("the record of mirelund in pid " + pid + " does not hold up: "),
                std::string::npos)
          << unload.output;
      EXPECT_NE(unload.output.find("nothing was run there and the library stays loaded"), std::string::npos)
          << unload.output;
      EXPECT_TRUE(moduleLoaded(game.pid, "mirelund.dll"));
      EXPECT_TRUE(clockVirtual(game.shared)) << "the tool no longer drives the game";
      break;
    }
    case Attack::NameHeldBeforeLoad: {
      held = CreateMutexA(nullptr, FALSE, recordName().c_str());
      ASSERT_NE(held, nullptr);
      ASSERT_EQ(runLauncher("--attach " + pid, output), 0u) << output;
      ASSERT_NE(toolRunning(game.pid), nullptr);
      const std::string other = windowsPathOf(MIRELUND_OTHER_COPY_DLL);
      ASSERT_EQ(runLauncher("--dll \"" + other + "\" --attach " + pid, output), 0u) << output;
      std::vector<HWND> boxes;
      ASSERT_TRUE(waitFor([&] { return !(boxes = messageBoxes(game.pid, "mirelund")).empty(); }, 10000))
          << "the second copy did not refuse to start";
      const std::string said = staticTexts(boxes.front());
      const std::string expected = "A copy of mirelund is already loaded from " +
                                   folderOf(mirelundDllPath()) + ". This copy, from " + folderOf(other) +
                                   ", does not start.";
      EXPECT_TRUE(sameText(said, expected)) << said;
      EXPECT_EQ(windowsOf(game.pid, "QZV_MIRELUND_UI", nullptr).size(), 1u);
      EXPECT_TRUE(clockVirtual(game.shared));
      break;
    }
    case Attack::RecordOfACopyNotThere: {
      held = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(MirelundPresence),
                                recordName().c_str());
      ASSERT_NE(held, nullptr);
      auto* record =
          static_cast<MirelundPresence*>(MapViewOfFile(held, FILE_MAP_WRITE, 0, 0, sizeof(MirelundPresence)));
      ASSERT_NE(record, nullptr);
      record->layout = MIRELUND_PRESENCE_LAYOUT;
      record->owner = 0x10000000;  // no module of the game lies there
      lstrcpyA(record->ownerPath, "C:\\nowhere\\mirelund.dll");
      UnmapViewOfFile(record);
      ASSERT_EQ(runLauncher("--attach " + pid, output), 0u) << output;
      EXPECT_EQ(output.find("note:"), std::string::npos) << output;
      EXPECT_NE(toolRunning(game.pid), nullptr) << "the tool did not start";
      EXPECT_TRUE(messageBoxes(game.pid, nullptr).empty());
      EXPECT_TRUE(clockVirtual(game.shared));
      break;
    }
  }
  EXPECT_EQ(WaitForSingleObject(game.process, 0), WAIT_TIMEOUT) << "the game died";
  const std::uint32_t passes = game.shared->loopPasses;
  EXPECT_TRUE(waitFor([&] { return game.shared->loopPasses > passes + 10; }, 5000)) << "the game stopped";
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordAttackRow, ::testing::ValuesIn(recordAttacks),
                         [](const ::testing::TestParamInfo<RecordAttack>& info) {
                           return std::string(info.param.name);
                         });

// Milliseconds from asking the game to close until its process has ended; its exit code in code.
DWORD timeToExit(StandinProcess& game, DWORD& code) {
  const DWORD start = GetTickCount();
  PostMessageA(game.window, WM_CLOSE, 0, 0);
  WaitForSingleObject(game.process, 10000);
  const DWORD took = GetTickCount() - start;
  code = stopStandin(game);
  return took;
}

TEST(GameExit, WithTheToolAtWorkTheGameEndsAsFastAsWithout) {
  // A second thread that calls the replacements as fast as it can: at process exit the system ends it
  // anywhere, also inside one, where no wait for it could ever end.
  const char* const args = "--pos 520,0 --clock-thread 0 --thread-blits";
  StandinProcess bare, tooled;
  ASSERT_TRUE(startStandin(args, bare));
  ASSERT_TRUE(startStandin(args, tooled));
  std::string output;
  ASSERT_NE(loadLibraryInto(tooled, true, output), nullptr) << output;
  ASSERT_TRUE(clockVirtual(tooled.shared));
  // The second thread is inside the replacements again and again when the game is told to close.
  const std::uint32_t reads = tooled.shared->threadClockReads, blits = tooled.shared->threadBlits;
  ASSERT_TRUE(waitFor(
      [&] {
        return tooled.shared->threadClockReads > reads + 500 && tooled.shared->threadBlits > blits + 500;
      },
      10000))
      << "the game's second thread does not call the replacements";
  DWORD bareCode = 0, tooledCode = 0;
  const DWORD without = timeToExit(bare, bareCode);
  const DWORD with = timeToExit(tooled, tooledCode);
  EXPECT_EQ(bareCode, 0u);
  EXPECT_EQ(tooledCode, 0u) << "the game did not end by itself";
  EXPECT_LT(with, without + 500) << with << " ms with the tool, " << without << " ms without";
  closeStandin(bare);
  closeStandin(tooled);
}

}  // namespace
