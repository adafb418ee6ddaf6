#include "runcontrol/gameReset.h"

#include <utility>

#include "gamelink/gameMemory.h"
#include "gamelink/gameWindow.h"
#include "movie/movie.h"
#include "overlay/overlayWindow.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "timing/frameClock.h"

namespace {

// Three clock reads of the game: enough for any loop order to have handled what was sent before.
void settle() { waitTicks(3); }

// The point the game's menu items sit at, in client pixels.
constexpr std::uint32_t yesX = 270, yesY = 255;
constexpr std::uint32_t menuX = 550, menuY = 260;

}  // namespace

void resetGame() {
  const bool wasPaused = isPaused();
  setPaused(true);
  settle();
  clickLeft(yesX, yesY);
  settle();
  clickRight(menuX, menuY);
  settle();
  clickLeft(menuX, menuY);
  for (int i = 0; i < 2; ++i) {
    settle();
    clickLeft(yesX, yesY);
    settle();
    advanceFrame();
  }
  settle();
  clickLeft(yesX, yesY);
  settle();
  resetFrameIndex();
  // The game lets go of its keys when the stage restarts; no key-up is sent.
  resetPad();
  setPaused(wasPaused);
  requestRepaint();
}

namespace {

bool seek(const Movie& m, bool checkEnd) {
  const RunMode mode = runMode();
  if (m.stage() != readStage()) return false;
  if (mode != RunMode::Free && m.rand() != currentMovie().rand()) return false;
  if (mode == RunMode::Playing && m.frameCount() > currentMovie().frameCount()) return false;

  resetGame();
  writeRand(m.rand());

  // Drawing is suppressed while the frames replay: nobody sees those frames, and the blit to the display
  // is the larger part of a replayed pass (the stand-in game replays about twice as fast without it). The gate opens
  // again before the last frame, so the picture of the state's end is drawn and stays on screen even
  // when the game draws only after a tick and the run stays paused.
  const std::uint32_t n = m.frameCount();
  if (n > 1) setRenderGate(false);

  PadWord w;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i + 1 == n) setRenderGate(true);
    w = m.frame(i);
    replayFrame(w, m.extraWait(i), FrameWaits::Batched);
    countFrame();
  }

  setRenderGate(true);
  // The end snapshot must follow the last frame's ticks.
  if (n == 0)
    settle();
  else
    settleFrames();
  if (checkEnd) checkDesync(m.endSnapshot());
  if (mode != RunMode::Playing) setLivePad(w);
  if (mode == RunMode::Recording) adoptMovie(m);
  requestRepaint();
  return true;
}

}  // namespace

bool seekMovie(const Movie& m) { return seek(m, true); }

bool seekMovieUnchecked(const Movie& m) { return seek(m, false); }

void adoptMovie(const Movie& m) {
  currentMovie() = m;
  noticeMovieReplaced();
}

void adoptMovie(Movie&& m) {
  currentMovie() = std::move(m);
  noticeMovieReplaced();
}
