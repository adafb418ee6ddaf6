/*
 * Turns the settings text into a LoadSpeed and back, and works out how its numbers may move.
 * Reading goes from readLoadSpeed through parseLoadSpeed, writing through loadSpeedText. The rules
 * in between return changed copies and save nothing, so a caller must hand the result to
 * writeLoadSpeed to keep it. Parsing and both update rules keep framesPerRead below a nonzero
 * failedAt.
 */
#include "runcontrol/loadSpeed.h"

#include <algorithm>

#include "movie/fileSystem.h"
#include "overlay/numberText.h"

namespace {

std::string speedFile;

// The file is a handful of short lines; anything much larger is not this file.
constexpr std::uint64_t largestFile = 4096;

}  // namespace

bool operator==(const LoadSpeed& a, const LoadSpeed& b) {
  return a.on == b.on && a.framesPerRead == b.framesPerRead && a.failedAt == b.failedAt;
}

LoadSpeed parseLoadSpeed(const std::string& text) {
  LoadSpeed s;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline still counts: at then passes the size and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    // The value is all that follows the first space, so "on" with a trailing blank matches neither
    // word and is skipped.
    const std::string name = line.substr(0, space), value = line.substr(space + 1);
    std::uint32_t v = 0;
    if (name == "fast-loads" && (value == "on" || value == "off")) {
      s.on = value == "on";
    } else if (name == "frames-per-read" && parseDecimalOrHex(value, v) && v >= 1 && v <= maxFramesPerRead) {
      s.framesPerRead = v;
    } else if (name == "failed-at" && parseDecimalOrHex(value, v) && v >= 2) {
      // The 0 that loadSpeedText writes for no failure is skipped here and the default 0 stands; 1
      // is refused because it would push framesPerRead to 0.
      s.failedAt = v;
    }
  }
  // A number at or above the one that failed is never used.
  if (s.failedAt != 0 && s.framesPerRead >= s.failedAt) s.framesPerRead = s.failedAt - 1;
  return s;
}

std::string loadSpeedText(const LoadSpeed& s) {
  return std::string("fast-loads ") + (s.on ? "on" : "off") + "\nframes-per-read " + toDec(s.framesPerRead) +
         "\nfailed-at " + toDec(s.failedAt) + "\n";
}

std::uint32_t probedFramesPerRead(const LoadSpeed& s) {
  const std::uint32_t next = s.framesPerRead + 1;
  // With framesPerRead 3 and failedAt 5 this gives 4; once 4 is confirmed, 5 is barred and the
  // result is 0.
  if (!s.on || next > maxFramesPerRead || (s.failedAt != 0 && next >= s.failedAt)) return 0;
  return next;
}

LoadSpeed confirmedAt(const LoadSpeed& s, std::uint32_t k) {
  LoadSpeed out = s;
  if (k > out.framesPerRead && k <= maxFramesPerRead && (s.failedAt == 0 || k < s.failedAt))
    out.framesPerRead = k;
  return out;
}

LoadSpeed failedAtFrames(const LoadSpeed& s, std::uint32_t k) {
  LoadSpeed out = s;
  if (k < 2) return out;
  // The lowest failure wins: from framesPerRead 4 and failedAt 0, k = 3 gives failedAt 3 and
  // framesPerRead 2.
  out.failedAt = out.failedAt == 0 ? k : std::min(out.failedAt, k);
  out.framesPerRead = std::min(out.framesPerRead, out.failedAt - 1);
  return out;
}

LoadSpeed readLoadSpeed(const std::string& path) {
  InFile file;
  std::uint64_t size = 0;
  if (path.empty() || openRegularFile(path, file, size) != OpenResult::Opened) return LoadSpeed();
  std::string text;
  // A larger file is not read; the empty text parses to the defaults.
  if (size <= largestFile) {
    text.resize(static_cast<std::size_t>(size));
    text.resize(readFile(file, &text[0], text.size()));
  }
  closeFile(file);
  return parseLoadSpeed(text);
}

bool writeLoadSpeed(const std::string& path, const LoadSpeed& s) {
  if (path.empty()) return false;
  const std::string text = loadSpeedText(s);
  const BytePiece piece{text.data(), text.size()};
  return writeFileToDisk(path, &piece, 1) == WriteResult::Written;
}

void setLoadSpeedFile(const std::string& path) { speedFile = path; }

const std::string& loadSpeedFile() { return speedFile; }
