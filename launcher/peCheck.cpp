#include "launcher/peCheck.h"

#include <cstdio>

#include "movie/littleEndian.h"

namespace {

const uint16_t machineI386 = 0x014c;
const uint16_t machineAmd64 = 0x8664;
const uint16_t machineArm64 = 0xaa64;
const uint16_t magicPe32 = 0x10b;
const uint16_t magicPe32Plus = 0x20b;
const uint16_t fileExecutableImage = 0x0002;
const uint16_t fileDll = 0x2000;
const std::size_t dosHeaderSize = 64;
const std::size_t lfanewOffset = 0x3c;
const std::size_t coffHeaderSize = 20;

std::string hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

PeInfo inspectPe(const unsigned char* data, std::size_t size) {
  PeInfo info;
  if (size < dosHeaderSize || data[0] != 'M' || data[1] != 'Z') return info;
  // Compare against the remaining size, not pe + n against size: e_lfanew is untrusted and may be near 4 GiB.
  std::size_t pe = getLe32(data + lfanewOffset);
  info.status = PeStatus::NoPeHeader;
  if (pe > size || size - pe < 4) return info;
  if (data[pe] != 'P' || data[pe + 1] != 'E' || data[pe + 2] != 0 || data[pe + 3] != 0) return info;
  info.status = PeStatus::Truncated;
  std::size_t coff = pe + 4;
  if (size - coff < coffHeaderSize) return info;
  info.machine = getLe16(data + coff);
  uint16_t optionalSize = getLe16(data + coff + 16);
  uint16_t characteristics = getLe16(data + coff + 18);
  info.isDll = (characteristics & fileDll) != 0;
  if (info.machine != machineI386) {
    info.status = PeStatus::NotI386;
    return info;
  }
  std::size_t optional = coff + coffHeaderSize;
  if (optionalSize >= 2) {
    if (size - optional < 2) return info;
    info.magic = getLe16(data + optional);
  }
  if (info.magic != magicPe32) {
    info.status = PeStatus::NotPe32;
    return info;
  }
  info.status = (characteristics & fileExecutableImage) ? PeStatus::Ok : PeStatus::NotExecutable;
  return info;
}

std::string describePe(const PeInfo& info) {
  switch (info.status) {
    case PeStatus::Ok: return info.isDll ? "is a 32-bit Windows DLL" : "is a 32-bit Windows program";
    case PeStatus::NoDosHeader: return "is not a Windows program (no MZ header)";
    case PeStatus::NoPeHeader: return "is not a Windows program (no PE header)";
    case PeStatus::Truncated: return "is not a complete Windows program (its PE header is cut off)";
    case PeStatus::NotI386:
      if (info.machine == machineAmd64) return "is a 64-bit (x64) program, not a 32-bit one";
      if (info.machine == machineArm64) return "is an ARM64 program, not a 32-bit x86 one";
      return "is not a 32-bit x86 program (machine type " + hex4(info.machine) + ")";
    case PeStatus::NotPe32:
      if (info.magic == magicPe32Plus) return "is a 64-bit (PE32+) image, not a 32-bit one";
      return "is not a 32-bit Windows program (optional header magic " + hex4(info.magic) + ", not 0x010b)";
    case PeStatus::NotExecutable: return "is not marked executable (an object file or a failed link)";
  }
  return "is not a Windows program";
}
