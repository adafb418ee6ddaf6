// writeMovie then readMovie of a movie of a million and of ten million frames, with a wait every hundred
// frames, against two baselines that move the same bytes (both files, the same sizes) through plain
// buffered file streams, side by side in each round of one run:
// - flushed plain streams, the baseline of the aims: each file written with std::ofstream and closed, then
//   forced to the disk with fsync (flushFileToDisk, the call the save's own flush makes), then both read
//   back with std::ifstream into fresh memory, as the movie's read gets. What the movie costs beyond it is the code's own: encoding, the commit mark,
//   the moves into place and the checks and recovery around them, decoding.
// - unflushed plain streams: the same without the fsync. Its ratio mostly measures the disk's fsync, and
//   is printed, labelled, only so that it is not mistaken for the first.
// The check that the movie read back is the one written runs outside the timed part, and so does a flush of
// the unflushed copy, so that no round starts with another's data still going out to the disk. Also the peak memory
// of starting a playback of the ten-million-frame movie (the file read into a movie that then becomes the
// run's) against the size of the movie it leaves. Prints the medians and the median of the rounds' ratios,
// and ends with the aims movie-1m, movie-10m (against flushed plain streams) and movie-peak-memory.
// Then what the trace costs at a million frames: its file's bytes beside the movie's own, and the movie's
// write and read with its trace against the same movie without one, round by round.
// An argument sets the rounds at a million frames (the larger movie gets a third of them, at least five or all);
// --aims-suffix S names the aims NAME-S instead (the Windows file code's build run under Wine prints its own).
#include "movie/fileSystem.h"
#include "movie/movieFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every allocation of the program counted, its size kept in front of it.
std::atomic<std::size_t> heapBytes{0};
std::atomic<std::size_t> heapPeak{0};
constexpr std::size_t header = alignof(std::max_align_t);

void* counted(std::size_t n) {
  void* p = std::malloc(n + header);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  const std::size_t now = heapBytes += n;
  std::size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {}
  return static_cast<char*>(p) + header;
}

void uncounted(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - header;
  heapBytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Writes both files through plain streams (with flush, each forced to the disk after it is closed) and
// reads them back.
// The read goes into memory of its own, as the movie's read does: a program that reads a file into memory
// gets fresh pages for it, and a buffer kept over the rounds would spare the baseline their first touch.
bool streamCopy(const std::string& path, bool flush, const std::vector<char>& movieBytes,
                const std::vector<char>& sideBytes) {
  const std::string sidePath = path + ".st";
  {
    std::ofstream m(path, std::ios::binary | std::ios::trunc);
    std::ofstream s(sidePath, std::ios::binary | std::ios::trunc);
    m.write(movieBytes.data(), std::streamsize(movieBytes.size()));
    s.write(sideBytes.data(), std::streamsize(sideBytes.size()));
    m.close();
    s.close();
    if (!m || !s) return false;
  }
  if (flush && (!flushFileToDisk(path) || !flushFileToDisk(sidePath))) return false;
  std::vector<char> movieBack(movieBytes.size()), sideBack(sideBytes.size());
  std::ifstream m(path, std::ios::binary);
  std::ifstream s(sidePath, std::ios::binary);
  m.read(movieBack.data(), std::streamsize(movieBack.size()));
  s.read(sideBack.data(), std::streamsize(sideBack.size()));
  return bool(m) && bool(s);
}

Movie benchMovie(std::uint32_t frames, std::uint32_t waits) {
  Movie movie(3, 500);
  movie.reserveFrames(frames);
  for (std::uint32_t i = 0; i < frames; ++i) movie.appendFrame(PadWord((i * 2654435761u) & 0x3FFF));
  for (std::uint32_t k = 0; k < waits; ++k) movie.setExtraWait(k * (frames / waits), 1 + k % 255);
  movie.setEndSnapshot(GameSnapshot(42, 1.5, -2.0, 0.25, 0.0));
  return movie;
}

struct RoundTrip {
  double ratio = 0;  // median of the rounds' movie write+read against their flushed plain stream copy
  bool ok = false;
};

RoundTrip roundTrip(const std::filesystem::path& dir, std::uint32_t frames, std::uint32_t waits, int rounds) {
  const Movie movie = benchMovie(frames, waits);
  const std::string moviePath = (dir / "bench.kvx").string();
  const std::string copyPath = (dir / "copy.kvx").string();
  const std::size_t movieSize = 12 + 4 * std::size_t(frames);
  const std::size_t sideSize = 36 + 8 * std::size_t(waits);
  std::vector<char> movieBytes(movieSize, 'm'), sideBytes(sideSize, 's');

  std::vector<double> writeTimes, readTimes, movieTimes, flushedTimes, plainTimes, flushedRatios, plainRatios;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    if (!writeMovie(movie, moviePath)) {
      std::fprintf(stderr, "movie write failed\n");
      return {};
    }
    const auto t1 = Clock::now();
    Movie back;
    if (!readMovie(back, moviePath)) {
      std::fprintf(stderr, "movie read failed\n");
      return {};
    }
    const auto t2 = Clock::now();
    if (!identicalMovies(back, movie)) {
      std::fprintf(stderr, "the movie read back differs\n");
      return {};
    }
    const auto t3 = Clock::now();
    if (!streamCopy(copyPath, true, movieBytes, sideBytes)) {
      std::fprintf(stderr, "flushed stream copy failed\n");
      return {};
    }
    const auto t4 = Clock::now();
    if (!streamCopy(copyPath, false, movieBytes, sideBytes)) {
      std::fprintf(stderr, "stream copy failed\n");
      return {};
    }
    const auto t5 = Clock::now();
    // Outside the timed part: the unflushed copy's data would otherwise still be going out to the disk
    // while the next round's save runs and flushes.
    if (!flushFileToDisk(copyPath) || !flushFileToDisk(copyPath + ".st")) {
      std::fprintf(stderr, "cannot flush the stream copy\n");
      return {};
    }
    writeTimes.push_back(seconds(t0, t1));
    readTimes.push_back(seconds(t1, t2));
    movieTimes.push_back(seconds(t0, t2));
    flushedTimes.push_back(seconds(t3, t4));
    plainTimes.push_back(seconds(t4, t5));
    // Each round's own ratio: the disk's speed swings between rounds, alike for both within one.
    flushedRatios.push_back(seconds(t0, t2) / seconds(t3, t4));
    plainRatios.push_back(seconds(t0, t2) / seconds(t4, t5));
  }
  if (std::filesystem::file_size(moviePath) != movieSize ||
      std::filesystem::file_size(moviePath + ".st") != sideSize) {
    std::fprintf(stderr, "unexpected file sizes\n");
    return {};
  }
  const double m = median(movieTimes), f = median(flushedTimes), p = median(plainTimes);
  const double flushedRatio = median(flushedRatios), plainRatio = median(plainRatios);
  std::printf(
      "%8u frames, %6u waits (%zu + %zu bytes), %d rounds: movie write+read median %.2f ms (write %.2f,"
      " read %.2f); flushed plain streams %.2f ms, ratio %.2f; unflushed plain streams %.2f ms, ratio %.2f\n",
      frames, waits, movieSize, sideSize, rounds, m * 1e3, median(writeTimes) * 1e3, median(readTimes) * 1e3,
      f * 1e3, flushedRatio, p * 1e3, plainRatio);
  return {flushedRatio, true};
}

// The peak of the heap while the movie file is read into a movie that then becomes the run's (as a playback
// starts: read, then moved into the run's movie, which was empty), against what the run's movie holds after.
double playbackStartPeak(const std::filesystem::path& dir, std::uint32_t frames, std::uint32_t waits) {
  const std::string path = (dir / "peak.kvx").string();
  {
    const Movie movie = benchMovie(frames, waits);
    if (!writeMovie(movie, path)) return 0;
  }
  Movie run;
  const std::size_t before = heapBytes.load();
  heapPeak.store(before);
  {
    Movie read;
    if (!readMovie(read, path)) return 0;
    run = std::move(read);
  }
  const std::size_t peak = heapPeak.load() - before;
  const std::size_t kept = heapBytes.load() - before;
  std::printf(
      "playback start of %u frames, %u waits: heap peak %.1f MiB, the run's movie %.1f MiB after, ratio "
      "%.2f\n",
      frames, waits, peak / 1048576.0, kept / 1048576.0, double(peak) / double(kept));
  return double(peak) / double(kept);
}

// Game values that change every frame, as a run's do.
MovieTrace benchTrace(std::uint32_t frames) {
  MovieTrace trace;
  TraceValues v;
  v.stage = 3;
  for (std::uint32_t i = 0; i < frames; ++i) {
    v.rand = i * 2654435761u;
    v.x += 0.25;
    v.y = 200.0 - (i % 300) * 0.5;
    v.vx = (i % 7) * 0.5;
    v.vy = -0.0005 * (i % 600);
    v.shikiX = 300.0 + (i % 1000) * 0.01;
    v.shikiY = 290.0014 - (i % 500) * 0.01;
    v.shikiMode = i / 600 % 4;
    v.shikiTimer = i % 60;
    v.shikiOb = i / 60 % 31;
    trace.append(v);
  }
  return trace;
}

bool traceCost(const std::filesystem::path& dir, std::uint32_t frames, std::uint32_t waits, int rounds) {
  const Movie plain = benchMovie(frames, waits);
  Movie traced = plain;
  traced.trace() = benchTrace(frames);
  const std::string plainPath = (dir / "plain.kvx").string();
  const std::string tracedPath = (dir / "traced.kvx").string();
  std::vector<double> withTimes, withoutTimes, writeTimes, readTimes, ratios;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    if (!writeMovie(traced, tracedPath)) return false;
    const auto t1 = Clock::now();
    Movie back;
    if (!readMovie(back, tracedPath)) return false;
    const auto t2 = Clock::now();
    if (!identicalTraces(back.trace(), traced.trace()) || !identicalMovies(back, traced)) {
      std::fprintf(stderr, "the traced movie read back differs\n");
      return false;
    }
    const auto t3 = Clock::now();
    Movie plainBack;
    if (!writeMovie(plain, plainPath) || !readMovie(plainBack, plainPath)) return false;
    const auto t4 = Clock::now();
    withTimes.push_back(seconds(t0, t2));
    writeTimes.push_back(seconds(t0, t1));
    readTimes.push_back(seconds(t1, t2));
    withoutTimes.push_back(seconds(t3, t4));
    ratios.push_back(seconds(t0, t2) / seconds(t3, t4));
  }
  const std::uintmax_t movieBytes = std::filesystem::file_size(tracedPath);
  const std::uintmax_t sideBytes = std::filesystem::file_size(tracedPath + ".st");
  const std::uintmax_t traceBytes = std::filesystem::file_size(tracedPath + ".trace");
  std::printf(
      "trace of %u frames: %ju bytes (%.2f bytes a frame; the movie file %ju, the side file %ju: %.2f times "
      "the movie file); write+read with the trace median %.2f ms (write %.2f, read %.2f), without %.2f ms, "
      "ratio %.2f\n",
      frames, traceBytes, double(traceBytes) / frames, movieBytes, sideBytes, double(traceBytes) / movieBytes,
      median(withTimes) * 1e3, median(writeTimes) * 1e3, median(readTimes) * 1e3, median(withoutTimes) * 1e3,
      median(ratios));
  return true;
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  std::string suffix;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--aims-suffix" && i + 1 < argc)
      suffix = std::string("-") + argv[++i];
    else
      rounds = std::max(1, std::atoi(argv[i]));
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mirelund-movie-bench";
  std::filesystem::create_directories(dir);
  const RoundTrip million = roundTrip(dir, 1000000, 10000, rounds);
  const RoundTrip tenMillion = roundTrip(dir, 10000000, 100000, std::max(std::min(rounds, 5), rounds / 3));
  const double peak = playbackStartPeak(dir, 10000000, 100000);
  const bool traced = traceCost(dir, 1000000, 10000, rounds);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (!million.ok || !tenMillion.ok || peak <= 0 || !traced) return 1;
  std::printf(
      "ratio: the movie's write and read against the same bytes through plain file streams, both files\n"
      "  each way. Flushed plain streams (the aims' baseline) fsync each file after writing it, as the save\n"
      "  flushes its files; unflushed plain streams do not, so that ratio mostly measures the disk's "
      "fsync.\n");
  const char* s = suffix.c_str();
  std::printf("aim movie-1m%s %.2f <=1.5 %s\n", s, million.ratio, verdict(million.ratio <= 1.5));
  std::printf("aim movie-10m%s %.2f <=2 %s\n", s, tenMillion.ratio, verdict(tenMillion.ratio <= 2));
  std::printf("aim movie-peak-memory%s %.2f <=1.5 %s\n", s, peak, verdict(peak <= 1.5));
  return 0;
}
