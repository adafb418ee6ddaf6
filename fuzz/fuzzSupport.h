// What the fuzz targets share: how a broken promise ends the run, their scratch folder, the movie a failed
// read must leave untouched.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "movie/movie.h"

// Ends the run with the target's name and the promise the input broke.
inline void checkPromise(const char* target, bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s fuzz: broken promise: %s\n", target, what);
    std::abort();
  }
}

// A folder of the run's own, in memory when /dev/shm can be written; made on first use.
inline std::string makeScratchDir(const char* target, const char* tag) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/mirelund-" + tag + "-XXXXXX";
  checkPromise(target, mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
  return pattern;
}

// A movie no input resembles: what a reader must leave as it was when it fails.
inline Movie sentinelMovie() {
  Movie m(0xDEADu, 0xBEEFu);
  m.appendFrame(PadWord(0x12345678u));
  m.setExtraWait(77, 77);
  m.setEndSnapshot(GameSnapshot(1, 2, 3, 4, 5));
  return m;
}
