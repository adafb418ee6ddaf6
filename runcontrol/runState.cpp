#include "runcontrol/runState.h"

#include "gamelink/gameMemory.h"
#include "movie/movie.h"
#include "overlay/statusLine.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/padInput.h"
#include "timing/frameClock.h"

namespace {

constexpr std::uint32_t normalDelayMs = 16;
constexpr std::uint32_t turboDelayMs = 5;

RunMode mode = RunMode::Free;
std::uint32_t frames = 0;
bool paused = false;
std::uint32_t delayMs = normalDelayMs;
Movie movie;
RunNotices notices;

bool synced() { return mode == RunMode::Playing || mode == RunMode::Recording; }

void checkEndOfMovie() {
  setPaused(true);
  checkDesync(movie.endSnapshot());
}

}  // namespace

void checkDesync(const GameSnapshot& expected) {
  // Once the waits are cancelled the game may not have run what the snapshot is compared after.
  if (waitsCancelled()) return;
  // No owner: the box must not disable the overlay, whose keys still reach the dispatch meanwhile.
  if (expected != takeSnapshot()) MessageBoxA(nullptr, "DESYNC!!!", "mirelund", MB_OK | MB_ICONHAND);
}

RunMode runMode() { return mode; }

void setRunMode(RunMode m) {
  mode = m;
  requestRepaint();
}

std::uint32_t frameIndex() { return frames; }

void resetFrameIndex() { frames = 0; }

void countFrame() { ++frames; }

Movie& currentMovie() { return movie; }

bool isPaused() { return paused; }

void setPaused(bool value) {
  paused = value;
  requestRepaint();
}

std::uint32_t frameDelay() { return delayMs; }

void setFrameDelay(std::uint32_t ms) { delayMs = ms; }

void setRunNotices(const RunNotices& n) { notices = n; }

void noticeMovieReplaced() {
  if (notices.movieReplaced) notices.movieReplaced();
}

void advanceSynced() {
  waitTicks(1);
  advanceFrame();
}

void stepFrame() {
  // The step after a movie's last frame (and any step of an empty one) runs free.
  if (mode == RunMode::Playing && frames >= movie.frameCount()) setRunMode(RunMode::Free);
  PadWord w;
  if (synced()) {
    w = replayFrame(padInEffect(), movie.extraWait(frames), FrameWaits::Settled);
  } else {
    w = applyPad(padInEffect());
    advanceFrame();
    Sleep(delayMs);
  }
  // Cut short by the unload: the game may not have run the frame, so it is neither recorded nor counted.
  if (waitsCancelled()) return;
  if (mode == RunMode::Recording) movie.appendFrame(w);
  ++frames;
  if (mode == RunMode::Playing && frames >= movie.frameCount()) checkEndOfMovie();
  requestRepaint();
  if (notices.frameStepped) notices.frameStepped();
}

void frameAdvanceKey(HWND) {
  if (paused)
    stepFrame();
  else
    setPaused(true);
}

void pauseKey(HWND) { setPaused(!paused); }

void turboOn(HWND) { setFrameDelay(turboDelayMs); }

void turboOff(HWND) { setFrameDelay(normalDelayMs); }

void turboToggle(HWND overlay) {
  if (delayMs == normalDelayMs)
    turboOn(overlay);
  else
    turboOff(overlay);
}
