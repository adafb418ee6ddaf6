// The bench side of the benchmarks that measure inside the stand-in game (see agentSection.h): loading
// an agent into the running game and waiting for the results it leaves in its section.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/host/hostRig.h"
#include "tests/support/standinProcess.h"

// Loads the agent DLL into the game with the launcher; false (the launcher's output printed) when it fails.
inline bool loadAgent(const std::string& agent, DWORD pid) {
  std::string output;
  if (runLauncher("--dll \"" + agent + "\" --attach " + std::to_string(pid), output) == 0) return true;
  std::printf("%s", output.c_str());
  return false;
}

// The agent's section of that prefix in the game, once its state is no longer `running` (waited for up to
// timeoutMs); null when it never appeared. The view stays mapped for the rest of the program.
template <typename T>
const T* waitForAgentResult(const char* prefix, DWORD pid, long running, DWORD timeoutMs) {
  char name[64];
  std::snprintf(name, sizeof name, "Local\\%s-%lu", prefix, static_cast<unsigned long>(pid));
  const T* result = nullptr;
  waitFor(
      [&] {
        if (!result) {
          HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
          if (!mapping) return false;
          result = static_cast<const T*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(T)));
          CloseHandle(mapping);
        }
        return result && result->state != running;
      },
      timeoutMs);
  return result;
}
