#include "runcontrol/gameReset.h"

#include <windows.h>

#include "gamelink/gameMemory.h"
#include "gamelink/gameWindow.h"
#include "host/toolPhase.h"
#include "overlay/numberText.h"
#include "overlay/statusLine.h"
#include "runcontrol/runState.h"
#include "timing/frameClock.h"

namespace {

// Three clock reads of the game: enough for any loop order to have handled what was sent before. False once
// the waits are cancelled: the game may not have handled it, and clicking on would take it anywhere.
bool settle() {
  waitTicks(3);
  return !toolStopping();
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

// At the start of a stage the player's x is what the search looks for: with no player address yet, the
// reset finds it, so that the panels and the snapshots read the player. One the user set is kept.
void findPlayerIfUnset() {
  if (playerAddress() != 0) return;
  std::uint32_t found = 0;
  if (searchPlayerObject(found)) {
    setPlayerAddress(found);
    setStatus("player found at " + toHex(found, 8, true));
  } else {
    setStatus(playerNotFoundText);
  }
  requestRepaint();
}

}  // namespace

void resetGame() {
  const bool wasPaused = isPaused();
  setPaused(true);
  if (resetClicks()) {
    // The game lets go of its keys when the stage restarts; no key-up is sent.
    restartRun();
    findPlayerIfUnset();
  }
  setPaused(wasPaused);
  requestRepaint();
}
