// How many frames a state load may hand the game at one clock read, learned from the game: the settings
// file kept beside the movies in the replay folder, and the rules that raise and lower the number. Layer row
// mirelund_runcontrol_speed. Portable: the file goes through movie/fileSystem.h. Controller thread.
//
// The file is text, one "name value" a line, any other line ignored:
//   fast-loads on|off     off: every load hands the game one frame per read, as without a trace
//   frames-per-read K     the frames per read the game's trace confirmed (1..maxFramesPerRead)
//   failed-at F           the fewest frames per read seen to go wrong (0: none); never tried again
// Layer row mirelund_runcontrol_speed.
#pragma once
#include <cstdint>
#include <string>

// The most frames a load hands the game at one read.
constexpr std::uint32_t maxFramesPerRead = 8;

// Frames a raised number must run at it, each group checked against the trace, before it is kept.
constexpr std::uint32_t probeGroups = 16;

// What the tool knows of the game's pace.
struct LoadSpeed {
  bool on = true;
  std::uint32_t framesPerRead = 1;
  std::uint32_t failedAt = 0;
};

bool operator==(const LoadSpeed& a, const LoadSpeed& b);

// The file's text read leniently: a missing or bad value keeps its default.
LoadSpeed parseLoadSpeed(const std::string& text);

// The file's text for s.
std::string loadSpeedText(const LoadSpeed& s);

// The number a load tries above s.framesPerRead, or 0 when none: one more, below failedAt and within the most.
std::uint32_t probedFramesPerRead(const LoadSpeed& s);

// s once the trace confirmed k frames per read.
LoadSpeed confirmedAt(const LoadSpeed& s, std::uint32_t k);

// s once k frames per read went wrong: k is not tried again and the number falls below it.
LoadSpeed failedAtFrames(const LoadSpeed& s, std::uint32_t k);

// The settings of the file at path (the defaults when there is none or it cannot be read).
LoadSpeed readLoadSpeed(const std::string& path);

// Writes s to the file at path; false when it could not.
bool writeLoadSpeed(const std::string& path, const LoadSpeed& s);

// Where the tool keeps the file (set once the replay folder is known; empty: nowhere, the defaults hold).
void setLoadSpeedFile(const std::string& path);
const std::string& loadSpeedFile();
