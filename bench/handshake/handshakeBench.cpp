// Runs the handshake agent in the stand-in game for each clock-read setting and prints the ratios; ends with
// the aim clock-cost: virtualTime per call against the real timeGetTime, the higher of the two settings.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/agent/agentRun.h"
#include "bench/handshake/handshakeResult.h"

// Takes the agent DLL's path as its argument. The exit code is 0 when both settings were measured,
// otherwise the number that failed, or 1 at once when a game does not start or the agent does not
// load.
int main(int argc, char** argv) {
  const std::string agent = argc > 1 ? argv[1] : "";
  std::printf("%-6s %9s %9s %9s %11s %9s %11s %11s %11s %9s %10s\n", "reads", "clock ns", "virt ns",
              "virt/real", "game pass/s", "replay/s", "replay/game", "frame/pass", "blind/game", "play/s",
              "step/pass");
  int failures = 0;
  double clockCost = 0;
  // Each setting gets a game of its own: the agent measures once per load, and its section's name
  // carries the process id, so one run's results cannot be taken for the other's.
  for (const char* reads : {"1", "3"}) {
    StandinProcess game;
    if (!startStandin(std::string("--reads ") + reads, game)) {
      std::printf("could not start the stand-in game\n");
      return 1;
    }
    if (!loadAgent(agent, game.pid)) {
      closeStandin(game);
      return 1;
    }
    // After 60 seconds the result may be null (no section appeared) or still HandshakeRunning; the
    // check below counts both as failures, like HandshakeFailed.
    const HandshakeResult* result =
        waitForAgentResult<HandshakeResult>("mirelund-handshake", game.pid, HandshakeRunning, 60000);
    if (!result || result->state != HandshakeDone) {
      std::printf("%-6s measurement failed\n", reads);
      ++failures;
    } else {
      // The costlier setting decides the aim: ratios of 0.30 and 0.42 leave 0.42.
      clockCost = std::max(clockCost, result->virtualClockNs / result->realClockNs);
      // The agent stores passes per frame or step, and the table shows the inverse: 4.0 passes a
      // step prints as 0.25.
      std::printf("%-6s %9.1f %9.1f %9.2f %11.0f %9.0f %11.2f %11.2f %11.2f %9.0f %10.2f\n", reads,
                  result->realClockNs, result->virtualClockNs, result->virtualClockNs / result->realClockNs,
                  result->gamePassesPerSecond, result->replayFramesPerSecond,
                  result->replayFramesPerSecond / result->gamePassesPerSecond, 1.0 / result->replayGamePasses,
                  result->blindReplayFramesPerSecond / result->gamePassesPerSecond,
                  result->playingStepsPerSecond, 1.0 / result->playingGamePasses);
    }
    closeStandin(game);
  }
  std::printf(
      "virt/real: virtualTime per call against the real timeGetTime (aim <= 0.5)\n"
      "replay/game: replayed frames (one pass, advance) per second against the game's free-running passes "
      "per second\n"
      "blind/game: the same with the render gate closed (the game's BitBlt calls swallowed)\n"
      "frame/pass, step/pass: frames or playing steps per game loop pass in the same interval (1.0 and 0.25: "
      "the\n"
      "  tool keeps pace); a free-running pass runs no tick, a replayed one runs a tick and draws, so the "
      "game's own\n"
      "  tick cost bounds replay/game\n");
  // With a setting missing, clockCost would cover only the other one, or still be 0 and pass as
  // met, so a dash is printed and the aim counts as missed.
  if (failures == 0)
    std::printf("aim clock-cost %.2f <=0.5 %s\n", clockCost, clockCost <= 0.5 ? "met" : "missed");
  else
    std::printf("aim clock-cost - <=0.5 missed\n");
  return failures;
}
