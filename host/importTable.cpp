/*
 * Finds the import slots of a loaded 32-bit PE image that should point at replacements, reading
 * the image and writing nothing to it. readImageHeaders checks the headers and gives the offset of
 * the import descriptors; findImportPatches walks them from there and hands the slots of a library
 * found in the map to matchByName or matchByAddress, which add slot offsets with their
 * replacements. Offsets count from view.base, and a range is checked against the view's readable
 * spans before it is read. Those spans must be in ascending order.
 */
#include "host/importTable.h"

#include <cstring>

#include "host/asciiLower.h"
#include "movie/littleEndian.h"

namespace {

// An import descriptor is five 32-bit fields.
constexpr std::uint32_t descriptorSize = 20;
constexpr std::uint32_t ordinalFlag = 0x80000000u;

// The end of the readable stretch that holds offset (spans that meet are one stretch); 0 if none does.
std::uint64_t stretchEnd(const ModuleView& view, std::uint64_t offset) {
  // With spans 0-4096, 4096-8192 and 12288-16384, offset 100 sets end to 4096, the second span
  // extends it to 8192, and the gap before the third stops the loop.
  std::uint64_t end = 0;
  for (const ReadableSpan& span : view.readable) {
    if (end != 0) {
      if (span.begin != end) break;
      end = span.end;
    } else if (offset >= span.begin && offset < span.end) {
      end = span.end;
    }
  }
  return end;
}

// Checks no bounds itself: callers first make sure through viewHolds that the bytes are readable.
std::uint32_t read32(const ModuleView& view, std::uint64_t offset) { return getLe32(view.base + offset); }

std::uint16_t read16(const ModuleView& view, std::uint64_t offset) { return getLe16(view.base + offset); }

// A name ends inside the stretch it starts in, or it is no name.
bool readName(const ModuleView& view, std::uint64_t offset, std::string& name) {
  const std::uint64_t end = stretchEnd(view, offset);
  if (end == 0) return false;
  // The search stops at the stretch's end, so a name without a terminator cannot lead into
  // unreadable memory.
  const void* nul = std::memchr(view.base + offset, 0, static_cast<std::size_t>(end - offset));
  if (!nul) return false;
  name.assign(reinterpret_cast<const char*>(view.base + offset),
              static_cast<const unsigned char*>(nul) - (view.base + offset));
  return true;
}

void matchByName(const ModuleView& view, std::uint32_t slots, std::uint32_t names,
                 const std::map<std::string, const void*>& functions, std::vector<SlotPatch>& patches) {
  // The two arrays run in parallel: the name entry at i belongs to the slot at i. The 64-bit index
  // keeps the sums from wrapping past 4 GiB.
  for (std::uint64_t i = 0;; i += 4) {
    if (!viewHolds(view, slots + i, 4) || !viewHolds(view, names + i, 4)) return;
    if (read32(view, slots + i) == 0) return;
    const std::uint32_t entry = read32(view, names + i);
    // An import by ordinal has no name to compare, but later entries may, so the walk goes on.
    if (entry & ordinalFlag) continue;
    std::string function;
    // The name follows a 16-bit hint.
    if (!viewHolds(view, entry, 2) || !readName(view, std::uint64_t(entry) + 2, function)) continue;
    auto hook = functions.find(function);
    if (hook != functions.end()) patches.push_back({static_cast<std::uint32_t>(slots + i), hook->second});
  }
}

// Without a name array the loader has overwritten the only names there were: a slot is known by the
// address it was resolved to.
void matchByAddress(const ModuleView& view, std::uint32_t slots, const std::string& library,
                    const std::map<std::string, const void*>& functions, const ExportLookup& realAddress,
                    std::vector<SlotPatch>& patches) {
  if (!realAddress) return;
  std::map<std::uint32_t, const void*> byAddress;
  for (const auto& function : functions) {
    const std::uint32_t address = realAddress(library, function.first);
    // When two functions resolve to one address, emplace keeps the first in the map's name order.
    if (address != 0) byAddress.emplace(address, function.second);
  }
  if (byAddress.empty()) return;
  for (std::uint64_t slot = slots; viewHolds(view, slot, 4); slot += 4) {
    const std::uint32_t held = read32(view, slot);
    if (held == 0) return;
    auto hook = byAddress.find(held);
    if (hook != byAddress.end()) patches.push_back({static_cast<std::uint32_t>(slot), hook->second});
  }
}

}  // namespace

// The whole range must lie in one stretch: with a single span 0-4096, four bytes at 4090 fit,
// while eight would end at 4098 and fail.
bool viewHolds(const ModuleView& view, std::uint64_t offset, std::uint64_t size) {
  return stretchEnd(view, offset) >= offset + size;
}

// Cuts the spans at end: 0-4096 and 8192-12288 clipped at 10000 become 0-4096 and 8192-10000. The
// ascending order is what lets the loop stop at the first span beyond end.
void clipView(ModuleView& view, std::uint32_t end) {
  std::vector<ReadableSpan> kept;
  for (ReadableSpan span : view.readable) {
    if (span.begin >= end) break;
    if (span.end > end) span.end = end;
    kept.push_back(span);
  }
  view.readable.swap(kept);
}

ImageHeaders readImageHeaders(const ModuleView& view) {
  ImageHeaders headers;
  // The 64 bytes cover the DOS header up to and including the field at 0x3C, which holds the
  // offset of the PE signature.
  if (!viewHolds(view, 0, 64) || read16(view, 0) != 0x5A4D) return headers;
  const std::uint64_t nt = read32(view, 0x3C);
  // The optional header follows the 4-byte signature and the 20-byte file header. Its data
  // directories start 96 bytes in, and the import entry is the second, after 8 bytes for exports.
  const std::uint64_t optional = nt + 24;
  const std::uint64_t importEntry = optional + 96 + 8;
  if (!viewHolds(view, nt, importEntry + 8 - nt)) return headers;
  // 0x10B marks the 32-bit format; the 64-bit one lays out its optional header differently, so
  // these offsets would not fit it.
  if (read32(view, nt) != 0x00004550 || read16(view, optional) != 0x10B) return headers;
  headers.imageSize = read32(view, optional + 56);
  if (importEntry + 8 > headers.imageSize) return headers;
  headers.sound = true;
  // The directory count must exceed 1 for the import entry, index 1, to exist.
  if (read32(view, optional + 92) > 1) headers.importOffset = read32(view, importEntry);
  return headers;
}

std::vector<SlotPatch> findImportPatches(const ModuleView& view, std::uint32_t descriptorsOffset,
                                         const InterceptionMap& map, const ExportLookup& realAddress) {
  std::vector<SlotPatch> patches;
  if (descriptorsOffset == 0) return patches;
  for (std::uint64_t d = descriptorsOffset; viewHolds(view, d, descriptorSize); d += descriptorSize) {
    const std::uint32_t names = read32(view, d);
    const std::uint32_t libraryName = read32(view, d + 12);
    const std::uint32_t slots = read32(view, d + 16);
    if (libraryName == 0) break;
    std::string library;
    // A descriptor without slots or a readable name is passed over and does not end the table; a
    // zero library name does.
    if (slots == 0 || !readName(view, libraryName, library)) continue;
    // The lookup uses the lowercased name, so an importer's WINMM.dll matches a winmm.dll key,
    // while function names are compared exactly.
    auto functions = map.find(asciiLower(library));
    if (functions == map.end()) continue;
    if (names == 0) {
      matchByAddress(view, slots, library, functions->second, realAddress, patches);
    } else {
      matchByName(view, slots, names, functions->second, patches);
    }
  }
  return patches;
}
