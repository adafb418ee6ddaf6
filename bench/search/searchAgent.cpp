// Loaded into the stand-in game: times searchPlayerObject over the game's own address space against the
// physical limit, a plain scan in place of the same committed readable blocks. Results go to a named section.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/agent/agentSection.h"
#include "bench/search/searchResult.h"
#include "gamelink/gameMemory.h"

namespace {

// The agent's thread sorts the blocks below the limit into readable and unreadable ones once, then
// times each kind of pass over those lists and publishes the figures by setting the state last.
// 0x05000000 / 0x10000 gives 1280 blocks.
const std::uint32_t block = 0x10000u;
const std::uint32_t limit = 0x05000000u;
const int rounds = 15;

// PAGE_GUARD is a modifier set beside a base protection such as PAGE_READWRITE, so it has to be
// refused before the second test, which would let it through.
bool readableProtection(DWORD protect) {
  if (protect & (PAGE_NOACCESS | PAGE_GUARD)) return false;
  return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                     PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

bool wholeBlockReadable(std::uint32_t base) {
  std::uint64_t cursor = base;
  // One region may cover only part of the block, so this goes on from region to region until one
  // reaches the block's end.
  while (cursor < std::uint64_t(base) + block) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<void*>(static_cast<std::uintptr_t>(cursor)), &info, sizeof info) !=
        sizeof info)
      return false;
    if (info.State != MEM_COMMIT || !readableProtection(info.Protect)) return false;
    cursor = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
  }
  return true;
}

template <typename F>
double medianMs(F f) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // With 15 rounds this is index 7, the true middle of the sorted times.
  return times[times.size() / 2];
}

// Aligned 2880.0 (0x40A6800000000000) in one block, compared as two words as the search does.
unsigned countInPlace(const std::uint32_t* words) {
  unsigned hits = 0;
  // Two words a step is 8 bytes, with the double's high half second in little-endian order: 16384
  // words, 8192 candidates.
  for (std::uint32_t i = 0; i < block / 4; i += 2) hits += (words[i + 1] == 0x40A68000u && words[i] == 0);
  return hits;
}

DWORD WINAPI measure(void*) {
  SearchResult* result = agentSection<SearchResult>("mirelund-search", true);
  if (!result) return 1;
  std::vector<std::uint32_t> readable, unreadable;
  for (std::uint32_t base = 0; base < limit; base += block)
    (wholeBlockReadable(base) ? readable : unreadable).push_back(base);
  result->readableBlocks = static_cast<std::uint32_t>(readable.size());
  result->unreadableBlocks = static_cast<std::uint32_t>(unreadable.size());
  result->rounds = rounds;

  std::uint32_t address = 0;
  bool found = false;
  result->searchMs = medianMs([&] { found = searchPlayerObject(address); });
  result->found = found ? 1 : 0;
  result->address = address;

  // Storing the hits in a volatile keeps the compiler from dropping scans whose result nothing
  // else uses.
  volatile unsigned sink = 0;
  result->scanMs = medianMs([&] {
    unsigned hits = 0;
    // Plain pointers work because this runs inside the game's process, and only on blocks found
    // committed and readable.
    for (std::uint32_t base : readable) hits += countInPlace(reinterpret_cast<const std::uint32_t*>(base));
    sink = hits;
  });
  std::vector<std::uint32_t> buffer(block / 4);
  result->readableMs = medianMs([&] {
    unsigned hits = 0;
    for (std::uint32_t base : readable)
      if (readGameMemory(base, buffer.data(), block)) hits += countInPlace(buffer.data());
    sink = hits;
  });
  result->bareUnreadableMs = medianMs([&] {
    SIZE_T done = 0;
    for (std::uint32_t base : unreadable)
      ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(base), buffer.data(), block, &done);
  });
  (void)sink;
  // Written last, with a full barrier, so a reader that sees SearchDone also sees the figures.
  InterlockedExchange(&result->state, SearchDone);
  return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  return startAgentThread(instance, reason, measure);
}
