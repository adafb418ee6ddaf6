// A movie on disk: the movie file (stage, rand, N, then N frame words) and its side file (path + ".st":
// the end snapshot, then 8-byte wait records), bare little-endian u32 and IEEE binary64 values; and, when
// the movie has notes (movieInfo.h), its info file (path + ".info"), which nothing needs to read the pair.
//
// writeMovie never writes a target in place. It writes PATH + movieTempSuffix and PATH.st + movieTempSuffix
// in the target's folder, flushes both to the disk, marks the save as committed with PATH + movieCommitSuffix,
// and only then moves them over the targets (the old side file set aside as PATH.st + movieBackupSuffix
// meanwhile, so that a failed move can be undone). A save that is interrupted (the process killed, the
// power gone) is finished or undone from what it left by the next readMovie or writeMovie of that movie:
// with the commit mark the new pair is completed, without it the old pair is kept; either way the leftovers
// go. The suffixes do not end in ".kvx" or ".kvx.st", so they never name another movie's files, and a reader
// that knows nothing of them reads every completed movie.
//
// writeMovieWithInfo saves the info file in the same way and in the same save: PATH.info + movieTempSuffix
// is written and flushed with the other two before the mark (empty when the save removes the info file),
// the old info file is set aside as PATH.info + movieBackupSuffix, and the three are finished or undone
// together. writeMovie leaves an info file alone.
//
// Both save the movie's trace (movieTrace.h) as a fourth file, PATH.trace, in the same way: its temporary
// PATH.trace + movieTempSuffix (empty when the movie has no trace and an old trace file goes), the old one
// set aside as PATH.trace + movieBackupSuffix. A trace of other frames never stays beside a movie. The
// movie file and the side file are the same bytes with a trace or without. The reads take the trace when
// its file is there and is the trace of the movie read; a trace that cannot be taken leaves the movie read
// with an empty trace, and the reader can learn why.
// Layer row mirelund_movie_record.
#pragma once

#include "movie/movie.h"
#include "movie/movieInfo.h"
#include "movie/movieTrace.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Appended to each target's path to name the file writeMovie writes before moving it into place.
inline constexpr char movieTempSuffix[] = ".mirelund-tmp";
// Appended to the side file's path while writeMovie holds the old side file aside.
inline constexpr char movieBackupSuffix[] = ".mirelund-old";
// Appended to the movie file's path: an empty file saying that both temporaries are complete and go in.
inline constexpr char movieCommitSuffix[] = ".mirelund-commit";

// The largest files the reader takes, far above any real movie (ten million frames are 40 MiB): a movie
// file of 2^24 frames (64 MiB and its 12-byte header; 77 hours at 60 frames a second) and a side file of
// 2^20 wait records (8 MiB, its 36-byte snapshot and up to 3 stray bytes). Larger files are refused
// unread, and writeMovie refuses movies that would not fit them.
inline constexpr std::uint32_t maxMovieFrames = 1u << 24;
inline constexpr std::uint32_t maxWaitRecords = 1u << 20;
inline constexpr std::uint64_t maxMovieFileBytes = 12 + 4 * std::uint64_t(maxMovieFrames);
inline constexpr std::uint64_t maxSideFileBytes = 36 + 8 * std::uint64_t(maxWaitRecords) + 3;

// The largest info file the reader takes (a comment of a few pages fits many times).
inline constexpr std::uint64_t maxInfoFileBytes = 65536;

// The side file's path: the movie file's path followed by ".st".
std::string sideFilePath(const std::string& moviePath);
// The info file's path: the movie file's path followed by ".info".
std::string infoFilePath(const std::string& moviePath);
// The trace file's path: the movie file's path followed by ".trace".
std::string traceFilePath(const std::string& moviePath);

// The largest trace file the reader takes: that of a movie of maxMovieFrames frames.
inline constexpr std::uint64_t maxTraceFileBytes = traceFileBytesFor(maxMovieFrames);

// The check a trace file holds of the movie it belongs to: of stage, rand, frames 0 .. frames-1 and the
// waits a save stores for them (frames must be at most frameCount()).
std::uint32_t traceMovieCheck(const Movie& movie, std::uint32_t frames);

// Writes both files of the movie and its trace (waits only for frames below frameCount with a count other than 0, as
// their low 8 bits); true when both are complete and in place; on false the existing files are as they
// were, except when a failed save could not undo its moves (the reason then says where they are).
bool writeMovie(const Movie& movie, const std::string& path);
// writeMovie that on false also gives a short reason for a status line (when reason is not null), e.g.
// "read-only", or where the old files are when a failed save could not be undone.
bool writeMovieReporting(const Movie& movie, const std::string& path, std::string* reason);

// writeMovieReporting that also replaces the info file in the same save: with the record's text, or, for an
// empty record, by removing it (no info file: the save is writeMovie's). On false the info file is as it
// was, with the pair; reasons as writeMovieReporting's, and "info too large" or storableInfo's.
bool writeMovieWithInfo(const Movie& movie, const MovieInfo& info, const std::string& path,
                        std::string* reason);

// Why a read failed.
enum class MovieReadProblem {
  Short,       // a value was cut short (offset, item, wanted, got tell which)
  Missing,     // the file does not exist
  OpenFailed,  // the file exists but could not be opened
  NotRegular,  // a folder, a pipe, a device: nothing a movie is read from
  TooLarge,    // beyond maxMovieFileBytes or maxSideFileBytes
  Unfinished,  // an interrupted save of this movie could be neither finished nor undone
};

// Where and why a read failed.
struct MovieReadFailure {
  std::string file;       // path of the file at fault (the movie file or the side file)
  bool sideFile = false;  // the file at fault is the side file
  MovieReadProblem problem = MovieReadProblem::Short;
  bool openFailed = false;   // Missing or OpenFailed; the fields below are then 0 and empty
  std::uint64_t offset = 0;  // byte offset at which the short value starts
  std::string item;  // the value that was short, e.g. "frame 7 of 10" or "wait field of wait record 2"
  std::uint32_t wanted = 0;  // bytes that value needs
  std::uint32_t got = 0;     // bytes that were left for it
  std::uint64_t size = 0;    // TooLarge: the file's size
};

// Why a trace file was not taken (its movie still reads, with an empty trace).
enum class TraceReadProblem {
  None,        // taken, or there is no trace file
  OpenFailed,  // it exists but could not be opened
  NotRegular,  // a folder, a pipe, a device
  TooLarge,    // beyond maxTraceFileBytes (size)
  Unreadable,  // not a trace file of this version, or damaged (parse says where and why)
  OtherMovie,  // a whole trace, but of another movie: its check or its length does not fit this one
};

struct TraceReadFailure {
  std::string file;  // the trace file's path
  TraceReadProblem problem = TraceReadProblem::None;
  TraceParseError parse;          // Unreadable
  std::uint64_t size = 0;         // TooLarge: the file's size
  std::uint32_t frames = 0;       // OtherMovie: the trace's frames
  std::uint32_t movieFrames = 0;  // OtherMovie: the movie's
};

// Reads both files and the trace; true when both were read in full, and only then replaces dest (all six
// fields). An interrupted save of the movie is finished or undone first.
bool readMovie(Movie& dest, const std::string& path);
// readMovie that also fills *failure (when not null) on a false result, and on a true result says in
// *traceFailure (when not null) whether the trace file was taken (problem None: taken, or there is none) and
// if not, why; same rules, same code.
bool readMovieReporting(Movie& dest, const std::string& path, MovieReadFailure* failure,
                        TraceReadFailure* traceFailure = nullptr);
// One line, e.g. "a.kvx.trace: offset 24: hash of frame 1 of 9 is short: 2 of 4 bytes", "a.kvx.trace: a
// later version (2) of the trace format; not read".
std::string describeTraceFailure(const TraceReadFailure& failure);
// A few words for a status line, e.g. "trace file damaged", "trace of another movie", "trace file of a
// later version".
std::string traceFailureReason(const TraceReadFailure& failure);
// One line for a failure, e.g. "a.kvx.st: offset 40: wait field of wait record 0 is short: 2 of 4 bytes".
std::string describeReadFailure(const MovieReadFailure& failure);
// The failure in a few words for a status line, naming the side file when it is at fault, e.g.
// "file too large", "side file missing", "side file ends early (offset 40)".
std::string readFailureReason(const MovieReadFailure& failure);

// Why an info file was not read.
enum class MovieInfoProblem {
  OpenFailed,  // it exists but could not be opened
  NotRegular,  // a folder, a pipe, a device
  TooLarge,    // beyond maxInfoFileBytes
  Damaged,     // not in the format of movieInfo.h (line and what tell where)
  Unfinished,  // an interrupted save of this movie could be neither finished nor undone
};

struct MovieInfoFailure {
  std::string file;  // the info file's path
  MovieInfoProblem problem = MovieInfoProblem::Damaged;
  std::size_t line = 0;    // Damaged: the line at fault, from 1
  std::string what;        // Damaged: what is wrong there
  std::uint64_t size = 0;  // TooLarge: the file's size
};

// Reads the info file of the movie at moviePath into dest (an empty record when there is none); false, with
// dest untouched and *failure filled (when not null), when it is there but cannot be read. An interrupted
// save of the movie is finished or undone first, as readMovie does.
bool readMovieInfo(const std::string& moviePath, MovieInfo& dest, MovieInfoFailure* failure);
// One line, e.g. "a.kvx.info: line 2: rerecords 'x' is not a number from 0 to 4294967295".
std::string describeInfoFailure(const MovieInfoFailure& failure);
// A few words for a status line, e.g. "info file damaged (line 2)", "info file too large".
std::string infoFailureReason(const MovieInfoFailure& failure);

// Test hook: when set, asked before each change that writeMovie, or the recovery in readMovie and
// writeMovie, makes to the folder (steps counted from 1 in each call); false makes that change fail as
// the system would. Null by default.
using MovieFolderStepHook = bool (*)(int step);
void setMovieFolderStepHook(MovieFolderStepHook hook);
