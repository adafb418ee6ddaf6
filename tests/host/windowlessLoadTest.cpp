// The real library loaded into this test process, where start-up fails after the imports were replaced:
// there is no window, or the overlay cannot be created. The failure is shown, the game has its real clock
// again by then, and an unload neither posts nor waits.
#include <windows.h>
#include <mmsystem.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <set>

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

// A window of this process for start-up to find, and the overlay's window class already registered
// for the library's instance: start-up gets past the game window and the replay folder, then cannot
// create the overlay.
TEST(FailedStartUp, AnOverlayThatCannotBeCreatedShowsInitializationFailedAndHandsTheClockBack) {
  // Everything that allocates comes before the trial mapping: between its release and the load nothing may
  // take the address range it freed, or the load lands elsewhere.
  HWND game = CreateWindowExA(0, "STATIC", "game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(game, nullptr);
  const std::string path = mirelundDllPath();
  HMODULE mapped = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(mapped, nullptr);
  WNDCLASSEXA taken = {};
  taken.cbSize = sizeof taken;
  taken.lpfnWndProc = DefWindowProcA;
  taken.hInstance = mapped;
  taken.lpszClassName = "QZV_MIRELUND_UI";
  ASSERT_NE(RegisterClassExA(&taken), 0);
  FreeLibrary(mapped);
  struct Unregister {
    HMODULE instance;
    ~Unregister() { UnregisterClassA("QZV_MIRELUND_UI", instance); }
  } unregister{mapped};
  HMODULE library = LoadLibraryA(path.c_str());
  ASSERT_NE(library, nullptr) << GetLastError();
  ASSERT_EQ(library, mapped)
      << "loaded at another address: the class registered for it does not stand in the way";
  HWND box = waitForBox("mirelund");
  ASSERT_NE(box, nullptr) << "no message box captioned mirelund";
  EXPECT_EQ(staticTexts(box), "Initialization FAILED");
  EXPECT_TRUE(windowsOf(GetCurrentProcessId(), "QZV_MIRELUND_UI", nullptr).empty());

  EXPECT_TRUE(clockMovesPast(clockThroughSlot())) << "the clock stands still after the failed start-up";

  ASSERT_TRUE(dismiss(box));
  EXPECT_TRUE(FreeLibrary(library));
  DestroyWindow(game);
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
