/*
 * Parses text with strtoul and brings the result to 32 bits, whatever the width of unsigned long.
 */
#include "gamelink/addressText.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

const unsigned long max32 = 0xFFFFFFFFul;

bool negated(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i < text.size() && text[i] == '-';
}

}  // namespace

bool parseUnsigned(const std::string& text, std::uint32_t& value, int base) {
  const char* begin = text.c_str();
  char* stop = nullptr;
  errno = 0;
  const unsigned long read = std::strtoul(begin, &stop, base);
  // Where unsigned long is wider than 32 bits, fold the result into what a 32-bit strtoul gives.
  unsigned long result = read;
  if (errno == ERANGE) {
    result = max32;
  } else if (negated(text)) {
    // strtoul has already negated read, so this recovers the typed magnitude: "-1" gives 1, and
    // the mask below leaves 0xFFFFFFFF.
    if (0ul - read > max32) result = max32;
  } else if (read > max32) {
    result = max32;
  }
  value = static_cast<std::uint32_t>(result & max32);
  // Trailing text matters only at 0: in base 10 "12x" passes as 12, "0x" fails.
  return value != 0 || stop == begin + text.size();
}
