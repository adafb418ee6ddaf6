// A library of Windows that the tool loads at run time, planted in the game's folder under its name and
// preferred by the load order (the test runs with WINEDLLOVERRIDES "dbghelp=n,b": native first, from the
// program's folder, as Windows takes a library that is not a known one): the tool takes the system's, and the
// planted one never runs in the game.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/host/hostRig.h"
#include "tests/support/gameFolder.h"
#include "tests/support/standinProcess.h"
#include "tests/support/windowsPath.h"

namespace {

// The game copied into a folder of its own, started from there.
struct CopiedGame : ::testing::Test {
  std::string folder;
  StandinProcess game;

  void SetUp() override {
    folder = makeFreshGameFolder("planted");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(CopyFileA(standinExePath().c_str(), exe().c_str(), FALSE));
  }
  void TearDown() override {
    closeStandin(game);
    if (!folder.empty()) removeTree(folder);
  }
  std::string exe() const { return folder + "\\mirelund-standin.exe"; }

  bool start() {
    std::string line = "\"" + exe() + "\" --pos 520,0";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(exe().c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &info))
      return false;
    CloseHandle(info.hThread);
    game.process = info.hProcess;
    game.pid = info.dwProcessId;
    waitFor(
        [&] {
          if (!game.shared) game.shared = openShared(game.pid, game.mapping);
          return (game.shared && game.shared->magic == STANDIN_MAGIC) ||
                 WaitForSingleObject(game.process, 0) == WAIT_OBJECT_0;
        },
        20000);
    if (!game.shared || game.shared->magic != STANDIN_MAGIC) return false;
    game.window = reinterpret_cast<HWND>(static_cast<uintptr_t>(game.shared->hwnd));
    return true;
  }
};

TEST_F(CopiedGame, APlantedDebugHelpLibraryNeverRunsAndTheToolStarts) {
  const std::string planted = folder + "\\dbghelp.dll";
  ASSERT_TRUE(CopyFileA(windowsPathOf(MIRELUND_PLANTED_FIXTURE_DLL).c_str(), planted.c_str(), FALSE));
  ASSERT_TRUE(start());
  std::string output;
  ASSERT_EQ(runLauncher("--attach " + std::to_string(game.pid), output), 0u) << output;
  const HWND overlay = waitForOverlay(game.pid, 20000, true);
  EXPECT_FALSE(fileExists(planted + ".ran")) << "the planted library ran in the game";
  ASSERT_NE(overlay, nullptr) << "the tool did not start";
  ASSERT_TRUE(overlayAnswers(overlay));
  EXPECT_TRUE(messageBoxes(game.pid, nullptr).empty()) << "start-up failed";
  EXPECT_TRUE(clockVirtual(game.shared));
}

}  // namespace
