// The real library unloaded during its start-up, in a process that has a game window of its own (a thread
// that pumps its messages and reads the clock through its import slot): the unload comes at different
// moments of start-up, after the launcher's request to stop or as a bare FreeLibrary right after the load.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/host/hostRig.h"
#include "tests/support/standinProcess.h"

namespace {

// A visible window and a loop that pumps its messages and reads the clock through this program's slot.
class OwnGame {
 public:
  OwnGame() {
    thread_ = std::thread([this] { run(); });
    waitFor([this] { return window_ != nullptr && clock_ != 0; }, 10000);
  }
  ~OwnGame() {
    PostMessageA(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  DWORD lastClock() const { return clock_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcA(window, message, w, l);
  }
  void run() {
    WNDCLASSA type = {};
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "OwnGame";
    RegisterClassA(&type);
    HWND window = CreateWindowExA(0, "OwnGame", "own game", WS_OVERLAPPEDWINDOW, 600, 0, 200, 150, nullptr,
                                  nullptr, type.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    window_ = window;
    for (;;) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return;
        DispatchMessageA(&message);
      }
      clock_ = clockThroughSlot();
      Sleep(1);
    }
  }
  std::atomic<HWND> window_{nullptr};
  std::atomic<DWORD> clock_{0};
  std::thread thread_;
};

// Whether the game's clock moves with real time: within two seconds it reads a value that is not a whole number of
// frames from the first. A clock that stands still or moves in frames never does.
bool clockReal(const OwnGame& game) {
  const DWORD first = game.lastClock();
  return waitFor(
      [&] {
        const DWORD moved = game.lastClock() - first;
        return moved != 0 && moved % 16 != 0;
      },
      2000);
}

// What an unload must leave: no module, no window or thread of the tool, no copy counted as running it, the
// real clock for the game.
void expectNothingLeft(const OwnGame& game, int threadsBefore) {
  const DWORD pid = GetCurrentProcessId();
  EXPECT_EQ(GetModuleHandleA("mirelund.dll"), nullptr);
  EXPECT_TRUE(waitFor([&] { return threadCount(pid) == threadsBefore; }, 3000))
      << threadCount(pid) << " threads, " << threadsBefore << " before";
  EXPECT_TRUE(windowsOf(pid, "QZV_MIRELUND_UI", nullptr).empty());
  EXPECT_TRUE(dialogsOf(pid).empty()) << "a box of the tool is left";
  MirelundPresence presence;
  ASSERT_TRUE(presenceOf(pid, presence));
  EXPECT_EQ(presence.owner, 0u);
  EXPECT_EQ(presence.pinnedModule, 0u) << presence.pinReason;
  EXPECT_TRUE(clockReal(game));
}

TEST(StartUpUnload, AStopRequestDuringStartUpLetsItFinishThenEverythingGoes) {
  OwnGame game;
  // The first trace starts a thread of googletest's own: count from after it.
  SCOPED_TRACE("a game window of this process");
  const int threadsBefore = threadCount(GetCurrentProcessId());
  for (DWORD delay : {0u, 1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u}) {
    SCOPED_TRACE("stop requested " + std::to_string(delay) + " ms after the load");
    HMODULE library = LoadLibraryA(mirelundDllPath().c_str());
    ASSERT_NE(library, nullptr) << GetLastError();
    Sleep(delay);  // the moment of start-up the stop comes at: real time on purpose
    // What the launcher does before it frees the library: the record's routine on a thread of its own.
    MirelundPresence presence;
    ASSERT_TRUE(presenceOf(GetCurrentProcessId(), presence));
    auto* stop = reinterpret_cast<LPTHREAD_START_ROUTINE>(static_cast<std::uintptr_t>(presence.releaseEntry));
    HANDLE stopping = CreateThread(nullptr, 0, stop, nullptr, 0, nullptr);
    ASSERT_NE(stopping, nullptr);
    ASSERT_EQ(WaitForSingleObject(stopping, 10000), WAIT_OBJECT_0);
    DWORD stopped = 1;
    GetExitCodeThread(stopping, &stopped);
    CloseHandle(stopping);
    EXPECT_EQ(stopped, 0u) << "the tool did not stop";
    const DWORD start = GetTickCount();
    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_LT(GetTickCount() - start, 1000u) << "nothing was left to wait for";
    expectNothingLeft(game, threadsBefore);
    if (HasFailure()) break;
  }
}

// Without the request to stop the unload holds the loader's lock from the start, which start-up may need
// (loading dbghelp.dll, creating its window): then the library keeps itself loaded rather than have its
// thread run on in code that is gone. Either way the game is left as safe as after an unload.
TEST(StartUpUnload, AFreeLibraryRightAfterTheLoadLeavesTheGameSafe) {
  OwnGame game;
  const DWORD pid = GetCurrentProcessId();
  const int threadsBefore = threadCount(pid);
  HMODULE library = LoadLibraryA(mirelundDllPath().c_str());
  ASSERT_NE(library, nullptr) << GetLastError();
  const DWORD start = GetTickCount();
  ASSERT_TRUE(FreeLibrary(library));
  EXPECT_LT(GetTickCount() - start, 3500u);
  MirelundPresence presence;
  ASSERT_TRUE(presenceOf(pid, presence));
  const bool stays = GetModuleHandleA("mirelund.dll") != nullptr;
  EXPECT_EQ(stays, presence.pinnedModule != 0) << presence.pinReason;
  std::printf("the library %s\n",
              stays ? ("stays loaded: " + std::string(presence.pinReason)).c_str() : "was unloaded");
  EXPECT_TRUE(waitFor([&] { return threadCount(pid) == threadsBefore; }, 5000));
  EXPECT_TRUE(waitFor(
      [&] { return windowsOf(pid, "QZV_MIRELUND_UI", nullptr).empty() && dialogsOf(pid).empty(); }, 5000));
  ASSERT_TRUE(presenceOf(pid, presence));
  EXPECT_EQ(presence.owner, 0u);
  EXPECT_TRUE(clockReal(game));
}

}  // namespace
