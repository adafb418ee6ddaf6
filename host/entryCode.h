// The machine code of a lasting entry (host/lastingEntries.h) and the layout of the block that holds the
// entries: the library emits it, and the launcher compares what it finds in a
// game with it before it runs an entry there. Portable: no Windows header.
// Layer row mirelund_host_portable.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::uint32_t entryBlockPage = 4096;    // the block: a page of code, then a page of data
constexpr std::uint32_t entrySpacing = 128;       // one entry every so many bytes of the code page
constexpr std::uint32_t entryCodeMax = 64;        // the longest entry's code, nine arguments
constexpr std::uint32_t entryInFlightOffset = 0;  // in the data page: the calls in flight
constexpr std::uint32_t entryTargetsOffset = 4;   // in the data page: one target per entry, 32 bits each

// Writes the entry for a function of n 32-bit stack arguments (stdcall) whose counter of calls in flight and
// target lie at those addresses; returns the number of bytes written (at most entryCodeMax).
std::size_t emitEntryCode(unsigned char* at, std::uint32_t n, std::uint32_t inFlight, std::uint32_t target);
