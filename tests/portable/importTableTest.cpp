// The import-table reader on small images built here, whole and damaged. Under AddressSanitizer every
// byte the view does not hold is poisoned, so a read outside the readable spans stops the test.
#include "host/importTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// AddressSanitizer stops the program at the first access to a poisoned byte, even inside a live
// buffer where it would otherwise see nothing wrong.
#define MIRELUND_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MIRELUND_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without the sanitizer the arguments are only evaluated, so the calls compile the same way in
// both builds.
#define MIRELUND_POISON(p, n) ((void)(p), (void)(n))
#define MIRELUND_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// The layout of the whole image: three descriptors (winmm, gdi32, kernel32), their names, name
// arrays, address arrays and hint-and-name records.
constexpr std::uint32_t imageSize = 0x2000;
// Gives a read that runs just over the end of the image poisoned bytes to hit within the same
// buffer.
constexpr std::uint32_t slack = 0x100;  // past the image, never readable
// The optional header follows the 4-byte signature and the 20-byte file header, here at 0x98.
constexpr std::uint32_t ntHeaders = 0x80, optionalHeader = ntHeaders + 24;
// Descriptors are 20 bytes each and must lie one after the other. The zero bytes after the third,
// at 0x43C, end the list.
constexpr std::uint32_t descriptors = 0x400, winmmDescriptor = 0x400, gdiDescriptor = 0x414,
                        kernelDescriptor = 0x428;
constexpr std::uint32_t winmmName = 0x500, gdiName = 0x520, kernelName = 0x540;
constexpr std::uint32_t winmmNames = 0x600, gdiNames = 0x620, kernelNames = 0x640;
constexpr std::uint32_t winmmSlots = 0x700, gdiSlots = 0x720, kernelSlots = 0x740;
constexpr std::uint32_t timeEntry = 0x800, otherCaseEntry = 0x810, blitEntry = 0x820, sleepEntry = 0x830;

// Where the loaded libraries' functions are, as the loader resolved them into the address arrays.
constexpr std::uint32_t realTime = 0x70001000, realOtherCase = 0x70001100, realBlitOrdinal1 = 0x70002100,
                        realBlit = 0x70002000, realSleep = 0x70003000;

// Only the addresses of these two objects matter: they are distinct, so a result shows which
// replacement was chosen.
const int timeReplacement = 0, blitReplacement = 0;
const void* const newTime = &timeReplacement;
const void* const newBlit = &blitReplacement;

// A buffer with the spans a reader may touch. Tests damage it by overwriting fields or by
// narrowing the spans, and the writers themselves ignore the spans.
struct TestImage {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(imageSize + slack, 0);
  std::vector<ReadableSpan> readable = {{0, imageSize}};

  void put16(std::uint32_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
  void put32(std::uint32_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
  // With terminated false the byte after the text is left alone, so the caller decides what
  // follows it.
  void putText(std::uint32_t at, const std::string& text, bool terminated = true) {
    std::memcpy(&bytes[at], text.data(), text.size());
    if (terminated) bytes[at + text.size()] = 0;
  }
  // Fills the three fields used here: the name array at +0, the library name at +12 and the
  // address array at +16. The rest stay zero.
  void putDescriptor(std::uint32_t at, std::uint32_t names, std::uint32_t name, std::uint32_t slots) {
    put32(at, names);
    put32(at + 12, name);
    put32(at + 16, slots);
  }
  void putList(std::uint32_t at, const std::vector<std::uint32_t>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) put32(at + 4 * static_cast<std::uint32_t>(i), values[i]);
  }
  // The name starts two bytes in, after the hint, and entries in a name array point at the hint.
  void putHintAndName(std::uint32_t at, const std::string& name) {
    put16(at, 7);
    putText(at + 2, name);
  }
};

// Builds the undamaged 32-bit image the tests start from, with names and addresses in parallel
// arrays: entry i of a name array belongs to slot i of the address array.
TestImage wholeImage() {
  TestImage image;
  image.put16(0, 0x5A4D);
  image.put32(0x3C, ntHeaders);
  image.put32(ntHeaders, 0x00004550);
  image.put16(optionalHeader, 0x10B);
  image.put32(optionalHeader + 56, imageSize);
  image.put32(optionalHeader + 92, 16);
  // Data directories start at +96 with 8 bytes each, so the second one, the imports, has its
  // address at +104 and its size at +108.
  image.put32(optionalHeader + 96 + 8, descriptors);
  // Three descriptors and the empty one that ends the list.
  image.put32(optionalHeader + 96 + 12, 4 * 20);
  image.putDescriptor(winmmDescriptor, winmmNames, winmmName, winmmSlots);
  image.putDescriptor(gdiDescriptor, gdiNames, gdiName, gdiSlots);
  image.putDescriptor(kernelDescriptor, kernelNames, kernelName, kernelSlots);
  image.putText(winmmName, "WINMM.dll");
  image.putText(gdiName, "gdi32.dll");
  image.putText(kernelName, "KERNEL32.dll");
  // The two names differ only in the case of the first letter. Only timeGetTime is in the map, so
  // a match that ignored case would patch one slot too many.
  image.putList(winmmNames, {timeEntry, otherCaseEntry, 0});
  // The top bit marks an import by ordinal, which has no name. BitBlt is therefore the second
  // entry, and its slot is gdiSlots + 4.
  image.putList(gdiNames, {0x80000001u, blitEntry, 0});
  image.putList(kernelNames, {sleepEntry, 0});
  image.putList(winmmSlots, {realTime, realOtherCase, 0});
  image.putList(gdiSlots, {realBlitOrdinal1, realBlit, 0});
  image.putList(kernelSlots, {realSleep, 0});
  image.putHintAndName(timeEntry, "timeGetTime");
  image.putHintAndName(otherCaseEntry, "TimeGetTime");
  image.putHintAndName(blitEntry, "BitBlt");
  image.putHintAndName(sleepEntry, "Sleep");
  return image;
}

// Keys are in lower case while the image spells WINMM.dll, so library names have to match in any
// case. KERNEL32.dll is left out, so its slot must stay untouched.
const InterceptionMap interception = {
    {"winmm.dll", {{"timeGetTime", newTime}}},
    {"gdi32.dll", {{"BitBlt", newBlit}}},
};

// Shared by all tests and added to on each lookup, so a test that checks it must clear it first.
std::vector<std::pair<std::string, std::string>> lookups;

// The loaded libraries' exports, found by the library's name in any case, as the system finds them.
std::uint32_t loadedExport(const std::string& library, const std::string& function) {
  lookups.emplace_back(library, function);
  std::string lower;
  for (char c : library) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "winmm.dll" && function == "timeGetTime") return realTime;
  if (lower == "winmm.dll" && function == "TimeGetTime") return realOtherCase;
  if (lower == "gdi32.dll" && function == "BitBlt") return realBlit;
  if (lower == "kernel32.dll" && function == "Sleep") return realSleep;
  return 0;
}

// Everything of the buffer outside the readable spans is poisoned while the reader runs.
std::vector<SlotPatch> scan(TestImage& image, ImageHeaders& headers) {
  unsigned char* base = image.bytes.data();
  std::uint32_t at = 0;
  // Poisons the gaps between spans, which must be in ascending order and not overlap. With spans 0
  // to 0x41E and 0x500 to 0x2000, the bytes from 0x41E up to 0x500 are closed, and the call after
  // the loop closes the slack.
  for (const ReadableSpan& span : image.readable) {
    if (span.begin > at) MIRELUND_POISON(base + at, span.begin - at);
    at = span.end;
  }
  MIRELUND_POISON(base + at, image.bytes.size() - at);
  ModuleView view;
  view.base = base;
  view.readable = image.readable;
  headers = readImageHeaders(view);
  std::vector<SlotPatch> patches;
  if (headers.sound) {
    // Clipping comes before the search, so imports beyond the size the headers state are not found
    // even if their memory is readable.
    clipView(view, headers.imageSize);
    patches = findImportPatches(view, headers.importOffset, interception, loadedExport);
  }
  // The whole buffer is opened again before returning, because the caller still owns it and later
  // frees it.
  MIRELUND_UNPOISON(base, image.bytes.size());
  return patches;
}

using Patches = std::vector<std::pair<std::uint32_t, const void*>>;

// One way to harm a fresh whole image, with the patches still expected as pairs of slot offset and
// replacement. Order counts, and it follows the descriptors.
struct DamageCase {
  const char* name;
  std::function<void(TestImage&)> damage;
  bool headersSound;
  Patches expected;
};

// GoogleTest calls this to show a parameter. Otherwise it would print the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

const Patches both = {{winmmSlots, newTime}, {gdiSlots + 4, newBlit}};
const Patches clockOnly = {{winmmSlots, newTime}};
const Patches blitOnly = {{gdiSlots + 4, newBlit}};

const DamageCase damageCases[] = {
    {"Whole", [](TestImage&) {}, true, both},
    {"NoNameArrays",
     [](TestImage& i) {
       // With no names to read, slots can only be recognised by the addresses they hold, and the
       // result must be the same as with names.
       for (std::uint32_t d : {winmmDescriptor, gdiDescriptor, kernelDescriptor}) i.put32(d, 0);
     },
     true, both},
    // Without names an import by ordinal cannot be told apart: the slot holds the real BitBlt.
    {"NoNameArraysBlitAlsoByOrdinal",
     [](TestImage& i) {
       i.put32(gdiDescriptor, 0);
       i.put32(gdiSlots, realBlit);
     },
     true,
     {{winmmSlots, newTime}, {gdiSlots, newBlit}, {gdiSlots + 4, newBlit}}},
    {"NoNameArrayForWinmmOnly", [](TestImage& i) { i.put32(winmmDescriptor, 0); }, true, both},
    {"NoNameArraySlotsAlreadyReplaced",
     [](TestImage& i) {
       i.put32(winmmDescriptor, 0);
       // This is not the address the lookup gives for timeGetTime, so the slot no longer matches
       // anything.
       i.put32(winmmSlots, 0x10001000);
     },
     true, blitOnly},
    {"HeadersUnreadable",
     [](TestImage& i) {
       i.readable = {{0x100, imageSize}};
     },
     false,
     {}},
    {"NoMzSignature", [](TestImage& i) { i.put16(0, 0x4D5A); }, false, {}},
    {"NtHeadersPastTheImage", [](TestImage& i) { i.put32(0x3C, imageSize + 0x10); }, false, {}},
    {"NtHeadersAtTheTopOfTheAddressSpace", [](TestImage& i) { i.put32(0x3C, 0xFFFFFFF0u); }, false, {}},
    {"NtHeadersRunIntoUnreadableMemory",
     [](TestImage& i) {
       // The span ends at 0xFC, inside the optional header and before the import directory entry
       // at 0x100.
       i.readable = {{0, optionalHeader + 100}, {0x200, imageSize}};
     },
     false,
     {}},
    {"SixtyFourBitOptionalHeader", [](TestImage& i) { i.put16(optionalHeader, 0x20B); }, false, {}},
    {"SizeOfImageBelowTheHeaders", [](TestImage& i) { i.put32(optionalHeader + 56, 0x100); }, false, {}},
    {"NoImportDirectoryEntry", [](TestImage& i) { i.put32(optionalHeader + 92, 1); }, true, {}},
    {"ImportDirectoryPastTheImage",
     [](TestImage& i) { i.put32(optionalHeader + 96 + 8, imageSize + 0x20); },
     true,
     {}},
    // SizeOfImage ends the image even where more memory could be read.
    {"ImportDirectoryPastSizeOfImage", [](TestImage& i) { i.put32(optionalHeader + 56, 0x400); }, true, {}},
    {"ImportDirectoryAtTheTopOfTheAddressSpace",
     [](TestImage& i) { i.put32(optionalHeader + 96 + 8, 0xFFFFFFF8u); },
     true,
     {}},
    // The list has no end that can be read: what can be read still counts.
    {"DescriptorsRunIntoUnreadableMemory",
     [](TestImage& i) {
       // Readable memory stops right after the second descriptor, so both wanted libraries are
       // found although the end of the list is not.
       i.readable = {{0, kernelDescriptor}, {winmmName, imageSize}};
     },
     true, both},
    {"DescriptorCutByUnreadableMemory",
     [](TestImage& i) {
       // Ten bytes of the second descriptor remain, too few to reach its library name at +12.
       i.readable = {{0, gdiDescriptor + 10}, {0x500, imageSize}};
     },
     true, clockOnly},
    {"LibraryNamePastTheImage", [](TestImage& i) { i.put32(winmmDescriptor + 12, imageSize + 4); }, true,
     blitOnly},
    {"LibraryNameUnreadable",
     [](TestImage& i) {
       // The hole covers just the 32 bytes from 0x500, and the gdi32 name at 0x520 stays readable.
       i.readable = {{0, winmmName}, {winmmName + 0x20, imageSize}};
     },
     true, blitOnly},
    {"LibraryNameUnterminatedAtTheEndOfReadableMemory",
     [](TestImage& i) {
       // Nine letters and a non-zero byte fill 0xFF6 to 0xFFF, so the span ends before any
       // terminator.
       i.put32(winmmDescriptor + 12, 0xFF6);
       i.putText(0xFF6, "winmm.dll\x01", false);
       i.readable = {{0, 0x1000}, {0x1100, imageSize}};
     },
     true, blitOnly},
    {"LibraryNameAcrossTwoReadableRegions",
     [](TestImage& i) {
       // Eight letters lie in the first span, and the last letter and the terminator in the
       // second. Spans that touch must read as one.
       i.put32(winmmDescriptor + 12, 0xFF8);
       i.putText(0xFF8, "winmm.dll");
       i.readable = {{0, 0x1000}, {0x1000, imageSize}};
     },
     true, both},
    {"FunctionNameUnterminatedAtTheEndOfReadableMemory",
     [](TestImage& i) {
       // The hint takes 0xFF2 and 0xFF3, and the eleven letters with a non-zero byte end exactly
       // at 0x1000.
       i.put32(winmmNames, 0xFF2);
       i.put16(0xFF2, 7);
       i.putText(0xFF4, "timeGetTime\x01", false);
       i.readable = {{0, 0x1000}};
     },
     true, blitOnly},
    {"HintUnreadable",
     [](TestImage& i) {
       // Only the first byte of the two-byte hint can be read.
       i.put32(winmmNames, 0xFFF);
       i.readable = {{0, 0x1000}};
     },
     true, blitOnly},
    {"NameEntryPastTheImage", [](TestImage& i) { i.put32(winmmNames, 0x7FFFFFF0u); }, true, blitOnly},
    {"SlotsRunIntoUnreadableMemory",
     [](TestImage& i) {
       // Only the first slot lies in readable memory. It is still patched, and the search goes on
       // to the next library.
       i.put32(winmmDescriptor + 16, 0xFFC);
       i.putList(0xFFC, {realTime, realOtherCase, 0});
       i.readable = {{0, 0x1000}};
     },
     true,
     {{0xFFC, newTime}, {gdiSlots + 4, newBlit}}},
    {"NameEntriesRunIntoUnreadableMemory",
     [](TestImage& i) {
       // The ordinal entry can be read, but the one for BitBlt falls on 0x1000, just outside.
       i.put32(gdiDescriptor, 0xFFC);
       i.putList(0xFFC, {0x80000001u, blitEntry, 0});
       i.readable = {{0, 0x1000}};
     },
     true, clockOnly},
    {"SlotsWithoutNamesRunIntoUnreadableMemory",
     [](TestImage& i) {
       // The same cut for a library without a name array: the one readable slot is matched by its
       // address.
       i.putDescriptor(winmmDescriptor, 0, winmmName, 0xFFC);
       i.putList(0xFFC, {realTime, 0});
       i.readable = {{0, 0x1000}};
     },
     true,
     {{0xFFC, newTime}, {gdiSlots + 4, newBlit}}},
    {"SlotsAtTheTopOfTheAddressSpace", [](TestImage& i) { i.put32(winmmDescriptor + 16, 0xFFFFFFFCu); }, true,
     blitOnly},
    {"NameArrayAtTheTopOfTheAddressSpace", [](TestImage& i) { i.put32(winmmDescriptor, 0xFFFFFFFCu); }, true,
     blitOnly},
    {"NoSlots", [](TestImage& i) { i.put32(winmmDescriptor + 16, 0); }, true, blitOnly},
};

class ImportTableDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ImportTableDamage, ReadsOnlyReadableImageMemoryAndFindsWhatCanBeRead) {
  const DamageCase& c = GetParam();
  TestImage image = wholeImage();
  // Each case works on its own copy of the image, so damage never carries over to the next.
  c.damage(image);
  ImageHeaders headers;
  const std::vector<SlotPatch> patches = scan(image, headers);
  EXPECT_EQ(headers.sound, c.headersSound);
  Patches found;
  for (const SlotPatch& p : patches) found.emplace_back(p.offset, p.replacement);
  EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(, ImportTableDamage, ::testing::ValuesIn(damageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                           // The case name becomes part of the test name, so it must be unique and
                           // use only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(ImportTable, AddressesAreLookedUpUnderTheLibraryNameAsTheModuleSpellsIt) {
  TestImage image = wholeImage();
  // Clearing the name arrays forces the search by address, the path on which exports are looked
  // up.
  for (std::uint32_t d : {winmmDescriptor, gdiDescriptor, kernelDescriptor}) image.put32(d, 0);
  lookups.clear();
  ImageHeaders headers;
  scan(image, headers);
  // Only the functions of the map, only for its libraries: kernel32 is never asked about.
  const std::vector<std::pair<std::string, std::string>> expected = {{"WINMM.dll", "timeGetTime"},
                                                                     {"gdi32.dll", "BitBlt"}};
  EXPECT_EQ(lookups, expected);
}

TEST(ImportTable, HeadersGiveTheImageSizeAndTheImportDirectory) {
  TestImage image = wholeImage();
  ImageHeaders headers;
  scan(image, headers);
  EXPECT_TRUE(headers.sound);
  EXPECT_EQ(headers.imageSize, imageSize);
  EXPECT_EQ(headers.importOffset, descriptors);
}

TEST(ImportTable, ViewHoldsJoinsSpansThatMeetAndClipCutsAtTheEnd) {
  unsigned char bytes[1] = {};
  ModuleView view;
  view.base = bytes;
  // The first two spans meet at 0x20 and act as one from 0x10 to 0x30. A gap separates them from
  // the third.
  view.readable = {{0x10, 0x20}, {0x20, 0x30}, {0x40, 0x50}};
  struct Row {
    // Offsets are 64 bits wide so that 0xFFFFFFFF + 2 is a position past 4 GiB and does not wrap
    // round to 1.
    std::uint64_t offset, size;
    bool held;
  } rows[] = {
      {0x10, 0x20, true}, {0x18, 0x18, true}, {0x18, 0x19, false},       {0x0F, 1, false}, {0x30, 1, false},
      {0x40, 0x10, true}, {0x4F, 2, false},   {0xFFFFFFFFull, 2, false}, {0x2F, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.size));
    EXPECT_EQ(viewHolds(view, r.offset, r.size), r.held);
  }
  // Cutting at 0x28 shortens the second span and drops the third, which starts beyond it.
  clipView(view, 0x28);
  ASSERT_EQ(view.readable.size(), 2u);
  EXPECT_EQ(view.readable[1].end, 0x28u);
  // The range would end at 0x29, one byte past the cut.
  EXPECT_FALSE(viewHolds(view, 0x27, 2));
}

}  // namespace
