// The status line's account of a desynchronisation: which values of the game's state differ from the
// movie's end snapshot, expected and found; and the status line laid out in the lines the overlay has for
// it. Portable.
// Layer row mirelund_runcontrol_portable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gamelink/gameSnapshot.h"

// "desync: x 4351.2084 expected, 0.0000 found" for one differing value (rand, x, y, vx, vy; doubles with four
// decimals, compared as GameSnapshot's != does); several are joined with "; " while that fits in width
// characters. Otherwise the line names every differing value and gives the first as fully as fits:
// "desync in x, y: x 4351.2084 expected, 0.0000 found", or where even that is too long
// "desync in x, y: x 4351.2084/0.0000" (expected/found). Empty when nothing differs.
std::string desyncText(const GameSnapshot& expected, const GameSnapshot& found, std::size_t width);

// Whether a status text is an account of a desynchronisation (this one's, or a trace's "desync at frame N").
bool isDesyncText(const std::string& status);

// The status text in at most maxLines lines, the first of at most firstWidth characters (beside the run's
// marks), the others of at most width. Lines break at the last space that fits; a word longer than a line is
// cut. A text that does not fit so is shortened to its
// expected/found pairs ("desync at frame 812 (expected/found): x 4351.2084/0.0000, y 2.5000/1.0000"), and
// what still does not fit ends the last line with "...".
std::vector<std::string> statusLines(const std::string& text, std::size_t firstWidth, std::size_t width,
                                     std::size_t maxLines);
