#include "runcontrol/stateLoad.h"

#include <windows.h>

#include <utility>

#include "gamelink/gameMemory.h"
#include "movie/movie.h"
#include "overlay/numberText.h"
#include "overlay/progress.h"
#include "overlay/statusLine.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/gameReset.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "runcontrol/stalledWait.h"
#include "timing/frameClock.h"

namespace {

// How often a replay looks for Escape, and how often it shows how far it is, once it has run a while.
constexpr DWORD escapeLookMs = 30;
constexpr DWORD progressFirstMs = 300;
constexpr DWORD progressEveryMs = 250;

// A replay's looks at the user: the progress of a long one, and Escape.
struct ReplayWatch {
  DWORD start = GetTickCount();
  DWORD looked = start;
  DWORD shown = 0;
};

// True when the user asks to stop the replay.
bool stopAsked(ReplayWatch& watch, std::uint32_t done, std::uint32_t total) {
  if (escapedWhileWaiting()) return true;
  const DWORD now = GetTickCount();
  if (now - watch.looked < escapeLookMs) return false;
  watch.looked = now;
  if (now - watch.start >= progressFirstMs && (watch.shown == 0 || now - watch.shown >= progressEveryMs)) {
    watch.shown = now;
    showProgress("Loading frame " + toDec(done) + " of " + toDec(total) + ", Esc abandons");
  }
  return escapePressed();
}

// Back to the stage's start after Escape. A movie in use keeps its frames; the game starts its stage with
// the movie's random value, as a playback does. A recording's frames no longer follow the game's from
// here, so it is played from its start instead: Alt+R takes it over again at any frame.
SeekOutcome abandonLoad(RunMode mode) {
  letEscapeEndWaits(false);
  setRenderGate(true);
  resetGame();
  if (waitsCancelled()) return SeekOutcome::Interrupted;
  if (mode != RunMode::Free) writeRand(currentMovie().rand());
  if (mode == RunMode::Recording) setRunMode(RunMode::Playing);
  requestRepaint();
  return SeekOutcome::Abandoned;
}

// Escape also ends a wait for a game that has stopped reading its clock, for as long as the load runs.
struct EscapeEndsWaits {
  EscapeEndsWaits() { letEscapeEndWaits(true); }
  ~EscapeEndsWaits() { letEscapeEndWaits(false); }
  EscapeEndsWaits(const EscapeEndsWaits&) = delete;
  EscapeEndsWaits& operator=(const EscapeEndsWaits&) = delete;
};

SeekOutcome seek(const Movie& m, bool checkEnd) {
  const RunMode mode = runMode();
  if (seekRefusal(m) != SeekRefusal::None) return SeekOutcome::Refused;
  const EscapeEndsWaits escapeEndsWaits;

  forgetEscape();
  resetGame();
  if (waitsCancelled()) return SeekOutcome::Interrupted;
  writeRand(m.rand());

  // Drawing is suppressed while the frames replay: nobody sees those frames, and the blit to the display
  // is the larger part of a replayed pass (the stand-in game replays about twice as fast without it). The gate opens
  // again before the last frame, so the picture of the state's end is drawn and stays on screen even
  // when the game draws only after a tick and the run stays paused.
  const std::uint32_t n = m.frameCount();
  if (n > 1) setRenderGate(false);

  PadWord w;
  ReplayWatch watch;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (waitsCancelled()) {
      setRenderGate(true);
      return SeekOutcome::Interrupted;
    }
    if (stopAsked(watch, i, n)) return abandonLoad(mode);
    if (i + 1 == n) setRenderGate(true);
    w = m.frame(i);
    replayFrame(w, m.extraWait(i), FrameWaits::Batched);
    countFrame();
  }

  setRenderGate(true);
  // The end snapshot must follow the last frame's ticks; with no frame, three reads as the reset's let the
  // game handle what the reset sent.
  if (n == 0)
    waitTicks(3);
  else
    settleFrames();
  if (waitsCancelled()) return SeekOutcome::Interrupted;
  // Escape in the last waits: the game may not have run the end, which is then not compared.
  if (escapedWhileWaiting()) return abandonLoad(mode);
  if (checkEnd) checkDesync(m.endSnapshot());
  if (mode != RunMode::Playing) setLivePad(w);
  if (mode == RunMode::Recording) adoptMovie(m);
  requestRepaint();
  return SeekOutcome::Loaded;
}

}  // namespace

SeekRefusal seekRefusal(const Movie& m) {
  const RunMode mode = runMode();
  if (m.stage() != readStage()) return SeekRefusal::OtherStage;
  if (mode != RunMode::Free && m.rand() != currentMovie().rand()) return SeekRefusal::OtherRun;
  if (mode == RunMode::Playing && m.frameCount() > currentMovie().frameCount()) return SeekRefusal::Longer;
  return SeekRefusal::None;
}

SeekOutcome seekMovie(const Movie& m) { return seek(m, true); }

SeekOutcome seekMovieUnchecked(const Movie& m) { return seek(m, false); }

void adoptMovie(const Movie& m) {
  currentMovie() = m;
  noticeMovieReplaced();
}

void adoptMovie(Movie&& m) {
  currentMovie() = std::move(m);
  noticeMovieReplaced();
}
