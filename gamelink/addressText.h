// The text of an address typed into the address dialog, read the way the C runtime's strtoul reads it.
// No Windows here.
// Layer row mirelund_gamelink_portable.
#pragma once
#include <cstdint>
#include <string>

// Reads text with strtoul in base and stores the value (32-bit: beyond 32 bits gives 0xFFFFFFFF, a leading
// "-" negates modulo 2^32); true when the value is not 0 or the whole text was read (so "" is 0, accepted).
bool parseUnsigned(const std::string& text, std::uint32_t& value, int base);
