// A movie's trace: the game values the overlay shows (not the uptime), as they were after each frame's tick
// while the movie was recorded, so that a playback can tell the first frame at which it went another way.
// Portable: no file is touched here; movieFile.h saves and reads the trace
// beside its movie in the format below. The controller thread alone uses a trace.
//
// Kept for size: every frame's hash of its values, and the full values of every frame whose index is a
// multiple of traceFullInterval and of the last frame appended (a cut keeps the hashes and the full values
// of the multiples below it; the new last frame then has its full values only if it is one of them).
//
// The trace file (movieFile.h names it), little-endian like the movie's other files:
//   magic "MLTR", u32 version (1), u32 frame count N, u32 flags (bit 0: the last frame's full values are
//   stored at the end; no other bit is set), u32 movie check (movieFile.h: of the movie's start, its first N
//   frames and their waits, so that a trace left beside a movie that was changed by other means is known
//   for another movie's), N u32 hashes, the full values of frames 0, 64, 128, ... below N, then, with bit
//   0, those of frame N - 1. Full values are 88 bytes: u32 stage, u32 rand, binary64 x, y, vx, vy, shikiX,
//   shikiY, shikiVx, shikiVy, u32 shikiMode, u32 shikiTimer, i32 shikiTimerExtra, u32 shikiOb. Every
//   stored full value's hash is its frame's hash, and the file is exactly that long. A later version may
//   change anything after the version number: it is not read, never misread.
// Layer row mirelund_movie_record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The game values one frame's tick left, as the overlay shows them (not the uptime).
struct TraceValues {
  std::uint32_t stage = 0, rand = 0;
  double x = 0, y = 0, vx = 0, vy = 0;                      // the player
  double shikiX = 0, shikiY = 0, shikiVx = 0, shikiVy = 0;  // the second object
  std::uint32_t shikiMode = 0, shikiTimer = 0;
  std::int32_t shikiTimerExtra = 0;
  std::uint32_t shikiOb = 0;
};

// Every field has the same bits (NaN payloads and zero signs count).
bool sameTraceBits(const TraceValues& a, const TraceValues& b);
// A hash of the values' bits, the same on every machine and build. Two values that differ in one of their
// 22 32-bit words only (an integer field, or one half of a double) never have the same hash.
std::uint32_t traceHash(const TraceValues& v);

// Full values are kept for every frame whose index is a multiple of this, and for the last frame appended.
inline constexpr std::uint32_t traceFullInterval = 64;

struct TraceParseError;

// The trace of frames 0 .. frameCount()-1 of a movie; copies are deep and share nothing.
class MovieTrace {
 public:
  std::uint32_t frameCount() const { return std::uint32_t(hashes_.size()); }
  bool empty() const { return hashes_.empty(); }
  // The values after the next frame's tick.
  void append(const TraceValues& v);
  // Keeps the frames below n; n >= frameCount() changes nothing.
  void cut(std::uint32_t n);
  // Whether frame i has its full values kept (false for i >= frameCount()); fills *v (when not null) when
  // it has.
  bool fullValues(std::uint32_t i, TraceValues* v) const;
  // Frame i's hash; i must be below frameCount().
  std::uint32_t hashAt(std::uint32_t i) const { return hashes_[i]; }

 private:
  friend bool parseTraceBytes(const unsigned char*, std::size_t, MovieTrace&, std::uint32_t*,
                              TraceParseError*);
  std::vector<std::uint32_t> hashes_;
  std::vector<TraceValues> interval_;  // frames 0, traceFullInterval, 2 * traceFullInterval, ...
  TraceValues last_;
  bool lastKept_ = false;  // last_ holds the values of frame frameCount() - 1
};

// Same frames, same hashes, the same full values kept (bit for bit).
bool identicalTraces(const MovieTrace& a, const MovieTrace& b);

// How the values found after frame i compare with the trace: NoEntry when the trace does not reach frame i;
// with full values kept, every bit; else the hash.
enum class TraceMatch { NoEntry, Same, Differs };
TraceMatch checkTraceFrame(const MovieTrace& t, std::uint32_t i, const TraceValues& found);

// The status line's text for a difference at frame i, numbers as the overlay prints them (toFixed with 4
// places, toDec): where the trace keeps the full values, "desync at frame N: " and each value whose bits
// differ as "NAME EXPECTED expected, FOUND found", joined by ", " (e.g. "desync at frame 812: shiki y
// 290.0014 expected, 289.9871 found"); where it keeps only a hash, "desync at frame N: the trace keeps no
// values of this frame; found " and every value found ("stage 3, rand 7, x 1.0000, ..."). Names: stage,
// rand, x, y, vx, vy, shiki x, shiki y, shiki vx, shiki vy, shiki mode, shiki timer, shiki extra, shiki ob.
// Values whose bits differ but whose text is the same are named all the same. Empty when nothing differs
// (or the trace does not reach frame i).
std::string describeTraceDifference(const MovieTrace& t, std::uint32_t i, const TraceValues& found);

// The trace file's bytes as described above, with the movie check given.
std::vector<unsigned char> traceFileBytes(const MovieTrace& t, std::uint32_t movieCheck);
// The largest trace file of `frames` frames.
constexpr std::uint64_t traceFileBytesFor(std::uint32_t frames) {
  return 20 + 4 * std::uint64_t(frames) +
         88 * ((std::uint64_t(frames) + traceFullInterval - 1) / traceFullInterval + 1);
}

// Why the bytes of a trace file were not taken.
enum class TraceParseProblem {
  Short,         // the file ends inside a value (offset, item, wanted, got)
  BadMagic,      // not a trace file
  NewerVersion,  // a version this build does not read (version)
  Damaged,       // a value that cannot be (offset, item say which and why)
};
struct TraceParseError {
  TraceParseProblem problem = TraceParseProblem::Short;
  std::uint64_t offset = 0;           // where the value at fault starts
  std::string item;                   // e.g. "hash of frame 7 of 10", "flags 0x2 has unknown bits"
  std::uint32_t wanted = 0, got = 0;  // Short: bytes the value needs, and that were left
  std::uint32_t version = 0;          // NewerVersion
};

// Reads a whole trace file's bytes into dest and its movie check into *movieCheck; on false both are
// untouched and *error (when not null) says why.
bool parseTraceBytes(const unsigned char* bytes, std::size_t size, MovieTrace& dest,
                     std::uint32_t* movieCheck, TraceParseError* error);
