#include "tests/gamelink/testMemory.h"

namespace {
const std::uint32_t block = 0x10000u;

bool isFree(std::uint32_t address, std::uint32_t size) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(at<void>(address), &info, sizeof info) != sizeof info) return false;
  return info.State == MEM_FREE && reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize >=
                                       std::uint64_t(address) + size;
}
}  // namespace

TestArena reserveArenaAt(std::uint32_t address, std::uint32_t size) {
  TestArena arena;
  if (!isFree(address, size)) return arena;
  if (VirtualAlloc(at<void>(address), size, MEM_RESERVE, PAGE_NOACCESS) != at<void>(address)) return arena;
  arena.base = address;
  arena.size = size;
  return arena;
}

TestArena reserveArena(std::uint32_t from, std::uint32_t to, std::uint32_t size) {
  for (std::uint64_t a = from; a + size <= to; a += block) {
    TestArena arena = reserveArenaAt(static_cast<std::uint32_t>(a), size);
    if (arena.base) return arena;
  }
  return TestArena{};
}

void releaseArena(TestArena& arena) {
  if (arena.base) VirtualFree(at<void>(arena.base), 0, MEM_RELEASE);
  arena = TestArena{};
}

bool commitPages(std::uint32_t address, std::uint32_t size) {
  return VirtualAlloc(at<void>(address), size, MEM_COMMIT, PAGE_READWRITE) == at<void>(address);
}

bool protectPages(std::uint32_t address, std::uint32_t size, DWORD protect) {
  DWORD old = 0;
  return VirtualProtect(at<void>(address), size, protect, &old) != 0;
}

DWORD protectionAt(std::uint32_t address) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(at<void>(address), &info, sizeof info) != sizeof info) return 0;
  return info.Protect;
}

double playerMarker() {
  // Converted from an integer the compiler cannot see, so no 2880.0 lies in the program's data.
  volatile std::uint32_t whole = 2880;
  return static_cast<double>(whole);
}
