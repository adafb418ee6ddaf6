#include "host/controllerThread.h"

#include <process.h>

#include <atomic>

#include "gamelink/gameWindow.h"
#include "host/importPatch.h"
#include "movie/movieCommands.h"
#include "overlay/overlayWindow.h"

namespace {

HINSTANCE instance = nullptr;
HANDLE threadHandle = nullptr;
unsigned threadId = 0;
HMODULE threadModule = nullptr;

// Set by the unload before it posts the quit: the thread then ends without the loader lock.
std::atomic<bool> unloading{false};

constexpr DWORD stopWaitMs = 3000;
const char* const caption = "mirelund";

[[noreturn]] void endForUnload(unsigned code) {
  // The unload holds the loader lock, which an ordinary thread exit needs, so a wait for a
  // returning thread would always run out its full bound. This thread has finished its work;
  // ending it here lets the wait return at once and runs no code of this library afterwards.
  destroyOverlay();
  TerminateThread(GetCurrentThread(), code);
  for (;;) Sleep(INFINITE);
}

}  // namespace

HINSTANCE libraryInstance() { return instance; }

bool startControllerThread(HMODULE module) {
  threadModule = module;
  unloading.store(false);
  uintptr_t handle = _beginthreadex(nullptr, 0, &controllerMain, nullptr, 0, &threadId);
  if (handle == 0) {
    threadId = 0;
    return false;
  }
  threadHandle = reinterpret_cast<HANDLE>(handle);
  return true;
}

bool stopControllerThread() {
  if (!threadHandle) return true;
  DWORD code = 0;
  if (GetExitCodeThread(threadHandle, &code) && code == STILL_ACTIVE) {
    unloading.store(true);
    const DWORD start = GetTickCount();
    // A thread that has no message queue yet cannot take the quit: try again until the bound.
    while (!PostThreadMessageA(threadId, WM_QUIT, 0, 0) && GetTickCount() - start < stopWaitMs) {
      if (WaitForSingleObject(threadHandle, 1) == WAIT_OBJECT_0) break;
    }
    const DWORD spent = GetTickCount() - start;
    if (WaitForSingleObject(threadHandle, spent < stopWaitMs ? stopWaitMs - spent : 0) != WAIT_OBJECT_0) {
      // The thread did not answer (a game that stopped reading its clock keeps it in a wait).
      // It must not run this library's code once it is unmapped, nor may its hooks stay set.
      SuspendThread(threadHandle);
      unsetHook();
    }
  }
  CloseHandle(threadHandle);
  threadHandle = nullptr;
  threadId = 0;
  return true;
}

unsigned __stdcall controllerMain(void*) {
  unsigned code = 1;
  if (!startUp(threadModule)) {
    MessageBoxA(nullptr, "Initialization FAILED", caption, MB_OK);
  } else {
    if (!setHook()) MessageBoxA(nullptr, "setHook() failed", "m", MB_OK);
    const int result = UI::loop();
    if (result != 0) MessageBoxA(nullptr, "UI::loop() ABORTED", caption, MB_OK);
    code = shutDown() ? static_cast<unsigned>(result) : 1u;
  }
  if (unloading.load()) endForUnload(code);
  return code;
}

bool startUp(HMODULE module) {
  instance = module;
  if (!loadDbgHelp()) return false;
  if (!interceptImports(interceptionTable, interceptionSkipList)) return false;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  if (!findGameWindow()) return false;
  if (!initReplayDirectory()) return false;
  return createOverlay("Press Ctrl-P to setup addresses");
}

bool shutDown() {
  const bool overlayDone = shutdownOverlay();
  const bool hooksDone = unsetHook();
  const bool dbgHelpDone = freeDbgHelp();
  return overlayDone && hooksDone && dbgHelpDone;
}
