// The seek probe library: the real library with a test port on its overlay window (see seekPort.h).
// A thread started at load subclasses the overlay once it exists.
#include <windows.h>

#include <chrono>

#include "gamelink/gameMemory.h"
#include "gamelink/gameWindow.h"
#include "movie/movie.h"
#include "movie/movieFile.h"
#include "movie/stateSlots.h"
#include "overlay/overlayWindow.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/gameReset.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "runcontrol/stateLoad.h"
#include "tests/seek/probe/seekPort.h"
#include "tests/support/overlaySubclass.h"
#include "timing/frameClock.h"

namespace {

// Set by subclassOverlayWhenReady; probeProc hands it the messages it does not answer itself.
WNDPROC original = nullptr;
// Runs on from library load and is not reset here, so a caller compares two readings.
std::uint32_t keyDowns = 0;

// Packs the held buttons into one word, button i at bit i: buttons 0 and 4 held give 0x11.
std::uint32_t heldMask() {
  std::uint32_t mask = 0;
  for (int i = 0; i < padButtonCount; ++i) mask |= heldKey(i) ? 1u << i : 0u;
  return mask;
}

LRESULT query(WPARAM what) {
  switch (what) {
    case SeekRunMode: return static_cast<LRESULT>(runMode());
    case SeekFrameIndex: return frameIndex();
    case SeekPaused: return isPaused();
    case SeekLivePad: return livePad().raw();
    case SeekHeldKeys: return heldMask();
    case SeekFrameCount: return currentMovie().frameCount();
    case SeekMovieRand: return currentMovie().rand();
    case SeekRenderGate: return renderGateOpen();
    // The count is checked first because an empty movie has no frame 0 to read; a first frame
    // whose raw word is 0 gives the same answer.
    case SeekMovieFrame0: return currentMovie().frameCount() ? currentMovie().frame(0).raw() : 0;
    case SeekRandNow: return readRand();
    case SeekKeyDowns: return keyDowns;
    default: return -1;
  }
}

// The file is read before the clock starts, so the timed answer covers the seek alone. When timed,
// an unreadable file and every outcome other than Loaded answer 0, so the caller can't tell them
// apart.
LRESULT loadSlot(int slot, bool timed) {
  Movie state;
  if (!readMovie(state, slotPath(slot))) return timed ? 0 : SeekLoadUnreadable;
  const auto start = std::chrono::steady_clock::now();
  const SeekOutcome outcome = seekMovie(state);
  const auto took = std::chrono::steady_clock::now() - start;
  const bool ok = outcome == SeekOutcome::Loaded;
  if (timed) return ok ? static_cast<LRESULT>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()) : 0;
  switch (outcome) {
    case SeekOutcome::Loaded: return SeekLoadDone;
    case SeekOutcome::Abandoned: return SeekLoadAbandoned;
    case SeekOutcome::Interrupted: return SeekLoadInterrupted;
    default: return SeekLoadRefused;
  }
}

// Right goes down once and Z once a frame. For n = 3, Z gets three key-downs and three key-ups,
// two of them inside the loop and the last after the timing.
LRESULT bareKeys(std::uint32_t n) {
  const std::uint32_t right = buttonKeys[1], z = buttonKeys[4];
  const auto start = std::chrono::steady_clock::now();
  setRenderGate(false);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i == 0) {
      sendKeyDown(right);
    } else {
      // Z is released only after the settle that follows the frame's advance, so that its next
      // key-down is a new press and not a repeat of a held key.
      waitTicks(settleReads);
      sendKeyUp(z);
    }
    sendKeyDown(z);
    waitTicks(1);
    advanceFrame();
  }
  setRenderGate(true);
  // The loop settles a frame at the start of the next one, so the last frame's settle falls here
  // and must count: n frames take n settles. The releases after the time is taken only leave the
  // keys up for what follows.
  waitTicks(settleReads);
  const auto took = std::chrono::steady_clock::now() - start;
  sendKeyUp(z);
  sendKeyUp(right);
  waitTicks(settleReads);
  return static_cast<LRESULT>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
}

LRESULT command(UINT cmd, WPARAM w, LPARAM) {
  switch (cmd) {
    case SeekQuery: return query(w);
    case SeekSetMode: setRunMode(static_cast<RunMode>(w)); return 1;
    case SeekSetPaused: setPaused(w != 0); return 1;
    case SeekSetLivePad: setLivePad(PadWord(static_cast<std::uint32_t>(w))); return 1;
    case SeekApplyPad: return applyPad(PadWord(static_cast<std::uint32_t>(w))).raw();
    case SeekStep:
      // The steps run inside this message, so the answer comes after the last of them.
      for (WPARAM i = 0; i < w; ++i) stepFrame();
      return 1;
    case SeekNewMovie: adoptMovie(Movie(readStage(), readRand())); return 1;
    case SeekResetGame: resetGame(); return 1;
    case SeekLoadSlot: return loadSlot(static_cast<int>(w), false);
    case SeekAdoptSlot: {
      Movie m;
      // Returning here leaves the movie in use as it was, since adoptMovie has not been reached.
      if (!readMovie(m, slotPath(static_cast<int>(w)))) return 0;
      adoptMovie(m);
      return 1;
    }
    case SeekSetPlayerAddress: setPlayerAddress(static_cast<std::uint32_t>(w)); return 1;
    case SeekFocus: {
      HWND target = w ? reinterpret_cast<HWND>(w) : overlayWindow();
      SetForegroundWindow(target);
      SetFocus(target);
      return 1;
    }
    case SeekTimedLoad: return loadSlot(static_cast<int>(w), true);
    case SeekClearStatus: setStatus(""); requestRepaint(); return 1;
    case SeekBareKeys: return bareKeys(static_cast<std::uint32_t>(w));
    default: return -1;
  }
}

// Answers the port's messages, 0x8200 to 0x820E, and passes the rest on. SeekBareKeys is the upper
// bound, so a command numbered after it needs this check moved too.
LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message >= SEEK_PORT_BASE && message <= SEEK_PORT_BASE + SeekBareKeys) return command(message - SEEK_PORT_BASE, w, l);
  // Counted on arrival, before the overlay's own procedure handles the key.
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && w != VK_SHIFT && w != VK_CONTROL && w != VK_MENU) ++keyDowns;
  return CallWindowProcA(original, window, message, w, l);
}

// The constructor of the static object runs while the library loads, under the loader lock, so it
// must not itself wait for the overlay to appear.
struct StartProbe {
  StartProbe() { subclassOverlayWhenReady(&probeProc, &original); }
} startProbe;

}  // namespace
