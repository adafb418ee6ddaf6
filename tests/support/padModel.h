// Test support: the pad's held keys and a frame word's effect on the stand-in game, as a test predicts them
// (the pad's rules, written out as the tests' own oracle). No Windows header.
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

// The keys held after each word applied over the keys held before, and the word a recording stores: a key
// that goes down from up reads Press.
struct PadModel {
  std::uint32_t held = 0;  // bit i: key of button i down
  std::uint32_t apply(std::uint32_t w) {
    std::uint32_t result = w;
    for (int i = 0; i < 7; ++i) {
      const std::uint32_t s = (w >> (2 * i)) & 3u;
      const bool down = (held >> i) & 1u;
      if (!down && s != 0) {
        result |= 3u << (2 * i);
        held |= 1u << i;
      } else if (down && s == 0) {
        held &= ~(1u << i);
      }
    }
    return result;
  }
};
