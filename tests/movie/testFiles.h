// Scratch folders and whole-file byte access for the movie tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "movie/movie.h"

using Bytes = std::vector<std::uint8_t>;

// A fresh empty folder under the system's temporary folder, removed with everything in it on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The folder's path, without a trailing separator.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string& name) const;
  // The names directly inside the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// Replaces the file with exactly these bytes; fails the current test when it cannot.
void writeBytes(const std::string& path, const Bytes& bytes);
// The file's bytes; `exists` false (and no bytes) when it cannot be opened.
Bytes readBytes(const std::string& path, bool* exists = nullptr);
// The fixture file's bytes (tests/movie/fixtures/NAME).
Bytes fixtureBytes(const std::string& name);
// Path of a fixture file.
std::string fixturePath(const std::string& name);

// Little-endian helpers for building files in tests.
void appendU32(Bytes& b, std::uint32_t v);
void appendF64(Bytes& b, double v);
// A movie file's first twelve bytes: stage, rand, frame count.
Bytes movieHeader(std::uint32_t stage, std::uint32_t rand, std::uint32_t n);
// Concatenation.
Bytes operator+(Bytes a, const Bytes& b);

// The double whose IEEE 754 bits these are.
double withBits(std::uint64_t bits);
// Game values that differ from frame to frame and from seed to seed, in every field.
TraceValues sampleValues(std::uint32_t frame, std::uint32_t seed = 0);
// The movie with a trace of its first `frames` frames (all of them by default) of sampleValues(i, seed).
Movie withTrace(Movie m, std::uint32_t seed = 0, std::uint32_t frames = 0xFFFFFFFFu);

// The movie of the format's worked example (stage 3, rand 500, frames 3 and 0, 5 ticks before frame 1).
Movie workedExample();
