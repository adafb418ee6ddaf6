#include "host/entryCode.h"

#include <cstring>

// One entry, for a function with n 32-bit stack arguments:
//   lock inc dword [inFlight]
//   mov eax, [target]             ; read after the count is up: the unload's check cannot miss this call
//   test eax, eax
//   jz done                       ; pointed at nothing: returns 0
//   push dword [esp + 4n]         ; n times: the caller's arguments again, last first
//   call eax                      ; the function pops them (stdcall)
// done:
//   lock dec dword [inFlight]     ; eax keeps the result
//   ret 4n
std::size_t emitEntryCode(unsigned char* at, std::uint32_t n, std::uint32_t inFlight, std::uint32_t target) {
  unsigned char* const start = at;
  auto byte = [&](unsigned value) { *at++ = static_cast<unsigned char>(value); };
  auto word = [&](std::uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    std::memcpy(at, bytes, 4);
    at += 4;
  };
  byte(0xF0), byte(0xFF), byte(0x05), word(inFlight);
  byte(0xA1), word(target);
  byte(0x85), byte(0xC0);
  byte(0x74), byte(4 * n + 2);
  for (std::uint32_t i = 0; i < n; ++i) byte(0xFF), byte(0x74), byte(0x24), byte(4 * n);
  byte(0xFF), byte(0xD0);
  byte(0xF0), byte(0xFF), byte(0x0D), word(inFlight);
  if (n == 0) {
    byte(0xC3);
  } else {
    byte(0xC2), byte((4 * n) & 0xFF), byte((4 * n) >> 8);
  }
  return static_cast<std::size_t>(at - start);
}
