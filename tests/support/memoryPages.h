// Test support: which memory a read may touch, as VirtualQuery describes it. Header only, so that an agent
// library loaded into the game can use it too.
#pragma once
#include <windows.h>

// Whether a region VirtualQuery described can be read: committed, with a protection that allows reading, and
// neither a guard page nor no-access.
inline bool readableRegion(const MEMORY_BASIC_INFORMATION& info) {
  if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
  return (info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                          PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}
