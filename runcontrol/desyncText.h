// The status line's account of a desynchronisation: which values of the game's state differ from the
// movie's end snapshot, expected and found. Portable.
#pragma once

#include <cstddef>
#include <string>

#include "gamelink/gameSnapshot.h"

// "desync: x 4351.2084 expected, 0.0000 found" for one differing value (rand, x, y, vx, vy; doubles with four
// decimals, compared as GameSnapshot's != does); several are joined with "; " while that fits in width
// characters. Otherwise the line names every differing value and gives the first as fully as fits:
// "desync in x, y: x 4351.2084 expected, 0.0000 found", or where even that is too long
// "desync in x, y: x 4351.2084/0.0000" (expected/found). Empty when nothing differs.
std::string desyncText(const GameSnapshot& expected, const GameSnapshot& found, std::size_t width);
