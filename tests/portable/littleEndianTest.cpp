#include "movie/littleEndian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Bytes as a file holds them, lowest first; every byte distinct, and the top bit set, so a wrong order, a lost
// byte or a sign extension shows.
TEST(LittleEndian, ReadsAndWritesTheLowestByteFirst) {
  const unsigned char bytes[4] = {0x81, 0x92, 0xA3, 0xF4};
  EXPECT_EQ(getLe16(bytes), 0x9281u);
  EXPECT_EQ(getLe16(bytes + 2), 0xF4A3u);
  EXPECT_EQ(getLe32(bytes), 0xF4A39281u);

  unsigned char out[6] = {0, 0, 0, 0, 0x55, 0x55};
  putLe32(out, 0xF4A39281u);
  EXPECT_EQ(0, std::memcmp(out, bytes, 4));
  EXPECT_EQ(out[4], 0x55) << "nothing past the value is written";
  putLe16(out + 4, 0x0102u);
  EXPECT_EQ(out[4], 0x02);
  EXPECT_EQ(out[5], 0x01);
  EXPECT_EQ(out[3], 0xF4) << "nothing before the value is written";
}

}  // namespace
