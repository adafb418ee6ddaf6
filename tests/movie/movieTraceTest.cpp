// The trace record: what it keeps of each frame, how a frame is checked against it and described, the
// movie's cuts, and the trace file's bytes (layout, round trip, every damaged shape).
#include "movie/littleEndian.h"
#include "movie/movie.h"
#include "movie/movieTrace.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace {

// Frame i gets sampleValues(i, seed), so a test can work out what one frame should hold without
// reading it back from the trace. Another seed gives a trace of the same length that compares as
// different.
MovieTrace traceOf(std::uint32_t frames, std::uint32_t seed = 0) {
  MovieTrace t;
  for (std::uint32_t i = 0; i < frames; ++i) t.append(sampleValues(i, seed));
  return t;
}

// Each field of the values, to change one at a time.
const std::function<void(TraceValues&)> fieldChanges[] = {
    [](TraceValues& v) { v.stage += 1; },
    [](TraceValues& v) { v.rand ^= 0x80000000u; },
    [](TraceValues& v) { v.x = std::nextafter(v.x, 1e9); },
    [](TraceValues& v) { v.y = -v.y; },
    [](TraceValues& v) { v.vx += 1; },
    [](TraceValues& v) { v.vy = std::numeric_limits<double>::quiet_NaN(); },
    [](TraceValues& v) { v.shikiX += 0.5; },
    [](TraceValues& v) { v.shikiY = std::nextafter(v.shikiY, -1e9); },
    [](TraceValues& v) { v.shikiVx += 2; },
    [](TraceValues& v) { v.shikiVy = 0.0043; },
    [](TraceValues& v) { v.shikiMode ^= 1; },
    [](TraceValues& v) { v.shikiTimer += 1; },
    [](TraceValues& v) { v.shikiTimerExtra = -v.shikiTimerExtra - 1; },
    [](TraceValues& v) { v.shikiOb += 30; },
};

// The loop covers just the fields listed in fieldChanges, so a new field of TraceValues needs an
// entry there. Each entry has to alter the bits of this sample: negating y flips its sign bit even
// at zero, while setting shikiVy to 0.0043 needs a sample that holds something else.
TEST(TraceValues, EveryFieldCountsInTheBitsAndInTheHash) {
  const TraceValues base = sampleValues(17);
  EXPECT_TRUE(sameTraceBits(base, sampleValues(17)));
  EXPECT_EQ(traceHash(base), traceHash(sampleValues(17)));
  for (std::size_t k = 0; k < std::size(fieldChanges); ++k) {
    SCOPED_TRACE("field " + std::to_string(k));
    // Starting again from base keeps one change per round. With changes carried over, an ignored
    // field would pass unnoticed behind an earlier one that counts.
    TraceValues other = base;
    fieldChanges[k](other);
    EXPECT_FALSE(sameTraceBits(base, other));
    EXPECT_NE(traceHash(base), traceHash(other));
  }
  // Bits, not IEEE equality: zero signs and NaN payloads count, and a NaN is the same as itself.
  TraceValues zero, negativeZero;
  // 0.0 == -0.0 holds for doubles, so a field by field == would wrongly take these two as the
  // same.
  negativeZero.x = -0.0;
  EXPECT_FALSE(sameTraceBits(zero, negativeZero));
  EXPECT_NE(traceHash(zero), traceHash(negativeZero));
  TraceValues nanA, nanB;
  // Two quiet NaNs that differ just in the payload's low bits. Since a NaN is unequal to itself
  // under ==, the next two checks together can pass only with a comparison of the stored bits.
  nanA.vy = withBits(0x7FF8000000000001u);
  nanB.vy = withBits(0x7FF8000000000002u);
  EXPECT_TRUE(sameTraceBits(nanA, nanA));
  EXPECT_FALSE(sameTraceBits(nanA, nanB));
}

// The parser refuses full values that do not match their stored hash, so a changed hash function
// would make existing trace files read as damaged. A failure here calls for a look at the format
// version, not just for new constants.
TEST(TraceValues, TheHashIsTheSameOnEveryBuild) {
  // Traces saved by one build are checked by another: these are the hashes of the format's first version.
  EXPECT_EQ(traceHash(TraceValues()), 0xB72C98ADu) << std::hex << traceHash(TraceValues());
  // This constant also depends on sampleValues: changing that helper breaks the check even when
  // the hash is untouched.
  EXPECT_EQ(traceHash(sampleValues(5, 1)), 0x5C2B538Du) << std::hex << traceHash(sampleValues(5, 1));
}

// Full values stay for frames divisible by 64 and for the newest frame. A newest frame off the
// interval loses them once another is appended: after 2 frames {0, 1} are kept, after 64 frames
// {0, 63}. A cut cannot bring dropped values back, so 130 frames cut to 100 leave {0, 64} and
// nothing for frame 99.
TEST(MovieTrace, KeepsAHashOfEveryFrameAndTheFullValuesAtIntervalsAndOfTheLast) {
  struct Case {
    std::uint32_t appended, cutTo;
    std::vector<std::uint32_t> full;  // the frames with full values
  };
  // Larger than every count in the table, so the std::min below gives the appended count when no
  // cut is made.
  const std::uint32_t none = 0xFFFFFFFFu;
  const Case cases[] = {
      {0, none, {}},
      {1, none, {0}},
      {2, none, {0, 1}},
      {64, none, {0, 63}},
      {65, none, {0, 64}},
      {130, none, {0, 64, 128, 129}},
      {130, 129, {0, 64, 128}},  // the new last is an interval frame
      {130, 100, {0, 64}},       // frame 99 keeps only its hash
      {130, 130, {0, 64, 128, 129}},
      {130, 1000, {0, 64, 128, 129}},
      {130, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.appended) + " frames, cut to " + std::to_string(c.cutTo));
    MovieTrace t = traceOf(c.appended);
    if (c.cutTo != none) t.cut(c.cutTo);
    const std::uint32_t n = std::min(c.appended, c.cutTo);
    ASSERT_EQ(t.frameCount(), n);
    EXPECT_EQ(t.empty(), n == 0);
    std::vector<std::uint32_t> full;
    // Two frames past the end are asked for as well; fullValues has to answer false there, also
    // for an empty trace.
    for (std::uint32_t i = 0; i < n + 2; ++i) {
      TraceValues v;
      // A mark to show that fullValues leaves its output alone when it returns false.
      v.stage = 999;
      const bool kept = t.fullValues(i, &v);
      if (kept) {
        full.push_back(i);
        EXPECT_TRUE(sameTraceBits(v, sampleValues(i))) << i;
      } else {
        EXPECT_EQ(v.stage, 999u) << "filled without full values: " << i;
      }
      if (i < n) {
        EXPECT_EQ(t.hashAt(i), traceHash(sampleValues(i))) << i;
      }
    }
    EXPECT_EQ(full, c.full);
  }
}

// After the cut, frame 69 has just its hash, while in traceOf(70) it is the last frame and has
// full values. The two traces become identical because appending frame 70 drops those values from
// the second one.
TEST(MovieTrace, AppendAfterACutGoesOnFromTheCut) {
  MovieTrace t = traceOf(200);
  t.cut(70);
  for (std::uint32_t i = 70; i < 140; ++i) t.append(sampleValues(i, 9));
  MovieTrace expected = traceOf(70);
  for (std::uint32_t i = 70; i < 140; ++i) expected.append(sampleValues(i, 9));
  EXPECT_TRUE(identicalTraces(t, expected));
  TraceValues v;
  // Frame 128 was an interval frame of the first 200 too, with the values of seed 0. Values left
  // behind by the cut would show up here in place of those of seed 9.
  ASSERT_TRUE(t.fullValues(128, &v));
  EXPECT_TRUE(sameTraceBits(v, sampleValues(128, 9)));
  EXPECT_FALSE(identicalTraces(t, traceOf(140)));
}

TEST(MovieTrace, IdenticalTracesComparesLengthHashesAndTheValuesKept) {
  const MovieTrace base = traceOf(70);
  EXPECT_TRUE(identicalTraces(base, traceOf(70)));
  EXPECT_FALSE(identicalTraces(base, traceOf(69)));
  EXPECT_FALSE(identicalTraces(base, traceOf(70, 1)));
  // Same hashes, but one no longer keeps the last frame's values.
  MovieTrace cut = traceOf(71);
  // Frame 69 lost its full values when frame 70 was appended, and the cut does not restore them.
  // The length and all 70 hashes still agree with base.
  cut.cut(70);
  EXPECT_FALSE(identicalTraces(base, cut));
  // Copies share nothing.
  MovieTrace copy = base;
  // The append makes the copy drop the full values of frame 69. If storage were shared, base would
  // lose them too, and the last comparison would fail even with its length unchanged.
  copy.append(sampleValues(70));
  EXPECT_EQ(base.frameCount(), 70u);
  EXPECT_TRUE(identicalTraces(base, traceOf(70)));
}

TEST(MovieTrace, AFrameIsCheckedBitForBitWhereValuesAreKeptElseByItsHash) {
  // With 70 frames, full values are kept for 0, 64 and 69. Frame 10 therefore tests the check by
  // hash, and frame 64 the check by bits.
  const MovieTrace t = traceOf(70);
  TraceValues changed = sampleValues(10);
  changed.shikiY += 0.01;
  TraceValues changedFull = sampleValues(64);
  changedFull.shikiVy = -0.0;
  struct Case {
    std::uint32_t frame;
    TraceValues found;
    TraceMatch want;
  };
  const Case cases[] = {
      {0, sampleValues(0), TraceMatch::Same},      {10, sampleValues(10), TraceMatch::Same},
      {10, changed, TraceMatch::Differs},          {64, changedFull, TraceMatch::Differs},
      {69, sampleValues(69), TraceMatch::Same},    {10, sampleValues(11), TraceMatch::Differs},
      {70, sampleValues(70), TraceMatch::NoEntry},
  };
  for (const Case& c : cases) EXPECT_EQ(checkTraceFrame(t, c.frame, c.found), c.want) << c.frame;
  // Having no entry is a result of its own: a frame beyond the trace is not reported as a desync.
  EXPECT_EQ(checkTraceFrame(MovieTrace(), 0, TraceValues()), TraceMatch::NoEntry);
}

TEST(MovieTrace, TheDifferenceReadsAsTheOverlayShowsTheValues) {
  MovieTrace t;
  TraceValues v;
  v.stage = 3;
  v.rand = 77;
  v.y = 12.5;
  v.shikiY = 290.0014;
  v.shikiVy = -0.0005;
  v.shikiTimerExtra = -3;
  t.append(v);  // frame 0: full values
  TraceValues hashOnly = v;
  hashOnly.x = 1;
  // It differs from v in x, yet its full values are dropped by the next append, so the description
  // of frame 1 cannot say which field is wrong and lists all the values found instead.
  t.append(hashOnly);  // frame 1
  t.append(v);         // frame 2: the last, full values
  TraceValues found = v;
  found.shikiY = 289.9871;
  found.shikiVy = 0.0043;
  // Just the differing fields are named, in the order of the values, with doubles at four places.
  EXPECT_EQ(describeTraceDifference(t, 0, found),
            "desync at frame 0: shiki y 290.0014 expected, 289.9871 found, shiki vy -0.0005 expected, 0.0043 "
            "found");
  found = v;
  found.rand = 78;
  found.shikiTimerExtra = 5;
  found.shikiOb = 30;
  EXPECT_EQ(describeTraceDifference(t, 2, found),
            "desync at frame 2: rand 77 expected, 78 found, shiki extra -3 expected, 5 found, shiki ob 0 "
            "expected, 30 found");
  // Bits that differ below the overlay's four places are still named.
  found = v;
  found.y = std::nextafter(12.5, 13.0);
  EXPECT_EQ(describeTraceDifference(t, 2, found), "desync at frame 2: y 12.5000 expected, 12.5000 found");
  EXPECT_EQ(describeTraceDifference(t, 1, v),
            "desync at frame 1: the trace keeps no values of this frame; found stage 3, rand 77, x 0.0000, y "
            "12.5000, vx 0.0000, vy 0.0000, shiki x 0.0000, shiki y 290.0014, shiki vx 0.0000, shiki vy "
            "-0.0005, shiki mode 0, shiki timer 0, shiki extra -3, shiki ob 0");
  // The text is empty when nothing differs, whether that is found by values (frame 2) or by hash
  // (frame 1), and also when the trace has no such frame (frame 3).
  EXPECT_EQ(describeTraceDifference(t, 2, v), "");
  EXPECT_EQ(describeTraceDifference(t, 1, hashOnly), "");
  EXPECT_EQ(describeTraceDifference(t, 3, found), "");
}

TEST(MovieTrace, TheMovieCutsItWithItsFramesAndCopiesCarryIt) {
  const auto traced = [] { return withTrace(Movie(1, 2), 0, 0); };
  Movie m(1, 2);
  for (std::uint32_t i = 0; i < 100; ++i) m.appendFrame(PadWord(i));
  m = withTrace(m);
  ASSERT_EQ(m.trace().frameCount(), 100u);
  // The movie now has 101 frames and its trace 100. A trace may lag behind its movie, which is the
  // state while frames are added before their values.
  m.appendFrame(PadWord(1));
  EXPECT_EQ(m.trace().frameCount(), 100u) << "appendFrame leaves the trace alone";
  Movie copy = m;
  m.resizeFrames(120);
  EXPECT_EQ(m.trace().frameCount(), 100u) << "padding keeps the trace";
  m.resizeFrames(80);
  EXPECT_EQ(m.trace().frameCount(), 80u);
  // Frames from 30 on no longer follow from the same input, so their recorded values cannot be
  // expected again; frames 0 to 29 are unaffected and stay.
  m.replaceFrames(30, 2, {PadWord(7)});
  EXPECT_EQ(m.trace().frameCount(), 30u) << "an edit ends the trace before the edited frame";
  // Nothing is removed or inserted here, yet the trace is cut: the position given decides, not
  // whether the frames really change.
  m.replaceFrames(10, 0, {});
  EXPECT_EQ(m.trace().frameCount(), 10u);
  EXPECT_EQ(copy.trace().frameCount(), 100u) << "a copy keeps its own";
  EXPECT_TRUE(identicalTraces(copy.trace(), traceOf(100)));
  // identicalMovies leaves the trace out.
  Movie untraced = copy;
  untraced.trace() = MovieTrace();
  EXPECT_TRUE(identicalMovies(copy, untraced));
  EXPECT_TRUE(traced().trace().empty());
}

// The trace is cut to the first frame whose wait count differs between old and new, and stays
// whole when no count differs or the first difference lies past its end. The waits are set before
// withTrace adds the trace, so the setup itself cuts nothing.
TEST(MovieTrace, AChangedWaitEndsTheTraceBeforeItsFrame) {
  Movie m(1, 2);
  for (std::uint32_t i = 0; i < 100; ++i) m.appendFrame(PadWord(i));
  m.setExtraWait(40, 3);
  m.setExtraWait(60, 0);
  struct Case {
    const char* name;
    std::function<void(Movie&)> change;
    std::uint32_t traceLeft;
  };
  using Waits = std::map<std::uint32_t, std::uint32_t>;
  const Case cases[] = {
      {"the same count again", [](Movie& x) { x.setExtraWait(40, 3); }, 100},
      {"a 0 where there was none", [](Movie& x) { x.setExtraWait(70, 0); }, 100},
      {"another count", [](Movie& x) { x.setExtraWait(40, 4); }, 40},
      {"a new wait", [](Movie& x) { x.setExtraWait(55, 1); }, 55},
      {"a wait past the trace", [](Movie& x) { x.setExtraWait(500, 1); }, 100},
      {"the same entries",
       [](Movie& x) {
         // The entry for frame 60 is left out, which counts as the same as a wait of 0.
         x.replaceExtraWaits(Waits{{40, 3}});
       },
       100},
      {"one moved",
       [](Movie& x) {
         // Frame 40 goes from 3 to 0 and frame 41 from 0 to 3; the earlier of the two decides.
         x.replaceExtraWaits(Waits{{41, 3}, {60, 0}});
       },
       40},
      {"one added after",
       [](Movie& x) {
         x.replaceExtraWaits(Waits{{40, 3}, {60, 2}});
       },
       60},
      {"all gone", [](Movie& x) { x.replaceExtraWaits(Waits{}); }, 40},
      {"one added before, moved in",
       [](Movie& x) {
         // The entry for 40 is unchanged, so the new one at 10 is the first difference.
         Waits w{{10, 1}, {40, 3}};
         x.replaceExtraWaits(std::move(w));
       },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Movie x = withTrace(m);
    c.change(x);
    EXPECT_EQ(x.trace().frameCount(), c.traceLeft);
  }
}

// The bytes of a trace file, built by hand.
Bytes traceHeader(std::uint32_t version, std::uint32_t n, std::uint32_t flags, std::uint32_t check) {
  // Five fields of 4 bytes make a 20-byte header: magic at 0, version at 4, frame count at 8,
  // flags at 12, movie check at 16. The offsets in the tests below rest on this.
  Bytes b = {'M', 'L', 'T', 'R'};
  appendU32(b, version);
  appendU32(b, n);
  appendU32(b, flags);
  appendU32(b, check);
  return b;
}

// One block is 88 bytes: two 4-byte values, eight doubles from offset 8 to 71, then four 4-byte
// values. The order must match the parser's, since its errors name a value by its place.
Bytes valuesBytes(const TraceValues& v) {
  Bytes b;
  appendU32(b, v.stage);
  appendU32(b, v.rand);
  for (double d : {v.x, v.y, v.vx, v.vy, v.shikiX, v.shikiY, v.shikiVx, v.shikiVy}) appendF64(b, d);
  appendU32(b, v.shikiMode);
  appendU32(b, v.shikiTimer);
  // The conversion keeps the bits of a negative count: -3 is stored as 0xFFFFFFFD.
  appendU32(b, std::uint32_t(v.shikiTimerExtra));
  appendU32(b, v.shikiOb);
  return b;
}

// The format's bytes for traceOf(n): header, hashes, the interval frames, the last when it is not one.
Bytes expectedFile(std::uint32_t n, std::uint32_t check) {
  // For n = 65 the last frame is 64, already stored as an interval frame; for n = 66 frame 65
  // needs a block of its own. Without the test for n > 0, n - 1 would wrap to 0xFFFFFFFF, whose
  // remainder is 63, and an empty trace would get the flag.
  const bool last = n > 0 && (n - 1) % 64 != 0;
  Bytes b = traceHeader(1, n, last ? 1 : 0, check);
  for (std::uint32_t i = 0; i < n; ++i) appendU32(b, traceHash(sampleValues(i)));
  for (std::uint32_t i = 0; i < n; i += 64) b = b + valuesBytes(sampleValues(i));
  if (last) b = b + valuesBytes(sampleValues(n - 1));
  return b;
}

bool parse(const Bytes& b, MovieTrace& t, std::uint32_t& check, TraceParseError& error) {
  return parseTraceBytes(b.data(), b.size(), t, &check, &error);
}

TEST(TraceFile, BytesAreTheFormatsAndReadBackTheSame) {
  for (std::uint32_t n : {0u, 1u, 2u, 64u, 65u, 66u, 129u, 1000u}) {
    SCOPED_TRACE(n);
    const MovieTrace t = traceOf(n);
    const std::vector<unsigned char> bytes = traceFileBytes(t, 0xC0FFEE00u + n);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expectedFile(n, 0xC0FFEE00u + n));
    EXPECT_LE(bytes.size(), traceFileBytesFor(n));
    // Starts with other frames in it, so a successful read has to replace the contents, not add to
    // them.
    MovieTrace back = traceOf(3, 7);
    std::uint32_t check = 0;
    TraceParseError error;
    ASSERT_TRUE(parseTraceBytes(bytes.data(), bytes.size(), back, &check, &error)) << error.item;
    EXPECT_TRUE(identicalTraces(back, t));
    EXPECT_EQ(check, 0xC0FFEE00u + n);
  }
  // A cut trace whose last frame keeps only its hash stores no last values.
  MovieTrace cut = traceOf(100);
  cut.cut(90);
  const std::vector<unsigned char> bytes = traceFileBytes(cut, 5);
  EXPECT_EQ(getLe32(bytes.data() + 12), 0u);
  // Header, 90 hashes, and the blocks of frames 0 and 64: 20 + 360 + 176 = 556 bytes.
  EXPECT_EQ(bytes.size(), 20 + 4 * 90 + 88 * 2u);
  MovieTrace back;
  // Both the check and the error may be null when the caller does not want them.
  ASSERT_TRUE(parseTraceBytes(bytes.data(), bytes.size(), back, nullptr, nullptr));
  EXPECT_TRUE(identicalTraces(back, cut));
  EXPECT_FALSE(back.fullValues(89, nullptr));
}

TEST(TraceFile, EveryCutShortFileNamesTheValueItEndsIn) {
  const Bytes whole = expectedFile(66, 1);  // 20 + 264 hash bytes, then frames 0, 64 and 65
  struct Case {
    std::size_t size;
    std::uint64_t offset;
    const char* item;
    std::uint32_t wanted, got;
  };
  // The offset is where the unfinished value starts, not where the file ends. With 13 bytes of
  // frame 0's block present, stage and rand take 8, so x starts at 284 + 8 and has 5 of its 8
  // bytes.
  const Case cases[] = {
      {0, 0, "magic", 4, 0},
      {3, 0, "magic", 4, 3},
      {6, 4, "version", 4, 2},
      {8, 8, "frame count", 4, 0},
      {15, 12, "flags", 4, 3},
      {19, 16, "movie check", 4, 3},
      {20, 20, "hash of frame 0 of 66", 4, 0},
      {283, 280, "hash of frame 65 of 66", 4, 3},
      {284, 284, "stage of the full values of frame 0 of 66", 4, 0},
      {284 + 13, 284 + 8, "x of the full values of frame 0 of 66", 8, 5},
      {284 + 88 + 87, 284 + 88 + 84, "shiki ob of the full values of frame 64 of 66", 4, 3},
      {284 + 176 + 40, 284 + 176 + 40, "shiki x of the full values of frame 65 of 66", 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    MovieTrace t = traceOf(2);
    std::uint32_t check = 77;
    TraceParseError error;
    ASSERT_FALSE(parse(Bytes(whole.begin(), whole.begin() + c.size), t, check, error));
    EXPECT_EQ(error.problem, TraceParseProblem::Short);
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_EQ(error.item, c.item);
    EXPECT_EQ(error.wanted, c.wanted);
    EXPECT_EQ(error.got, c.got);
    EXPECT_TRUE(identicalTraces(t, traceOf(2))) << "changed on failure";
    EXPECT_EQ(check, 77u);
  }
  // Every other length too: refused, always inside the file.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    MovieTrace t;
    std::uint32_t check = 0;
    TraceParseError error;
    ASSERT_FALSE(parse(Bytes(whole.begin(), whole.begin() + size), t, check, error)) << size;
    // Start of the unfinished value plus the bytes present of it gives the file's length at every
    // cut.
    EXPECT_EQ(error.offset + error.got, size) << size;
  }
}

TEST(TraceFile, DamagedAndLaterFilesAreRefusedWithTheReason) {
  // Three frames give 20 + 12 + 2 * 88 = 208 bytes: the hashes start at 20, frame 0's block at 32
  // and frame 2's at 120.
  const Bytes good = expectedFile(3, 1);
  const auto with = [&good](std::size_t at, std::uint32_t value) {
    Bytes b = good;
    putLe32(b.data() + at, value);
    return b;
  };
  Bytes badValues = good;
  // Byte 30 of the block lies within vx. The error still gives offset 32, the start of the block,
  // because the hash covers the values as a whole.
  badValues[20 + 12 + 30] ^= 1;  // frame 0's values, no longer its hash
  Bytes longer = good;
  longer.push_back(0);
  struct Case {
    const char* name;
    Bytes bytes;
    TraceParseProblem problem;
    std::uint64_t offset;
    std::string item;
  };
  // In the last case the 188 bytes after the header hold exactly 47 hashes, so the hash of frame
  // 47 is the first one missing, at offset 208.
  const Case cases[] = {
      {"another magic", with(0, 0x5254584Du), TraceParseProblem::BadMagic, 0, "magic"},
      {"a short other magic", Bytes{'M', 'X'}, TraceParseProblem::BadMagic, 0, "magic"},
      {"a later version", with(4, 2), TraceParseProblem::NewerVersion, 4, "version 2"},
      {"the last version", with(4, 0xFFFFFFFFu), TraceParseProblem::NewerVersion, 4, "version 4294967295"},
      {"version 0", with(4, 0), TraceParseProblem::Damaged, 4, "version 0"},
      {"unknown flags", with(12, 3), TraceParseProblem::Damaged, 12, "flags 3 have unknown bits"},
      {"last values of an interval frame", traceHeader(1, 1, 1, 0) + Bytes(4 + 176, 0),
       TraceParseProblem::Damaged, 12, "flags store the last frame's values twice (1 frames)"},
      {"last values of no frame", traceHeader(1, 0, 1, 0) + Bytes(88, 0), TraceParseProblem::Damaged, 12,
       "flags store the last frame's values twice (0 frames)"},
      {"a byte after the last value", longer, TraceParseProblem::Damaged, good.size(),
       "1 bytes after the last value"},
      {"values that are not their frame's", badValues, TraceParseProblem::Damaged, 20 + 12,
       "the full values of frame 0 do not match its hash"},
      {"the last values another frame's", with(20 + 8, traceHash(sampleValues(9))),
       TraceParseProblem::Damaged, 20 + 12 + 88, "the full values of frame 2 do not match its hash"},
      // A count far beyond the bytes is found short before anything is made for it.
      {"a hostile frame count", with(8, 0xFFFFFFFFu), TraceParseProblem::Short, 208,
       "hash of frame 47 of 4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieTrace t = traceOf(5);
    std::uint32_t check = 77;
    TraceParseError error;
    ASSERT_FALSE(parse(c.bytes, t, check, error));
    EXPECT_EQ(error.problem, c.problem);
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_EQ(error.item, c.item);
    if (c.problem == TraceParseProblem::NewerVersion) {
      EXPECT_EQ(error.version, getLe32(c.bytes.data() + 4));
    }
    // A refused file leaves both outputs as they were, so a caller does not end up with half a
    // trace.
    EXPECT_TRUE(identicalTraces(t, traceOf(5)));
    EXPECT_EQ(check, 77u);
  }
}

}  // namespace
