/*
 * Gives the movie tests their disk and data helpers. ScratchDir owns one folder per test for its
 * lifetime, and the byte helpers write and read whole files there or read the stored fixtures. The
 * append functions build file contents field by field, lowest byte first, and the last functions
 * make movies and trace values that come out the same on each run.
 */
#include "testFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string base = std::string("mirelund-") + (info ? info->name() : "test");
  // A parameterised test has slashes in its name, which would be taken for folder separators in
  // the path.
  std::replace(base.begin(), base.end(), '/', '-');
  std::random_device random;
  for (;;) {
    const fs::path p = fs::temp_directory_path() / (base + "-" + std::to_string(random() % 1000000000u));
    std::error_code ec;
    // create_directory gives false without an error when the folder is already there, so the loop
    // draws another number. Only a real error ends the loop with a test failure.
    if (fs::create_directory(p, ec)) {
      path_ = p.generic_string();
      return;
    }
    if (ec) {
      ADD_FAILURE() << "cannot create scratch folder " << p << ": " << ec.message();
      path_ = p.generic_string();
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string ScratchDir::file(const std::string& name) const { return path_ + "/" + name; }

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(path_, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing first flushes the buffer, so a write that fails only then still shows in the stream
  // state checked next.
  out.close();
  ASSERT_TRUE(out) << "cannot write " << path;
}

Bytes readBytes(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists) *exists = bool(in);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fixturePath(const std::string& name) { return std::string(MIRELUND_MOVIE_FIXTURES) + "/" + name; }

Bytes fixtureBytes(const std::string& name) {
  bool exists = false;
  Bytes b = readBytes(fixturePath(name), &exists);
  EXPECT_TRUE(exists) << "missing fixture " << fixturePath(name);
  return b;
}

void appendU32(Bytes& b, std::uint32_t v) {
  // 0x01020304 is stored as 04 03 02 01, whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

Bytes movieHeader(std::uint32_t stage, std::uint32_t rand, std::uint32_t n) {
  Bytes b;
  appendU32(b, stage);
  appendU32(b, rand);
  appendU32(b, n);
  return b;
}

void appendF64(Bytes& b, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(bits >> (8 * i)));
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

double withBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

Movie workedExample() {
  Movie m(3, 500);
  m.appendFrame(PadWord(3));
  m.appendFrame(PadWord(0));
  m.setExtraWait(1, 5);
  m.setEndSnapshot(GameSnapshot(42, 1.5, -2.0, 0.25, 0.0));
  return m;
}

TraceValues sampleValues(std::uint32_t frame, std::uint32_t seed) {
  TraceValues v;
  v.stage = 3 + seed;
  // Unsigned arithmetic wraps modulo 2^32 here, which is well defined.
  v.rand = frame * 2654435761u + seed;
  v.x = 100.0 + frame * 0.25 + seed;
  v.y = 200.0 - frame * 0.125;
  v.vx = frame % 7 * 0.5;
  v.vy = -1.0 * (frame % 5);
  v.shikiX = 300.0 + frame;
  v.shikiY = 290.0014 - frame * 0.01;
  v.shikiVx = 0.0625 * (frame % 3);
  v.shikiVy = -0.0005 * frame;
  v.shikiMode = frame % 4;
  v.shikiTimer = frame % 60;
  // The cast comes before the subtraction so that frame 0 gives -4 and not a huge unsigned number.
  v.shikiTimerExtra = std::int32_t(frame % 9) - 4;
  v.shikiOb = frame % 31;
  return v;
}

Movie withTrace(Movie m, std::uint32_t seed, std::uint32_t frames) {
  // A trace the movie already had is dropped. The movie came by value, so the caller's own keeps
  // its trace.
  m.trace() = MovieTrace();
  for (std::uint32_t i = 0; i < m.frameCount() && i < frames; ++i) m.trace().append(sampleValues(i, seed));
  return m;
}
