// The movie record: where a run started (stage, random value), the buttons of every frame, extra clock
// reads to wait for before given frames, the game state expected after the last frame, and the trace of the
// game's values after each frame as far as the recording ran them (movieTrace.h).
// Layer row mirelund_movie_record.
#pragma once

#include "gamelink/gameSnapshot.h"
#include "movie/movieTrace.h"
#include "runcontrol/padWord.h"

#include <cstdint>
#include <map>
#include <vector>

// A movie; copies are deep and share nothing.
class Movie {
 public:
  // No frames, no extra waits, an all-zero end snapshot.
  explicit Movie(std::uint32_t stage = 0, std::uint32_t rand = 0) : stage_(stage), rand_(rand) {}

  // The game's stage number at the start.
  std::uint32_t stage() const { return stage_; }
  // The game's random value at the start.
  std::uint32_t rand() const { return rand_; }
  std::uint32_t frameCount() const { return std::uint32_t(frames_.size()); }
  // Frame i; i must be below frameCount().
  PadWord frame(std::uint32_t i) const { return frames_[i]; }
  // All frames in order (contiguous), for bulk readers such as the file writer.
  const std::vector<PadWord>& frames() const { return frames_; }
  void appendFrame(PadWord w) { frames_.push_back(w); }
  // Frames i and on as writable words, for bulk readers; i must be below frameCount().
  PadWord* framesFrom(std::uint32_t i) { return frames_.data() + i; }
  // Makes room for n frames in all without changing any (a hint for readers that know the size).
  void reserveFrames(std::uint32_t n) { frames_.reserve(n); }
  // Pads with PadWord 0 or cuts to exactly n frames, the trace cut to n too; extra waits are left alone.
  void resizeFrames(std::uint32_t n);
  // Replaces the count frames from first on (first + count <= frameCount()) with words, more or fewer; the
  // trace ends before first (an edited frame has not been run); extra waits are left alone.
  void replaceFrames(std::uint32_t first, std::uint32_t count, const std::vector<PadWord>& words);

  // Extra clock reads to wait for before frame i; 0 when i has no entry.
  std::uint32_t extraWait(std::uint32_t i) const;
  // Sets (or replaces) the entry for frame i, also when ticks is 0 or i is past the last frame. A count
  // other than the one in effect ends the trace before frame i, as an edit of the frame does.
  void setExtraWait(std::uint32_t i, std::uint32_t ticks);
  // Every entry, by ascending frame index (entries past the last frame and 0 counts included).
  const std::map<std::uint32_t, std::uint32_t>& extraWaits() const { return extraWaits_; }
  // Replaces every entry; the trace ends before the first frame whose count in effect changes.
  void replaceExtraWaits(const std::map<std::uint32_t, std::uint32_t>& waits);
  // Replaces every entry with those of waits, which is left empty; the trace as above.
  void replaceExtraWaits(std::map<std::uint32_t, std::uint32_t>&& waits);

  // A copy of the expected end state.
  GameSnapshot endSnapshot() const { return endSnapshot_; }
  void setEndSnapshot(const GameSnapshot& s) { endSnapshot_ = s; }

  // The game's values after each frame as recorded. appendFrame leaves it alone: the trace's entry for a
  // frame is appended once its tick has run. It never holds more frames than the movie (the writer stores
  // no more than that).
  const MovieTrace& trace() const { return trace_; }
  MovieTrace& trace() { return trace_; }

 private:
  std::uint32_t stage_;
  std::uint32_t rand_;
  std::vector<PadWord> frames_;
  std::map<std::uint32_t, std::uint32_t> extraWaits_;
  GameSnapshot endSnapshot_;
  MovieTrace trace_;
};

// Same header, frame words, wait entries and end snapshot bits (NaN payloads and zero signs count); the
// traces are not compared (identicalTraces does that).
bool identicalMovies(const Movie& a, const Movie& b);
