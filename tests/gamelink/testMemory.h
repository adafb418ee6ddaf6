// Address space the gamelink tests own: ranges reserved at addresses picked from the free space the
// process has, pages committed and protected as a case needs, everything released at the end.
#pragma once
#include <windows.h>

#include <cstdint>

// A 64 KiB aligned reservation of whole blocks; empty (base 0) when no free place was found.
struct TestArena {
  std::uint32_t base = 0;  // first address
  std::uint32_t size = 0;  // bytes reserved
};

// Reserves size bytes (a multiple of 64 KiB) at the lowest free aligned place in [from, to); base 0 on failure.
TestArena reserveArena(std::uint32_t from, std::uint32_t to, std::uint32_t size);

// Reserves exactly at address (64 KiB aligned); base 0 when that space is not free.
TestArena reserveArenaAt(std::uint32_t address, std::uint32_t size);

// Releases the whole reservation (committed pages included).
void releaseArena(TestArena& arena);

// Commits [address, address + size) read-write; true on success.
bool commitPages(std::uint32_t address, std::uint32_t size);

// Changes the protection of committed pages; true on success.
bool protectPages(std::uint32_t address, std::uint32_t size, DWORD protect);

// The protection VirtualQuery reports at the address.
DWORD protectionAt(std::uint32_t address);

// A pointer to an address the test owns.
template <typename T>
T* at(std::uint32_t address) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

// 2880.0, made at run time so that the test program holds no such constant of its own.
double playerMarker();
