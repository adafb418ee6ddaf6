#include "overlay/numberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(NumberText, ToDecIsPlainUnsignedDigits) {
  const struct {
    std::uint32_t value;
    const char* text;
  } cases[] = {{0u, "0"},
               {7u, "7"},
               {1000000u, "1000000"},
               {2147483647u, "2147483647"},
               {2147483648u, "2147483648"},
               {4294967295u, "4294967295"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toDec(c.value), c.text);
  }
}

TEST(NumberText, ToFixedGivesExactlyTheDecimalsAsked) {
  double negativeNan = -std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1.5, 4, "1.5000"},
      {-2.0, 4, "-2.0000"},
      {2880.0, 4, "2880.0000"},
      {0.25, 4, "0.2500"},
      {123.45678, 4, "123.4568"},
      {-123.45678, 4, "-123.4568"},
      {0.99994, 4, "0.9999"},
      {0.999999, 4, "1.0000"},
      {-0.0, 4, "-0.0000"},
      {-0.00001, 4, "-0.0000"},
      {1e20, 2, "100000000000000000000.00"},
      {3.75, 0, "4"},
      {7.0, -2, "7"},
      {std::numeric_limits<double>::quiet_NaN(), 4, "nan"},
      {negativeNan, 4, "nan"},
      {inf, 4, "inf"},
      {-inf, 0, "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " from " << c.decimals << " decimals");
    EXPECT_EQ(toFixed(c.value, c.decimals), c.text);
  }
}

TEST(NumberText, ToHexFillsButNeverCuts) {
  const struct {
    std::uint32_t value;
    int width;
    bool zeroFill;
    const char* text;
  } cases[] = {
      {0x00B31EA4u, 8, true, "00b31ea4"},
      {0x00BFB8D8u, 8, true, "00bfb8d8"},
      {0u, 8, true, "00000000"},
      {0xFFFFFFFFu, 8, true, "ffffffff"},
      {0xDEADBEEFu, 4, true, "deadbeef"},
      {0xABu, 6, false, "    ab"},
      {0xABu, 1, false, "ab"},
      {0u, 0, false, "0"},
      {0x80000000u, 10, true, "0080000000"},
      {0x10u, -3, true, "10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toHex(c.value, c.width, c.zeroFill), c.text);
  }
}

TEST(NumberText, ParseDecimalTakesDigitsOnlyUpToTheBound) {
  const struct {
    const char* text;
    std::uint32_t maxValue;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {"0", 0u, true, 0u},
      {"4294967295", 0xFFFFFFFFu, true, 4294967295u},
      {"0000000042", 0xFFFFFFFFu, true, 42u},
      {"86400000", 86400000u, true, 86400000u},
      {"86400001", 86400000u, false, 0u},
      {"4294967296", 0xFFFFFFFFu, false, 0u},
      {"9999999999", 0xFFFFFFFFu, false, 0u},
      {"00000000001", 0xFFFFFFFFu, false, 0u},
      {"", 0xFFFFFFFFu, false, 0u},
      {"-1", 0xFFFFFFFFu, false, 0u},
      {"+1", 0xFFFFFFFFu, false, 0u},
      {" 1", 0xFFFFFFFFu, false, 0u},
      {"1 ", 0xFFFFFFFFu, false, 0u},
      {"12a", 0xFFFFFFFFu, false, 0u},
      {"0x10", 0xFFFFFFFFu, false, 0u},
      {"1e3", 0xFFFFFFFFu, false, 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    std::uint32_t out = 77u;
    EXPECT_EQ(parseDecimal(c.text, c.maxValue, out), c.ok);
    EXPECT_EQ(out, c.ok ? c.value : 77u) << "a refused text leaves out alone";
  }
}

TEST(NumberText, ParseDecimalOrHexTakesAPrefixedHexOrADecimal) {
  const struct {
    const char* text;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {"0x10", true, 16u},
      {"0XfF", true, 255u},
      {"0xFFFFFFFF", true, 0xFFFFFFFFu},
      {"0x00000001", true, 1u},
      {"010", true, 10u},
      {"4294967295", true, 4294967295u},
      {"0x100000000", false, 0u},
      {"0x000000001", false, 0u},
      {"0x", false, 0u},
      {"0xg", false, 0u},
      {"0x-1", false, 0u},
      {"x10", false, 0u},
      {"4294967296", false, 0u},
      {"", false, 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    std::uint32_t out = 77u;
    EXPECT_EQ(parseDecimalOrHex(c.text, out), c.ok);
    EXPECT_EQ(out, c.ok ? c.value : 77u);
  }
}

}  // namespace
