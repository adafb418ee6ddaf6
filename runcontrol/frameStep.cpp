#include "runcontrol/frameStep.h"

#include "movie/movie.h"
#include "overlay/statusLine.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "timing/frameClock.h"

namespace {

bool synced() { return runMode() == RunMode::Playing || runMode() == RunMode::Recording; }

void checkEndOfMovie() {
  setPaused(true);
  checkDesync(currentMovie().endSnapshot());
}

}  // namespace

void stepFrame() {
  Movie& movie = currentMovie();
  // The step after a movie's last frame (and any step of an empty one) runs free.
  if (runMode() == RunMode::Playing && frameIndex() >= movie.frameCount()) setRunMode(RunMode::Free);
  PadWord w;
  if (synced()) {
    waitForPace();
    w = replayFrame(padInEffect(), movie.extraWait(frameIndex()), FrameWaits::Settled);
  } else {
    w = applyPad(padInEffect());
    advanceFrame();
    Sleep(frameDelay());
  }
  // Cut short by the unload: the game may not have run the frame, so it is neither recorded nor counted.
  if (waitsCancelled()) return;
  if (runMode() == RunMode::Recording) movie.appendFrame(w);
  countFrame();
  if (runMode() == RunMode::Playing && frameIndex() >= movie.frameCount()) checkEndOfMovie();
  requestRepaint();
  noticeFrameStepped();
}

void frameAdvanceKey(HWND) {
  if (isPaused())
    stepFrame();
  else
    setPaused(true);
}
