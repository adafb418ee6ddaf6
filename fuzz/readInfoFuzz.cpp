// libFuzzer target for the info file reader. An input is the info file beside a good movie. Besides
// crashes and sanitizer reports the target checks the reader's promises: a false result leaves the record
// alone and says why, consistently with the file; a true one is a record that its own text, and a save with
// a movie, give back the same.
#include "fuzz/fuzzSupport.h"
#include "movie/movieFile.h"
#include "movie/movieInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void check(bool ok, const char* what) { checkPromise("readMovieInfo", ok, what); }

const std::string& scratchDir() {
  static const std::string dir = makeScratchDir("readMovieInfo", "info-fuzz");
  return dir;
}

MovieInfo sentinel() {
  MovieInfo info;
  info.rerecords = 0xDEAD;
  info.author = "sentinel";
  info.otherKeys = {{"sentinel", "1"}};
  return info;
}

Movie smallMovie() {
  Movie m(1, 2);
  m.appendFrame(PadWord(3));
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = scratchDir() + "/in.kvx";
  static const bool movieWritten = writeMovie(smallMovie(), path);
  check(movieWritten, "cannot write the movie");
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(infoFilePath(path), std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    check(bool(out), "cannot write the input file");
  }

  MovieInfo read = sentinel();
  MovieInfoFailure failure;
  const bool ok = readMovieInfo(path, read, &failure);
  MovieInfo parsed = sentinel();
  std::size_t line = 0;
  std::string what;
  const bool parsedOk = parseInfoFile(text, parsed, line, what);

  if (!ok) {
    check(sameInfo(read, sentinel()), "record changed on failure");
    check(failure.file == infoFilePath(path), "failure names another file");
    if (failure.problem == MovieInfoProblem::TooLarge) {
      check(size > maxInfoFileBytes && failure.size == size, "too large, but it is not");
    } else {
      check(failure.problem == MovieInfoProblem::Damaged, "a regular file within the limit was not read");
      check(!parsedOk && failure.line == line && failure.what == what && line >= 1,
            "the reader and the parser disagree");
      check(describeInfoFailure(failure).size() < 400, "the description quotes too much");
    }
    return 0;
  }
  check(size <= maxInfoFileBytes, "read a file beyond the limit");
  check(parsedOk && sameInfo(read, parsed), "the reader and the parser read different records");
  std::string why;
  check(storableInfo(read, why), "a record read is not storable");

  MovieInfo again = sentinel();
  check(parseInfoFile(infoFileText(read), again, line, what) && sameInfo(again, read),
        "text then parse changed the record");
  std::string reason;
  const bool saved = writeMovieWithInfo(smallMovie(), read, path, &reason);
  check(saved || (reason == "info too large" && infoFileText(read).size() > maxInfoFileBytes),
        "a record read cannot be saved");
  if (saved) {
    MovieInfo back = sentinel();
    check(readMovieInfo(path, back, nullptr) && sameInfo(back, read), "save then read changed the record");
    Movie movie;
    check(readMovie(movie, path) && identicalMovies(movie, smallMovie()), "the save changed the movie");
  }
  return 0;
}
