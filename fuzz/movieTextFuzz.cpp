// libFuzzer target for the movie text parser of mirelund-movie. An input is a text; its first byte also
// picks a piece size for a second parse fed in pieces. Besides crashes and sanitizer reports the target
// checks the parser's promises: a false result leaves the destination alone and names a line in an error
// of bounded length; both parses agree; a true result, with its notes, survives movieToText (with runs and
// with a line a frame) and movieFromText again.
#include "fuzz/fuzzSupport.h"
#include "movie/movieInfo.h"
#include "tools/movieText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok, const char* what) { checkPromise("movieFromText", ok, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Movie whole = sentinelMovie();
  std::string error;
  std::vector<std::string> warnings;
  TextNotes notes;
  notes.info.author = "sentinel";
  const bool ok = movieFromText(text, whole, notes, error, &warnings);

  // The parse in pieces goes before the round trips: a short text may hold the largest movie.
  {
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
    MovieTextParser parser;
    bool fed = true;
    for (std::size_t at = 0; at < size && fed; at += piece)
      fed = parser.feed(text.data() + at, std::min(piece, size - at));
    Movie pieces = sentinelMovie();
    const bool piecesOk = fed && parser.finish(pieces);
    check(piecesOk == ok, "a parse in pieces disagrees with the whole text");
    if (!ok) {
      check(identicalMovies(whole, sentinelMovie()) && identicalMovies(pieces, sentinelMovie()),
            "destination changed on failure");
      check(notes.info.author == "sentinel" && !notes.given, "notes changed on failure");
      check(error.rfind("line ", 0) == 0, "the error names no line");
      check(error == parser.error(), "the two parses give different errors");
      check(error.size() < 400, "the error quotes too much");
      return 0;
    }
    check(identicalMovies(whole, pieces), "a parse in pieces read another movie");
  }
  for (const std::string& w : warnings) check(w.rfind("line ", 0) == 0, "a warning names no line");

  std::string why;
  check(storableInfo(notes.info, why), "the notes of a parsed text cannot be stored");

  // Both forms of the text, runs and one line a frame (while that stays small), give the movie and its notes back.
  for (bool everyFrame : {false, true}) {
    if (everyFrame && whole.frameCount() > 100000) continue;
    Movie again = sentinelMovie();
    TextNotes notesAgain;
    check(movieFromText(movieToText(whole, notes.info, everyFrame), again, notesAgain, error),
          "the text of a parsed movie does not parse");
    check(identicalMovies(again, whole), "text then parse changed the movie");
    check(notesAgain.given && sameInfo(notesAgain.info, notes.info), "text then parse changed the notes");
  }
  return 0;
}
