// probeAgent.dll: test equipment. Loaded into the stand-in game by the launcher, it runs the library's
// game-link probe (the same code, from mirelund_win) on a thread of its own inside the game, the way
// the controller thread does, and writes what it read into the record of tests/ingame/probeShared.h.
// It calls nothing that needs the overlay or the import interception.
#include <windows.h>

#include <process.h>

#include <cstdio>
#include <cstring>

#include "gamelink/gameMemory.h"
#include "gamelink/gameMemoryFields.h"
#include "tests/ingame/probeShared.h"
#include "tests/support/memoryPages.h"

namespace {

HANDLE worker = nullptr;
HANDLE finished = nullptr;  // set by the system once the worker has left this module's code
DWORD entryThread = 0;

std::uint32_t addressOf(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

void* pointerTo(std::uint64_t address) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

// The end of the game's image, and the first address from there on that cannot be read.
void findImageEnd(ProbeShared& out) {
  const std::uint64_t base = addressOf(GetModuleHandleA(nullptr));
  std::uint64_t at = base;
  MEMORY_BASIC_INFORMATION info;
  while (VirtualQuery(pointerTo(at), &info, sizeof info) == sizeof info && info.State != MEM_FREE &&
         addressOf(info.AllocationBase) == base)
    at = addressOf(info.BaseAddress) + info.RegionSize;
  out.imageBase = static_cast<std::uint32_t>(base);
  out.imageEnd = static_cast<std::uint32_t>(at);
  while (VirtualQuery(pointerTo(at), &info, sizeof info) == sizeof info && readableRegion(info))
    at = addressOf(info.BaseAddress) + info.RegionSize;
  out.boundary = static_cast<std::uint32_t>(at);
}

void probe(ProbeShared& out) {
  out.agentThread = GetCurrentThreadId();
  out.entryThread = entryThread;
  // The search first, before this thread has put anything of the game's into memory of its own.
  std::uint32_t found = 0;
  out.searchFound = searchPlayerObject(found) ? 1 : 0;
  out.searchAddress = found;
  setPlayerAddress(out.playerAddress ? out.playerAddress : (out.searchFound ? found : 0));
  out.usedPlayer = playerAddress();
  out.stageAt = stageAddress();
  out.randAt = randAddress();
  out.stage = readStage();
  out.rand = readRand();

  const GameSnapshot snap = takeSnapshot();
  out.snapRand = snap.rand;
  out.snapX = snap.x;
  out.snapY = snap.y;
  out.snapVx = snap.vx;
  out.snapVy = snap.vy;

  out.shiki = shikiObject();
  ShikiState shiki;
  readShiki(shiki);
  out.shikiX = shiki.x;
  out.shikiY = shiki.y;
  out.shikiVx = shiki.vx;
  out.shikiVy = shiki.vy;
  out.shikiMode = shiki.mode;
  out.shikiTimer = shiki.timer;
  out.shikiTimerExtra = shiki.timerExtra;
  out.shikiOb = shiki.ob;

  findImageEnd(out);
  for (ProbeRead& r : out.reads) {
    if (r.size == 0 || r.size > sizeof r.bytes) continue;
    const std::uint32_t at = out.boundary + static_cast<std::uint32_t>(r.offset);
    std::memset(r.bytes, 0, sizeof r.bytes);
    r.ok = readGameMemory(at, r.bytes, r.size) ? 1 : 0;
    unsigned char raw[8];
    SIZE_T got = 0;
    r.rawOk =
        ReadProcessMemory(GetCurrentProcess(), pointerTo(at), raw, r.size, &got) && got == r.size ? 1 : 0;
  }

  if (out.writeRand) {
    writeRand(out.newRand);
    out.randAfterWrite = readRand();
  }
}

// Signals finished from the system's thread exit, after this module's code is done: the unload
// holds the loader lock, which an exiting thread needs, so it cannot wait for the thread itself.
void signalFinishedOnExit() {
  auto setEvent = reinterpret_cast<PFLS_CALLBACK_FUNCTION>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetEvent")));
  const DWORD slot = setEvent ? FlsAlloc(setEvent) : FLS_OUT_OF_INDEXES;
  if (slot != FLS_OUT_OF_INDEXES) FlsSetValue(slot, finished);
}

ProbeShared* mapRecord(HANDLE mapping) {
  return static_cast<ProbeShared*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(ProbeShared)));
}

unsigned __stdcall agentMain(void*) {
  signalFinishedOnExit();
  char name[64];
  std::snprintf(name, sizeof name, "Local\\mirelund-probe-%lu",
                static_cast<unsigned long>(GetCurrentProcessId()));
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
  if (!mapping) return 1;
  // The request is copied out and the view unmapped during the work: the view may lie in the
  // searched range, and the search must not find a player x the record kept from a load before.
  ProbeShared result = {};
  ProbeShared* record = mapRecord(mapping);
  const bool asked = record && record->magic == PROBE_MAGIC;
  if (asked) result = *record;
  if (record) UnmapViewOfFile(record);
  if (asked) {
    probe(result);
    result.done = 0;
    record = mapRecord(mapping);
    if (record) {
      std::memcpy(record, &result, sizeof result);
      MemoryBarrier();
      record->done = 1;
      UnmapViewOfFile(record);
    }
  }
  CloseHandle(mapping);
  return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    entryThread = GetCurrentThreadId();
    finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!finished) return FALSE;
    worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, agentMain, nullptr, 0, nullptr));
    if (!worker) {
      CloseHandle(finished);
      return FALSE;
    }
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Unloaded while the process goes on: the worker must be out of this module before it is unmapped.
    WaitForSingleObject(finished, 10000);
    CloseHandle(worker);
    CloseHandle(finished);
  }
  return TRUE;
}
