// inspectPe over hand-built headers: each row mutates a valid 32-bit executable image in one way.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "launcher/peCheck.h"

namespace {

// The tests edit this buffer as a raw file image, so a row can shorten it as well as change a
// field.
typedef std::vector<unsigned char> Bytes;

// Each offset builds on the one before: the 4-byte signature puts the COFF header at 0x84, and its
// 20 bytes put the optional header at 0x98.
const std::size_t peAt = 0x80;
const std::size_t coffAt = peAt + 4;
const std::size_t optionalAt = coffAt + 20;

// Stores little-endian, so 0x014c becomes 4c 01. The buffer is not grown: at + 1 must already lie
// inside it.
void put16(Bytes& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void put32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Headers of a plain 32-bit GUI program, laid out as the MinGW linker does (PE header at 0x80).
Bytes validExe() {
  // The zero fill also supplies the two zero bytes that end the PE signature. 0x200 bytes leave
  // room for the whole optional header, which ends at 0x98 + 0xe0 = 0x178.
  Bytes b(0x200, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 0x3c, peAt);
  b[peAt] = 'P';
  b[peAt + 1] = 'E';
  put16(b, coffAt, 0x014c);       // machine i386
  put16(b, coffAt + 16, 0xe0);    // size of the optional header
  put16(b, coffAt + 18, 0x0102);  // executable, 32-bit machine
  put16(b, optionalAt, 0x10b);    // PE32
  return b;
}

// A machine or magic of 0 means the inspection must stop before reporting that field, even if the
// image holds a value there.
struct Row {
  const char* name;
  std::function<void(Bytes&)> mutate;
  PeStatus status;
  uint16_t machine;
  uint16_t magic;
  bool isDll;
};

TEST(PeCheck, VerdictPerHeaderFault) {
  // The rows pin the order of the checks as well as the verdicts. A file without the executable
  // flag still reports magic 0x10b, so that flag is judged after the magic. An optional header
  // size of 0 must give magic 0 although 0x10b is still in the bytes. The offset 0xfffffffe guards
  // against wraparound: adding the 4 signature bytes in 32 bits gives 2, which would pass a naive
  // bounds check.
  const Row rows[] = {
      {"valid exe", [](Bytes&) {}, PeStatus::Ok, 0x14c, 0x10b, false},
      {"valid dll", [](Bytes& b) { put16(b, coffAt + 18, 0x2102); }, PeStatus::Ok, 0x14c, 0x10b, true},
      {"empty file", [](Bytes& b) { b.clear(); }, PeStatus::NoDosHeader, 0, 0, false},
      {"only MZ", [](Bytes& b) { b.resize(2); }, PeStatus::NoDosHeader, 0, 0, false},
      {"DOS header one byte short", [](Bytes& b) { b.resize(63); }, PeStatus::NoDosHeader, 0, 0, false},
      {"no MZ", [](Bytes& b) { b[0] = 'Z'; }, PeStatus::NoDosHeader, 0, 0, false},
      {"text file", [](Bytes& b) { b.assign(100, 'x'); }, PeStatus::NoDosHeader, 0, 0, false},
      {"cut at the PE header", [](Bytes& b) { b.resize(peAt); }, PeStatus::NoPeHeader, 0, 0, false},
      {"cut inside the signature", [](Bytes& b) { b.resize(peAt + 3); }, PeStatus::NoPeHeader, 0, 0, false},
      {"e_lfanew past the end", [](Bytes& b) { put32(b, 0x3c, 0x10000); }, PeStatus::NoPeHeader, 0, 0, false},
      {"e_lfanew near 4 GiB", [](Bytes& b) { put32(b, 0x3c, 0xfffffffe); }, PeStatus::NoPeHeader, 0, 0,
       false},
      {"e_lfanew 4 before the end", [](Bytes& b) { put32(b, 0x3c, static_cast<uint32_t>(b.size() - 4)); },
       PeStatus::NoPeHeader, 0, 0, false},
      {"signature PE\\0\\1", [](Bytes& b) { b[peAt + 3] = 1; }, PeStatus::NoPeHeader, 0, 0, false},
      {"NE program", [](Bytes& b) { b[peAt] = 'N'; }, PeStatus::NoPeHeader, 0, 0, false},
      {"cut inside the COFF header", [](Bytes& b) { b.resize(coffAt + 19); }, PeStatus::Truncated, 0, 0,
       false},
      {"cut before the magic", [](Bytes& b) { b.resize(optionalAt + 1); }, PeStatus::Truncated, 0x14c, 0,
       false},
      {"cut right after the magic", [](Bytes& b) { b.resize(optionalAt + 2); }, PeStatus::Ok, 0x14c, 0x10b,
       false},
      {"x64 program",
       [](Bytes& b) {
         put16(b, coffAt, 0x8664);
         // The expected magic stays 0 despite this value, because the machine is rejected first.
         put16(b, optionalAt, 0x20b);
       },
       PeStatus::NotI386, 0x8664, 0, false},
      {"ARM64 dll",
       [](Bytes& b) {
         put16(b, coffAt, 0xaa64);
         // 0x2000 is the DLL bit, which must be reported even for a foreign machine.
         put16(b, coffAt + 18, 0x2022);
       },
       PeStatus::NotI386, 0xaa64, 0, true},
      {"i386 machine, PE32+ magic", [](Bytes& b) { put16(b, optionalAt, 0x20b); }, PeStatus::NotPe32, 0x14c,
       0x20b, false},
      {"ROM image magic", [](Bytes& b) { put16(b, optionalAt, 0x107); }, PeStatus::NotPe32, 0x14c, 0x107,
       false},
      {"no optional header (object file)", [](Bytes& b) { put16(b, coffAt + 16, 0); }, PeStatus::NotPe32,
       0x14c, 0, false},
      {"not marked executable", [](Bytes& b) { put16(b, coffAt + 18, 0x0100); }, PeStatus::NotExecutable,
       0x14c, 0x10b, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh image for each row keeps mutations from adding up.
    Bytes b = validExe();
    row.mutate(b);
    PeInfo info = inspectPe(b.data(), b.size());
    EXPECT_EQ(static_cast<int>(row.status), static_cast<int>(info.status));
    EXPECT_EQ(row.machine, info.machine);
    EXPECT_EQ(row.magic, info.magic);
    // For the other verdicts isDll is not compared, so false in those rows asserts nothing.
    if (info.status == PeStatus::Ok || info.status == PeStatus::NotI386) {
      EXPECT_EQ(row.isDll, info.isDll);
    }
  }
}

TEST(PeCheck, NeverReadsPastTheGivenSize) {
  // Every prefix of a valid image, copied into a buffer of exactly that size (ASan sees an overread).
  Bytes full = validExe();
  // The last length, 0x9a, is the first to include the whole magic, and it must already pass
  // although the header claims 0xe0 bytes.
  for (std::size_t n = 0; n <= optionalAt + 2; ++n) {
    SCOPED_TRACE(n);
    Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    // An empty vector's data() may or may not be null, so null is passed explicitly to cover that
    // case.
    PeInfo info = inspectPe(prefix.empty() ? nullptr : prefix.data(), prefix.size());
    EXPECT_EQ(n == optionalAt + 2, info.status == PeStatus::Ok);
  }
}

TEST(PeCheck, DescriptionsNameTheProblem) {
  PeInfo x64;
  x64.status = PeStatus::NotI386;
  x64.machine = 0x8664;
  EXPECT_NE(std::string::npos, describePe(x64).find("64-bit"));
  PeInfo odd;
  odd.status = PeStatus::NotI386;
  // A machine without a name of its own here must appear as four hex digits, leading zero
  // included.
  odd.machine = 0x01c0;
  EXPECT_NE(std::string::npos, describePe(odd).find("0x01c0"));
  PeInfo plus;
  plus.status = PeStatus::NotPe32;
  plus.magic = 0x20b;
  EXPECT_NE(std::string::npos, describePe(plus).find("PE32+"));
  PeInfo none;
  none.status = PeStatus::NoDosHeader;
  EXPECT_NE(std::string::npos, describePe(none).find("not a Windows program"));
}

}  // namespace
