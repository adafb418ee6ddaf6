/*
 * Formats through string streams and parses by hand, one character at a time. The parsers gather
 * the value in a local and store it only after the last character has passed, so refused text
 * leaves the caller's number alone.
 */
#include "overlay/numberText.h"

#include <cmath>
#include <iomanip>
#include <sstream>

std::string toDec(std::uint32_t value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string toFixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::ostringstream out;
  out << std::fixed << std::setprecision(decimals < 0 ? 0 : decimals) << value;
  return out.str();
}

std::string toHex(std::uint32_t value, int width, bool zeroFill) {
  std::ostringstream out;
  out << std::hex << std::setfill(zeroFill ? '0' : ' ') << std::setw(width < 0 ? 0 : width) << value;
  return out.str();
}

bool parseDecimal(const std::string& text, std::uint32_t maxValue, std::uint32_t& out) {
  // Ten digits hold every 32-bit value and cannot overflow 64 bits.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint64_t(c - '0');
  }
  // Compared while still 64 bits wide: "4294967296" cut to 32 bits would be 0 and pass.
  if (v > maxValue) return false;
  out = std::uint32_t(v);
  return true;
}

bool parseDecimalOrHex(const std::string& text, std::uint32_t& out) {
  // A bare "0x" is too short for this branch and goes to parseDecimal, which refuses the x.
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
    return parseDecimal(text, 0xFFFFFFFFu, out);
  // The prefix and eight digits at most, so v cannot overflow: "0x1F" gives 1, then 1 * 16 + 15 =
  // 31.
  if (text.size() > 10) return false;
  std::uint32_t v = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = std::uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = std::uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = std::uint32_t(c - 'A' + 10);
    else
      return false;
    v = v * 16 + digit;
  }
  out = v;
  return true;
}
