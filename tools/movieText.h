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
//   rerecords 12
//   author "A. Player"
//   comment "first line\nsecond line"
//   L......  # 0
//   ....... wait 5  # 1
//   lr..... x120  # 2-121
//
// A frame line holds the seven buttons in the order L R U D Z X C, one character each: '.' Release,
// the lower-case letter Hold, the capital Press, '*' Repress. It may go on with "+HEX", the word's bits
// 14..31 as they sit in the word (e.g. +fffc0000), and with "wait T", T extra clock reads (0..255) before
// the frame, or with "xN": the frame N times (1 to 2^24, no wait on such a line). "wait F T" on a line of
// its own gives frame F (any index, also past the last frame) T reads.
// The doubles of the end snapshot are "0x" and the 16 hex digits of their bits (exact, NaN payloads and
// zero signs included) or a decimal number as the C runtime's strtod reads it. stage, rand and the end
// values are decimal or 0x-hex u32. Each of the seven values appears once, anywhere; frame lines are in order.
// "wait 0" on a frame line keeps a wait record with 0 ticks in the side file, as such a record came.
// The notes of the info file (movie/movieInfo.h), each once and all optional: "rerecords N", "author" and
// "comment" with a text in double quotes (escapes as in the info file: \\ \" \n \r \t \xHH), and
// "info KEY "VALUE"" for each key of a later version. A text without any of them sets no notes.
// Layer row mirelund_movietool.
#pragma once

#include "movie/movie.h"
#include "movie/movieInfo.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The longest line taken: this many bytes before its '\n'. Errors quote at most 40 bytes of what they found.
inline constexpr std::size_t maxTextLineBytes = 4096;

// The text of a movie (as described above) with its notes; frames carry their index as a comment. Repeated
// frames without waits are one line "WORD xN" unless everyFrame is set.
std::string movieToText(const Movie& movie, const MovieInfo& info, bool everyFrame = false);
// The same with an empty record.
std::string movieToText(const Movie& movie);

// The notes a text gives: whether it has any note line at all, and the record they make.
struct TextNotes {
  bool given = false;
  MovieInfo info;
};

// Parses the text into a movie ready for writeMovie; on false, out is untouched and error reads
// "line N: what is wrong". A UTF-8 byte-order mark at the start is skipped. When warnings is given it
// gets a line for each wait that writeMovie will not store (past the last frame).
bool movieFromText(const std::string& text, Movie& out, std::string& error,
                   std::vector<std::string>* warnings = nullptr);
// The same, with the text's notes in notes (untouched on false).
bool movieFromText(const std::string& text, Movie& out, TextNotes& notes, std::string& error,
                   std::vector<std::string>* warnings = nullptr);

// The same parse fed in pieces of any size, for a text read block by block; the memory it takes is
// bounded by the line length and the movie, whatever the size of the text.
class MovieTextParser {
 public:
  MovieTextParser();
  ~MovieTextParser();
  MovieTextParser(const MovieTextParser&) = delete;
  MovieTextParser& operator=(const MovieTextParser&) = delete;

  // Takes the next piece; false once the text is known to be bad (later pieces are then ignored).
  bool feed(const char* data, std::size_t n);
  // Ends the text: true with the movie in out (else out untouched), warnings as for movieFromText.
  bool finish(Movie& out, std::vector<std::string>* warnings = nullptr);
  // The same, with the text's notes in notes (untouched on false).
  bool finish(Movie& out, TextNotes& notes, std::vector<std::string>* warnings = nullptr);
  // "line N: what is wrong" after a false result.
  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The seven button characters of a word, then " +HEX" when bits 14..31 are set.
std::string frameText(PadWord word);

// A u32 as the text form reads it (decimal or 0x and up to 8 hex digits); false when it is not one.
bool u32FromText(const std::string& text, std::uint32_t& out);
// A double as the text form reads it (0x and the 16 hex digits of its bits, or a decimal number in range).
bool doubleFromText(const std::string& text, double& out);

// Shortest decimal text that reads back to the same double, never with an exponent ("400", "0.0001"; "nan",
// "inf", "-inf" for the non-finite).
std::string exactDecimal(double value);
