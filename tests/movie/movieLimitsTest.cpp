// Files the reader must refuse unread, promptly and with the reason: beyond the size limits, or not
// regular files at all (folders; natively also FIFOs and links to endless devices).
#include "movie/movieFile.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

Movie sentinel() {
  // Compared after a refused read, to show that the refusal left the destination alone.
  Movie m(0xDEAD, 0xBEEF);
  m.appendFrame(PadWord(0x12345678u));
  m.setExtraWait(77, 77);
  return m;
}

// The bytes, then zeros up to `size` (a sparse file where the file system has them).
void writeSparse(const std::string& path, const Bytes& start, std::uint64_t size) {
  writeBytes(path, start);
  // Growing the file by its size alone avoids writing hundreds of megabytes, and the added part
  // reads as zeros.
  fs::resize_file(path, size);
}

// The shortest side file that reads: an end snapshot of zero bytes and no wait records. It keeps
// the side file in order where the movie file is the one to be refused.
const Bytes zeroSide = Bytes(36, 0);

// The make function gets both paths and creates the files of its case. inSide says which of the
// two the failure must name.
struct RefuseCase {
  const char* name;
  std::function<void(const std::string& movie, const std::string& side)> make;
  bool inSide;
  MovieReadProblem problem;
  const char* reason;
};

// Each case has one file at fault and the other in order, so the file named in the failure is
// unambiguous. The reader must refuse by the file's kind and size, before it looks at the content.
TEST(MovieLimits, RefusesFilesBeyondTheLimitsAndAnythingNotARegularFile) {
  const RefuseCase cases[] = {
      // A header claiming 2^32-1 frames in an 800 MiB file: nothing is reserved, nothing read.
      {"800 MiB movie file",
       [](const std::string& m, const std::string& s) {
         writeSparse(m, movieHeader(1, 2, 0xFFFFFFFFu), 800u << 20);
         writeBytes(s, zeroSide);
       },
       false, MovieReadProblem::TooLarge, "file too large"},
      {"movie file one byte over",
       [](const std::string& m, const std::string& s) {
         // Header and size agree but for one extra byte. Stray bytes behind the frames are
         // otherwise accepted, so only the size limit can refuse this file.
         writeSparse(m, movieHeader(1, 2, maxMovieFrames), maxMovieFileBytes + 1);
         writeBytes(s, zeroSide);
       },
       false, MovieReadProblem::TooLarge, "file too large"},
      // 72 million wait records.
      {"576 MiB side file",
       [](const std::string& m, const std::string& s) {
         writeBytes(m, movieHeader(1, 2, 0));
         // 36 + 576000000 bytes of zeros, which would be well-formed records if they were read.
         writeSparse(s, zeroSide, 36 + 8 * std::uint64_t(72000000));
       },
       true, MovieReadProblem::TooLarge, "side file too large"},
      {"side file one byte over",
       [](const std::string& m, const std::string& s) {
         writeBytes(m, movieHeader(1, 2, 0));
         writeSparse(s, zeroSide, maxSideFileBytes + 1);
       },
       true, MovieReadProblem::TooLarge, "side file too large"},
      {"side file is a folder",
       [](const std::string& m, const std::string& s) {
         writeBytes(m, movieHeader(1, 2, 0));
         fs::create_directory(s);
       },
       true, MovieReadProblem::NotRegular, "side file is not a regular file"},
      {"movie file is a folder",
       [](const std::string& m, const std::string& s) {
         fs::create_directory(m);
         writeBytes(s, zeroSide);
       },
       false, MovieReadProblem::NotRegular, "file is not a regular file"},
      {"side file missing",
       [](const std::string& m, const std::string&) { writeBytes(m, movieHeader(1, 2, 0)); }, true,
       MovieReadProblem::Missing, "side file missing"},
#ifndef _WIN32
      // Endless or blocking: a FIFO nobody writes to, links to devices that never end.
      {"side file is a FIFO",
       [](const std::string& m, const std::string& s) {
         writeBytes(m, movieHeader(1, 2, 0));
         // Opening a FIFO for reading normally waits until someone opens it for writing, so a
         // reader that did not check the kind first would hang here.
         ASSERT_EQ(mkfifo(s.c_str(), 0600), 0);
       },
       true, MovieReadProblem::NotRegular, "side file is not a regular file"},
      {"movie file is a FIFO",
       [](const std::string& m, const std::string& s) {
         ASSERT_EQ(mkfifo(m.c_str(), 0600), 0);
         writeBytes(s, zeroSide);
       },
       false, MovieReadProblem::NotRegular, "file is not a regular file"},
      {"side file links to /dev/zero",
       [](const std::string& m, const std::string& s) {
         writeBytes(m, movieHeader(1, 2, 0));
         // The link has to be followed to find out its target's kind. The device delivers zeros
         // without end, so reading up to the end of the file would not finish.
         fs::create_symlink("/dev/zero", s);
       },
       true, MovieReadProblem::NotRegular, "side file is not a regular file"},
      {"movie file links to /dev/zero",
       [](const std::string& m, const std::string& s) {
         fs::create_symlink("/dev/zero", m);
         writeBytes(s, zeroSide);
       },
       false, MovieReadProblem::NotRegular, "file is not a regular file"},
#endif
  };
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("big.kvx");
    c.make(path, path + ".st");
    // Started after the files are made, so that only the read is timed.
    const auto start = std::chrono::steady_clock::now();
    Movie dest = sentinel();
    MovieReadFailure failure;
    EXPECT_FALSE(readMovieReporting(dest, path, &failure));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "refused, not read";
    EXPECT_TRUE(identicalMovies(dest, sentinel()));
    EXPECT_EQ(failure.file, c.inSide ? path + ".st" : path);
    EXPECT_EQ(failure.sideFile, c.inSide);
    EXPECT_EQ(failure.problem, c.problem);
    EXPECT_EQ(readFailureReason(failure), c.reason);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // line begins with the file's path.
    EXPECT_EQ(describeReadFailure(failure).rfind(failure.file + ": ", 0), 0u) << describeReadFailure(failure);
  }
}

TEST(MovieLimits, FilesAtTheLimitsStillRead) {
  ScratchDir dir;
  const std::string path = dir.file("edge.kvx");
  // The largest movie file (2^24 frames of 0) and the largest side file (2^20 records for frame 0, of
  // which the first stands, and 3 stray bytes).
  writeSparse(path, movieHeader(5, 6, maxMovieFrames), maxMovieFileBytes);
  // 36 bytes of snapshot, 2^20 records of 8 bytes and 3 stray bytes, 8388647 in all.
  writeSparse(path + ".st", zeroSide, maxSideFileBytes);
  Movie m = sentinel();
  MovieReadFailure failure;
  ASSERT_TRUE(readMovieReporting(m, path, &failure)) << describeReadFailure(failure);
  EXPECT_EQ(m.frameCount(), maxMovieFrames);
  // All the records are zeros, that is frame 0 with 0 ticks. The first makes an entry in spite of
  // its count of 0, and the others are duplicates.
  EXPECT_EQ(m.extraWaits().size(), 1u);
}

// The writer keeps to the reader's limits, so a save cannot succeed and then fail to load. It has
// to refuse before it creates any file, as the empty folder shows at the end.
TEST(MovieLimits, WriteRefusesAMovieTheReaderWouldRefuse) {
  ScratchDir dir;
  const std::string path = dir.file("long.kvx");
  Movie tooLong(1, 2);
  tooLong.resizeFrames(maxMovieFrames + 1);
  std::string reason;
  EXPECT_FALSE(writeMovieReporting(tooLong, path, &reason));
  EXPECT_EQ(reason, "movie too long");

  Movie manyWaits(1, 2);
  // The movie needs a frame for each wait, since waits at or past the frame count are not written
  // and would not count towards the limit.
  manyWaits.resizeFrames(maxWaitRecords + 1);
  // The loop includes the limit itself, which makes one wait too many, each with a count of 1 so
  // that none is left out as 0.
  for (std::uint32_t i = 0; i <= maxWaitRecords; ++i) manyWaits.setExtraWait(i, 1);
  EXPECT_FALSE(writeMovieReporting(manyWaits, path, &reason));
  EXPECT_EQ(reason, "too many extra waits");
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
