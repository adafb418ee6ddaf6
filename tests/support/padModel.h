// Test support: the stand-in game's side of a frame word, as a test predicts it. No Windows header.
#pragma once
#include <cstdint>

// The keys the game holds during a frame of that word (bit i: button i): every button not released. A Press
// leaves the key down too, released and pressed again within the frame.
inline std::uint32_t keysOfWord(std::uint32_t word) {
  std::uint32_t keys = 0;
  for (int i = 0; i < 7; ++i) {
    if ((word >> (2 * i)) & 3u) keys |= 1u << i;
  }
  return keys;
}
