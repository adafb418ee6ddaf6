// The trace beside its movie: saved as a fourth file that changes nothing of the other two, removed with
// the trace, and read only when it is whole and of the movie read; otherwise the movie reads without it.
#include "movie/littleEndian.h"
#include "movie/movieFile.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

Movie longMovie(std::uint32_t frames = 150) {
  Movie m(4, 600);
  for (std::uint32_t i = 0; i < frames; ++i) m.appendFrame(PadWord(i % 40));
  m.setExtraWait(3, 9);
  m.setEndSnapshot(GameSnapshot(7, 1, 2, 3, 4));
  return m;
}

// Reads the movie, which must read, and gives what became of its trace.
TraceReadFailure readTraced(const std::string& path, Movie& back) {
  MovieReadFailure failure;
  TraceReadFailure trace;
  trace.problem = TraceReadProblem::TooLarge;  // overwritten by every read
  EXPECT_TRUE(readMovieReporting(back, path, &failure, &trace)) << describeReadFailure(failure);
  return trace;
}

TEST(MovieTraceFile, TheTraceIsAFourthFileAndTheOtherTwoStayByteForByte) {
  ScratchDir dir;
  MovieInfo notes;
  notes.rerecords = 3;
  ASSERT_TRUE(writeMovie(longMovie(), dir.file("plain.kvx")));
  const Movie traced = withTrace(longMovie());
  ASSERT_TRUE(writeMovie(traced, dir.file("a.kvx")));
  ASSERT_TRUE(writeMovieWithInfo(traced, notes, dir.file("b.kvx"), nullptr));
  for (const char* name : {"a.kvx", "b.kvx"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    EXPECT_EQ(readBytes(path), readBytes(dir.file("plain.kvx")));
    EXPECT_EQ(readBytes(path + ".st"), readBytes(dir.file("plain.kvx.st")));
    const Bytes trace = readBytes(path + ".trace");
    const std::vector<unsigned char> expected = traceFileBytes(traced.trace(), traceMovieCheck(traced, 150));
    EXPECT_EQ(trace, Bytes(expected.begin(), expected.end()));
    Movie back;
    const TraceReadFailure failure = readTraced(path, back);
    EXPECT_EQ(failure.problem, TraceReadProblem::None) << describeTraceFailure(failure);
    EXPECT_EQ(failure.file, path + ".trace");
    EXPECT_TRUE(identicalMovies(back, traced));
    EXPECT_TRUE(identicalTraces(back.trace(), traced.trace()));
  }
  // A movie without a trace reads as before, with an empty trace and nothing to report.
  Movie back = withTrace(longMovie(), 5);
  EXPECT_EQ(readTraced(dir.file("plain.kvx"), back).problem, TraceReadProblem::None);
  EXPECT_TRUE(back.trace().empty());
}

TEST(MovieTraceFile, ASaveOfAMovieWithoutATraceRemovesTheOldTraceFile) {
  const std::function<bool(const Movie&, const std::string&)> writers[] = {
      [](const Movie& m, const std::string& p) { return writeMovie(m, p); },
      [](const Movie& m, const std::string& p) { return writeMovieWithInfo(m, MovieInfo(), p, nullptr); },
  };
  for (const auto& write : writers) {
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    ASSERT_TRUE(write(withTrace(longMovie()), path));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"m.kvx", "m.kvx.st", "m.kvx.trace"}));
    ASSERT_TRUE(write(longMovie(), path));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"m.kvx", "m.kvx.st"}));
  }
}

TEST(MovieTraceFile, ATraceIsStoredAsFarAsItsMovieGoes) {
  ScratchDir dir;
  const std::string path = dir.file("m.kvx");
  Movie m = withTrace(longMovie(150));
  Movie shorter = m;
  shorter.trace() = MovieTrace();
  for (std::uint32_t i = 0; i < 100; ++i) shorter.trace().append(sampleValues(i));
  // A trace longer than its movie (the frames were dropped by other means): stored cut to the movie.
  Movie longer = withTrace(longMovie(100));
  longer.trace() = m.trace();
  ASSERT_TRUE(writeMovie(longer, path));
  Movie back;
  EXPECT_EQ(readTraced(path, back).problem, TraceReadProblem::None);
  MovieTrace expected = m.trace();
  expected.cut(100);
  EXPECT_TRUE(identicalTraces(back.trace(), expected));
  // A trace shorter than its movie (a take-over, an edit): stored as it is.
  ASSERT_TRUE(writeMovie(shorter, path));
  EXPECT_EQ(readTraced(path, back).problem, TraceReadProblem::None);
  EXPECT_TRUE(identicalTraces(back.trace(), shorter.trace()));
  EXPECT_EQ(back.frameCount(), 150u);
}

TEST(MovieTraceFile, ATraceThatCannotBeTakenLeavesTheMovieReadWithoutOne) {
  ScratchDir source;
  const Movie traced = withTrace(longMovie());
  ASSERT_TRUE(writeMovie(traced, source.file("t.kvx")));
  const Bytes good = readBytes(source.file("t.kvx.trace"));
  Bytes newer = good, cut = good, otherCheck = good;
  putLe32(newer.data() + 4, 2);
  cut.resize(cut.size() - 3);
  putLe32(otherCheck.data() + 16, getLe32(otherCheck.data() + 16) ^ 1);
  // The trace of the same values over other frames, other waits, another start, or more frames.
  Movie otherFrames = traced;
  otherFrames.replaceFrames(149, 1, {PadWord(1)});
  otherFrames.trace() = traced.trace();
  Movie otherWaits = traced;
  otherWaits.setExtraWait(20, 1);
  Movie otherStart(5, 600);
  for (PadWord w : traced.frames()) otherStart.appendFrame(w);
  otherStart.setExtraWait(3, 9);
  otherStart.trace() = traced.trace();
  const auto traceFor = [&traced](const Movie& m) {
    const std::vector<unsigned char> b = traceFileBytes(traced.trace(), traceMovieCheck(m, m.frameCount()));
    return Bytes(b.begin(), b.end());
  };
  Movie longer = withTrace(longMovie(151));
  const std::vector<unsigned char> longerBytes = traceFileBytes(longer.trace(), traceMovieCheck(longer, 151));

  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;  // puts the trace file at this path
    TraceReadProblem problem;
    std::string reason;
    std::string description;  // after the trace file's path
  };
  const Case cases[] = {
      {"a later version", [&](const std::string& p) { writeBytes(p, newer); }, TraceReadProblem::Unreadable,
       "trace file of a later version", ": a later version (2) of the trace format; not read"},
      {"cut short", [&](const std::string& p) { writeBytes(p, cut); }, TraceReadProblem::Unreadable,
       "trace file damaged",
       ": offset " + std::to_string(cut.size() - 1) +
           ": shiki ob of the full values of frame 149 of 150 is short: 1 of 4 bytes"},
      {"not a trace", [](const std::string& p) { writeBytes(p, Bytes(40, 'x')); },
       TraceReadProblem::Unreadable, "not a trace file", ": not a trace file"},
      {"another movie's check", [&](const std::string& p) { writeBytes(p, otherCheck); },
       TraceReadProblem::OtherMovie, "trace of another movie",
       ": the trace of another movie (150 frames, the movie has 150; its frames or start differ); not read"},
      {"of other frames", [&](const std::string& p) { writeBytes(p, traceFor(otherFrames)); },
       TraceReadProblem::OtherMovie, "trace of another movie",
       ": the trace of another movie (150 frames, the movie has 150; its frames or start differ); not read"},
      {"of other waits", [&](const std::string& p) { writeBytes(p, traceFor(otherWaits)); },
       TraceReadProblem::OtherMovie, "trace of another movie",
       ": the trace of another movie (150 frames, the movie has 150; its frames or start differ); not read"},
      {"of another start", [&](const std::string& p) { writeBytes(p, traceFor(otherStart)); },
       TraceReadProblem::OtherMovie, "trace of another movie",
       ": the trace of another movie (150 frames, the movie has 150; its frames or start differ); not read"},
      {"of more frames",
       [&](const std::string& p) { writeBytes(p, Bytes(longerBytes.begin(), longerBytes.end())); },
       TraceReadProblem::OtherMovie, "trace of another movie",
       ": the trace of another movie (151 frames, the movie has 150); not read"},
      {"too large",
       [](const std::string& p) {
         writeBytes(p, Bytes(1, 0));
         fs::resize_file(p, maxTraceFileBytes + 1);
       },
       TraceReadProblem::TooLarge, "trace file too large",
       ": file too large (" + std::to_string(maxTraceFileBytes + 1) + " bytes; a trace file may have " +
           std::to_string(maxTraceFileBytes) + ")"},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, TraceReadProblem::NotRegular,
       "trace file is not a regular file", ": not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    ASSERT_TRUE(writeMovie(longMovie(), path));
    c.make(path + ".trace");
    Movie back = withTrace(longMovie(), 4);
    const TraceReadFailure failure = readTraced(path, back);
    EXPECT_TRUE(identicalMovies(back, longMovie()));
    EXPECT_TRUE(back.trace().empty());
    EXPECT_EQ(failure.problem, c.problem);
    EXPECT_EQ(traceFailureReason(failure), c.reason);
    EXPECT_EQ(describeTraceFailure(failure), path + ".trace" + c.description);
    // The plain read takes the movie the same way.
    Movie plain;
    EXPECT_TRUE(readMovie(plain, path));
    EXPECT_TRUE(identicalMovies(plain, longMovie()) && plain.trace().empty());
    // And the next save of the movie without a trace takes the stray file away (a folder is not ours).
    ASSERT_TRUE(writeMovie(longMovie(), path));
    EXPECT_EQ(fs::exists(path + ".trace"), c.problem == TraceReadProblem::NotRegular);
  }
}

}  // namespace

namespace {

TEST(MovieTraceFile, TheFixtureOfTheFirstVersionStillReads) {
  // Written by the format's first version: stage 3, rand 500, two frames, and the values after each.
  Movie back;
  const TraceReadFailure failure = readTraced(fixturePath("traced.kvx"), back);
  ASSERT_EQ(failure.problem, TraceReadProblem::None) << describeTraceFailure(failure);
  ASSERT_EQ(back.trace().frameCount(), 2u);
  TraceValues v;
  ASSERT_TRUE(back.trace().fullValues(1, &v));
  TraceValues expected;
  expected.stage = 3;
  expected.rand = 501;
  expected.x = 1.75;
  expected.shikiY = 289.9871;
  EXPECT_TRUE(sameTraceBits(v, expected));
  EXPECT_EQ(back.trace().hashAt(1), traceHash(expected));
}

}  // namespace
