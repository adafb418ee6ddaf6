/*
 * Checks how movies go to disk and come back as two files: the movie file, a 12-byte header and
 * 4-byte frame words, and its ".st" side file, a 36-byte end snapshot and 8-byte wait records.
 * Most tests build a movie or raw little-endian bytes, pass them through writeMovie or readMovie
 * in a scratch folder of their own, and compare bytes or whole movies. Reads mostly go into a
 * sentinel movie, so both a field left over after success and a field touched by a failed read
 * show up. The byte offsets expected in failures follow from those fixed sizes.
 */
#include "movie/movieFile.h"
#include "movie/movieStreams.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

// A destination whose every field differs from what any case below reads.
Movie sentinel() {
  Movie m(0xDEAD, 0xBEEF);
  m.appendFrame(PadWord(0x12345678u));
  // Index 77 lies far past the single frame. The movie holds such an entry in memory, though a
  // write would leave it out.
  m.setExtraWait(77, 77);
  m.setEndSnapshot(GameSnapshot(1, 2, 3, 4, 5));
  return m;
}

// Joins the values as 32-bit little-endian words, which serves both files: words({3, 0}) is two
// frames, while words({1, 5}) behind a snapshot is one wait record, index 1 with 5 ticks.
Bytes words(std::initializer_list<std::uint32_t> values) {
  Bytes b;
  for (std::uint32_t v : values) appendU32(b, v);
  return b;
}

// Spells out the side file's first part independently of the writer under test: rand at offset 0,
// x at 4, y at 12, vx at 20 and vy at 28, 4 + 4 * 8 = 36 bytes in all. The failure offsets
// expected further down rest on this order.
Bytes snapshotBytes(const GameSnapshot& s) {
  Bytes b;
  appendU32(b, s.rand);
  appendF64(b, s.x);
  appendF64(b, s.y);
  appendF64(b, s.vx);
  appendF64(b, s.vy);
  return b;
}

// The prefix of nearly every hand-made side file here, so wait records start at offset 36.
const Bytes zeroSnapshot = snapshotBytes(GameSnapshot());

TEST(MovieStreamHelpers, LittleEndianWhateverTheHost) {
  std::stringbuf buf;
  ASSERT_TRUE(writeU32(buf, 0x12345678u));
  ASSERT_TRUE(writeF64(buf, 1.5));
  ASSERT_TRUE(writeF64(buf, -0.0));
  const std::string s = buf.str();
  // The low byte comes first: 1.5 has the bits 0x3FF8000000000000, so only its last two bytes, F8
  // 3F, are non-zero, and -0.0 has just the sign bit, the final 0x80.
  const Bytes expected = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x80};
  EXPECT_EQ(Bytes(s.begin(), s.end()), expected);

  std::uint32_t u = 0;
  double a = 0, b = 0;
  ASSERT_TRUE(readU32(buf, u));
  ASSERT_TRUE(readF64(buf, a));
  ASSERT_TRUE(readF64(buf, b));
  EXPECT_EQ(u, 0x12345678u);
  EXPECT_EQ(a, 1.5);
  // -0.0 compares equal to 0.0, so only the sign bit tells whether it survived.
  EXPECT_TRUE(std::signbit(b));
}

TEST(MovieStreamHelpers, ReadF64KeepsEveryNanPayload) {
  // Signalling NaNs included: a 32-bit x87 build quiets them if they pass through the FPU.
  for (std::uint64_t bits :
       {0x7FF0000000000001u, 0xFFF0000000000123u, 0x7FF8DEADBEEF0001u, 0xFFFFFFFFFFFFFFFFu}) {
    SCOPED_TRACE(::testing::Message() << std::hex << bits);
    Bytes b;
    // Shifted out low byte first, so the input does not depend on the host's byte order or on
    // writeF64.
    for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(bits >> (8 * i)));
    std::stringbuf buf(std::string(b.begin(), b.end()));
    double d = 0;
    ASSERT_TRUE(readF64(buf, d));
    std::uint64_t got;
    // The bits are copied out and compared as an integer, because a NaN is unequal even to itself.
    std::memcpy(&got, &d, sizeof got);
    EXPECT_EQ(got, bits);
  }
}

// Takes NaN bits the whole way: side file to Movie, through a copy of the Movie, and back to a
// side file. The side file is laid out by hand as rand 9 and four doubles, so its 36 bytes must
// return unchanged.
TEST(MovieFile, RewriteKeepsSignallingNanBits) {
  ScratchDir dir;
  const std::string path = dir.file("snan.kvx");
  Bytes side;
  appendU32(side, 9);
  for (std::uint64_t bits :
       {0x7FF0000000000001u, 0xFFF0000000000123u, 0x7FF4000000000000u, 0x8000000000000000u})
    for (int i = 0; i < 8; ++i) side.push_back(std::uint8_t(bits >> (8 * i)));
  writeBytes(path, movieHeader(1, 2, 0));
  writeBytes(path + ".st", side);
  Movie m;
  ASSERT_TRUE(readMovie(m, path));
  // Copying is part of the test: a copy that moved the doubles through the FPU could quiet a
  // signalling NaN as well.
  const Movie copy = m;
  ASSERT_TRUE(writeMovie(copy, dir.file("again.kvx")));
  EXPECT_EQ(readBytes(dir.file("again.kvx.st")), side);
}

// Tries 0 to 7 bytes of input. A 32-bit read works from 4 bytes on, a double lacks at least one
// byte each time, and a read that comes up short must leave the value set beforehand.
TEST(MovieStreamHelpers, ShortReadsLeaveTheDestination) {
  for (std::size_t have = 0; have < 8; ++have) {
    SCOPED_TRACE(have);
    const std::string bytes(have, '\x11');
    std::stringbuf forU32(bytes), forF64(bytes), forRaw(bytes);
    std::uint32_t u = 7;
    double d = 7.0;
    char raw[8] = {};
    EXPECT_EQ(readU32(forU32, u), have >= 4);
    EXPECT_EQ(u, have >= 4 ? 0x11111111u : 7u);
    EXPECT_FALSE(readF64(forF64, d));
    EXPECT_EQ(d, 7.0);
    // Asks for one byte more than there is. With 7 bytes at hand that is 8, just the size of the
    // buffer.
    EXPECT_FALSE(readRaw(forRaw, raw, have + 1));
  }
}

// Writer and reader are each held against the stored fixture, not only against each other, so an
// error made the same way in both cannot cancel out.
TEST(MovieFile, WorkedExampleIsByteForByteTheFixture) {
  ScratchDir dir;
  const std::string path = dir.file("worked.kvx");
  ASSERT_TRUE(writeMovie(workedExample(), path));
  EXPECT_EQ(readBytes(path), fixtureBytes("worked.kvx"));
  EXPECT_EQ(readBytes(path + ".st"), fixtureBytes("worked.kvx.st"));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"worked.kvx", "worked.kvx.st"}));

  Movie back = sentinel();
  ASSERT_TRUE(readMovie(back, fixturePath("worked.kvx")));
  EXPECT_TRUE(identicalMovies(back, workedExample()));
}

TEST(MovieFile, EmptyMovieIsTwelveAndThirtySixBytes) {
  ScratchDir dir;
  const std::string path = dir.file("empty.kvx");
  ASSERT_TRUE(writeMovie(Movie(9, 8), path));
  EXPECT_EQ(readBytes(path), movieHeader(9, 8, 0));
  EXPECT_EQ(readBytes(path + ".st"), zeroSnapshot);
  Movie back = sentinel();
  // The destination already has a frame, a wait and a snapshot. Reading an empty movie must
  // replace them all, not add to them.
  ASSERT_TRUE(readMovie(back, path));
  EXPECT_TRUE(identicalMovies(back, Movie(9, 8)));
}

TEST(MovieFile, RoundTripKeepsBitsAndDropsWhatTheFormatCannotHold) {
  Movie m(0xFFFFFFFFu, 0x80000000u);
  for (std::uint32_t w : {0u, 3u, 0xFFFFFFFFu, 0x80004001u, 0x3FFFu}) m.appendFrame(PadWord(w));
  m.setExtraWait(0, 255);
  // A record keeps the count in one byte: 300 - 256 = 44.
  m.setExtraWait(1, 300);  // low byte 44
  m.setExtraWait(2, 0);    // no record
  m.setExtraWait(3, 256);  // non-zero, so a record whose byte is 0
  m.setExtraWait(5, 9);    // at frameCount: no record
  m.setExtraWait(0xFFFFFFFFu, 1);
  m.setEndSnapshot(GameSnapshot(0xFFFFFFFFu, withBits(0x7FF8DEADBEEF0001u), -0.0,
                                std::numeric_limits<double>::infinity(), withBits(1)));

  // What should come back: frames and snapshot bit for bit, and of the six waits set only those
  // for frames 0, 1 and 3, cut to their low byte.
  Movie expected(0xFFFFFFFFu, 0x80000000u);
  for (PadWord w : m.frames()) expected.appendFrame(w);
  expected.setExtraWait(0, 255);
  expected.setExtraWait(1, 44);
  expected.setExtraWait(3, 0);
  expected.setEndSnapshot(m.endSnapshot());

  ScratchDir dir;
  const std::string path = dir.file("m.kvx");
  ASSERT_TRUE(writeMovie(m, path));
  EXPECT_EQ(readBytes(path).size(), 12u + 4 * 5);
  // Three records make 36 + 24 = 60 bytes.
  EXPECT_EQ(readBytes(path + ".st").size(), 36u + 8 * 3);
  Movie back = sentinel();
  ASSERT_TRUE(readMovie(back, path));
  EXPECT_TRUE(identicalMovies(back, expected));

  // The 0-count entry read back is dropped by the next write.
  ASSERT_TRUE(writeMovie(back, path));
  Movie again;
  ASSERT_TRUE(readMovie(again, path));
  // Frames 0 and 1 remain. Frame 3 was written the first time because its count was 256, but it
  // came back as 0, and a count of 0 gets no record.
  EXPECT_EQ(again.extraWaits().size(), 2u);
  EXPECT_EQ(again.extraWaits().count(3), 0u);
}

// A save over an existing movie must replace both files and clear away its own helper files, even
// where files with those names were there before.
TEST(MovieFile, ReplacesAnExistingMovieAndLeavesNoOtherFiles) {
  ScratchDir dir;
  const std::string path = dir.file("slot.kvx");
  ASSERT_TRUE(writeMovie(workedExample(), path));
  // Leftovers of an interrupted save are simply overwritten.
  writeBytes(path + movieTempSuffix, Bytes(3, 1));
  writeBytes(path + ".st" + movieBackupSuffix, Bytes(5, 2));
  Movie other(1, 1);
  other.appendFrame(PadWord(1));
  ASSERT_TRUE(writeMovie(other, path));
  Movie back;
  ASSERT_TRUE(readMovie(back, path));
  EXPECT_TRUE(identicalMovies(back, other));
  // The whole folder is listed, so a temporary or backup file left behind fails the test.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"slot.kvx", "slot.kvx.st"}));
}

// The offset is where the short item starts, not where the data ends; wanted and got are that
// item's size and the bytes of it that were present. For a file that cannot be opened the numbers
// stay 0 and the item is empty.
struct ReadCase {
  const char* name;
  std::optional<Bytes> movie;  // nullopt: no movie file
  std::optional<Bytes> side;   // nullopt: no side file
  bool failsInSide;            // the failure names the side file
  bool openFailed;
  std::uint64_t offset;
  const char* item;
  std::uint32_t wanted;
  std::uint32_t got;
};

// Cuts the two files at each kind of item. Offsets add up from the fixed sizes: the third frame
// starts at 12 + 2 * 4 = 20, and the count of the second wait record at 36 + 8 + 4 = 48. A huge
// claimed frame count changes only the wording, since the failure still lies where the bytes run
// out.
TEST(MovieFile, EveryReadFailureLeavesTheDestinationAndSaysWhere) {
  const Bytes movie = movieHeader(3, 500, 2) + words({3, 0});
  const Bytes side = zeroSnapshot + words({1, 5});
  const ReadCase cases[] = {
      {"no movie file", std::nullopt, side, false, true, 0, "", 0, 0},
      {"no side file", movie, std::nullopt, true, true, 0, "", 0, 0},
      {"empty movie file", Bytes(), side, false, false, 0, "header stage", 4, 0},
      {"stage cut", Bytes(3, 0), side, false, false, 0, "header stage", 4, 3},
      {"rand cut", Bytes(5, 0), side, false, false, 4, "header rand", 4, 1},
      {"count missing", Bytes(8, 0), side, false, false, 8, "header frame count", 4, 0},
      {"count cut", Bytes(11, 0), side, false, false, 8, "header frame count", 4, 3},
      {"no frames behind N=1", movieHeader(1, 1, 1), side, false, false, 12, "frame 0 of 1", 4, 0},
      {"third frame cut", movieHeader(1, 1, 3) + words({1, 2}) + Bytes(2, 0), side, false, false, 20,
       "frame 2 of 3", 4, 2},
      {"hostile N", movieHeader(1, 1, 0xFFFFFFFFu) + words({1, 2, 3}) + Bytes(1, 0), side, false, false, 24,
       "frame 3 of 4294967295", 4, 1},
      {"empty side file", movie, Bytes(), true, false, 0, "end snapshot rand", 4, 0},
      {"side file of 35 bytes", movie, Bytes(35, 0), true, false, 28, "end snapshot vy", 8, 7},
      {"side file of 10 bytes", movie, Bytes(10, 0), true, false, 4, "end snapshot x", 8, 6},
      {"record with index only", movie, zeroSnapshot + words({1}), true, false, 40,
       "wait field of wait record 0", 4, 0},
      {"second record cut", movie, zeroSnapshot + words({1, 5, 2}) + Bytes(3, 0), true, false, 48,
       "wait field of wait record 1", 4, 3},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("case.kvx");
    if (c.movie) writeBytes(path, *c.movie);
    if (c.side) writeBytes(path + ".st", *c.side);
    Movie dest = sentinel();
    EXPECT_FALSE(readMovie(dest, path));
    EXPECT_TRUE(identicalMovies(dest, sentinel()));

    MovieReadFailure failure;
    // The second read goes into the same destination, which the check before it has shown to be
    // untouched. Both entry points must fail alike.
    EXPECT_FALSE(readMovieReporting(dest, path, &failure));
    EXPECT_TRUE(identicalMovies(dest, sentinel()));
    EXPECT_EQ(failure.file, c.failsInSide ? path + ".st" : path);
    EXPECT_EQ(failure.openFailed, c.openFailed);
    EXPECT_EQ(failure.offset, c.offset);
    EXPECT_EQ(failure.item, c.item);
    EXPECT_EQ(failure.wanted, c.wanted);
    EXPECT_EQ(failure.got, c.got);
  }
}

TEST(MovieFile, FailureLineNamesFileOffsetAndShortfall) {
  MovieReadFailure f;
  f.file = "a.kvx.st";
  f.offset = 40;
  f.item = "wait field of wait record 0";
  f.wanted = 4;
  f.got = 2;
  EXPECT_EQ(describeReadFailure(f),
            "a.kvx.st: offset 40: wait field of wait record 0 is short: 2 of 4 bytes");
  MovieReadFailure open;
  open.file = "b.kvx";
  open.openFailed = true;
  // Without an open file there is no position to give, so offset and item are left out of the
  // line.
  EXPECT_EQ(describeReadFailure(open), "b.kvx: cannot be opened");
}

// The waits are the complete map expected after the read, so an extra entry fails just as a
// missing one does.
struct AcceptCase {
  const char* name;
  Bytes movie;
  Bytes side;
  std::uint32_t frames;
  std::map<std::uint32_t, std::uint32_t> waits;
};

// The reader is more lenient than the writer: it keeps waits for frames past the end and counts of
// 0, lets the first of several records for a frame stand, and ignores up to three bytes behind the
// last whole record. In 0xFFFFFF05 the byte stored first is 05, hence 5 ticks.
TEST(MovieFile, ReaderAcceptsWhatTheFormatAllows) {
  const Bytes movie = movieHeader(3, 500, 2) + words({3, 0});
  const AcceptCase cases[] = {
      {"bytes after the last frame", movie + Bytes(5, 0xAA), zeroSnapshot, 2, {}},
      {"one stray side byte", movie, zeroSnapshot + Bytes(1, 9), 2, {}},
      {"three stray side bytes", movie, zeroSnapshot + Bytes(3, 9), 2, {}},
      {"three stray bytes after a record", movie, zeroSnapshot + words({1, 5}) + Bytes(3, 9), 2, {{1, 5}}},
      {"duplicate records keep the first",
       movie,
       zeroSnapshot + words({1, 5, 1, 7, 0, 2, 1, 9}),
       2,
       {{0, 2}, {1, 5}}},
      {"tick count is the first byte only", movie, zeroSnapshot + words({0, 0xFFFFFF05u}), 2, {{0, 5}}},
      {"zero count kept as an entry", movie, zeroSnapshot + words({1, 0}), 2, {{1, 0}}},
      {"any order, any index",
       movie,
       zeroSnapshot + words({0xFFFFFFFFu, 1, 7, 2, 0, 3}),
       2,
       {{0, 3}, {7, 2}, {0xFFFFFFFFu, 1}}},
      {"no frames", movieHeader(1, 2, 0), zeroSnapshot, 0, {}},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("case.kvx");
    writeBytes(path, c.movie);
    writeBytes(path + ".st", c.side);
    Movie dest = sentinel();
    ASSERT_TRUE(readMovie(dest, path));
    EXPECT_EQ(dest.frameCount(), c.frames);
    EXPECT_EQ(dest.extraWaits(), c.waits);
  }
}

TEST(MovieFile, ZeroCountRecordIsDroppedByTheNextWrite) {
  ScratchDir dir;
  const std::string path = dir.file("zero.kvx");
  writeBytes(path, movieHeader(3, 500, 2) + words({3, 0}));
  // Two records, frame 1 with 0 ticks and frame 0 with 4. Only the second may be left after the
  // rewrite.
  writeBytes(path + ".st", zeroSnapshot + words({1, 0, 0, 4}));
  Movie m;
  ASSERT_TRUE(readMovie(m, path));
  EXPECT_EQ(m.extraWait(1), 0u);
  ASSERT_TRUE(writeMovie(m, path));
  EXPECT_EQ(readBytes(path + ".st"), zeroSnapshot + words({0, 4}));
}

TEST(MovieFile, ManyFramesAndWaitsComeBackWordForWordAcrossTheReadersBlocks) {
  // Beyond the reader's blocks of 65536 words, with waits in the writer's ascending order.
  Movie m(4, 9);
  // The product wraps modulo 2^32, and as the factor is odd, different indices give different
  // words. A block lost, repeated or swapped would therefore show. 200003 words fill three blocks
  // and 3395 words of a fourth.
  for (std::uint32_t i = 0; i < 200003; ++i) m.appendFrame(PadWord(i * 2654435761u));
  // Counts run from 1 to 255, so none is dropped as 0 or cut to its low byte.
  for (std::uint32_t i = 0; i < 200003; i += 7) m.setExtraWait(i, 1 + i % 255);
  ScratchDir dir;
  const std::string path = dir.file("long.kvx");
  ASSERT_TRUE(writeMovie(m, path));
  Movie back = sentinel();
  ASSERT_TRUE(readMovie(back, path));
  EXPECT_TRUE(identicalMovies(back, m));

  // Cut two bytes into the frame after the first block's.
  Bytes cut = readBytes(path);
  // Frames 0 to 65536 stay whole and two bytes of frame 65537 remain. The cut lies in the second
  // block, so the offset, 262160, must include the words of the block before.
  cut.resize(12 + 4 * 65537 + 2);
  writeBytes(path, cut);
  Movie dest = sentinel();
  MovieReadFailure failure;
  EXPECT_FALSE(readMovieReporting(dest, path, &failure));
  EXPECT_EQ(failure.offset, 12u + 4 * 65537);
  EXPECT_EQ(failure.item, "frame 65537 of 200003");
  EXPECT_EQ(failure.got, 2u);
  EXPECT_TRUE(identicalMovies(dest, sentinel()));
}

TEST(MovieFile, WaitRecordsEndingAroundTheReadersChunkEdgesReadAsAnywhere) {
  // The reader takes the records in chunks of 8192: whole records, stray bytes and a cut record on either
  // side of a chunk's end.
  const Bytes movie = movieHeader(3, 500, 2) + words({3, 0});
  for (std::uint32_t count : {8191u, 8192u, 8193u, 16384u}) {
    Bytes side = zeroSnapshot;
    std::map<std::uint32_t, std::uint32_t> waits;
    for (std::uint32_t k = 0; k < count; ++k) {
      // Indices 0, 3, 6 and so on are distinct, so each record gives its own entry and the map's
      // size equals the count. Most lie past the movie's two frames, which the reader allows.
      appendU32(side, 3 * k);
      appendU32(side, 1 + k % 200);
      waits[3 * k] = 1 + k % 200;
    }
    for (std::size_t tail : {0u, 1u, 3u, 4u, 7u}) {
      SCOPED_TRACE(std::to_string(count) + " records, " + std::to_string(tail) + " bytes after");
      ScratchDir dir;
      const std::string path = dir.file("chunks.kvx");
      writeBytes(path, movie);
      writeBytes(path + ".st", side + Bytes(tail, 0x21));
      Movie dest = sentinel();
      MovieReadFailure failure;
      const bool read = readMovieReporting(dest, path, &failure);
      // Fewer than 4 bytes cannot hold an index and are ignored. With 4 or more a record has
      // begun, and its missing count is an error.
      if (tail < 4) {
        ASSERT_TRUE(read);
        EXPECT_EQ(dest.extraWaits(), waits);
        continue;
      }
      EXPECT_FALSE(read);
      EXPECT_TRUE(identicalMovies(dest, sentinel()));
      // The failing item is the count behind the extra record's index: for 8192 records 36 + 65536
      // + 4 = 65576. Of the tail, 4 bytes went to the index, so 0 or 3 are left for it.
      EXPECT_EQ(failure.offset, 36u + 8 * std::uint64_t(count) + 4);
      EXPECT_EQ(failure.item, "wait field of wait record " + std::to_string(count));
      EXPECT_EQ(failure.got, tail - 4);
    }
  }
}

// The header's count alone must not decide how much memory is taken: 2^32-1 frames would need
// about 16 GiB, while this file has 4000012 bytes.
TEST(MovieFile, HostileFrameCountFailsWhereTheDataEnds) {
  // A million real frames behind a claim of 2^32-1: storage follows the data, the read fails at its end.
  ScratchDir dir;
  const std::string path = dir.file("hostile.kvx");
  Bytes movie = movieHeader(1, 2, 0xFFFFFFFFu);
  movie.resize(movie.size() + 4 * 1000000u, 0x01);
  writeBytes(path, movie);
  writeBytes(path + ".st", zeroSnapshot);
  Movie dest = sentinel();
  MovieReadFailure failure;
  EXPECT_FALSE(readMovieReporting(dest, path, &failure));
  EXPECT_EQ(failure.offset, 12u + 4 * 1000000u);
  EXPECT_EQ(failure.item, "frame 1000000 of 4294967295");
  EXPECT_TRUE(identicalMovies(dest, sentinel()));
}

}  // namespace
