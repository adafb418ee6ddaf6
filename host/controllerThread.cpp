#include "host/controllerThread.h"

#include <atomic>
#include <string>
#include <vector>

#include "editor/inputEditor.h"
#include "gamelink/gameWindow.h"
#include "host/importPatch.h"
#include "host/lastingEntries.h"
#include "host/libraryModule.h"
#include "host/presence.h"
#include "host/toolPhase.h"
#include "movie/movieCommands.h"
#include "movie/verifyRun.h"
#include "overlay/overlayWindow.h"
#include "overlay/statusLine.h"
#include "runcontrol/hotkeys.h"
#include "runcontrol/loadSpeed.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "runcontrol/stalledWait.h"
#include "timing/frameClock.h"

namespace {

// Where the tool is, and whether it is stopping, is its phase (host/toolPhase.h). Besides it, the controller
// thread and the unload keep only these.
HANDLE threadHandle = nullptr;
DWORD threadId = 0;
// A reference of the library's own on each library it imports (see holdImports).
std::vector<HMODULE> heldImports;
// Whether this copy runs the tool; a copy loaded while another runs it only says so.
bool runsTool = false;
std::string refusal;
// Set when the unload gave up waiting and keeps the library loaded: the controller thread then finishes
// letting go on its own, with the library's objects still alive.
std::atomic<bool> pinned{false};
// Set by the controller thread as the last thing it does in this library.
std::atomic<bool> controllerDone{false};
// Set by the controller thread once its loop has ended and a recording in progress has been saved (or failed to).
std::atomic<bool> recordingKept{false};

constexpr DWORD stopWaitMs = 3000;
constexpr DWORD askAgainMs = 20;
// How long the game's end waits for a recording to be saved: time for the largest movie to be written.
constexpr DWORD gameEndWaitMs = 5000;
// The part of the unload's bound that a recording's save may take before the game gets its clock back.
constexpr DWORD unloadSaveWaitMs = 2000;
const char* const caption = "mirelund";
// How often the loop's thread looks whether a periodic autosave is due.
constexpr UINT autosaveLookMs = 250;

DWORD WINAPI controllerMain(void*);

bool timeLeft(DWORD start) { return GetTickCount() - start < stopWaitMs; }

// Start-up and the unload take turns: the unload hands the patched slots back only once no start-up runs
// (start-up fills the list of slots), and, the tool stopping, none begins after that.
bool startUpOver(DWORD start) {
  while (toolPhase() == ToolPhase::Starting) {
    if (!timeLeft(start)) return false;
    Sleep(1);
  }
  return true;
}

// The tool's dialogs and message boxes (all of the dialog class) end on WM_CLOSE; under Wine a posted
// quit does not end them.
BOOL CALLBACK closeDialog(HWND window, LPARAM) {
  char name[16] = "";
  if (GetClassNameA(window, name, sizeof name) && lstrcmpA(name, "#32770") == 0)
    PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

// Asks the controller thread to end: its waits give up, its dialogs and boxes close, its loop gets the quit.
// Asked again while waiting: a box may open meanwhile, or the thread's queue come into being.
void askToStop() {
  askToolToStop();
  if (!threadId) return;
  EnumThreadWindows(threadId, closeDialog, 0);
  PostThreadMessageA(threadId, WM_QUIT, 0, 0);
}

// The game's window is about to go, on the game's thread, and the process with it: a recording in progress
// is saved first. The tool stops as for an unload, and the controller thread saves the recording as it ends,
// while this thread waits for it and handles the messages the controller thread sends it meanwhile (a frame's
// keys, the key-ups of letting go), so that neither waits for the other. In other modes nothing is lost, and
// the game goes on ending at once.
void stopAsTheGameEnds() {
  const HANDLE controller = threadHandle;
  if (!recordingToKeep() || !controller) return;
  const DWORD start = GetTickCount();
  for (;;) {
    askToStop();
    const DWORD waited = GetTickCount() - start;
    if (waited >= gameEndWaitMs) return;
    const DWORD left = gameEndWaitMs - waited;
    const DWORD woke = MsgWaitForMultipleObjects(1, &controller, FALSE, left < askAgainMs ? left : askAgainMs,
                                                 QS_SENDMESSAGE);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return;
    MSG sent;
    if (woke == WAIT_OBJECT_0 + 1) PeekMessageA(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// The unload under the loader lock hands the game its clock back at once, and the game runs on: a recording in
// progress is first left time to be saved with the game's state at the stop as its end.
void waitForRecordingKept(DWORD start) {
  if (!runsTool || !recordingToKeep()) return;
  DWORD asked = GetTickCount();
  while (!recordingKept.load() && GetTickCount() - start < unloadSaveWaitMs) {
    if (GetTickCount() - asked >= askAgainMs) {
      askToStop();
      asked = GetTickCount();
    }
    Sleep(1);
  }
}

// The virtual clock stops and the clock's entry hands the game the real clock plus what it was ahead then: the
// game's time runs on from the last value it saw, at real speed, wherever the virtual clock had got to (ahead
// after turbo, behind after a pause). Done before the slots are handed back, which leave the clock's alone.
void handTheClockOn() {
  if (runsTool) handClockOn(stopVirtualClock());
}

void releaseIfDone() {
  if (pinned.load() && controllerDone.load()) releaseTool(libraryModule());
}

// The ways the controller thread ends its work; a thread that stops after its loop ended runs both lists.
enum Ending : unsigned {
  StartUpFailed = 1,  // a start-up step failed: nothing would advance the clock, before the box waits
  LoopEnded = 2,      // the loop has ended (the stop's quit message, or a failure)
  Stopped = 4,        // the tool is stopping: an unload, the launcher's request, the game's end
};

// A step that cannot fail, in the table as one that succeeded.
template <auto step>
bool always() {
  step();
  return true;
}

// Releasing a library needs the loader's lock, which the unload holds while it waits for this thread:
// dbghelp.dll then stays loaded rather than the thread waiting out the whole bound.
bool freeDbgHelpStep() { return toolUnloading() || freeDbgHelp(); }

struct TeardownStep {
  bool (*run)();
  unsigned endings;  // the Ending values that run it
};

// The one teardown, in its order. A step that a second list runs again does nothing more.
//
//   step                      start-up failed   loop ended   stopped
//   let go of the held keys                                     x
//   take the hooks off                               x          x
//   close the input editor                                      x
//   destroy the overlay                                         x
//   hand the game its clock          x                          x
//   restore the patched imports      x                          x
//   release dbghelp.dll                              x          x     (not under the unload's loader lock)
//
// A start-up that failed undoes nothing more (the hooks were never set, the overlay never made); the import
// patches stay only while the tool runs.
const TeardownStep teardown[] = {
    {always<releaseHeldKeys>, Stopped},
    {unsetHook, LoopEnded | Stopped},
    {always<releaseInputEditor>, Stopped},
    // The window and its class go, so that the library can be loaded again.
    {always<destroyOverlay>, Stopped},
    {always<handTheClockOn>, StartUpFailed | Stopped},
    // The game gets its real functions back (the clock's slots keep their entry, which hands the clock on),
    // also in the modules patched before a start-up step failed.
    {always<restorePatchedImports>, StartUpFailed | Stopped},
    {freeDbgHelpStep, LoopEnded | Stopped},
};

// Runs every step of the ending, whatever those before returned; true only if all of them succeeded.
bool tearDown(Ending ending) {
  bool all = true;
  for (const TeardownStep& step : teardown) {
    if (step.endings & ending) all = step.run() && all;
  }
  return all;
}

// The unload of this library also counts down every library it imports, and frees those nothing else holds
// (comdlg32.dll and what it brings along, in a game that shows no file dialog of its own) while the
// controller thread may still be inside one. Holding a reference of its own on each, the library keeps them
// mapped as long as it is; a clean unload gives them back (inside the unload: that only counts them down,
// and the unload frees them with the library).
void holdImports(HMODULE self) {
  auto* base = reinterpret_cast<const unsigned char*>(self);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    HMODULE held = nullptr;
    if (GetModuleHandleExA(0, reinterpret_cast<const char*>(base + d->Name), &held))
      heldImports.push_back(held);
  }
}

void releaseImports() {
  for (HMODULE held : heldImports) FreeLibrary(held);
  heldImports.clear();
}

// The library stays mapped for the life of the process: something may still run its code.
void keepLoaded(const std::string& reason) {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCSTR>(&keepLoaded), &self);
  recordPin(libraryModule(), reason);
  pinned.store(true);
  releaseIfDone();
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string fileOf(HMODULE module) {
  char path[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(module, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

DWORD WINAPI refuseToStart(void*) {
  if (!toolStopping()) MessageBoxA(nullptr, refusal.c_str(), caption, MB_OK);
  controllerDone.store(true);
  return 1;
}

// The launcher runs this on a thread of its own before it unloads the library: outside the loader's lock
// the controller thread can end whatever it is in (a file dialog's end needs that lock under Wine).
// Exit code 0 once the controller thread has ended, 1 if it had not after the bound.
DWORD WINAPI stopForUnload(void*) {
  const DWORD start = GetTickCount();
  for (;;) {
    askToStop();
    if (!threadHandle || WaitForSingleObject(threadHandle, askAgainMs) != WAIT_TIMEOUT) return 0;
    if (!timeLeft(start)) return 1;
  }
}

void autosaveAsCommand(const CommandContext&) { autosaveIfDue(); }

// The periodic autosave runs as a command of its own between frames, never inside another command: a box that
// one shows (a state load's "DESYNC!!!") dispatches this thread's timer messages while the run is half changed.
VOID CALLBACK autosaveTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (!toolStopping()) runCommand(CommandContext{overlayWindow()}, autosaveAsCommand);
}

template <typename Function>
const void* addressOf(Function* function) {
  return reinterpret_cast<const void*>(function);
}

// The start-up steps in order, each only if the one before succeeded: None, or the step that failed, which
// at names while it runs.
StartUpStep startUp(StartUpStep& at) {
  startInputEditor();
  setInputEditorToggle(toggleInputEditor);
  at = StartUpStep::DebugHelp;
  if (!loadDbgHelp()) return at;
  at = StartUpStep::Imports;
  if (!interceptImports(interceptionTable, interceptionSkipList)) return at;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  at = StartUpStep::GameWindow;
  if (!findGameWindow()) return at;
  setGateWindow(gameWindow());
  setStalledWaitWatch(watchStalledWait);
  setGameWindowEndNotice(stopAsTheGameEnds);
  at = StartUpStep::ReplayDirectory;
  if (!initReplayDirectory()) return at;
  setLoadSpeedFile(replayDirectory() + "\\mirelund-speed.txt");
  at = StartUpStep::Overlay;
  // The first status text, "setup" as a verb and all, is one of the README's fixed texts: kept on purpose.
  if (!createOverlay("Press Ctrl-P to setup addresses")) return at;
  return StartUpStep::None;
}

// Nothing may leave the thread as an exception (the runtime would end the game): a start-up or a loop
// that throws has failed like one that returns so.
StartUpStep startUpCaught() {
  StartUpStep at = StartUpStep::DebugHelp;
  try {
    return startUp(at);
  } catch (...) {
    return at;
  }
}

int loopCaught() {
  try {
    return UI::loop();
  } catch (...) {
    return 1;
  }
}

// The thread routine: start-up, hooks, the overlay loop, the teardown; returns the thread's exit code.
DWORD WINAPI controllerMain(void*) {
  DWORD code = 1;
  if (enterStartUp()) {
    const StartUpStep failed = startUpCaught();
    leaveStartUp(failed);
    recordStartUp(libraryModule(), static_cast<int>(failed));
    if (failed != StartUpStep::None) {
      tearDown(StartUpFailed);
      // "Initialization FAILED", in capitals, is one of the fixed texts the README lists: kept on purpose.
      if (!toolStopping()) MessageBoxA(nullptr, "Initialization FAILED", caption, MB_OK);
    } else if (!toolStopping()) {
      // The tool runs on without hooks (the hook toggle tries again), so the replacements stay.
      // The one-letter caption "m", unlike the other boxes' "mirelund", is one of the README's fixed texts:
      // kept on purpose.
      if (!setHook()) MessageBoxA(nullptr, "setHook() failed", "m", MB_OK);
      // A game started to check a movie ends with the check's outcome as its exit code.
      if (verifyRequested()) TerminateProcess(GetCurrentProcess(), runVerify());
      const UINT_PTR timer = SetTimer(nullptr, 0, autosaveLookMs, autosaveTimer);
      const int result = loopCaught();
      if (timer) KillTimer(nullptr, timer);
      // However the loop ended (an unload, the game's end, a failure), a recording in progress is kept.
      autosaveRecording();
      recordingKept.store(true);
      // "UI::loop() ABORTED" names the loop, one of the fixed texts the README lists: kept on purpose.
      if (result != 0) MessageBoxA(nullptr, "UI::loop() ABORTED", caption, MB_OK);
      code = tearDown(LoopEnded) ? static_cast<DWORD>(result) : 1u;
    }
  }
  if (toolStopping()) {
    tearDown(Stopped);
    recordStopped(libraryModule());
  }
  controllerDone.store(true);
  releaseIfDone();
  return code;
}

}  // namespace

bool startControllerThread() {
  // Loaded again after it kept itself loaded, the library may be attached anew (Wine does): its objects are
  // those of a copy that has let go of the game, and it does not start again.
  if (pinned.load()) return true;
  const HMODULE module = libraryModule();
  holdImports(module);
  openPresence();
  runsTool = claimTool(module);
  if (!openEntries(runsTool)) {
    if (runsTool) releaseTool(module);
    closePresence();
    releaseImports();
    return false;
  }
  if (runsTool) {
    // A copy loaded after an earlier one let go starts from the game's clock as that one left it.
    startVirtualClockFrom(handedOnClockOffset());
    pointEntry(Entry::Clock, addressOf(&virtualTime));
    pointEntry(Entry::Blit, addressOf(&gatedBitBlt));
    pointEntry(Entry::KeyboardHook, addressOf(&keyboardHookProc));
    pointEntry(Entry::ActivationHook, addressOf(&cbtHookProc));
    pointEntry(Entry::Release, addressOf(&stopForUnload));
    pointEntry(Entry::Controller, addressOf(&controllerMain));
    setInterceptionEntries(entryAddress(Entry::Clock), entryAddress(Entry::Blit));
    setHookProcedures(reinterpret_cast<HOOKPROC>(const_cast<void*>(entryAddress(Entry::KeyboardHook))),
                      reinterpret_cast<HOOKPROC>(const_cast<void*>(entryAddress(Entry::ActivationHook))));
  } else {
    // Two copies would each take the other's replacement for the real function, and the game would
    // call into the first copy after it was gone.
    refusal = "A copy of mirelund is already loaded from " + folderOf(runningCopyPath()) +
              ". This copy, from " + folderOf(fileOf(module)) + ", does not start.";
    pointEntry(Entry::Controller, addressOf(&refuseToStart));
  }
  // The thread starts through its entry: one that the unload overtakes before it runs ends at once. When the
  // entry returns the thread ends in kernel32 (the runtime's thread start would run on in msvcrt.dll, which
  // may be unloaded with this library).
  auto* routine =
      reinterpret_cast<LPTHREAD_START_ROUTINE>(const_cast<void*>(entryAddress(Entry::Controller)));
  threadHandle = CreateThread(nullptr, 0, routine, nullptr, 0, &threadId);
  if (!threadHandle) {
    threadId = 0;
    return false;
  }
  return true;
}

bool letGoOfTheGame() {
  beginUnload();
  pointEntry(Entry::Controller, nullptr);
  pointEntry(Entry::Release, nullptr);
  const DWORD start = GetTickCount();
  askToStop();
  waitForRecordingKept(start);
  handTheClockOn();
  if (startUpOver(start)) restorePatchedImports();
  if (runsTool) {
    // A call already on its way through a slot, or through a copy of the slot's value, gets the real function
    // (the clock's, the clock handed on).
    pointEntry(Entry::Blit, addressOf(&BitBlt));
    pointEntry(Entry::KeyboardHook, nullptr);
    pointEntry(Entry::ActivationHook, nullptr);
  }
  DWORD asked = GetTickCount();
  while (entryCallsInFlight() != 0 && timeLeft(start)) {
    if (GetTickCount() - asked >= askAgainMs) {
      askToStop();
      asked = GetTickCount();
    }
    Sleep(1);
  }
  const bool clear = entryCallsInFlight() == 0;
  if (!clear) {
    keepLoaded(controllerDone.load() ? "a thread of the game was still inside it after 3000 ms"
                                     : "its thread had not finished after 3000 ms");
  }
  if (threadHandle) CloseHandle(threadHandle);
  threadHandle = nullptr;
  if (clear) {
    if (runsTool) releaseTool(libraryModule());
    closePresence();
    releaseImports();
  }
  return clear;
}
