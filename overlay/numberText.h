// Number-to-text conversions used wherever the tool shows a number. Each writes into a fresh
// std::ostringstream, so the text is the same with every C++ runtime the tool is built with.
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
