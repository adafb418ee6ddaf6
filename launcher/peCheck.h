// peCheck: decides from a file's first bytes whether it is a 32-bit x86 Windows image (PE32, i386).
// Portable: reads bytes only, so it is tested natively as well as used by the launcher.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// First check an image failed, or Ok.
enum class PeStatus {
  Ok,            // PE32 image for i386, marked executable
  NoDosHeader,   // shorter than a DOS header or no "MZ" at the start
  NoPeHeader,    // the DOS header's e_lfanew points outside the bytes or not at "PE\0\0"
  Truncated,     // the PE signature is there but the COFF header or the optional header's magic is cut off
  NotI386,       // the COFF machine is not i386 (0x8664 is x64, 0xaa64 ARM64, ...)
  NotPe32,       // no optional header, or its magic is not 0x10b (0x20b is the 64-bit PE32+)
  NotExecutable  // the COFF characteristics lack IMAGE_FILE_EXECUTABLE_IMAGE (an object file or a broken link)
};

// What inspectPe found.
struct PeInfo {
  PeStatus status = PeStatus::NoDosHeader;
  uint16_t machine = 0;  // COFF machine field, 0 when not reached
  uint16_t magic = 0;    // optional header magic, 0 when not reached
  bool isDll = false;    // IMAGE_FILE_DLL is set (meaningful when status is Ok)
};

// Inspects the headers held in data[0, size); never reads outside them.
PeInfo inspectPe(const unsigned char* data, std::size_t size);

// Plain words for a verdict that is not Ok, to follow "<file> ", e.g. "is a 64-bit (x64) program".
std::string describePe(const PeInfo& info);
