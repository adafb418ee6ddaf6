// The test build of the library: the real library with a test port on its overlay window (see portProtocol.h).
// The port's procedure goes onto the overlay on the controller thread itself, as the window is created: an
// in-context event hook sees the creation there. Then the port sets its notice, and the rig waits on that.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "editor/frameJump.h"
#include "gamelink/gameMemory.h"
#include "gamelink/gameWindow.h"
#include "movie/movie.h"
#include "movie/movieCommands.h"
#include "movie/movieFile.h"
#include "movie/stateSlots.h"
#include "overlay/overlayWindow.h"
#include "runcontrol/gameReset.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/frameStep.h"
#include "runcontrol/stateLoad.h"
#include "tests/support/portProtocol.h"
#include "timing/frameClock.h"

namespace {

// The window class that isOverlay and the search in portThread look for. Both compare it exactly,
// so it has to match the name the overlay is registered under.
const char overlayClass[] = "QZV_MIRELUND_UI";

// Null until takeOverlay has run, which also makes it the mark that the port is already in place.
// portProc hands on to it whatever it does not answer itself.
WNDPROC original = nullptr;
bool logKeys = false;
std::vector<std::uint32_t> keyLog;
std::uint32_t keyDowns = 0;
// Low 32 bits of the performance counter at the latest counted key down. It wraps, so compare it
// only by unsigned 32-bit subtraction.
std::uint32_t keyDownTicks = 0;
std::uint32_t microsPerStep = 0;
std::uint64_t paintsCountedFrom = 0;
std::vector<std::uint32_t> paintTimes;  // microseconds from paintsCountedFrom
std::uint64_t paintMicros = 0;

std::uint32_t heldMask() {
  std::uint32_t mask = 0;
  for (int i = 0; i < padButtonCount; ++i) mask |= heldKey(i) ? 1u << i : 0u;
  return mask;
}

std::uint64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Answers PortQuery, whose wParam picks the value. These reads change nothing in the port's own
// counters and logs.
LRESULT query(WPARAM what) {
  switch (what) {
    case PortRunMode: return static_cast<LRESULT>(runMode());
    case PortFrameIndex: return frameIndex();
    case PortPaused: return isPaused();
    case PortFrameDelay: return frameDelay();
    case PortLivePad: return livePad().raw();
    case PortHeldKeys: return heldMask();
    case PortHooksInstalled: return hooksInstalled();
    case PortFrameCount: return currentMovie().frameCount();
    case PortKeyLogCount: return keyLog.size();
    case PortMicrosPerStep: return microsPerStep;
    case PortMovieRand: return currentMovie().rand();
    case PortRenderGate: return renderGateOpen();
    // An empty movie has no frame 0 to read and answers 0, the same as a first frame whose raw
    // word is 0. PortFrameCount tells the two apart.
    case PortMovieFrame0: return currentMovie().frameCount() ? currentMovie().frame(0).raw() : 0;
    case PortRandNow: return readRand();
    case PortKeyDowns: return keyDowns;
    case PortPaintCount: return paintTimes.size();
    case PortPaintMicros: return static_cast<LRESULT>(paintMicros);
    case PortKeyDownTicks: return static_cast<LRESULT>(keyDownTicks);
    case PortTraceFrames: return currentMovie().trace().frameCount();
    case PortTraceDiverged: return traceDiverged();
    case PortFirstRowNotRun: return static_cast<LRESULT>(firstRowNotRunAgain());
    default: return -1;
  }
}

// Plays n frames with right and z down, pressing z anew for each frame, and returns the
// microseconds taken. For n = 3 it sends right down and z down, then twice z up and z down. The
// time covers two settling waits between frames, three single ticks with their frame advances, and
// the last settling wait.
LRESULT bareKeys(std::uint32_t n) {
  const std::uint32_t right = buttonKeys[1], z = buttonKeys[4];
  const auto start = std::chrono::steady_clock::now();
  setRenderGate(false);
  // Sent as the pad sends a frame's keys: one batch, only its last message waited for.
  const KeyMessage first[] = {{true, right}, {true, z}}, repress[] = {{false, z}, {true, z}};
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i == 0) {
      sendKeys(first, 2);
    } else {
      waitTicks(settleReads);
      sendKeys(repress, 2);
    }
    waitTicks(1);
    advanceFrame();
  }
  setRenderGate(true);
  waitTicks(settleReads);
  const auto took = std::chrono::steady_clock::now() - start;
  // The clock has stopped by now, so letting go of the keys is not part of the result. Without
  // these two, the game would be left with both keys down.
  sendKeyUp(z);
  sendKeyUp(right);
  waitTicks(settleReads);
  return static_cast<LRESULT>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
}

// Only the seek is timed, since the slot's file is read before the clock starts. A timed load
// answers 0 for every failure, while an untimed one tells the reasons apart.
LRESULT loadSlot(int slot, bool timed) {
  Movie state;
  if (!readMovie(state, slotPath(slot))) return timed ? 0 : PortLoadUnreadable;
  const auto start = std::chrono::steady_clock::now();
  const SeekOutcome outcome = seekMovie(state);
  const auto took = std::chrono::steady_clock::now() - start;
  const bool ok = outcome == SeekOutcome::Loaded;
  if (timed)
    return ok ? static_cast<LRESULT>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()) : 0;
  switch (outcome) {
    case SeekOutcome::Loaded: return PortLoadDone;
    case SeekOutcome::Abandoned: return PortLoadAbandoned;
    case SeekOutcome::Interrupted: return PortLoadInterrupted;
    case SeekOutcome::Diverged: return PortLoadDiverged;
    default: return PortLoadRefused;
  }
}

// Runs inside the overlay's window procedure, so the overlay handles nothing else from its queue
// until a command returns. Commands without a value of their own answer 1, and an unknown one
// answers -1.
LRESULT command(UINT cmd, WPARAM w, LPARAM l) {
  switch (cmd) {
    case PortQuery: return query(w);
    case PortMovieFrame: return w < currentMovie().frameCount() ? currentMovie().frame(w).raw() : 0;
    case PortKeyLogEntry: return w < keyLog.size() ? keyLog[w] : 0;
    case PortSetMode: setRunMode(static_cast<RunMode>(w)); return 1;
    case PortSetPaused: setPaused(w != 0); return 1;
    case PortStep: {
      const std::uint64_t start = nowMicros();
      for (WPARAM i = 0; i < w; ++i) stepFrame();
      // The mean of this batch in whole microseconds: 4 steps in 10000 give 2500. With w = 0
      // nothing is stepped, and the test avoids a division by zero.
      microsPerStep = w ? static_cast<std::uint32_t>((nowMicros() - start) / w) : 0;
      return 1;
    }
    case PortNewMovie:
      adoptMovie(Movie(readStage(), readRand()));
      requestRepaint();
      return 1;
    case PortAppendFrame: currentMovie().appendFrame(PadWord(static_cast<std::uint32_t>(w))); return 1;
    case PortSetExtraWait: currentMovie().setExtraWait(w, static_cast<std::uint32_t>(l)); return 1;
    case PortTakeEndSnapshot: currentMovie().setEndSnapshot(takeSnapshot()); return 1;
    case PortSetLivePad: setLivePad(PadWord(static_cast<std::uint32_t>(w))); return 1;
    case PortResetRun: restartRun(); return 1;
    case PortSetPlayerAddress:
      setPlayerAddress(static_cast<std::uint32_t>(w));
      requestRepaint();
      return 1;
    case PortSetFrameDelay: setFrameDelay(static_cast<std::uint32_t>(w)); return 1;
    case PortWriteRand: writeRand(static_cast<std::uint32_t>(w)); return 1;
    case PortLogKeys:
      logKeys = w != 0;
      // Cleared when logging is switched off as well as on, so the entries have to be read before
      // it is switched off.
      keyLog.clear();
      return 1;
    case PortFocus: {
      HWND target = w ? reinterpret_cast<HWND>(w) : overlayWindow();
      SetForegroundWindow(target);
      SetFocus(target);
      return 1;
    }
    case PortLoseRepaint:
      requestRepaint();
      // Takes the whole client area out of the update region again, so an invalidation pending
      // from the request brings no WM_PAINT.
      ValidateRect(overlayWindow(), nullptr);
      return 1;
    case PortApplyPad: return applyPad(PadWord(static_cast<std::uint32_t>(w))).raw();
    case PortResetGame: resetGame(); return 1;
    case PortLoadSlot: return loadSlot(static_cast<int>(w), false);
    case PortAdoptSlot: {
      Movie m;
      // Read into a local movie first, so an unreadable slot leaves the current movie in place.
      if (!readMovie(m, slotPath(static_cast<int>(w)))) return 0;
      adoptMovie(m);
      return 1;
    }
    case PortTimedLoad: return loadSlot(static_cast<int>(w), true);
    case PortSaveSlot: return writeMovie(currentMovie(), slotPath(static_cast<int>(w))) ? 1 : 0;
    case PortSetAutosaveInterval: setAutosaveInterval(static_cast<DWORD>(w)); return 1;
    case PortJumpToFrame: return static_cast<LRESULT>(jumpToFrame(static_cast<std::uint32_t>(w), true));
    case PortClearStatus:
      setStatus("");
      requestRepaint();
      return 1;
    case PortBareKeys: return bareKeys(static_cast<std::uint32_t>(w));
    case PortClearPaints:
      paintTimes.clear();
      paintMicros = 0;
      paintsCountedFrom = nowMicros();
      return 1;
    // Past the end the answer is -1 because 0 is a possible time.
    case PortPaintAt: return w < paintTimes.size() ? static_cast<LRESULT>(paintTimes[w]) : -1;
    case PortBusy: Sleep(static_cast<DWORD>(w)); return 1;
    default: return -1;
  }
}

// Commands end here and never reach the overlay's own procedure. The range includes
// PortLastCommand, so a new command has to be numbered no higher than that.
LRESULT CALLBACK portProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message >= PORT_BASE && message <= PORT_BASE + PortLastCommand)
    return command(message - PORT_BASE, w, l);
  if (message == WM_PAINT) {
    const std::uint64_t start = nowMicros();
    // The start of the paint relative to the last PortClearPaints. Send that command first, as
    // until then the times count from the clock's own epoch and are cut to 32 bits.
    paintTimes.push_back(static_cast<std::uint32_t>(start - paintsCountedFrom));
    const LRESULT result = CallWindowProcA(original, window, message, w, l);
    paintMicros += nowMicros() - start;
    return result;
  }
  // Counted on arrival, before the overlay's own procedure handles the key.
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && w != VK_SHIFT && w != VK_CONTROL &&
      w != VK_MENU) {
    // Modifiers are left out, so Ctrl+Z counts as one key. Auto-repeat sends further key downs,
    // and each of them counts.
    ++keyDowns;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    keyDownTicks = static_cast<std::uint32_t>(now.QuadPart);
  }
  if (logKeys && message >= WM_KEYDOWN && message <= WM_SYSKEYUP) {
    // Makes the update region non-empty before the key is handled. If it is empty afterwards, the
    // overlay painted while handling the key; without this, a key that caused no paint would look
    // the same.
    InvalidateRect(window, nullptr, FALSE);
    const LRESULT result = CallWindowProcA(original, window, message, w, l);
    const bool painted = GetUpdateRect(window, nullptr, FALSE) == FALSE;
    // Bits 0 to 7 hold the virtual key, bits 8 to 10 the message's distance from WM_KEYDOWN, and
    // bit 12 whether it painted. Z released (0x5A, WM_KEYUP, distance 1) with a paint gives
    // 0x115A, plus PORT_KEY_VALID.
    keyLog.push_back(PORT_KEY_VALID | (painted ? 1u << 12 : 0u) | ((message - WM_KEYDOWN) << 8) |
                     (static_cast<std::uint32_t>(w) & 0xFFu));
    return result;
  }
  return CallWindowProcA(original, window, message, w, l);
}

// The port's start: the port thread waits for the overlay and then sets the notice. The procedure is
// replaced on the thread that owns the window, so no message reaches the port before `original` is set.
HMODULE self = nullptr;
HANDLE onOverlay = nullptr;  // set once the port is on the overlay
HANDLE notice = nullptr;     // the rig's

bool isOverlay(HWND window) {
  // One byte more than the class name needs, so a longer name that begins with it is not cut down
  // to a match.
  char name[sizeof overlayClass + 1] = "";
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid == GetCurrentProcessId() && GetClassNameA(window, name, sizeof name) &&
         lstrcmpA(name, overlayClass) == 0;
}

void takeOverlay(HWND window) {
  // Both hooks can lead here for the same window. A second replacement would store portProc as its
  // own original, and it would then call itself without end.
  if (original) return;
  original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&portProc)));
  SetEvent(onOverlay);
}

// In context: runs on the thread that creates the window, inside its CreateWindowEx.
void CALLBACK onCreate(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  if (object == OBJID_WINDOW && window && isOverlay(window)) takeOverlay(window);
}

// For an overlay made before the event hook was in: runs on the overlay's thread when a message is sent to it.
LRESULT CALLBACK onSent(int code, WPARAM w, LPARAM l) {
  const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(l);
  if (code == HC_ACTION && isOverlay(sent->hwnd)) takeOverlay(sent->hwnd);
  return CallNextHookEx(nullptr, code, w, l);
}

// The event hook goes in before the search, so an overlay created between the two is not missed:
// one made earlier is found by the search, one made later by onCreate.
DWORD WINAPI portThread(void*) {
  HWINEVENTHOOK created = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, self, onCreate,
                                          GetCurrentProcessId(), 0, WINEVENT_INCONTEXT);
  HWND early = FindWindowExA(nullptr, nullptr, overlayClass, nullptr);
  while (early && !isOverlay(early)) early = FindWindowExA(nullptr, early, overlayClass, nullptr);
  if (early && WaitForSingleObject(onOverlay, 0) != WAIT_OBJECT_0) {
    HHOOK sent = SetWindowsHookExA(WH_CALLWNDPROC, onSent, nullptr, GetWindowThreadProcessId(early, nullptr));
    DWORD_PTR ignored = 0;
    // WM_NULL does nothing itself, but sending it makes the overlay's thread call onSent. The call
    // returns once the message is handled or 20 seconds have passed, and only then is the hook
    // removed.
    SendMessageTimeoutA(early, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
    if (sent) UnhookWindowsHookEx(sent);
  }
  // If no overlay is taken within 60 seconds, the notice stays unset and the thread still cleans
  // up and ends.
  const bool on = WaitForSingleObject(onOverlay, 60000) == WAIT_OBJECT_0;
  if (created) UnhookWinEvent(created);
  if (on) SetEvent(notice);
  // Let go of it, so that it goes with the rig's handle: a later copy in this game starts from a fresh one.
  CloseHandle(notice);
  // The thread holds a reference to the library until here: an unload cannot pull the code from under it.
  FreeLibraryAndExitThread(self, 0);
  return 0;
}

// The constructor runs while the library is being loaded, so it must not wait for the overlay; it
// only prepares the events and leaves the waiting to portThread.
struct StartPort {
  StartPort() {
    char name[64];
    std::snprintf(name, sizeof name, "%s%lu", PORT_NOTICE_PREFIX, GetCurrentProcessId());
    // Manual reset, because portThread waits on it twice: an automatic one would be used up by the
    // first check, and the second wait would then run out.
    onOverlay = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Named after the process id, so each game has its own. If an event of that name already
    // exists, this opens it, so either side may come first.
    notice = CreateEventA(nullptr, TRUE, FALSE, name);
    // Finds the module holding portProc and adds a reference to it. portThread gives that
    // reference back as it ends, or FreeLibrary below does if the thread cannot be created.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&portProc),
                            &self))
      return;
    HANDLE thread = CreateThread(nullptr, 0, portThread, nullptr, 0, nullptr);
    if (thread)
      CloseHandle(thread);
    else
      FreeLibrary(self);
  }
} startPort;

}  // namespace
