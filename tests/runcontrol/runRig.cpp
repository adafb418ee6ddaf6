#include "tests/runcontrol/runRig.h"

#include "tests/support/portClient.h"

bool resetStage(StandinProcess& game, HWND overlay, std::uint32_t rand) {
  const std::uint32_t resets = game.shared->resets;
  // The tool's own reset clicks: nothing, menu, confirm, restart, ready, start.
  sendGameClick(game.window, false, 270, 255);
  sendGameClick(game.window, true, 550, 260);
  sendGameClick(game.window, false, 550, 260);
  for (int i = 0; i < 3; ++i) sendGameClick(game.window, false, 270, 255);
  port(overlay, PortWriteRand, rand);
  port(overlay, PortResetRun);
  // The record shows the written value from the game's next pass on.
  return waitFor(
      [&] {
        return game.shared->resets == resets + 1 && game.shared->screen == StandinScreenPlaying &&
               game.shared->rand == rand;
      },
      5000);
}
