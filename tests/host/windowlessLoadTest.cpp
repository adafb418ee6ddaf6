// The real library loaded into this test process, where start-up fails after the imports were replaced:
// there is no window, or the overlay cannot be created. The failure is shown, the game has its real clock
// again by then, and an unload neither posts nor waits.
#include <windows.h>
#include <mmsystem.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <set>

#include "host/toolPhase.h"
#include "tests/host/hostRig.h"
#include "tests/support/standinProcess.h"

namespace {

std::set<DWORD> threadsOfThisProcess() {
  std::set<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return ids;
}

// Whether the clock read through this program's slot moves past the value within two seconds: a real clock
// does at once, the virtual one (nobody advances it here) never.
bool clockMovesPast(DWORD value) {
  return waitFor([&] { return static_cast<LONG>(clockThroughSlot() - value) > 0; }, 2000);
}

// The tool's record says which start-up step failed, for the launcher to name.
void expectFailedAt(StartUpStep step) {
  MirelundPresence presence;
  ASSERT_TRUE(presenceOf(GetCurrentProcessId(), presence));
  EXPECT_EQ(presence.startUpEnded, 1u);
  EXPECT_EQ(presence.startUpFailedStep, static_cast<std::uint32_t>(step))
      << "the record names " << startUpStepText(static_cast<StartUpStep>(presence.startUpFailedStep));
}

HWND waitForBox(const char* caption) {
  for (int i = 0; i < 10000; ++i) {
    std::vector<HWND> boxes = messageBoxes(GetCurrentProcessId(), caption);
    if (!boxes.empty()) return boxes.front();
    Sleep(1);
  }
  return nullptr;
}

TEST(WindowlessLoad, ShowsInitializationFailedHandsTheClockBackAndUnloadsAtOnce) {
  const std::set<DWORD> before = threadsOfThisProcess();
  HMODULE library = LoadLibraryA(mirelundDllPath().c_str());
  ASSERT_NE(library, nullptr) << GetLastError();

  HWND box = waitForBox("mirelund");
  ASSERT_NE(box, nullptr) << "no message box captioned mirelund";
  EXPECT_EQ(staticTexts(box), "Initialization FAILED");
  EXPECT_TRUE(windowsOf(GetCurrentProcessId(), "QZV_MIRELUND_UI", nullptr).empty())
      << "no overlay after a failure";
  expectFailedAt(StartUpStep::GameWindow);

  // The imports were replaced before the failing step; while the box waits, the clock is the real one.
  EXPECT_TRUE(moduleLoaded(GetCurrentProcessId(), "dbghelp.dll"))
      << "start-up failed before the import patch";
  EXPECT_TRUE(clockMovesPast(clockThroughSlot())) << "the clock stands still after the failed start-up";

  std::set<DWORD> started;
  for (DWORD id : threadsOfThisProcess()) {
    if (!before.count(id)) started.insert(id);
  }
  ASSERT_EQ(started.size(), 1u) << "the library starts exactly one thread";
  HANDLE controller = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, *started.begin());
  ASSERT_NE(controller, nullptr);

  ASSERT_TRUE(dismiss(box));
  ASSERT_EQ(WaitForSingleObject(controller, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(controller, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(controller);

  // Nothing is left to stop: the unload must not run out the 3000 ms bound of its wait.
  const DWORD start = GetTickCount();
  EXPECT_TRUE(FreeLibrary(library));
  EXPECT_LT(GetTickCount() - start, 1500u);
  EXPECT_TRUE(messageBoxes(GetCurrentProcessId(), nullptr).empty());

  // Unloaded, the library hands the real clock back.
  EXPECT_TRUE(clockMovesPast(clockThroughSlot()));
}

// A window of this process for start-up to find, and the overlay's window class already registered for the
// library's instance before the library is loaded: start-up gets past the game window and the replay folder,
// then cannot create the overlay. The window and the class go with it.
struct OverlayClassTaken {
  HWND game = nullptr;
  HMODULE library = nullptr;
  HMODULE mapped = nullptr;
  ~OverlayClassTaken() {
    if (game) DestroyWindow(game);
    if (mapped) UnregisterClassA("QZV_MIRELUND_UI", mapped);
  }
};

// Loads the library with the class taken: maps it once to learn its address, registers the class there and
// unmaps it. Everything that allocates comes before the trial mapping: between its release and the load
// nothing may take the address range it freed, or the load lands elsewhere.
void loadWithOverlayClassTaken(OverlayClassTaken& taken) {
  taken.game = CreateWindowExA(0, "STATIC", "game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(taken.game, nullptr);
  const std::string path = mirelundDllPath();
  HMODULE mapped = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(mapped, nullptr);
  WNDCLASSEXA overlayClass = {};
  overlayClass.cbSize = sizeof overlayClass;
  overlayClass.lpfnWndProc = DefWindowProcA;
  overlayClass.hInstance = mapped;
  overlayClass.lpszClassName = "QZV_MIRELUND_UI";
  ASSERT_NE(RegisterClassExA(&overlayClass), 0);
  FreeLibrary(mapped);
  taken.mapped = mapped;
  taken.library = LoadLibraryA(path.c_str());
  ASSERT_NE(taken.library, nullptr) << GetLastError();
  ASSERT_EQ(taken.library, mapped)
      << "loaded at another address: the class registered for it does not stand in the way";
}

TEST(FailedStartUp, AnOverlayThatCannotBeCreatedShowsInitializationFailedAndHandsTheClockBack) {
  OverlayClassTaken taken;
  ASSERT_NO_FATAL_FAILURE(loadWithOverlayClassTaken(taken));
  HWND box = waitForBox("mirelund");
  ASSERT_NE(box, nullptr) << "no message box captioned mirelund";
  EXPECT_EQ(staticTexts(box), "Initialization FAILED");
  EXPECT_TRUE(windowsOf(GetCurrentProcessId(), "QZV_MIRELUND_UI", nullptr).empty());
  expectFailedAt(StartUpStep::Overlay);

  EXPECT_TRUE(clockMovesPast(clockThroughSlot())) << "the clock stands still after the failed start-up";

  ASSERT_TRUE(dismiss(box));
  EXPECT_TRUE(FreeLibrary(taken.library));
}

// The same failure, and the launcher attached to the process: it names the step, which the box cannot.
TEST(FailedStartUp, TheLauncherNamesTheStepThatFailed) {
  OverlayClassTaken taken;
  ASSERT_NO_FATAL_FAILURE(loadWithOverlayClassTaken(taken));
  HWND box = waitForBox("mirelund");
  ASSERT_NE(box, nullptr) << "no message box captioned mirelund";

  const std::string pid = std::to_string(GetCurrentProcessId());
  std::string output;
  EXPECT_EQ(runLauncher("--attach " + pid, output), 0u) << output;
  EXPECT_NE(output.find("note: the start-up of mirelund in pid " + pid +
                        " failed at creating the overlay window; the tool does not run"),
            std::string::npos)
      << output;

  ASSERT_TRUE(dismiss(box));
  // The launcher's load counted the library once more.
  EXPECT_TRUE(FreeLibrary(taken.library));
  EXPECT_TRUE(FreeLibrary(taken.library));
}

TEST(WindowlessLoad, DummyIsTheOnlyExportAndDoesNothing) {
  HMODULE library = LoadLibraryExA(mirelundDllPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(library, nullptr);
  auto dummy = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "dummy")));
  ASSERT_NE(dummy, nullptr);
  dummy();
  auto* base = reinterpret_cast<unsigned char*>(library);
  auto* nt =
      reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  EXPECT_EQ(exports->NumberOfFunctions, 1u);
  ASSERT_EQ(exports->NumberOfNames, 1u);
  EXPECT_STREQ(
      reinterpret_cast<const char*>(base + reinterpret_cast<DWORD*>(base + exports->AddressOfNames)[0]),
      "dummy");
  FreeLibrary(library);
}

}  // namespace
