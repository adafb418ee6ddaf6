// What the search agent measured inside the stand-in game; shared with the bench program through the
// section "Local\mirelund-search-<pid>" (the game's pid), which the agent creates.
#pragma once
#include <cstdint>

enum SearchState { SearchRunning = 0, SearchDone = 1, SearchFailed = 2 };

struct SearchResult {
  volatile long state;             // SearchState
  std::uint32_t readableBlocks;    // 64 KiB blocks below 0x05000000 wholly committed and readable
  std::uint32_t unreadableBlocks;  // the rest of the 1280
  std::uint32_t found;             // searchPlayerObject's result in the last round
  std::uint32_t address;           // its out parameter
  std::uint32_t rounds;            // each time below is the median of this many rounds
  double searchMs;                 // searchPlayerObject
  double scanMs;                   // a plain in-place scan of the readable blocks for the same value
  double readableMs;        // the search's work on readable blocks alone: one checked read and the compare
  double bareUnreadableMs;  // a bare ReadProcessMemory of every unreadable block (Wine mostly "succeeds")
};
