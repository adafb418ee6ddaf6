// libFuzzer target for the movie reader. An input is split into the two files of a movie: its first four
// bytes (little-endian) give the movie file's length L, taken modulo what is left plus one; the next L bytes
// are the movie file and the rest the side file. L = 0xFFFFFFFF means "no side file". Inputs under four
// bytes are a movie file alone with an empty side file. Besides crashes and sanitizer reports the target
// checks the reader's promises: a false result leaves the destination alone and says where it stopped;
// a true one survives writeMovie and readMovie again, minus what the format drops.
#include "fuzz/fuzzSupport.h"
#include "movie/littleEndian.h"
#include "movie/movieFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void check(bool ok, const char* what) { checkPromise("readMovie", ok, what); }

const std::string& scratchDir() {
  static const std::string dir = makeScratchDir("readMovie", "fuzz");
  return dir;
}

void putFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  out.close();
  check(bool(out), "cannot write an input file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = scratchDir() + "/in.kvx";
  const std::string side = path + ".st";
  std::size_t movieSize = size;
  bool withSide = true;
  const std::uint8_t* movieBytes = data;
  if (size >= 4) {
    const std::uint32_t claim = getLe32(data);
    withSide = claim != 0xFFFFFFFFu;
    movieBytes = data + 4;
    movieSize = withSide ? claim % (size - 4 + 1) : size - 4;
  }
  putFile(path, movieBytes, movieSize);
  const std::uint8_t* sideBytes = movieBytes + movieSize;
  const std::size_t sideSize = std::size_t(data + size - sideBytes);
  if (withSide)
    putFile(side, sideBytes, sideSize);
  else
    std::remove(side.c_str());

  Movie dest = sentinelMovie();
  MovieReadFailure failure;
  const bool ok = readMovieReporting(dest, path, &failure);
  Movie plain = sentinelMovie();
  check(readMovie(plain, path) == ok, "readMovie and readMovieReporting disagree");

  if (!ok) {
    check(identicalMovies(dest, sentinelMovie()) && identicalMovies(plain, sentinelMovie()),
          "destination changed on failure");
    check(failure.file == path || failure.file == side, "failure names neither file");
    const std::size_t fileSize = failure.file == path ? movieSize : sideSize;
    check(failure.openFailed ? !withSide && failure.file == side
                             : failure.got < failure.wanted && failure.offset + failure.got == fileSize,
          "failure detail does not match the files");
    return 0;
  }

  check(withSide, "read succeeded without a side file");
  check(identicalMovies(dest, plain), "readMovie and readMovieReporting read different movies");
  check(12 + 4 * std::uint64_t(dest.frameCount()) <= movieSize && sideSize >= 36,
        "read more than the files hold");

  const std::string again = scratchDir() + "/again.kvx";
  check(writeMovie(dest, again), "writeMovie failed on a movie just read");
  Movie back;
  check(readMovie(back, again), "readMovie failed on what writeMovie wrote");
  Movie expected(dest.stage(), dest.rand());
  for (PadWord w : dest.frames()) expected.appendFrame(w);
  for (const auto& [frame, ticks] : dest.extraWaits())
    if (frame < dest.frameCount() && ticks != 0) expected.setExtraWait(frame, ticks);
  expected.setEndSnapshot(dest.endSnapshot());
  check(identicalMovies(back, expected), "write then read changed the movie");
  return 0;
}
