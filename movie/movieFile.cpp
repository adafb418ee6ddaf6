#include "movie/movieFile.h"

#include "movie/fileSystem.h"
#include "movie/littleEndian.h"
#include "movie/movieStreams.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Frames a header claims beyond what its file held when opened are read in blocks of this many words.
constexpr std::size_t blockWords = 65536;
// Smaller values are read through a buffer of this many bytes, and wait records in chunks of this size.
constexpr std::size_t readBufferBytes = 65536;

std::size_t readUpTo(std::streambuf& in, void* dest, std::size_t n) {
  return std::size_t(in.sgetn(static_cast<char*>(dest), std::streamsize(n)));
}

// Frame words are kept in memory exactly as the file holds them when the machine is little-endian.
bool wordsAsStored() {
  const std::uint32_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

bool writeF64Bits(std::streambuf& out, const double& value) {
  unsigned char b[8];
  putF64(b, value);
  return writeRaw(out, b, 8);
}

// Reads the values of one file for the reader below, never past the file's limit, noting where it fell short.
class FileReader {
 public:
  FileReader(InFile& in, std::uint64_t limit, const std::string& file, bool side, MovieReadFailure* failure)
      : in_(in), limit_(limit), file_(file), side_(side), failure_(failure), buffer_(readBufferBytes) {}

  // Reads up to n bytes; the offset moves by what was read. Fewer at the end of the file or at the limit.
  std::size_t read(void* dest, std::size_t n) {
    unsigned char* out = static_cast<unsigned char*>(dest);
    const std::size_t allowed = std::size_t(std::min<std::uint64_t>(n, limit_ - offset_));
    std::size_t got = std::min(allowed, end_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, got);
    pos_ += got;
    if (got < allowed) {
      if (allowed - got >= buffer_.size()) {
        got += readFile(in_, out + got, allowed - got);
      } else {
        end_ = readFile(in_, buffer_.data(), buffer_.size());
        pos_ = std::min(allowed - got, end_);
        std::memcpy(out + got, buffer_.data(), pos_);
        got += pos_;
      }
    }
    offset_ += got;
    if (allowed < n && got == allowed) {
      // Wanted past the limit: a file that has grown since it was opened is too large all the same.
      unsigned char probe;
      overLimit_ = pos_ < end_ || readFile(in_, &probe, 1) == 1;
    }
    return got;
  }

  std::uint64_t offset() const { return offset_; }
  bool overLimit() const { return overLimit_; }

  // Records that `item` needed `wanted` bytes at `at` and found `got` (or that the file went past its
  // limit); always false.
  bool shortAt(std::uint64_t at, std::string item, std::size_t wanted, std::size_t got) const {
    if (overLimit_) return tooLarge();
    if (failure_) {
      *failure_ = MovieReadFailure();
      failure_->file = file_;
      failure_->sideFile = side_;
      failure_->offset = at;
      failure_->item = std::move(item);
      failure_->wanted = std::uint32_t(wanted);
      failure_->got = std::uint32_t(got);
    }
    return false;
  }

  bool tooLarge() const {
    if (failure_) {
      *failure_ = MovieReadFailure();
      failure_->file = file_;
      failure_->sideFile = side_;
      failure_->problem = MovieReadProblem::TooLarge;
      failure_->size = std::max<std::uint64_t>(offset_ + 1, limit_ + 1);
    }
    return false;
  }

  bool u32(std::uint32_t& dest, const char* item) {
    unsigned char b[4];
    const std::uint64_t at = offset_;
    const std::size_t got = read(b, 4);
    if (got != 4) return shortAt(at, item, 4, got);
    dest = getLe32(b);
    return true;
  }

  bool f64(double& dest, const char* item) {
    unsigned char b[8];
    const std::uint64_t at = offset_;
    const std::size_t got = read(b, 8);
    if (got != 8) return shortAt(at, item, 8, got);
    getF64(b, dest);
    return true;
  }

 private:
  InFile& in_;
  std::uint64_t limit_;
  const std::string& file_;
  bool side_;
  MovieReadFailure* failure_;
  std::vector<unsigned char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::uint64_t offset_ = 0;
  bool overLimit_ = false;
};

bool failedWith(MovieReadProblem problem, const std::string& file, bool side, MovieReadFailure* failure,
                std::uint64_t size = 0) {
  if (failure) {
    *failure = MovieReadFailure();
    failure->file = file;
    failure->sideFile = side;
    failure->problem = problem;
    failure->openFailed = problem == MovieReadProblem::Missing || problem == MovieReadProblem::OpenFailed;
    failure->size = size;
  }
  return false;
}

// Opens one of the two files: a regular file within its limit (its size in `size`), or false with the reason.
bool openForReading(const std::string& file, bool side, std::uint64_t limit, InFile& in, std::uint64_t& size,
                    MovieReadFailure* failure) {
  switch (openRegularFile(file, in, size)) {
    case OpenResult::Opened: break;
    case OpenResult::Missing: return failedWith(MovieReadProblem::Missing, file, side, failure);
    case OpenResult::Special: return failedWith(MovieReadProblem::NotRegular, file, side, failure);
    case OpenResult::Failed: return failedWith(MovieReadProblem::OpenFailed, file, side, failure);
  }
  if (size > limit) {
    closeFile(in);
    return failedWith(MovieReadProblem::TooLarge, file, side, failure, size);
  }
  return true;
}

// Closes a file however the read ends.
struct OpenFile {
  InFile file;
  ~OpenFile() { closeFile(file); }
};

// The frames are read straight into the movie's words and decoded there (nothing to decode on a
// little-endian machine): no copy between buffers. The first read takes every frame the file held when it
// was opened (`held`, within the limit), so a whole movie comes in one call; anything a header claims beyond
// that follows a block at a time, so that the movie grows by at most a block beyond the frames the file
// really holds.
static_assert(sizeof(PadWord) == 4 && std::is_trivially_copyable_v<PadWord>,
              "a frame is read in place as its word");
bool readFrames(FileReader& in, std::uint32_t n, std::uint32_t held, Movie& into) {
  const bool decode = !wordsAsStored();
  std::uint32_t done = 0;
  while (done < n) {
    const std::size_t step = done == 0 ? std::max<std::size_t>(blockWords, held) : blockWords;
    const std::uint32_t count = std::uint32_t(std::min<std::size_t>(step, n - done));
    into.resizeFrames(done + count);
    PadWord* words = into.framesFrom(done);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(words);
    const std::size_t want = 4 * std::size_t(count);
    const std::size_t got = in.read(bytes, want);
    const std::size_t whole = got / 4;
    if (decode)
      for (std::size_t k = 0; k < whole; ++k) words[k] = PadWord(getLe32(bytes + 4 * k));
    done += std::uint32_t(whole);
    if (got != want) {
      into.resizeFrames(done);
      return in.shortAt(12 + 4 * std::uint64_t(done),
                        "frame " + std::to_string(done) + " of " + std::to_string(n), 4, got % 4);
    }
  }
  return true;
}

bool readWaits(FileReader& in, Movie& into) {
  // The writer stores the records in ascending frame order: each goes in at the end of the map, found by the
  // hint in constant time. A record out of order still goes where it belongs, and a later record for a frame
  // already there is passed over (the first record for a frame stands).
  // The records come in chunks of whole records: only the last chunk, the one that comes up short, can end
  // in part of a record.
  std::map<std::uint32_t, std::uint32_t> waits;
  std::vector<unsigned char> chunk(readBufferBytes);
  static_assert(readBufferBytes % 8 == 0, "chunks hold whole records");
  for (std::uint32_t k = 0;;) {
    const std::uint64_t at = in.offset();
    const std::size_t got = in.read(chunk.data(), chunk.size());
    const std::size_t records = got / 8;
    for (std::size_t r = 0; r < records; ++r, ++k)
      waits.emplace_hint(waits.end(), getLe32(chunk.data() + 8 * r), chunk[8 * r + 4]);
    if (got == chunk.size()) continue;
    const std::size_t rest = got % 8;
    if (rest >= 4)
      return in.shortAt(at + 8 * records + 4, "wait field of wait record " + std::to_string(k), 4, rest - 4);
    // Up to three stray bytes after the last record are ignored.
    if (in.overLimit()) return in.tooLarge();
    into.replaceExtraWaits(std::move(waits));
    return true;
  }
}

// The movie file's bytes as pieces for one write: the header, then the frames straight from the movie
// (or, on a big-endian machine, from `encoded`, which then holds them in file order).
struct MovieBytes {
  unsigned char header[12];
  std::vector<unsigned char> encoded;
  BytePiece pieces[2];
};

void movieFileBytes(const Movie& movie, MovieBytes& out) {
  const std::uint32_t n = movie.frameCount();
  putLe32(out.header, movie.stage());
  putLe32(out.header + 4, movie.rand());
  putLe32(out.header + 8, n);
  out.pieces[0] = {out.header, sizeof out.header};
  const PadWord* frames = movie.frames().data();
  if (wordsAsStored()) {
    out.pieces[1] = {frames, 4 * std::size_t(n)};
    return;
  }
  out.encoded.resize(4 * std::size_t(n));
  for (std::uint32_t k = 0; k < n; ++k) putLe32(out.encoded.data() + 4 * k, frames[k].raw());
  out.pieces[1] = {out.encoded.data(), out.encoded.size()};
}

// The side file's bytes: the end snapshot, then the wait records in ascending frame order (frames below N,
// non-zero counts as their low byte); `waits` is storedWaitCount's answer.
std::vector<unsigned char> sideFileBytes(const Movie& movie, std::size_t waits) {
  std::vector<unsigned char> bytes(36 + 8 * waits);
  unsigned char* p = bytes.data();
  const GameSnapshot end = movie.endSnapshot();
  putLe32(p, end.rand);
  putF64(p + 4, end.x);
  putF64(p + 12, end.y);
  putF64(p + 20, end.vx);
  putF64(p + 28, end.vy);
  p += 36;
  const std::uint32_t n = movie.frameCount();
  for (const auto& [frame, ticks] : movie.extraWaits()) {
    if (frame >= n) break;
    if (ticks == 0) continue;
    putLe32(p, frame);
    p[4] = static_cast<unsigned char>(ticks & 0xFF);
    p[5] = p[6] = p[7] = 0;
    p += 8;
  }
  return bytes;
}

// The wait records writeMovie would write.
std::size_t storedWaitCount(const Movie& movie) {
  std::size_t count = 0;
  for (const auto& [frame, ticks] : movie.extraWaits()) {
    if (frame >= movie.frameCount()) break;
    count += ticks != 0;
  }
  return count;
}

MovieFolderStepHook stepHook = nullptr;
int stepsTaken = 0;

// Every change to the folder goes through here, so that a test can make any one of them fail.
bool allowStep() {
  ++stepsTaken;
  return !stepHook || stepHook(stepsTaken);
}

bool isRegular(const std::string& path) { return fileInfo(path).kind == FileKind::Regular; }

bool moveFile(const std::string& from, const std::string& to) { return allowStep() && replaceFile(from, to); }

// Removes what a save of ours put there, whatever it is (a link is removed, not followed).
bool removeOwn(const std::string& path) { return allowStep() && removeFile(path); }

// Removes a file of a save that is no longer needed; anything but a regular file is not ours and stays.
bool removeLeftover(const std::string& path) { return !isRegular(path) || removeOwn(path); }

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names one save uses beside its movie.
struct SaveNames {
  std::string movie, side;          // the targets
  std::string movieTemp, sideTemp;  // the new files until they move in
  std::string sideBackup;           // the old side file while the new one moves in
  std::string commit;               // present: the temporaries are complete and the save goes forward
  // The files a save may leave alone: the info file, then the trace file.
  struct Optional {
    std::string target, temp, backup;
  } optional[2];

  explicit SaveNames(const std::string& path)
      : movie(path),
        side(sideFilePath(path)),
        movieTemp(path + movieTempSuffix),
        sideTemp(side + movieTempSuffix),
        sideBackup(side + movieBackupSuffix),
        commit(path + movieCommitSuffix),
        optional{named(infoFilePath(path)), named(traceFilePath(path))} {}

  static Optional named(const std::string& target) {
    return {target, target + movieTempSuffix, target + movieBackupSuffix};
  }
};

constexpr int infoFile = 0, traceFile = 1;

// Why a save is safe against an interruption at any point, and how one is finished or undone.
//
// A save (a) writes both temporaries and flushes them to the disk; (b) creates the commit mark; (c) sets
// the old side file aside; (d) moves the side temporary in; (e) moves the movie temporary in; (f) removes
// the set-aside side file and then the mark. Each step is one rename, one removal or one creation, so
// after an interruption the folder holds the state between two steps:
// - no mark: steps (c) to (f) have not begun, so the targets are the old pair untouched; the temporaries
//   may be partial and are removed.
// - a mark: both temporaries were complete before it was made, so the new pair can always be finished:
//   whichever temporary is still there moves in (it can only be gone by having moved in), then the
//   set-aside side file and the mark go. Running this again after an interruption of its own is the same.
// A save that fails part-way undoes its moves in reverse order while the mark still stands, so that at
// every point in between the same finishing gives the new pair; only when its moves are all undone does
// the mark go, and then the old pair is back. When an undo move fails and an old side file exists, the
// mark is removed all the same with that old side file still set aside and the movie temporary still
// there: the state "no mark, a set-aside side file, a movie temporary" means "put the side file back",
// which the next recovery does, so the old pair comes back. (Saves before the mark existed leave that
// state too, when stopped before their movie file moved; a set-aside side file without a movie temporary
// is what they left after it moved, and then only goes.)
//
// The info file goes the same way when a save replaces it: its temporary is written before the mark, its
// old file set aside after the side file's, its temporary moved in after the side file's. A save that
// removes the info file writes an empty temporary instead (an info file is never empty): with the mark it
// means "no info file", and the old one, set aside, goes at the end. Without the mark a set-aside info file
// always goes back: saves leave one only with their moves undone as far as they could be, and saves that
// know nothing of info files never make one. A save's undo removes the mark only when that gives the old
// files back: every file whose new content could not be moved back to its temporary has an old one set
// aside to replace it.
//
// The trace file goes exactly as the info file does, after it: temporary before the mark (empty when the
// save removes it), old file set aside after the info file's, temporary moved in after the info file's.
// Its set-aside file also always goes back without the mark.
struct Recovery {
  bool pairWhole = true;  // the targets hold the old or the new pair, nothing mixed
  bool clean = true;      // and nothing of a save is left beside them
};

// With the mark: an optional file's temporary moves in, or, when empty, removes its target.
bool finishOptional(const SaveNames::Optional& o) {
  const FileInfo temp = fileInfo(o.temp);
  if (temp.kind != FileKind::Regular) return true;
  if (temp.size > 0) return moveFile(o.temp, o.target);
  return removeLeftover(o.target) && removeOwn(o.temp);
}

Recovery recover(const SaveNames& n) {
  Recovery r;
  if (isRegular(n.commit)) {
    if ((isRegular(n.sideTemp) && !moveFile(n.sideTemp, n.side)) || !finishOptional(n.optional[infoFile]) ||
        !finishOptional(n.optional[traceFile]) ||
        (isRegular(n.movieTemp) && !moveFile(n.movieTemp, n.movie))) {
      r.pairWhole = r.clean = false;
      return r;
    }
    r.clean = removeLeftover(n.sideBackup) && removeLeftover(n.optional[infoFile].backup) &&
              removeLeftover(n.optional[traceFile].backup) && removeLeftover(n.commit);
    return r;
  }
  if (isRegular(n.sideBackup)) {
    if (!isRegular(n.movieTemp)) {
      r.clean = removeLeftover(n.sideBackup);
    } else if (!moveFile(n.sideBackup, n.side)) {
      r.pairWhole = r.clean = false;
      return r;
    }
  }
  for (const SaveNames::Optional& o : n.optional) {
    if (isRegular(o.backup) && !moveFile(o.backup, o.target)) {
      r.pairWhole = r.clean = false;
      return r;
    }
  }
  r.clean = removeLeftover(n.sideTemp) && removeLeftover(n.movieTemp) &&
            removeLeftover(n.optional[infoFile].temp) && removeLeftover(n.optional[traceFile].temp) &&
            r.clean;
  return r;
}

// How far the moves of a save got, for undoing them.
struct MovesDone {
  bool sideSetAside = false;
  bool sideMovedIn = false;
  bool setAside[2] = {false, false};  // the optional files'
  bool movedIn[2] = {false, false};
};

// Undoes a save that failed after its mark was made; the reason for the caller.
std::string undoSave(const SaveNames& n, const MovesDone& done) {
  bool newBack[2], oldBack[2];
  for (int k = 1; k >= 0; --k)
    newBack[k] = !done.movedIn[k] || moveFile(n.optional[k].target, n.optional[k].temp);
  const bool sideBack = !done.sideMovedIn || moveFile(n.side, n.sideTemp);
  const bool oldSideBack = sideBack && (!done.sideSetAside || moveFile(n.sideBackup, n.side));
  for (int k = 0; k < 2; ++k)
    oldBack[k] = newBack[k] && (!done.setAside[k] || moveFile(n.optional[k].backup, n.optional[k].target));
  if (oldSideBack && oldBack[infoFile] && oldBack[traceFile]) {
    if (removeLeftover(n.commit)) {
      removeLeftover(n.sideTemp);
      removeLeftover(n.movieTemp);
      for (const SaveNames::Optional& o : n.optional) removeLeftover(o.temp);
      return "cannot replace the old files";
    }
    return "cannot replace the old files; the next load finishes the save";
  }
  // An old file that cannot go back stays set aside, and without the mark the next recovery puts it back;
  // a new file that cannot go back with no old one to replace it leaves only finishing the save, so the
  // mark stays.
  if ((sideBack || done.sideSetAside) && (newBack[infoFile] || done.setAside[infoFile]) &&
      (newBack[traceFile] || done.setAside[traceFile]) && removeLeftover(n.commit)) {
    std::vector<std::string> kept{baseName(n.movie)};
    if (done.sideSetAside) kept.push_back(baseName(oldSideBack ? n.side : n.sideBackup));
    for (int k = 0; k < 2; ++k)
      if (done.setAside[k])
        kept.push_back(baseName(oldBack[k] ? n.optional[k].target : n.optional[k].backup));
    std::string text = "old files kept as " + kept[0];
    for (std::size_t i = 1; i < kept.size(); ++i) text += (i + 1 == kept.size() ? " and " : ", ") + kept[i];
    return text;
  }
  return "save left unfinished; the next load finishes it";
}

// Writes an optional file's temporary (empty for a save that removes the file) and flushes it to the disk.
bool writeOptionalTemp(const std::string& path, const void* data, std::size_t size) {
  const BytePiece piece{data, size};
  return writeFileToDisk(path, &piece, 1) == WriteResult::Written;
}

// The trace file's bytes for a save of the movie: none when it has no trace. A trace longer than the movie
// is stored as far as the movie goes.
std::vector<unsigned char> traceBytesOf(const Movie& movie) {
  const MovieTrace& trace = movie.trace();
  if (trace.empty() || movie.frameCount() == 0) return {};
  if (trace.frameCount() <= movie.frameCount())
    return traceFileBytes(trace, traceMovieCheck(movie, trace.frameCount()));
  MovieTrace cut = trace;
  cut.cut(movie.frameCount());
  return traceFileBytes(cut, traceMovieCheck(movie, cut.frameCount()));
}

// The save of writeMovie (info null: the info file is left alone) and of writeMovieWithInfo.
bool saveMovie(const Movie& movie, const MovieInfo* info, const std::string& path, std::string* reason) {
  std::string why;
  if (!reason) reason = &why;
  stepsTaken = 0;
  if (movie.frameCount() > maxMovieFrames) {
    *reason = "movie too long";
    return false;
  }
  const std::size_t waitCount = storedWaitCount(movie);
  if (waitCount > maxWaitRecords) {
    *reason = "too many extra waits";
    return false;
  }
  std::string infoText;
  if (info) {
    if (!storableInfo(*info, *reason)) return false;
    if (!emptyInfo(*info)) infoText = infoFileText(*info);
    if (infoText.size() > maxInfoFileBytes) {
      *reason = "info too large";
      return false;
    }
  }
  const SaveNames n(path);
  const Recovery before = recover(n);
  if (!before.pairWhole || isRegular(n.commit)) {
    *reason = "an earlier save of it could not be finished";
    return false;
  }
  const std::vector<unsigned char> traceBytes = traceBytesOf(movie);
  const FileInfo movieInfo = fileInfo(n.movie), sideInfo = fileInfo(n.side);
  const FileInfo infoInfo = fileInfo(n.optional[infoFile].target);
  const FileInfo traceInfo = fileInfo(n.optional[traceFile].target);
  // An empty record where there is no info file leaves nothing to do to it; so does no trace where there
  // is no trace file.
  bool with[2];
  with[infoFile] = info && (!infoText.empty() || infoInfo.kind == FileKind::Regular);
  with[traceFile] = !traceBytes.empty() || traceInfo.kind == FileKind::Regular;
  if ((movieInfo.kind == FileKind::Regular && movieInfo.readOnly) ||
      (sideInfo.kind == FileKind::Regular && sideInfo.readOnly) ||
      (with[infoFile] && infoInfo.kind == FileKind::Regular && infoInfo.readOnly) ||
      (with[traceFile] && traceInfo.kind == FileKind::Regular && traceInfo.readOnly)) {
    *reason = "read-only";
    return false;
  }
  const BytePiece content[2] = {{infoText.data(), infoText.size()}, {traceBytes.data(), traceBytes.size()}};

  // (a) The temporaries, complete and on the disk.
  if (!allowStep()) {
    *reason = "cannot create files in the folder";
    return false;
  }
  // Each temporary in one write straight from its bytes, flushed to the disk before it is closed.
  MovieBytes movieBytes;
  movieFileBytes(movie, movieBytes);
  const WriteResult movieWritten = writeFileToDisk(n.movieTemp, movieBytes.pieces, 2);
  if (movieWritten == WriteResult::OpenFailed) {
    *reason = "cannot create files in the folder";
    return false;
  }
  bool ok = movieWritten == WriteResult::Written;
  if (ok) {
    const std::vector<unsigned char> sideBytes = sideFileBytes(movie, waitCount);
    const BytePiece sidePiece{sideBytes.data(), sideBytes.size()};
    const WriteResult sideWritten = writeFileToDisk(n.sideTemp, &sidePiece, 1);
    if (sideWritten == WriteResult::OpenFailed) {
      removeOwn(n.movieTemp);
      *reason = "cannot create files in the folder";
      return false;
    }
    ok = sideWritten == WriteResult::Written;
  }
  for (int k = 0; k < 2; ++k)
    if (with[k]) ok = ok && writeOptionalTemp(n.optional[k].temp, content[k].data, content[k].size);
  // (b) The mark: from here on the save is finished rather than undone.
  if (!ok || !allowStep() || !createEmptyFile(n.commit)) {
    // The mark first: temporaries without it are never taken for a finished pair.
    removeOwn(n.commit);
    removeOwn(n.movieTemp);
    removeOwn(n.sideTemp);
    for (int k = 0; k < 2; ++k)
      if (with[k]) removeLeftover(n.optional[k].temp);
    *reason = ok ? "cannot create files in the folder" : "write failed";
    return false;
  }
  // (c), (d), (e): the moves, each undone in reverse when a later one fails.
  MovesDone done;
  const bool hadSide = isRegular(n.side);
  if (hadSide) {
    if (!moveFile(n.side, n.sideBackup)) {
      *reason = undoSave(n, done);
      return false;
    }
    done.sideSetAside = true;
  }
  for (int k = 0; k < 2; ++k) {
    if (with[k] && isRegular(n.optional[k].target)) {
      if (!moveFile(n.optional[k].target, n.optional[k].backup)) {
        *reason = undoSave(n, done);
        return false;
      }
      done.setAside[k] = true;
    }
  }
  if (!moveFile(n.sideTemp, n.side)) {
    *reason = undoSave(n, done);
    return false;
  }
  done.sideMovedIn = true;
  // A save that removes an optional file keeps its empty temporary until the end: with the mark it means
  // "no such file".
  for (int k = 0; k < 2; ++k) {
    if (with[k] && content[k].size > 0) {
      if (!moveFile(n.optional[k].temp, n.optional[k].target)) {
        *reason = undoSave(n, done);
        return false;
      }
      done.movedIn[k] = true;
    }
  }
  if (!moveFile(n.movieTemp, n.movie)) {
    *reason = undoSave(n, done);
    return false;
  }
  // (f) The new files are in place; what cannot be removed now the next recovery removes.
  if (removeLeftover(n.sideBackup) && removeLeftover(n.optional[infoFile].backup) &&
      removeLeftover(n.optional[traceFile].backup) && removeLeftover(n.optional[infoFile].temp) &&
      removeLeftover(n.optional[traceFile].temp))
    removeLeftover(n.commit);
  return true;
}

bool traceFailed(TraceReadFailure* failure, TraceReadProblem problem) {
  if (failure) failure->problem = problem;
  return false;
}

// Reads the trace beside the movie into its trace (left empty when there is none or it cannot be taken).
bool readTraceOf(const std::string& moviePath, Movie& movie, TraceReadFailure* failure) {
  if (failure) {
    *failure = TraceReadFailure();
    failure->file = traceFilePath(moviePath);
  }
  movie.trace() = MovieTrace();
  OpenFile in;
  std::uint64_t size = 0;
  switch (openRegularFile(traceFilePath(moviePath), in.file, size)) {
    case OpenResult::Opened: break;
    case OpenResult::Missing: return true;
    case OpenResult::Special: return traceFailed(failure, TraceReadProblem::NotRegular);
    case OpenResult::Failed: return traceFailed(failure, TraceReadProblem::OpenFailed);
  }
  if (size > maxTraceFileBytes) {
    if (failure) failure->size = size;
    return traceFailed(failure, TraceReadProblem::TooLarge);
  }
  // Up to one byte past what it held when opened: a file that grew meanwhile is no trace the parser takes.
  std::vector<unsigned char> bytes(std::size_t(size) + 1);
  bytes.resize(readFile(in.file, bytes.data(), bytes.size()));
  MovieTrace trace;
  std::uint32_t check = 0;
  if (!parseTraceBytes(bytes.data(), bytes.size(), trace, &check, failure ? &failure->parse : nullptr))
    return traceFailed(failure, TraceReadProblem::Unreadable);
  if (trace.frameCount() > movie.frameCount() || check != traceMovieCheck(movie, trace.frameCount())) {
    if (failure) {
      failure->frames = trace.frameCount();
      failure->movieFrames = movie.frameCount();
    }
    return traceFailed(failure, TraceReadProblem::OtherMovie);
  }
  movie.trace() = std::move(trace);
  return true;
}

}  // namespace

bool readRaw(std::streambuf& in, void* dest, std::size_t n) { return readUpTo(in, dest, n) == n; }

bool readU32(std::streambuf& in, std::uint32_t& dest) {
  unsigned char b[4];
  if (!readRaw(in, b, 4)) return false;
  dest = getLe32(b);
  return true;
}

bool readF64(std::streambuf& in, double& dest) {
  unsigned char b[8];
  if (!readRaw(in, b, 8)) return false;
  getF64(b, dest);
  return true;
}

bool writeRaw(std::streambuf& out, const void* src, std::size_t n) {
  return out.sputn(static_cast<const char*>(src), std::streamsize(n)) == std::streamsize(n);
}

bool writeU32(std::streambuf& out, std::uint32_t value) {
  unsigned char b[4];
  putLe32(b, value);
  return writeRaw(out, b, 4);
}

bool writeF64(std::streambuf& out, double value) { return writeF64Bits(out, value); }

std::string sideFilePath(const std::string& moviePath) { return moviePath + ".st"; }

std::string infoFilePath(const std::string& moviePath) { return moviePath + ".info"; }

std::string traceFilePath(const std::string& moviePath) { return moviePath + ".trace"; }

// murmur3's block step over stage, rand, the frame count, the frame words, then each stored wait
// record's frame and ticks, and its finaliser: one pass over the words, each through a bijection of the
// running value, so a single changed word always changes the check.
std::uint32_t traceMovieCheck(const Movie& movie, std::uint32_t frames) {
  std::uint32_t h = 0x6D6C7472u;
  const auto add = [&h](std::uint32_t k) {
    k *= 0xCC9E2D51u;
    k = k << 15 | k >> 17;
    k *= 0x1B873593u;
    h ^= k;
    h = h << 13 | h >> 19;
    h = h * 5 + 0xE6546B64u;
  };
  add(movie.stage());
  add(movie.rand());
  add(frames);
  const PadWord* words = movie.frames().data();
  for (std::uint32_t i = 0; i < frames; ++i) add(words[i].raw());
  for (const auto& [frame, ticks] : movie.extraWaits()) {
    if (frame >= frames) break;
    if ((ticks & 0xFF) == 0) continue;
    add(frame);
    add(ticks & 0xFF);
  }
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ h >> 16;
}

bool writeMovie(const Movie& movie, const std::string& path) {
  return writeMovieReporting(movie, path, nullptr);
}

bool writeMovieReporting(const Movie& movie, const std::string& path, std::string* reason) {
  return saveMovie(movie, nullptr, path, reason);
}

bool writeMovieWithInfo(const Movie& movie, const MovieInfo& info, const std::string& path,
                        std::string* reason) {
  return saveMovie(movie, &info, path, reason);
}

bool readMovieReporting(Movie& dest, const std::string& path, MovieReadFailure* failure,
                        TraceReadFailure* traceFailure) {
  stepsTaken = 0;
  if (!recover(SaveNames(path)).pairWhole)
    return failedWith(MovieReadProblem::Unfinished, path, false, failure);
  const std::string sidePath = sideFilePath(path);
  OpenFile movieIn, sideIn;
  std::uint64_t movieSize = 0, sideSize = 0;
  if (!openForReading(path, false, maxMovieFileBytes, movieIn.file, movieSize, failure) ||
      !openForReading(sidePath, true, maxSideFileBytes, sideIn.file, sideSize, failure))
    return false;

  FileReader movieFile(movieIn.file, maxMovieFileBytes, path, false, failure);
  std::uint32_t stage = 0, rand = 0, n = 0;
  if (!movieFile.u32(stage, "header stage") || !movieFile.u32(rand, "header rand") ||
      !movieFile.u32(n, "header frame count"))
    return false;
  Movie read(stage, rand);
  // Room for the frames the file really holds (within its limit), never for what its header claims.
  const std::uint32_t held =
      std::uint32_t(std::min<std::uint64_t>(n, movieSize > 12 ? (movieSize - 12) / 4 : 0));
  read.reserveFrames(held);
  if (!readFrames(movieFile, n, held, read)) return false;

  FileReader sideFile(sideIn.file, maxSideFileBytes, sidePath, true, failure);
  GameSnapshot end;
  if (!sideFile.u32(end.rand, "end snapshot rand") || !sideFile.f64(end.x, "end snapshot x") ||
      !sideFile.f64(end.y, "end snapshot y") || !sideFile.f64(end.vx, "end snapshot vx") ||
      !sideFile.f64(end.vy, "end snapshot vy"))
    return false;
  read.setEndSnapshot(end);
  if (!readWaits(sideFile, read)) return false;

  readTraceOf(path, read, traceFailure);
  dest = std::move(read);
  return true;
}

bool readMovie(Movie& dest, const std::string& path) { return readMovieReporting(dest, path, nullptr); }

std::string describeReadFailure(const MovieReadFailure& failure) {
  if (failure.openFailed) return failure.file + ": cannot be opened";
  switch (failure.problem) {
    case MovieReadProblem::Missing:
    case MovieReadProblem::OpenFailed: return failure.file + ": cannot be opened";
    case MovieReadProblem::NotRegular: return failure.file + ": not a regular file";
    case MovieReadProblem::TooLarge:
      return failure.file + ": file too large (" + std::to_string(failure.size) +
             " bytes; a movie file may have " + std::to_string(maxMovieFileBytes) + ", a side file " +
             std::to_string(maxSideFileBytes) + ")";
    case MovieReadProblem::Unfinished:
      return failure.file + ": an interrupted save of it can be neither finished nor undone";
    case MovieReadProblem::Short: break;
  }
  return failure.file + ": offset " + std::to_string(failure.offset) + ": " + failure.item +
         " is short: " + std::to_string(failure.got) + " of " + std::to_string(failure.wanted) + " bytes";
}

std::string readFailureReason(const MovieReadFailure& failure) {
  const std::string subject = failure.sideFile ? "side file" : "file";
  switch (failure.problem) {
    case MovieReadProblem::Missing: return subject + " missing";
    case MovieReadProblem::OpenFailed: return subject + " cannot be opened";
    case MovieReadProblem::NotRegular: return subject + " is not a regular file";
    case MovieReadProblem::TooLarge: return subject + " too large";
    case MovieReadProblem::Unfinished: return "an interrupted save cannot be finished";
    case MovieReadProblem::Short: break;
  }
  return subject + " ends early (offset " + std::to_string(failure.offset) + ")";
}

bool readMovieInfo(const std::string& moviePath, MovieInfo& dest, MovieInfoFailure* failure) {
  MovieInfoFailure ignored;
  if (!failure) failure = &ignored;
  *failure = MovieInfoFailure();
  failure->file = infoFilePath(moviePath);
  const auto failed = [failure](MovieInfoProblem problem) {
    failure->problem = problem;
    return false;
  };
  stepsTaken = 0;
  if (!recover(SaveNames(moviePath)).pairWhole) return failed(MovieInfoProblem::Unfinished);
  OpenFile in;
  std::uint64_t size = 0;
  switch (openRegularFile(failure->file, in.file, size)) {
    case OpenResult::Opened: break;
    case OpenResult::Missing: dest = MovieInfo(); return true;
    case OpenResult::Special: return failed(MovieInfoProblem::NotRegular);
    case OpenResult::Failed: return failed(MovieInfoProblem::OpenFailed);
  }
  if (size > maxInfoFileBytes) {
    failure->size = size;
    return failed(MovieInfoProblem::TooLarge);
  }
  // Whatever it holds now, up to one byte past the limit: a file that has grown past it since it was
  // opened is too large all the same.
  std::string text(std::size_t(maxInfoFileBytes) + 1, '\0');
  text.resize(readFile(in.file, text.data(), text.size()));
  if (text.size() > maxInfoFileBytes) {
    failure->size = text.size();
    return failed(MovieInfoProblem::TooLarge);
  }
  MovieInfo read;
  if (!parseInfoFile(text, read, failure->line, failure->what)) return failed(MovieInfoProblem::Damaged);
  dest = std::move(read);
  return true;
}

std::string describeInfoFailure(const MovieInfoFailure& failure) {
  switch (failure.problem) {
    case MovieInfoProblem::OpenFailed: return failure.file + ": cannot be opened";
    case MovieInfoProblem::NotRegular: return failure.file + ": not a regular file";
    case MovieInfoProblem::TooLarge:
      return failure.file + ": file too large (" + std::to_string(failure.size) +
             " bytes; an info file may have " + std::to_string(maxInfoFileBytes) + ")";
    case MovieInfoProblem::Unfinished:
      return failure.file + ": an interrupted save of its movie can be neither finished nor undone";
    case MovieInfoProblem::Damaged: break;
  }
  return failure.file + ": line " + std::to_string(failure.line) + ": " + failure.what;
}

std::string infoFailureReason(const MovieInfoFailure& failure) {
  switch (failure.problem) {
    case MovieInfoProblem::OpenFailed: return "info file cannot be opened";
    case MovieInfoProblem::NotRegular: return "info file is not a regular file";
    case MovieInfoProblem::TooLarge: return "info file too large";
    case MovieInfoProblem::Unfinished: return "an interrupted save cannot be finished";
    case MovieInfoProblem::Damaged: break;
  }
  return "info file damaged (line " + std::to_string(failure.line) + ")";
}

std::string describeTraceFailure(const TraceReadFailure& failure) {
  const TraceParseError& p = failure.parse;
  switch (failure.problem) {
    case TraceReadProblem::None: return failure.file + ": read";
    case TraceReadProblem::OpenFailed: return failure.file + ": cannot be opened";
    case TraceReadProblem::NotRegular: return failure.file + ": not a regular file";
    case TraceReadProblem::TooLarge:
      return failure.file + ": file too large (" + std::to_string(failure.size) +
             " bytes; a trace file may have " + std::to_string(maxTraceFileBytes) + ")";
    case TraceReadProblem::OtherMovie:
      return failure.file + ": the trace of another movie (" + std::to_string(failure.frames) +
             " frames, the movie has " + std::to_string(failure.movieFrames) +
             (failure.frames > failure.movieFrames ? ")" : "; its frames or start differ)") + "; not read";
    case TraceReadProblem::Unreadable: break;
  }
  switch (p.problem) {
    case TraceParseProblem::BadMagic: return failure.file + ": not a trace file";
    case TraceParseProblem::NewerVersion:
      return failure.file + ": a later version (" + std::to_string(p.version) +
             ") of the trace format; not read";
    case TraceParseProblem::Damaged:
      return failure.file + ": offset " + std::to_string(p.offset) + ": damaged: " + p.item;
    case TraceParseProblem::Short: break;
  }
  return failure.file + ": offset " + std::to_string(p.offset) + ": " + p.item +
         " is short: " + std::to_string(p.got) + " of " + std::to_string(p.wanted) + " bytes";
}

std::string traceFailureReason(const TraceReadFailure& failure) {
  switch (failure.problem) {
    case TraceReadProblem::None: return "trace read";
    case TraceReadProblem::OpenFailed: return "trace file cannot be opened";
    case TraceReadProblem::NotRegular: return "trace file is not a regular file";
    case TraceReadProblem::TooLarge: return "trace file too large";
    case TraceReadProblem::OtherMovie: return "trace of another movie";
    case TraceReadProblem::Unreadable: break;
  }
  switch (failure.parse.problem) {
    case TraceParseProblem::BadMagic: return "not a trace file";
    case TraceParseProblem::NewerVersion: return "trace file of a later version";
    case TraceParseProblem::Damaged:
    case TraceParseProblem::Short: break;
  }
  return "trace file damaged";
}

void setMovieFolderStepHook(MovieFolderStepHook hook) { stepHook = hook; }
