// The bench side of the ideal clock agent (idealClockAgent.cpp): the stand-in game's true tick rate.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/agent/agentRun.h"
#include "bench/ideal/idealResult.h"
#include "tests/support/windowsPath.h"

#ifndef MIRELUND_IDEAL_AGENT_DLL
#error "MIRELUND_IDEAL_AGENT_DLL names the ideal clock agent"
#endif

// What one measurement found; ticksPerSecond 0 when it could not be measured.
struct IdealFigure {
  double ticksPerSecond = 0;
  double passesPerSecond = 0;
  double seconds = 0;
};

// Measures the game's ticks per second with the ideal clock over that many ticks (0: over two seconds),
// loading the agent into the running game the first time; the game has the functions it had back afterwards.
// May be called again and again for the same game, taking turns with what it is compared with.
inline IdealFigure idealTicks(DWORD pid, long ticks) {
  IdealFigure figure;
  char name[64];
  std::snprintf(name, sizeof name, "Local\\mirelund-ideal-%lu", static_cast<unsigned long>(pid));
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
  if (!mapping) {
    if (!loadAgent(windowsPathOf(MIRELUND_IDEAL_AGENT_DLL), pid)) return figure;
    const IdealResult* loaded = waitForAgentResult<IdealResult>("mirelund-ideal", pid, IdealRunning, 30000);
    if (!loaded || loaded->state != IdealWaiting) return figure;
    mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    if (!mapping) return figure;
  }
  auto* result = static_cast<IdealResult*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(IdealResult)));
  CloseHandle(mapping);
  std::snprintf(name, sizeof name, "Local\\%s-%lu", IDEAL_AGAIN_PREFIX, static_cast<unsigned long>(pid));
  HANDLE again = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
  if (result && again) {
    // The state is set before the event, so that the wait below cannot see the last measurement's.
    result->ticks = ticks;
    result->state = IdealRunning;
    SetEvent(again);
    waitFor([&] { return result->state != IdealRunning; }, 60000);
    if (result->state == IdealDone) {
      figure.ticksPerSecond = result->ticksPerSecond;
      figure.passesPerSecond = result->passesPerSecond;
      figure.seconds = result->seconds;
    }
  }
  if (again) CloseHandle(again);
  if (result) UnmapViewOfFile(result);
  return figure;
}

// The game's ticks per second with the ideal clock over two seconds, or 0 when it could not be measured.
inline double idealTicksPerSecond(DWORD pid) { return idealTicks(pid, 0).ticksPerSecond; }
