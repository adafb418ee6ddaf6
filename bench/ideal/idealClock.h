// The bench side of the ideal clock agent (idealClockAgent.cpp): the stand-in game's true tick rate.
#pragma once
#include <windows.h>

#include <string>

#include "bench/agent/agentRun.h"
#include "bench/ideal/idealResult.h"
#include "tests/support/windowsPath.h"

#ifndef MIRELUND_IDEAL_AGENT_DLL
#error "MIRELUND_IDEAL_AGENT_DLL names the ideal clock agent"
#endif

// Loads the agent into the running game and waits for its figure: the game's ticks per second with the
// ideal clock, or 0 when it could not be measured. The game has its real functions back afterwards.
inline double idealTicksPerSecond(DWORD pid) {
  if (!loadAgent(windowsPathOf(MIRELUND_IDEAL_AGENT_DLL), pid)) return 0;
  const IdealResult* result = waitForAgentResult<IdealResult>("mirelund-ideal", pid, IdealRunning, 30000);
  return result && result->state == IdealDone ? result->ticksPerSecond : 0;
}
