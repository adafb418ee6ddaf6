#include "runcontrol/frameStep.h"

#include <string>

#include "gamelink/gameMemory.h"
#include "host/toolPhase.h"
#include "movie/movie.h"
#include "overlay/statusLine.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "runcontrol/traceCheck.h"
#include "timing/frameClock.h"

namespace {

bool synced() { return runMode() == RunMode::Playing || runMode() == RunMode::Recording; }

void checkEndOfMovie() {
  setPaused(true);
  checkDesync(currentMovie().endSnapshot());
}

// A played frame against the movie's trace: the first frame that differs pauses the run there and says what
// differs. A trace that an edit cut grows again as the frames after its end are played.
void checkPlayedFrame(Movie& movie, std::uint32_t i, std::uint32_t shortBefore) {
  if (traceDiverged()) return;
  std::string why;
  if (!frameMatchesTrace(movie.trace(), i, &why)) {
    // A short settle may have let the frame through early: six reads from here on.
    if (shortSettleCount() != shortBefore) settleShortFailed();
    setTraceDivergedAt(i);
    setPaused(true);
    setStatus(why);
    return;
  }
  if (!movie.trace().empty()) extendTrace(movie, i);
}

}  // namespace

void stepFrame() {
  // Once the waits are cancelled a step could not wait for the game: it would hand the game frames that
  // nothing records.
  if (toolStopping()) return;
  Movie& movie = currentMovie();
  // The step after a movie's last frame (and any step of an empty one) runs free.
  if (playbackEnded()) setRunMode(RunMode::Free);
  PadWord w;
  const bool recording = runMode() == RunMode::Recording;
  // The game has run the recording's last frame and nothing more: should the unload cut this step short, the
  // game may still run this frame, and the recording keeps its end from here.
  const GameSnapshot recordingEnd = recording ? takeSnapshot() : GameSnapshot();
  const std::uint32_t shortBefore = shortSettleCount();
  if (synced()) {
    waitForPace();
    // A played frame that the trace covers is compared with it: its settle may be short.
    setSettleChecked(runMode() == RunMode::Playing && !traceDiverged() &&
                     frameIndex() < movie.trace().frameCount());
    w = replayFrame(padInEffect(), movie.extraWait(frameIndex()), FrameWaits::Settled);
  } else {
    w = applyPad(padInEffect());
    advanceFrame();
    Sleep(frameDelay());
  }
  // Cut short by the unload: the game may or may not run the frame, so it is neither recorded nor counted.
  if (toolStopping()) {
    if (recording) keepRecordingEnd(recordingEnd);
    return;
  }
  const std::uint32_t i = frameIndex();
  if (recording) {
    movie.appendFrame(w);
    extendTrace(movie, i);
  }
  countFrame();
  if (runMode() == RunMode::Playing) checkPlayedFrame(movie, i, shortBefore);
  if (playbackEnded()) checkEndOfMovie();
  requestRepaint();
  noticeFrameStepped();
}

void frameAdvanceKey(HWND) {
  if (isPaused())
    stepFrame();
  else
    setPaused(true);
}
