#include "gamelink/gameMemory.h"

#include <windows.h>

#include <cstring>

#include "gamelink/gameMemoryFields.h"
#include "gamelink/guardedCopy.h"
#include "overlay/statusLine.h"

namespace {

std::uint32_t stageAt = 0x00BFB8D8u;
std::uint32_t randAt = 0x00B31EA4u;
std::uint32_t playerAt = 0;

const std::uint64_t addressSpaceEnd = 0x100000000ull;
const std::uint32_t searchBlock = 0x10000u;
const std::uint32_t searchLast = 0x04FFFFFFu;
// 2880.0 is 0x40A6800000000000: compared as two 32-bit halves so that the search never holds the
// double itself in memory, where it could be found as a hit.
const std::uint32_t playerXHigh = 0x40A68000u;
const std::uint32_t playerXLow = 0;

void* toPointer(std::uint64_t address) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

std::uint64_t toAddress(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

bool protectionAllows(DWORD protect, bool write) {
  if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
  const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  const DWORD readable = writable | PAGE_READONLY | PAGE_EXECUTE_READ;
  return (protect & (write ? writable : readable)) != 0;
}

bool regionAllows(const MEMORY_BASIC_INFORMATION& info, bool write) {
  return info.State == MEM_COMMIT && protectionAllows(info.Protect, write);
}

// Every transfer is checked against VirtualQuery first: Wine's process-memory calls on the current process
// pass over free, reserved, no-access and guard memory instead of failing as Windows does, and a read that
// touched a guard page would take the guard away from the game (a thread's stack grows by it).
// (The mapping can still change between the check and the transfer; then the transfer decides.)
bool rangeAllows(std::uint32_t address, std::size_t n, bool write) {
  const std::uint64_t end = std::uint64_t(address) + n;
  if (end > addressSpaceEnd) return false;
  std::uint64_t at = address;
  while (at < end) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(toPointer(at), &info, sizeof info) != sizeof info) return false;
    if (!regionAllows(info, write)) return false;
    at = toAddress(info.BaseAddress) + info.RegionSize;
  }
  return true;
}

template <typename T>
T readValue(std::uint32_t address) {
  T value{};
  if (!readGameMemory(address, &value, sizeof value)) return T{};
  return value;
}

// Addresses [begin, end) of one allocation: the regions that share the allocation base of a known address.
struct AddressRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

AddressRange allocationAround(const void* inside) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(inside, &info, sizeof info) != sizeof info) return {};
  AddressRange range;
  range.begin = toAddress(info.AllocationBase);
  std::uint64_t at = range.begin;
  while (at < addressSpaceEnd && VirtualQuery(toPointer(at), &info, sizeof info) == sizeof info &&
         info.State != MEM_FREE && info.AllocationBase == toPointer(range.begin)) {
    at = toAddress(info.BaseAddress) + info.RegionSize;
  }
  range.end = at;
  return range;
}

bool inRange(const AddressRange& range, std::uint64_t address) {
  return address >= range.begin && address < range.end;
}

}  // namespace

bool readGameMemory(std::uint32_t address, void* buffer, std::size_t n) {
  if (n == 0) return true;
  if (!rangeAllows(address, n, false)) return false;
  // Under Wine a ReadProcessMemory of the current process is a wineserver round trip that stops one of
  // the game's threads to read /proc: a paint's few reads cost more than its drawing. The guarded copy
  // costs a memcpy and still fails, instead of faulting, when the game unmaps the range after the check.
  return guardedCopy(buffer, toPointer(address), n);
}

bool writeGameMemory(std::uint32_t address, const void* buffer, std::size_t n) {
  if (n == 0) return true;
  if (!rangeAllows(address, n, true)) return false;
  SIZE_T done = 0;
  return WriteProcessMemory(GetCurrentProcess(), toPointer(address), buffer, n, &done) && done == n;
}

std::uint32_t readGameU32(std::uint32_t address) { return readValue<std::uint32_t>(address); }

std::int32_t readGameI32(std::uint32_t address) { return readValue<std::int32_t>(address); }

double readGameF64(std::uint32_t address) { return readValue<double>(address); }

void writeGameU32(std::uint32_t address, std::uint32_t value) {
  writeGameMemory(address, &value, sizeof value);
}

std::uint32_t stageAddress() { return stageAt; }

std::uint32_t randAddress() { return randAt; }

std::uint32_t playerAddress() { return playerAt; }

void setStageAddress(std::uint32_t address) { stageAt = address; }

void setRandAddress(std::uint32_t address) { randAt = address; }

void setPlayerAddress(std::uint32_t address) { playerAt = address; }

std::uint32_t readStage() { return readGameU32(stageAt); }

std::uint32_t readRand() { return readGameU32(randAt); }

void writeRand(std::uint32_t value) {
  writeGameU32(randAt, value);
  requestRepaint();
}

void readPlayerPos(double& x, double& y) {
  x = readGameF64(playerAt + 0);
  y = readGameF64(playerAt + 8);
}

void readPlayerVel(double& vx, double& vy) {
  vx = readGameF64(playerAt + 16);
  vy = readGameF64(playerAt + 24);
}

GameSnapshot takeSnapshot() {
  double x = 0.0, y = 0.0, vx = 0.0, vy = 0.0;
  readPlayerPos(x, y);
  readPlayerVel(vx, vy);
  const std::uint32_t rand = readRand();
  return GameSnapshot(rand, x, y, vx, vy);
}

std::uint32_t shikiObject() {
  if (playerAt == 0) return 0;
  const std::uint32_t link = readGameU32(playerAt + 168);
  return readGameU32(link);
}

void readShiki(ShikiState& state) { readShikiAt(shikiObject(), state); }

PlayerRecord readPlayerRecord() {
  PlayerRecord record;
  // A read costs about the same for 8 bytes as for 172 under Wine, so the paint reads the record whole.
  unsigned char bytes[172];
  if (readGameMemory(playerAt, bytes, sizeof bytes)) {
    std::memcpy(&record.x, bytes + 0, 8);
    std::memcpy(&record.y, bytes + 8, 8);
    std::memcpy(&record.vx, bytes + 16, 8);
    std::memcpy(&record.vy, bytes + 24, 8);
    std::memcpy(&record.shikiSlot, bytes + 168, 4);
    return record;
  }
  // Part of it cannot be read (a record at the end of its region): whatever can be, as field reads give it.
  readPlayerPos(record.x, record.y);
  readPlayerVel(record.vx, record.vy);
  record.shikiSlot = readGameU32(playerAt + 168);
  return record;
}

std::uint32_t shikiObjectOf(const PlayerRecord& player) { return readGameU32(player.shikiSlot); }

void readShikiAt(std::uint32_t shiki, ShikiState& state) {
  if (shiki == 0) return;
  unsigned char bytes[124 - 48];
  if (readGameMemory(shiki + 48, bytes, sizeof bytes)) {
    std::memcpy(&state.x, bytes + 0, 8);
    std::memcpy(&state.y, bytes + 8, 8);
    std::memcpy(&state.vx, bytes + 16, 8);
    std::memcpy(&state.vy, bytes + 24, 8);
    std::memcpy(&state.mode, bytes + 56, 4);
    std::memcpy(&state.timer, bytes + 60, 4);
    std::memcpy(&state.timerExtra, bytes + 68, 4);
    std::memcpy(&state.ob, bytes + 72, 4);
    return;
  }
  state.x = readGameF64(shiki + 48);
  state.y = readGameF64(shiki + 56);
  state.vx = readGameF64(shiki + 64);
  state.vy = readGameF64(shiki + 72);
  state.mode = readGameU32(shiki + 104);
  state.timer = readGameU32(shiki + 108);
  state.timerExtra = readGameI32(shiki + 116);
  state.ob = readGameU32(shiki + 120);
}

const char playerNotFoundText[] = "player not found: search at the start of a stage";

bool searchPlayerObject(std::uint32_t& address) {
  // The block buffer holds copies of game memory, so where it lies below the search limit its own block
  // would show the previous block's hits a second time (and reading a block into itself overlaps).
  // VirtualAlloc gives whole, 64 KiB aligned blocks: asked top-down it normally lies above the limit,
  // and wherever it lies its block is exactly the buffer, which is skipped.
  void* buffer = VirtualAlloc(nullptr, searchBlock, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
  if (!buffer) return false;
  const std::uint64_t bufferAt = toAddress(buffer);
  const std::uint32_t* words = static_cast<const std::uint32_t*>(buffer);

  // Nor is the module with this code the game's, whose constants a compiler may lay out as it likes
  // (a DLL that was moved below the limit, or a program that links the probe), nor the calling thread's stack.
  int marker = 0;
  const AddressRange ownModule = allocationAround(reinterpret_cast<const void*>(&searchPlayerObject));
  const AddressRange ownStack = allocationAround(&marker);

  unsigned hits = 0;
  std::uint64_t base = 0;
  while (base <= searchLast) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(toPointer(base), &info, sizeof info) != sizeof info) break;
    if (!regionAllows(info, false)) {
      // A block that touches an unreadable region is skipped whole: jump past the region.
      const std::uint64_t regionEnd = toAddress(info.BaseAddress) + info.RegionSize;
      base = (regionEnd + searchBlock - 1) / searchBlock * searchBlock;
      continue;
    }
    const std::uint64_t blockBase = base;
    base += searchBlock;
    if (blockBase == bufferAt) continue;
    if (!readGameMemory(static_cast<std::uint32_t>(blockBase), buffer, searchBlock)) continue;
    for (std::uint32_t i = 0; i < searchBlock / 4; i += 2) {
      if (words[i + 1] != playerXHigh || words[i] != playerXLow) continue;
      const std::uint64_t hit = blockBase + std::uint64_t(i) * 4;
      if (inRange(ownModule, hit) || inRange(ownStack, hit)) continue;
      ++hits;
      address = static_cast<std::uint32_t>(hit);
    }
  }
  VirtualFree(buffer, 0, MEM_RELEASE);
  return hits == 1;
}
