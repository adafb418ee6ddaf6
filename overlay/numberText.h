// Number-to-text conversions used wherever the tool shows a number, and the reading of numbers a user types
// (the library, the launcher, the movie tool, the stand-in game). Each conversion writes into a fresh
// std::ostringstream, so the text is the same with every C++ runtime the tool is built with.
// Layer row mirelund_leaves.
#pragma once

#include <cstdint>
#include <string>

// Decimal digits of the unsigned value: no sign, no leading zeros, no grouping ("4294967295").
std::string toDec(std::uint32_t value);

// Fixed-point text with exactly `decimals` digits after the point ("-2.5000"), none and no point for 0;
// a negative `decimals` counts as 0. The sign bit decides the "-", so -0.0 gives "-0.0000" like any negative
// value that rounds to zero. Non-finite values do not reach the stream (C runtimes spell them differently):
// every NaN gives "nan", the infinities "inf" and "-inf", whatever `decimals` is.
std::string toFixed(double value, int decimals);

// Lower-case hexadecimal without prefix, right-aligned in at least `width` characters, filled with '0' when
// zeroFill is set and with spaces otherwise; longer text is never cut.
std::string toHex(std::uint32_t value, int width, bool zeroFill);

// Reads text that is 1 to 10 decimal digits and nothing else (no sign, no space; leading zeros allowed) into
// out when the value is at most maxValue; false, with out unchanged, otherwise.
bool parseDecimal(const std::string& text, std::uint32_t maxValue, std::uint32_t& out);

// parseDecimal up to 0xFFFFFFFF, or "0x" (or "0X") followed by 1 to 8 hexadecimal digits and nothing else.
bool parseDecimalOrHex(const std::string& text, std::uint32_t& out);
