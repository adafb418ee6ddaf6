// The probe build of the library: the real library with a test port on its overlay window (see
// probeProtocol.h). A thread started at load subclasses the overlay once it exists.
#include <windows.h>

#include <chrono>
#include <vector>

#include "gamelink/gameMemory.h"
#include "gamelink/gameWindow.h"
#include "movie/movie.h"
#include "overlay/overlayWindow.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "tests/runcontrol/probe/probeProtocol.h"
#include "tests/support/overlaySubclass.h"
#include "timing/frameClock.h"

namespace {

// The procedure that probeProc forwards to. Its address goes to subclassOverlayWhenReady together
// with probeProc; messages outside the probe's range still reach it.
WNDPROC original = nullptr;
std::vector<std::uint32_t> keyLog;
std::uint32_t microsPerStep = 0;
// Zero until the first ProbeClearPaints, so paint times logged before that count from the steady
// clock's epoch, cut to 32 bits.
std::uint64_t paintsCountedFrom = 0;
std::vector<std::uint32_t> paintTimes;  // microseconds from paintsCountedFrom
std::uint64_t paintMicros = 0;

std::uint32_t heldMask() {
  std::uint32_t mask = 0;
  // Buttons 0 and 2 held give 1 | 4 = 5.
  for (int i = 0; i < padButtonCount; ++i) mask |= heldKey(i) ? 1u << i : 0u;
  return mask;
}

std::uint64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

LRESULT query(WPARAM what) {
  switch (what) {
    case ProbeRunMode: return static_cast<LRESULT>(runMode());
    case ProbeFrameIndex: return frameIndex();
    case ProbePaused: return isPaused();
    case ProbeFrameDelay: return frameDelay();
    case ProbeLivePad: return livePad().raw();
    case ProbeHeldKeys: return heldMask();
    case ProbeHooksInstalled: return hooksInstalled();
    case ProbeFrameCount: return currentMovie().frameCount();
    case ProbeKeyLogCount: return keyLog.size();
    case ProbeMicrosPerStep: return microsPerStep;
    case ProbePaintCount: return paintTimes.size();
    case ProbePaintMicros: return static_cast<LRESULT>(paintMicros);
    default: return -1;
  }
}

// Returns the total for all n steps, unlike ProbeStep, which stores a mean. In the alternating
// kind even steps press and odd steps release, so n = 3 sends down, up, down and ends on a press.
std::uint64_t bareSteps(std::uint32_t n, std::uint32_t kind) {
  const std::uint64_t start = nowMicros();
  for (std::uint32_t f = 0; f < n; ++f) {
    for (int i = 0; i < padButtonCount; ++i) {
      if (kind == ProbeBareAlternate) {
        if (f % 2 == 0)
          sendKeyDown(buttonKeys[i]);
        else
          sendKeyUp(buttonKeys[i]);
      } else if (kind == ProbeBareRepress) {
        // The release goes first, so each step ends with the keys pressed again.
        sendKeyUp(buttonKeys[i]);
        sendKeyDown(buttonKeys[i]);
      }
    }
    waitTicks(1);
    advanceFrame();
    waitTicks(3);
  }
  return nowMicros() - start;
}

LRESULT command(UINT cmd, WPARAM w, LPARAM l) {
  switch (cmd) {
    case ProbeQuery: return query(w);
    case ProbeMovieFrame: return w < currentMovie().frameCount() ? currentMovie().frame(w).raw() : 0;
    // Logged entries carry PROBE_KEY_VALID, so 0 cannot be mistaken for one.
    case ProbeKeyLogEntry: return w < keyLog.size() ? keyLog[w] : 0;
    case ProbeSetMode: setRunMode(static_cast<RunMode>(w)); return 1;
    case ProbeSetPaused: setPaused(w != 0); return 1;
    case ProbeStep: {
      const std::uint64_t start = nowMicros();
      for (WPARAM i = 0; i < w; ++i) stepFrame();
      // The mean is rounded down: 3 steps in 50000 microseconds give 16666. With w = 0 nothing
      // ran, and the test avoids a division by zero.
      microsPerStep = w ? static_cast<std::uint32_t>((nowMicros() - start) / w) : 0;
      return 1;
    }
    case ProbeNewMovie: currentMovie() = Movie(readStage(), readRand()); requestRepaint(); return 1;
    case ProbeAppendFrame: currentMovie().appendFrame(PadWord(static_cast<std::uint32_t>(w))); return 1;
    case ProbeSetExtraWait: currentMovie().setExtraWait(w, static_cast<std::uint32_t>(l)); return 1;
    case ProbeTakeEndSnapshot: currentMovie().setEndSnapshot(takeSnapshot()); return 1;
    case ProbeSetLivePad: setLivePad(PadWord(static_cast<std::uint32_t>(w))); return 1;
    case ProbeResetRun: resetFrameIndex(); clearHeldKeys(); requestRepaint(); return 1;
    case ProbeSetPlayerAddress: setPlayerAddress(static_cast<std::uint32_t>(w)); requestRepaint(); return 1;
    case ProbeSetFrameDelay: setFrameDelay(static_cast<std::uint32_t>(w)); return 1;
    case ProbeWriteRand: writeRand(static_cast<std::uint32_t>(w)); return 1;
    case ProbeClearKeyLog: keyLog.clear(); return 1;
    case ProbeBareSteps: return static_cast<LRESULT>(bareSteps(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(l)));
    case ProbeFocus: SetForegroundWindow(overlayWindow()); SetFocus(overlayWindow()); return 1;
    // The order matters: validating empties the update region that the request marked, and without
    // one Windows generates no WM_PAINT.
    case ProbeLoseRepaint: requestRepaint(); ValidateRect(overlayWindow(), nullptr); return 1;
    // Times, sum and origin are reset together so that they describe the same interval.
    case ProbeClearPaints: paintTimes.clear(); paintMicros = 0; paintsCountedFrom = nowMicros(); return 1;
    // Past the end the answer is -1, because 0 is a possible time for a paint right after the
    // clear.
    case ProbePaintAt: return w < paintTimes.size() ? static_cast<LRESULT>(paintTimes[w]) : -1;
    default: return -1;
  }
}

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The range runs from 0x8100 to 0x8114. ProbePaintAt is the upper bound, so a command added
  // after it must raise this limit or its message goes to the overlay's own procedure.
  if (message >= PROBE_BASE && message <= PROBE_BASE + ProbePaintAt) return command(message - PROBE_BASE, w, l);
  if (message == WM_PAINT) {
    const std::uint64_t start = nowMicros();
    // Logged before forwarding, so the time is when the paint began. The 32-bit value wraps after
    // about 71 minutes without a clear.
    paintTimes.push_back(static_cast<std::uint32_t>(start - paintsCountedFrom));
    const LRESULT result = CallWindowProcA(original, window, message, w, l);
    paintMicros += nowMicros() - start;
    return result;
  }
  // The range also takes in the character messages between the key messages, such as WM_CHAR; for
  // those the low byte of w is a character code.
  if (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) {
    // Without this a window that had nothing to paint would look freshly painted below, since an
    // empty update region is the sign used.
    InvalidateRect(window, nullptr, FALSE);
    const LRESULT result = CallWindowProcA(original, window, message, w, l);
    const bool painted = GetUpdateRect(window, nullptr, FALSE) == FALSE;
    // WM_KEYUP for key 0x41, painted inside the dispatch, gives 0x80000000 | 0x1000 | 0x100 | 0x41
    // = 0x80001141.
    keyLog.push_back(PROBE_KEY_VALID | (painted ? 1u << 12 : 0u) | ((message - WM_KEYDOWN) << 8) |
                     (static_cast<std::uint32_t>(w) & 0xFFu));
    return result;
  }
  return CallWindowProcA(original, window, message, w, l);
}

// The constructor runs while the library is being loaded, so it must not wait for another thread
// that needs the loader. The object stands last because globals of one file are built in order:
// keyLog and paintTimes exist before the subclassing can begin.
struct StartProbe {
  StartProbe() { subclassOverlayWhenReady(&probeProc, &original); }
} startProbe;

}  // namespace
