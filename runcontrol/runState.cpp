#include "runcontrol/runState.h"

#include "gamelink/gameMemory.h"
#include "movie/movie.h"
#include "overlay/statusLine.h"
#include "runcontrol/desyncText.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/padInput.h"
#include "timing/frameClock.h"

namespace {

constexpr std::uint32_t normalDelayMs = 16;
constexpr std::uint32_t turboDelayMs = 5;
// Characters of the status line that fit before the pause and mode marks (x 404), digits being the widest
// in the overlay's font.
constexpr std::size_t statusWidth = 46;

RunMode mode = RunMode::Free;
std::uint32_t frames = 0;
bool paused = false;
std::uint32_t delayMs = normalDelayMs;
Pace pace = Pace::Fast;
PaceTimer paceTimer;
Movie movie;
RunNotices notices;

bool synced() { return mode == RunMode::Playing || mode == RunMode::Recording; }

std::int64_t nowUs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<std::int64_t>(count.QuadPart / frequency.QuadPart * 1000000 +
                                   count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

// Real time only: the wait comes before the frame's keys and advance, so the game runs the same frames.
// Turbo runs a paced movie as fast as it can go.
void waitForPace() {
  const std::int64_t frameUs = turboActive() ? 0 : static_cast<std::int64_t>(paceFrameMs(pace)) * 1000;
  const std::int64_t waitUs = paceWait(paceTimer, nowUs(), frameUs);
  if (waitUs > 0) Sleep(static_cast<DWORD>((waitUs + 999) / 1000));
}

void checkEndOfMovie() {
  setPaused(true);
  checkDesync(movie.endSnapshot());
}

}  // namespace

void checkDesync(const GameSnapshot& expected) {
  // Once the waits are cancelled the game may not have run what the snapshot is compared after.
  if (waitsCancelled()) return;
  // No owner: the box must not disable the overlay, whose keys still reach the dispatch meanwhile.
  const GameSnapshot found = takeSnapshot();
  if (expected == found) return;
  // Set before the box, whose loop paints the overlay while it waits.
  setStatus(desyncText(expected, found, statusWidth));
  requestRepaint();
  MessageBoxA(nullptr, "DESYNC!!!", "mirelund", MB_OK | MB_ICONHAND);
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

bool turboActive() { return delayMs != normalDelayMs; }

Pace syncedPace() { return pace; }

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
    waitForPace();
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

// The overlay shows turbo: a change asks for a paint (a key-down repeated while Tab is held changes nothing).
void turboOn(HWND) {
  if (delayMs == turboDelayMs) return;
  setFrameDelay(turboDelayMs);
  requestRepaint();
}

void turboOff(HWND) {
  if (delayMs == normalDelayMs) return;
  setFrameDelay(normalDelayMs);
  requestRepaint();
}

void paceKey(HWND) {
  pace = nextPace(pace);
  requestRepaint();
}

void turboToggle(HWND overlay) {
  if (delayMs == normalDelayMs)
    turboOn(overlay);
  else
    turboOff(overlay);
}
