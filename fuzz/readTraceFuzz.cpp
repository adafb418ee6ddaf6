// libFuzzer target for the trace reader. An input is the trace file beside a good movie of 200 frames.
// Besides crashes and sanitizer reports the target checks the reader's promises: the bytes parse only when
// they are exactly what the writer makes of what they parse to; a failure leaves the trace alone and says
// where it stopped, inside the file; the movie always reads, and takes the trace only when it parsed and
// is of that movie, which it then is whenever the movie check is set to the movie's.
#include "fuzz/fuzzSupport.h"
#include "movie/littleEndian.h"
#include "movie/movieFile.h"
#include "movie/movieTrace.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what) { checkPromise("readMovieTrace", ok, what); }

const std::string& scratchDir() {
  static const std::string dir = makeScratchDir("readMovieTrace", "trace-fuzz");
  return dir;
}

const Movie& movieOf200() {
  static const Movie movie = [] {
    Movie m(3, 500);
    for (std::uint32_t i = 0; i < 200; ++i) m.appendFrame(PadWord(i % 5));
    m.setExtraWait(7, 2);
    return m;
  }();
  return movie;
}

MovieTrace sentinelTrace() {
  MovieTrace t;
  TraceValues v;
  v.stage = 0xDEAD;
  t.append(v);
  return t;
}

void putFile(const std::string& path, const unsigned char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  out.close();
  check(bool(out), "cannot write the input file");
}

// The movie beside these trace bytes reads, and takes the trace exactly when `taken`.
void readBeside(const std::string& path, const std::vector<unsigned char>& bytes, bool taken,
                const MovieTrace& parsed) {
  putFile(traceFilePath(path), bytes.data(), bytes.size());
  Movie back;
  MovieReadFailure failure;
  TraceReadFailure traceFailure;
  check(readMovieReporting(back, path, &failure, &traceFailure), "the movie did not read beside a trace");
  check(identicalMovies(back, movieOf200()), "the trace changed the movie read");
  check((traceFailure.problem == TraceReadProblem::None) == taken,
        "the trace was taken when it should not be, or not when it should");
  check(taken ? identicalTraces(back.trace(), parsed) && !parsed.empty() == !back.trace().empty()
              : back.trace().empty(),
        "the trace read is not the one parsed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = scratchDir() + "/in.kvx";
  static const bool movieWritten = writeMovie(movieOf200(), path);
  check(movieWritten, "cannot write the movie");

  MovieTrace parsed = sentinelTrace();
  std::uint32_t movieCheck = 0xDEADu;
  TraceParseError error;
  const bool ok = parseTraceBytes(data, size, parsed, &movieCheck, &error);
  std::vector<unsigned char> bytes(data, data + size);
  if (!ok) {
    check(identicalTraces(parsed, sentinelTrace()) && movieCheck == 0xDEADu, "changed on failure");
    check(error.offset <= size, "failure outside the file");
    if (error.problem == TraceParseProblem::Short)
      check(error.got < error.wanted && error.offset + error.got == size, "short, but not at the end");
    if (error.problem == TraceParseProblem::NewerVersion)
      check(size >= 8 && error.version == getLe32(data + 4) && error.version > 1, "newer, but it is not");
    readBeside(path, bytes, false, parsed);
    return 0;
  }
  const std::vector<unsigned char> again = traceFileBytes(parsed, movieCheck);
  check(again == bytes, "parsed bytes that the writer would not write");
  check(size <= traceFileBytesFor(parsed.frameCount()), "longer than the bound of its frames");
  const bool fits = parsed.frameCount() <= movieOf200().frameCount();
  readBeside(path, bytes, fits && movieCheck == traceMovieCheck(movieOf200(), parsed.frameCount()), parsed);
  if (fits) {
    putLe32(bytes.data() + 16, traceMovieCheck(movieOf200(), parsed.frameCount()));
    readBeside(path, bytes, true, parsed);
  }
  return 0;
}
