// The agent side of the benchmarks that measure inside the stand-in game: an agent DLL measures on a
// thread of its own once loaded, and hands its results over in the named section
// "Local\<prefix>-<the game's process id>", which it creates. The bench side is in agentRun.h.
#pragma once
#include <windows.h>

#include <cstdio>

// The section of that prefix in this process: created (writable) or opened (read-only); null on failure.
template <typename T>
T* agentSection(const char* prefix, bool create) {
  char name[64];
  std::snprintf(name, sizeof name, "Local\\%s-%lu", prefix, GetCurrentProcessId());
  HANDLE mapping = create
                       ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(T), name)
                       : OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (!mapping) return nullptr;
  return static_cast<T*>(MapViewOfFile(mapping, create ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, sizeof(T)));
}

// For an agent's DllMain: starts measure on a thread of its own at process attach; FALSE when it cannot.
inline BOOL startAgentThread(HINSTANCE instance, DWORD reason, LPTHREAD_START_ROUTINE measure) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  DisableThreadLibraryCalls(instance);
  HANDLE thread = CreateThread(nullptr, 0, measure, nullptr, 0, nullptr);
  if (!thread) return FALSE;
  CloseHandle(thread);
  return TRUE;
}
