#include "runcontrol/gameReset.h"

#include <windows.h>

#include "gamelink/gameWindow.h"
#include "overlay/statusLine.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "timing/frameClock.h"

namespace {

// Three clock reads of the game: enough for any loop order to have handled what was sent before. False once
// the waits are cancelled: the game may not have handled it, and clicking on would take it anywhere.
bool settle() {
  waitTicks(3);
  return !waitsCancelled();
}

// The point the game's menu items sit at, in client pixels.
constexpr std::uint32_t yesX = 270, yesY = 255;
constexpr std::uint32_t menuX = 550, menuY = 260;

bool resetClicks() {
  if (!settle()) return false;
  clickLeft(yesX, yesY);
  if (!settle()) return false;
  clickRight(menuX, menuY);
  if (!settle()) return false;
  clickLeft(menuX, menuY);
  for (int i = 0; i < 2; ++i) {
    if (!settle()) return false;
    clickLeft(yesX, yesY);
    if (!settle()) return false;
    advanceFrame();
  }
  if (!settle()) return false;
  clickLeft(yesX, yesY);
  return settle();
}

}  // namespace

void resetGame() {
  const bool wasPaused = isPaused();
  setPaused(true);
  if (resetClicks()) {
    resetFrameIndex();
    // The game lets go of its keys when the stage restarts; no key-up is sent.
    resetPad();
  }
  setPaused(wasPaused);
  requestRepaint();
}
