// The movie as editable text, for the mirelund-movie tool. One value per line, one line per frame:
//
//   # comment (anything after '#')
//   stage 3
//   rand 500
//   end rand 42
//   end x 0x3ff8000000000000  # 1.5
//   end y 0xc000000000000000  # -2
//   end vx 0x3fd0000000000000  # 0.25
//   end vy 0x0000000000000000  # 0
//   L......  # 0
//   ....... wait 5  # 1
//
// A frame line holds the seven buttons in the order L R U D Z X C, one character each: '.' Release,
// the lower-case letter Hold, the capital Press, '*' Repress. It may go on with "+HEX", the word's bits
// 14..31 as they sit in the word (e.g. +fffc0000), and with "wait T", T extra clock reads (0..255) before
// the frame. "wait F T" on a line of its own gives frame F (any index, also past the last frame) T reads.
// The doubles of the end snapshot are "0x" and the 16 hex digits of their bits (exact, NaN payloads and
// zero signs included) or a decimal number as the C runtime's strtod reads it. stage, rand and the end
// values are decimal or 0x-hex u32. Each of the seven values appears once, anywhere; frame lines are in order.
// "wait 0" on a frame line keeps a wait record with 0 ticks in the side file, as such a record came.
#pragma once

#include "movie/movie.h"

#include <string>

// The text of a movie (as described above); frames carry their index as a comment.
std::string movieToText(const Movie& movie);

// Parses the text into a movie ready for writeMovie; on false, out is untouched and error reads
// "line N: what is wrong".
bool movieFromText(const std::string& text, Movie& out, std::string& error);

// The seven button characters of a word, then " +HEX" when bits 14..31 are set.
std::string frameText(PadWord word);

// Shortest decimal text that reads back to the same double ("nan", "inf", "-inf" for the non-finite).
std::string exactDecimal(double value);
