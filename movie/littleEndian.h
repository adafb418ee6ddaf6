// Little-endian values in byte buffers, as movie files and Windows images hold them, read and written the same
// whatever the byte order of the machine: the movie files, the launcher's PE check, the import table reader.
// Layer row mirelund_leaves.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint16_t getLe16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

inline std::uint32_t getLe32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

inline void putLe16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void putLe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// An IEEE binary64 with the bits it has. Doubles move as their bits, through memory only: an x87 load
// (32-bit x86) would quiet a signalling NaN.
inline void putF64(unsigned char* p, const double& v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  putLe32(p, std::uint32_t(bits));
  putLe32(p + 4, std::uint32_t(bits >> 32));
}

inline void getF64(const unsigned char* p, double& dest) {
  const std::uint64_t bits = std::uint64_t(getLe32(p)) | std::uint64_t(getLe32(p + 4)) << 32;
  std::memcpy(&dest, &bits, sizeof dest);
}
