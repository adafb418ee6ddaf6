// The game state compared after a replay to detect a desynchronisation: the random value and the
// player's position and velocity. Field order is the order a movie's side file stores them in.
// Layer row mirelund_gamelink_portable.
#pragma once

#include <cstdint>

// A plain value built from five numbers; owns nothing.
struct GameSnapshot {
  std::uint32_t rand = 0;  // the game's random value
  double x = 0.0;          // player X position
  double y = 0.0;          // player Y position
  double vx = 0.0;         // player X velocity
  double vy = 0.0;         // player Y velocity

  GameSnapshot() = default;
  // From the five values, in field order.
  GameSnapshot(std::uint32_t rand, double x, double y, double vx, double vy);
};

// Equal rand and each double equal under IEEE rules: a NaN equals nothing (itself included), +0.0 == -0.0, no tolerance.
bool operator==(const GameSnapshot& a, const GameSnapshot& b);
bool operator!=(const GameSnapshot& a, const GameSnapshot& b);
// Every field has the same bits (NaN payloads and zero signs count); what a file round trip keeps.
bool sameBits(const GameSnapshot& a, const GameSnapshot& b);
