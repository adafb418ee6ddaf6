#include "gamelink/addressText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct ParseCase {
  const char* text;
  int base;
  bool accepted;
  std::uint32_t value;  // stored in every case, accepted or not
};

TEST(AddressText, ParseUnsignedFollowsStrtoulAndRefusesZeroWithLeftovers) {
  const ParseCase cases[] = {
      // Accepted: a non-zero number, whatever follows it.
      {"12zz", 16, true, 0x12u},
      {"1 ", 16, true, 0x1u},
      {"0x00BFB8D8", 16, true, 0x00BFB8D8u},
      {"0X00bfb8d8", 16, true, 0x00BFB8D8u},
      {"00b31ea4", 16, true, 0x00B31EA4u},
      {"  \tff", 16, true, 0xFFu},
      {"+1a", 16, true, 0x1Au},
      {"FFFFFFFF", 16, true, 0xFFFFFFFFu},
      {"10", 10, true, 10u},
      {"1f", 10, true, 1u},
      // Beyond 32 bits saturates; "-" negates modulo 2^32 (but not a value that was already too big).
      {"100000000", 16, true, 0xFFFFFFFFu},
      {"123456789abcdef0123", 16, true, 0xFFFFFFFFu},
      {"-1", 16, true, 0xFFFFFFFFu},
      {" -10", 16, true, 0xFFFFFFF0u},
      {"-FFFFFFFF", 16, true, 0x1u},
      {"-100000000", 16, true, 0xFFFFFFFFu},
      // A zero is accepted only when it is the whole text.
      {"", 16, true, 0u},
      {"0", 16, true, 0u},
      {"0x0", 16, true, 0u},
      {"   0", 16, true, 0u},
      {"-0", 16, true, 0u},
      // Zero with something left over is refused.
      {"zz", 16, false, 0u},
      {"0zz", 16, false, 0u},
      {"   ", 16, false, 0u},
      {"0 ", 16, false, 0u},
      {"-", 16, false, 0u},
      {"g1", 16, false, 0u},
      {"a", 10, false, 0u},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\" base " + std::to_string(c.base));
    std::uint32_t value = 0xA5A5A5A5u;
    EXPECT_EQ(parseUnsigned(c.text, value, c.base), c.accepted);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
