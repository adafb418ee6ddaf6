#include "host/controllerThread.h"

#include <process.h>

#include <atomic>

#include "editor/inputEditor.h"
#include "gamelink/gameWindow.h"
#include "host/importPatch.h"
#include "movie/movieCommands.h"
#include "overlay/overlayWindow.h"
#include "timing/frameClock.h"

namespace {

HINSTANCE instance = nullptr;
HANDLE threadHandle = nullptr;
unsigned threadId = 0;
HMODULE threadModule = nullptr;

// Set by the system's own code while the thread exits, after every line of this library has run.
HANDLE threadFinished = nullptr;

// Set by the unload before it posts the quit.
std::atomic<bool> unloading{false};

constexpr DWORD stopWaitMs = 3000;
const char* const caption = "mirelund";

// The unload holds the loader lock, which a thread needs to finish exiting, so waiting for the
// thread's handle there would always run out its whole bound. Instead the exiting thread signals
// threadFinished from a fiber-local-storage callback, which the system runs after the thread has
// left this library's code and before it waits for the loader lock. The callback is SetEvent
// itself (same calling convention and argument), so no code of this library runs at that point.
void signalFinishedOnExit() {
  auto setEvent = reinterpret_cast<PFLS_CALLBACK_FUNCTION>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetEvent")));
  if (!setEvent || !threadFinished) return;
  const DWORD slot = FlsAlloc(setEvent);
  if (slot != FLS_OUT_OF_INDEXES) FlsSetValue(slot, threadFinished);
}

// Nothing may leave the thread as an exception (the runtime would end the game): a start-up or a loop
// that throws has failed like one that returns so.
bool startUpCaught(HMODULE module) {
  try {
    return startUp(module);
  } catch (...) {
    return false;
  }
}

int loopCaught() {
  try {
    return UI::loop();
  } catch (...) {
    return 1;
  }
}

}  // namespace

HINSTANCE libraryInstance() { return instance; }

bool startControllerThread(HMODULE module) {
  threadModule = module;
  unloading.store(false);
  threadFinished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  uintptr_t handle = _beginthreadex(nullptr, 0, &controllerMain, nullptr, 0, &threadId);
  if (handle == 0) {
    threadId = 0;
    if (threadFinished) CloseHandle(threadFinished);
    threadFinished = nullptr;
    return false;
  }
  threadHandle = reinterpret_cast<HANDLE>(handle);
  return true;
}

bool stopControllerThread() {
  if (!threadHandle) return true;
  DWORD code = 0;
  bool finished = true;
  if (GetExitCodeThread(threadHandle, &code) && code == STILL_ACTIVE) {
    unloading.store(true);
    const DWORD start = GetTickCount();
    HANDLE ends[] = {threadFinished, threadHandle};
    const DWORD count = threadFinished ? 2 : 1;
    HANDLE* waitOn = threadFinished ? ends : ends + 1;
    // A thread that has no message queue yet cannot take the quit: try again until the bound.
    while (!PostThreadMessageA(threadId, WM_QUIT, 0, 0) && GetTickCount() - start < stopWaitMs) {
      if (WaitForMultipleObjects(count, waitOn, FALSE, 1) != WAIT_TIMEOUT) break;
    }
    const DWORD spent = GetTickCount() - start;
    finished = WaitForMultipleObjects(count, waitOn, FALSE, spent < stopWaitMs ? stopWaitMs - spent : 0) != WAIT_TIMEOUT;
    if (!finished) {
      // The thread did not answer (a game that stopped reading its clock keeps it waiting). It
      // must not run this library's code once it is unmapped, nor may its hooks stay set.
      SuspendThread(threadHandle);
      unsetHook();
    }
  }
  CloseHandle(threadHandle);
  // A suspended thread may still signal the event one day: then it stays.
  if (finished && threadFinished) CloseHandle(threadFinished);
  threadFinished = nullptr;
  threadHandle = nullptr;
  threadId = 0;
  return true;
}

unsigned __stdcall controllerMain(void*) {
  signalFinishedOnExit();
  unsigned code = 1;
  if (!startUpCaught(threadModule)) {
    // Nothing would advance the virtual clock from here on. Before the box waits for the user, the
    // game gets its real functions back, also in the modules patched before one that failed.
    restorePatchedImports();
    MessageBoxA(nullptr, "Initialization FAILED", caption, MB_OK);
  } else {
    // The tool runs on without hooks (the hook toggle tries again), so the replacements stay.
    if (!setHook()) MessageBoxA(nullptr, "setHook() failed", "m", MB_OK);
    const int result = loopCaught();
    if (result != 0) MessageBoxA(nullptr, "UI::loop() ABORTED", caption, MB_OK);
    code = shutDown() ? static_cast<unsigned>(result) : 1u;
  }
  // The system would destroy the window as the thread exits, after the library is gone, and
  // call its window procedure on the way; a later load also needs the class name free again.
  if (unloading.load()) {
    releaseInputEditor();
    destroyOverlay();
  }
  return code;
}

bool startUp(HMODULE module) {
  instance = module;
  if (!loadDbgHelp()) return false;
  if (!interceptImports(interceptionTable, interceptionSkipList)) return false;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  if (!findGameWindow()) return false;
  setGateThread(GetWindowThreadProcessId(gameWindow(), nullptr));
  if (!initReplayDirectory()) return false;
  return createOverlay("Press Ctrl-P to setup addresses");
}

bool shutDown() {
  const bool overlayDone = shutdownOverlay();
  const bool hooksDone = unsetHook();
  // Releasing a library needs the loader lock, which the unload holds while it waits for this
  // thread: dbghelp.dll then stays loaded rather than the thread waiting out the whole bound.
  const bool dbgHelpDone = unloading.load() ? true : freeDbgHelp();
  return overlayDone && hooksDone && dbgHelpDone;
}
