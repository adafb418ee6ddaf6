// The status line's account of a desynchronisation: which values of the game's state differ from the
// movie's end snapshot, expected and found. Portable.
#pragma once

#include <cstddef>
#include <string>

#include "gamelink/gameSnapshot.h"

// "desync: x 4351.2084 expected, 0.0000 found" for one differing value (rand, x, y, vx, vy; doubles with four
// decimals, compared as GameSnapshot's != does). Several values are joined with "; " while that fits in
// width characters, else written "desync, expected/found: x 4351.2084/0.0000, y 1.0000/2.0000" with as many
// as fit and ", N more" for the rest. Empty when nothing differs.
std::string desyncText(const GameSnapshot& expected, const GameSnapshot& found, std::size_t width);
