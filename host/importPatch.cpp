#include "host/importPatch.h"

#include <tlhelp32.h>

#include <cstdint>
#include <set>
#include <vector>

#include "host/asciiLower.h"
#include "host/importTable.h"
#include "host/systemLibrary.h"
#include "timing/frameClock.h"

namespace {

using DirectoryLookup = PVOID(WINAPI*)(PVOID base, BOOLEAN mappedAsImage, USHORT directory, PULONG size);

HMODULE dbgHelp = nullptr;
DirectoryLookup directoryLookup = nullptr;

// A slot we wrote, with what it held, so that an unload can hand the game its real functions back.
struct PatchedSlot {
  std::uint32_t* slot;
  std::uint32_t original;
  std::uint32_t replacement;
};
std::vector<PatchedSlot> patchedSlots;
// The clock's lasting entry, or null: slots pointed at it stay so at the restore, since the entry then hands the
// game a clock that runs on from the virtual one (the real one would jump).
const void* lastingClock = nullptr;

ImportHook winmmHooks[] = {
    {"timeGetTime", reinterpret_cast<const void*>(&virtualTime)},
    {nullptr, nullptr},
};
ImportHook gdi32Hooks[] = {
    {"BitBlt", reinterpret_cast<const void*>(&gatedBitBlt)},
    {nullptr, nullptr},
};

// A page that may run code keeps its execute right while its slot is written: a game thread may be
// running code on it, where a linker put the address table in a code section.
DWORD writableProtection(DWORD protection) {
  const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return (protection & executable) ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE;
}

// The unload and the controller thread's end may both hand the slots back.
SRWLOCK restoreLock = SRWLOCK_INIT;

// Restoring reads the slot: the page must still be there and readable, and be one whose protection
// allows writing or can be lifted for it (an image's page: the import slots lie in one).
bool restorable(const void* slot) {
  MEMORY_BASIC_INFORMATION info = {};
  if (!VirtualQuery(slot, &info, sizeof info) || info.State != MEM_COMMIT) return false;
  if (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
  const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  const DWORD readable = writable | PAGE_READONLY | PAGE_EXECUTE_READ;
  if (!(info.Protect & readable)) return false;
  return (info.Protect & writable) || info.Type == MEM_IMAGE;
}

// One aligned 32-bit store inside a protection change that is always restored.
bool writeSlot(std::uint32_t* slot, std::uint32_t value) {
  MEMORY_BASIC_INFORMATION page = {};
  if (!VirtualQuery(slot, &page, sizeof page)) return false;
  DWORD oldProtect = 0;
  if (!VirtualProtect(slot, sizeof *slot, writableProtection(page.Protect), &oldProtect)) return false;
  reinterpret_cast<volatile LONG*>(slot)[0] = static_cast<LONG>(value);
  DWORD unused = 0;
  return VirtualProtect(slot, sizeof *slot, oldProtect, &unused) != 0;
}

bool readableProtection(DWORD protection) {
  if (protection & (PAGE_GUARD | PAGE_NOACCESS)) return false;
  return (protection & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                        PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

// The committed, readable regions of the allocation that starts at base: what the table reader may touch.
// A guard page is left out too: reading it would raise an exception in the game and take the guard away.
ModuleView readableView(const unsigned char* base) {
  ModuleView view;
  view.base = base;
  const unsigned char* at = base;
  MEMORY_BASIC_INFORMATION region = {};
  while (VirtualQuery(at, &region, sizeof region) == sizeof region &&
         region.AllocationBase == static_cast<const void*>(base) && region.State != MEM_FREE) {
    const std::uint64_t begin = static_cast<const unsigned char*>(region.BaseAddress) - base;
    const std::uint64_t end = begin + region.RegionSize;
    if (end > 0xFFFFFFFFu) break;
    if (region.State == MEM_COMMIT && readableProtection(region.Protect)) {
      view.readable.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)});
    }
    at = base + end;
  }
  return view;
}

std::uint32_t realExport(const std::string& library, const std::string& function) {
  HMODULE exporter = GetModuleHandleA(library.c_str());
  if (!exporter) return 0;
  return static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(GetProcAddress(exporter, function.c_str())));
}

HMODULE moduleOfThisCode() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&moduleOfThisCode), &self);
  return self;
}

}  // namespace

const HookedModule interceptionTable[] = {
    {"winmm.dll", winmmHooks},
    {"gdi32.dll", gdi32Hooks},
    {nullptr, nullptr},
};

const char* const interceptionSkipList[] = {"mirelund.dll", nullptr};

void setInterceptionEntries(const void* clock, const void* blit) {
  lastingClock = clock;
  winmmHooks[0].replacement = clock;
  gdi32Hooks[0].replacement = blit;
}

bool loadDbgHelp() {
  dbgHelp = loadSystemLibrary("dbghelp.dll");
  if (!dbgHelp) return false;
  directoryLookup = reinterpret_cast<DirectoryLookup>(
      reinterpret_cast<void*>(GetProcAddress(dbgHelp, "ImageDirectoryEntryToData")));
  return directoryLookup != nullptr;
}

bool freeDbgHelp() {
  directoryLookup = nullptr;
  if (!dbgHelp) return true;
  if (!FreeLibrary(dbgHelp)) return false;
  dbgHelp = nullptr;
  return true;
}

InterceptionMap buildInterceptionMap(const HookedModule* table) {
  InterceptionMap map;
  for (const HookedModule* module = table; module->moduleName; ++module) {
    std::map<std::string, const void*>& functions = map[asciiLower(module->moduleName)];
    for (const ImportHook* hook = module->hooks; hook && hook->functionName; ++hook) {
      functions.emplace(hook->functionName, hook->replacement);
    }
  }
  return map;
}

bool interceptImports(const HookedModule* table, const char* const* skipList) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;

  std::set<std::string> skip;
  for (const char* const* name = skipList; *name; ++name) skip.insert(asciiLower(*name));
  const InterceptionMap map = buildInterceptionMap(table);
  // Loaded under another file name, the tool would otherwise patch its own calls into themselves.
  const HMODULE self = moduleOfThisCode();

  MODULEENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  bool ok = true;
  for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
    if (skip.count(asciiLower(entry.szModule)) || entry.hModule == self) continue;
    if (!patchModuleImports(map, entry.hModule)) {
      ok = false;
      break;
    }
  }
  CloseHandle(snapshot);
  return ok;
}

bool patchModuleImports(const InterceptionMap& map, HMODULE module) {
  if (!directoryLookup) return false;
  auto* base = reinterpret_cast<unsigned char*>(module);
  ModuleView view = readableView(base);
  const ImageHeaders headers = readImageHeaders(view);
  // The directory lookup reads the headers unchecked: it sees only headers that can be read.
  if (!headers.sound) return true;
  clipView(view, headers.imageSize);
  ULONG size = 0;
  auto* directory =
      static_cast<const unsigned char*>(directoryLookup(base, TRUE, IMAGE_DIRECTORY_ENTRY_IMPORT, &size));
  if (!directory || directory < base) return true;
  const std::uintptr_t directoryOffset = static_cast<std::uintptr_t>(directory - base);
  if (directoryOffset >= headers.imageSize) return true;

  for (const SlotPatch& patch :
       findImportPatches(view, static_cast<std::uint32_t>(directoryOffset), map, realExport)) {
    auto* slot = reinterpret_cast<std::uint32_t*>(base + patch.offset);
    const auto replacement = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(patch.replacement));
    const std::uint32_t original = *slot;
    if (!writeSlot(slot, replacement)) return false;
    if (original != replacement) patchedSlots.push_back({slot, original, replacement});
  }
  return true;
}

int restorePatchedImports() {
  AcquireSRWLockExclusive(&restoreLock);
  int restored = 0;
  for (const PatchedSlot& patched : patchedSlots) {
    // A module unloaded since the patch is no longer there to restore. A slot that holds something else
    // now (another tool patched it after us) is left alone: whatever it leads to goes on working, as the
    // replacement it may pass calls on to is a lasting entry.
    if (!restorable(patched.slot)) continue;
    if (*patched.slot != patched.replacement) continue;
    if (lastingClock &&
        patched.replacement == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(lastingClock)))
      continue;
    if (writeSlot(patched.slot, patched.original)) ++restored;
  }
  patchedSlots.clear();
  ReleaseSRWLockExclusive(&restoreLock);
  return restored;
}
