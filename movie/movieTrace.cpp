/*
 * Keeps a hash of every frame's values, plus the full values of every traceFullInterval-th frame
 * and, while they are known, of the last one, so that values found later can be compared frame by
 * frame. append grows a trace and cut shortens it; checkTraceFrame gives the verdict and
 * describeTraceDifference puts it into words. Hashing, comparing and storing all go through the
 * 88-byte image made by putValues, so equal means equal stored bytes. traceFileBytes writes the
 * header, the hashes, the interval's values and then perhaps the last frame's, and parseTraceBytes
 * relies on that order.
 */
#include "movie/movieTrace.h"

#include "movie/littleEndian.h"
#include "overlay/numberText.h"

#include <cstring>

namespace {

constexpr unsigned char magic[4] = {'M', 'L', 'T', 'R'};
constexpr std::uint32_t version = 1;
constexpr std::uint32_t lastStoredFlag = 1;
constexpr std::size_t headerBytes = 20;
// Two u32, eight binary64 and four more 32-bit words: 8 + 64 + 16 = 88.
constexpr std::size_t valuesBytes = 88;

// One field of the values: its name, its place in the 88 bytes, and its kind.
enum class FieldKind { U32, I32, F64 };
struct Field {
  const char* name;
  std::size_t at;
  FieldKind kind;
};
// The places must match the offsets in putValues and getValues, and must rise from entry to entry,
// because shortValue walks the table in order to find the field that was cut.
constexpr Field fields[] = {
    {"stage", 0, FieldKind::U32},
    {"rand", 4, FieldKind::U32},
    {"x", 8, FieldKind::F64},
    {"y", 16, FieldKind::F64},
    {"vx", 24, FieldKind::F64},
    {"vy", 32, FieldKind::F64},
    {"shiki x", 40, FieldKind::F64},
    {"shiki y", 48, FieldKind::F64},
    {"shiki vx", 56, FieldKind::F64},
    {"shiki vy", 64, FieldKind::F64},
    {"shiki mode", 72, FieldKind::U32},
    {"shiki timer", 76, FieldKind::U32},
    {"shiki extra", 80, FieldKind::I32},
    {"shiki ob", 84, FieldKind::U32},
};

// Going field by field keeps struct padding out of hashes, comparisons and files. Moving an offset
// changes the hashes, so traces already stored would no longer match.
void putValues(unsigned char* p, const TraceValues& v) {
  putLe32(p, v.stage);
  putLe32(p + 4, v.rand);
  putF64(p + 8, v.x);
  putF64(p + 16, v.y);
  putF64(p + 24, v.vx);
  putF64(p + 32, v.vy);
  putF64(p + 40, v.shikiX);
  putF64(p + 48, v.shikiY);
  putF64(p + 56, v.shikiVx);
  putF64(p + 64, v.shikiVy);
  putLe32(p + 72, v.shikiMode);
  putLe32(p + 76, v.shikiTimer);
  putLe32(p + 80, std::uint32_t(v.shikiTimerExtra));
  putLe32(p + 84, v.shikiOb);
}

void getValues(const unsigned char* p, TraceValues& v) {
  v.stage = getLe32(p);
  v.rand = getLe32(p + 4);
  getF64(p + 8, v.x);
  getF64(p + 16, v.y);
  getF64(p + 24, v.vx);
  getF64(p + 32, v.vy);
  getF64(p + 40, v.shikiX);
  getF64(p + 48, v.shikiY);
  getF64(p + 56, v.shikiVx);
  getF64(p + 64, v.shikiVy);
  v.shikiMode = getLe32(p + 72);
  v.shikiTimer = getLe32(p + 76);
  v.shikiTimerExtra = std::int32_t(getLe32(p + 80));
  v.shikiOb = getLe32(p + 84);
}

// The field's value as the overlay prints it, from its stored bytes.
std::string fieldText(const Field& f, const unsigned char* p) {
  const std::uint32_t low = getLe32(p + f.at);
  switch (f.kind) {
    case FieldKind::U32: return toDec(low);
    // The magnitude is taken in unsigned arithmetic: 0xFFFFFFFB becomes 5 and prints as -5. This
    // also holds for -2147483648, whose negation does not fit an int32.
    case FieldKind::I32: return std::int32_t(low) < 0 ? "-" + toDec(std::uint32_t(0) - low) : toDec(low);
    case FieldKind::F64: break;
  }
  double d;
  getF64(p + f.at, d);
  return toFixed(d, 4);
}

bool sameField(const Field& f, const unsigned char* a, const unsigned char* b) {
  return std::memcmp(a + f.at, b + f.at, f.kind == FieldKind::F64 ? 8 : 4) == 0;
}

// murmur3's finaliser: a bijection of the 32-bit words that spreads every input bit over the output.
std::uint32_t mix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// The full values stored in a file of n frames with the given flags.
constexpr std::uint64_t storedValues(std::uint32_t n, std::uint32_t flags) {
  // Rounds up, since a started interval already has its first frame stored; 0 frames give 0. The
  // sum is 64-bit so that a large n read from a file cannot wrap.
  return (std::uint64_t(n) + traceFullInterval - 1) / traceFullInterval + (flags & lastStoredFlag);
}

constexpr std::uint64_t fileBytes(std::uint32_t n, std::uint32_t flags) {
  return headerBytes + 4 * std::uint64_t(n) + valuesBytes * storedValues(n, flags);
}
// The header computes this size on its own, for the limit on what is read; a change to the layout
// here has to be made there as well.
static_assert(traceFileBytesFor(1u << 24) == fileBytes(1u << 24, lastStoredFlag) &&
                  traceFileBytesFor(65) == fileBytes(65, lastStoredFlag),
              "the header's bound is the format's");

bool parseFailed(TraceParseError* error, TraceParseProblem problem, std::uint64_t offset, std::string item,
                 std::uint32_t wanted = 0, std::uint32_t got = 0) {
  // Starting from a fresh error keeps nothing of an earlier failure. The version field is not set
  // here, so the caller fills it in after this call. The result is false in every case, so callers
  // can return the call itself.
  if (error) {
    *error = TraceParseError();
    error->problem = problem;
    error->offset = offset;
    error->item = std::move(item);
    error->wanted = wanted;
    error->got = got;
  }
  return false;
}

// The frame whose full values are the k-th stored.
std::uint32_t storedFrame(std::uint64_t k, std::uint32_t n) {
  const std::uint64_t intervals = (std::uint64_t(n) + traceFullInterval - 1) / traceFullInterval;
  // An index past the intervals is the last frame's own block, which exists only with
  // lastStoredFlag and so with n above 0.
  return k < intervals ? std::uint32_t(k * traceFullInterval) : n - 1;
}

// Names the value that a file of `size` bytes cuts short, given that its header is whole.
bool shortValue(std::size_t size, std::uint32_t n, TraceParseError* error) {
  const std::string of = " of " + std::to_string(n);
  const std::uint64_t hashesEnd = headerBytes + 4 * std::uint64_t(n);
  if (size < hashesEnd) {
    // With 9 frames and a size of 26, k is (26 - 20) / 4 = 1, so the hash of frame 1 is short at
    // offset 24 with 2 of its 4 bytes there.
    const std::uint64_t k = (size - headerBytes) / 4;
    return parseFailed(error, TraceParseProblem::Short, headerBytes + 4 * k,
                       "hash of frame " + std::to_string(k) + of, 4, std::uint32_t((size - headerBytes) % 4));
  }
  const std::uint64_t k = (size - hashesEnd) / valuesBytes;
  const std::size_t within = std::size_t((size - hashesEnd) % valuesBytes);
  // Finds the last field that starts at or before the cut. With 20 bytes of a block present that
  // is y, at 16 and 8 wide, of which 4 bytes are there; with exactly 16 it is y with 0 bytes.
  const Field* f = fields;
  while (f + 1 != std::end(fields) && (f + 1)->at <= within) ++f;
  const std::size_t width = f->kind == FieldKind::F64 ? 8 : 4;
  return parseFailed(
      error, TraceParseProblem::Short, hashesEnd + valuesBytes * k + f->at,
      std::string(f->name) + " of the full values of frame " + std::to_string(storedFrame(k, n)) + of,
      std::uint32_t(width), std::uint32_t(within - f->at));
}

}  // namespace

bool sameTraceBits(const TraceValues& a, const TraceValues& b) {
  unsigned char pa[valuesBytes], pb[valuesBytes];
  putValues(pa, a);
  putValues(pb, b);
  return std::memcmp(pa, pb, valuesBytes) == 0;
}

// Each word goes through a bijection of the running value, so values that differ in one word only never
// meet again.
std::uint32_t traceHash(const TraceValues& v) {
  unsigned char p[valuesBytes];
  putValues(p, v);
  std::uint32_t h = 0x9E3779B9u;
  // For a given word, the xor, mix and the addition can each be undone, so two different running
  // values stay different. The hash is stored in trace files, so neither the constants nor the
  // word order can change without a new format version.
  for (std::size_t k = 0; k < valuesBytes; k += 4) h = mix(h ^ getLe32(p + k)) + 0x7F4A7C15u;
  return h;
}

void MovieTrace::append(const TraceValues& v) {
  // The size before the push is the new frame's index, so this test must come before hashes_
  // grows.
  if (hashes_.size() % traceFullInterval == 0) interval_.push_back(v);
  hashes_.push_back(traceHash(v));
  last_ = v;
  lastKept_ = true;
}

// The values of the new last frame are in general gone, so last_ is dropped; fullValues can still
// give them when that frame lies on the interval. The next append makes last_ known again. Cutting
// at or beyond the end changes nothing and keeps last_.
void MovieTrace::cut(std::uint32_t n) {
  if (n >= frameCount()) return;
  hashes_.resize(n);
  interval_.resize((std::size_t(n) + traceFullInterval - 1) / traceFullInterval);
  last_ = TraceValues();
  lastKept_ = false;
}

// v may be null to ask only whether the values are kept, and is left alone when they are not. The
// interval is tried first, so its frames are found even after a cut.
bool MovieTrace::fullValues(std::uint32_t i, TraceValues* v) const {
  if (i >= frameCount()) return false;
  const TraceValues* kept = i % traceFullInterval == 0           ? &interval_[i / traceFullInterval]
                            : i + 1 == frameCount() && lastKept_ ? &last_
                                                                 : nullptr;
  if (kept && v) *v = *kept;
  return kept != nullptr;
}

bool identicalTraces(const MovieTrace& a, const MovieTrace& b) {
  if (a.frameCount() != b.frameCount()) return false;
  for (std::uint32_t i = 0; i < a.frameCount(); ++i) {
    if (a.hashAt(i) != b.hashAt(i)) return false;
    TraceValues va, vb;
    const bool fa = a.fullValues(i, &va), fb = b.fullValues(i, &vb);
    // Which frames have full values counts too: a cut trace may lack the last frame's where an
    // appended one has them, and the two then differ although their hashes agree.
    if (fa != fb || (fa && !sameTraceBits(va, vb))) return false;
  }
  return true;
}

// Full values decide where they are kept. For other frames Same means that the hashes are equal,
// and describeTraceDifference cannot name the fields that differ.
TraceMatch checkTraceFrame(const MovieTrace& t, std::uint32_t i, const TraceValues& found) {
  if (i >= t.frameCount()) return TraceMatch::NoEntry;
  TraceValues expected;
  if (t.fullValues(i, &expected))
    return sameTraceBits(expected, found) ? TraceMatch::Same : TraceMatch::Differs;
  return t.hashAt(i) == traceHash(found) ? TraceMatch::Same : TraceMatch::Differs;
}

std::string describeTraceDifference(const MovieTrace& t, std::uint32_t i, const TraceValues& found) {
  if (checkTraceFrame(t, i, found) != TraceMatch::Differs) return std::string();
  unsigned char f[valuesBytes];
  putValues(f, found);
  std::string text = "desync at frame " + toDec(i) + ": ";
  TraceValues expected;
  if (!t.fullValues(i, &expected)) {
    text += "the trace keeps no values of this frame; found ";
    for (const Field& field : fields)
      text += std::string(&field == fields ? "" : ", ") + field.name + " " + fieldText(field, f);
    return text;
  }
  unsigned char e[valuesBytes];
  putValues(e, expected);
  bool first = true;
  for (const Field& field : fields) {
    if (sameField(field, e, f)) continue;
    text += std::string(first ? "" : ", ") + field.name + " " + fieldText(field, e) + " expected, " +
            fieldText(field, f) + " found";
    first = false;
  }
  return text;
}

// The size is computed first and then filled exactly: no frames give 20 bytes, one frame gives 20
// + 4 + 88 = 112, as frame 0 is on the interval and is not stored again.
std::vector<unsigned char> traceFileBytes(const MovieTrace& t, std::uint32_t movieCheck) {
  const std::uint32_t n = t.frameCount();
  TraceValues last;
  // The last frame's values go at the end only when they are not stored among the interval's already.
  const bool lastStored = n > 0 && (n - 1) % traceFullInterval != 0 && t.fullValues(n - 1, &last);
  const std::uint32_t flags = lastStored ? lastStoredFlag : 0;
  std::vector<unsigned char> bytes(std::size_t(fileBytes(n, flags)));
  unsigned char* p = bytes.data();
  std::memcpy(p, magic, 4);
  putLe32(p + 4, version);
  putLe32(p + 8, n);
  putLe32(p + 12, flags);
  putLe32(p + 16, movieCheck);
  p += headerBytes;
  for (std::uint32_t i = 0; i < n; ++i, p += 4) putLe32(p, t.hashAt(i));
  for (std::uint32_t i = 0; i < n; i += traceFullInterval, p += valuesBytes) {
    TraceValues v;
    // The result needs no check, because frames on the interval always have their values kept.
    t.fullValues(i, &v);
    putValues(p, v);
  }
  if (lastStored) putValues(p, last);
  return bytes;
}

bool parseTraceBytes(const unsigned char* bytes, std::size_t size, MovieTrace& dest,
                     std::uint32_t* movieCheck, TraceParseError* error) {
  static const char* const headerItems[] = {"magic", "version", "frame count", "flags", "movie check"};
  if (size < headerBytes) {
    // Each header item is 4 bytes, so k is also the index of the item cut short: a size of 10
    // gives the frame count at offset 8, with 2 of 4 bytes.
    const std::size_t k = size / 4;
    if (k == 0 && size > 0 && std::memcmp(bytes, magic, size) != 0)
      return parseFailed(error, TraceParseProblem::BadMagic, 0, "magic");
    return parseFailed(error, TraceParseProblem::Short, 4 * k, headerItems[k], 4, std::uint32_t(size % 4));
  }
  if (std::memcmp(bytes, magic, 4) != 0) return parseFailed(error, TraceParseProblem::BadMagic, 0, "magic");
  const std::uint32_t fileVersion = getLe32(bytes + 4);
  // Tested before the later fields, whose layout this code knows for its own version only.
  if (fileVersion > version) {
    parseFailed(error, TraceParseProblem::NewerVersion, 4, "version " + std::to_string(fileVersion));
    if (error) error->version = fileVersion;
    return false;
  }
  if (fileVersion != version)
    return parseFailed(error, TraceParseProblem::Damaged, 4, "version " + std::to_string(fileVersion));
  const std::uint32_t n = getLe32(bytes + 8);
  const std::uint32_t flags = getLe32(bytes + 12);
  if ((flags & ~lastStoredFlag) != 0)
    return parseFailed(error, TraceParseProblem::Damaged, 12,
                       "flags " + toHex(flags, 1, false) + " have unknown bits");
  // n == 0 is tested first because n - 1 would wrap around.
  if ((flags & lastStoredFlag) && (n == 0 || (n - 1) % traceFullInterval == 0))
    return parseFailed(error, TraceParseProblem::Damaged, 12,
                       "flags store the last frame's values twice (" + std::to_string(n) + " frames)");
  // The whole length first: nothing is taken for frames the file does not hold.
  const std::uint64_t wanted = fileBytes(n, flags);
  if (size < wanted) return shortValue(size, n, error);
  if (size > wanted)
    return parseFailed(error, TraceParseProblem::Damaged, wanted,
                       std::to_string(size - wanted) + " bytes after the last value");

  MovieTrace read;
  read.hashes_.resize(n);
  const unsigned char* p = bytes + headerBytes;
  for (std::uint32_t i = 0; i < n; ++i, p += 4) read.hashes_[i] = getLe32(p);
  const std::uint64_t stored = storedValues(n, flags);
  read.interval_.resize(std::size_t(stored - (flags & lastStoredFlag)));
  for (std::uint64_t k = 0; k < stored; ++k, p += valuesBytes) {
    const std::uint32_t frame = storedFrame(k, n);
    TraceValues& v = k < read.interval_.size() ? read.interval_[std::size_t(k)] : read.last_;
    getValues(p, v);
    // Ties each block of values to the hash list, so damage to either one shows. Frames without
    // stored values have nothing to be checked against here.
    if (traceHash(v) != read.hashes_[frame])
      return parseFailed(error, TraceParseProblem::Damaged, std::uint64_t(p - bytes),
                         "the full values of frame " + std::to_string(frame) + " do not match its hash");
  }
  if (n > 0) {
    // The interval's last frame may be the last frame too.
    if ((n - 1) % traceFullInterval == 0) read.last_ = read.interval_.back();
    // Without the flag and off the interval, the last frame's values stay unknown, just as after a
    // cut.
    read.lastKept_ = (n - 1) % traceFullInterval == 0 || (flags & lastStoredFlag);
  }
  // dest and movieCheck change only here, after every check has passed. Whether the check fits the
  // movie is for the caller to decide.
  dest = std::move(read);
  if (movieCheck) *movieCheck = getLe32(bytes + 16);
  return true;
}
