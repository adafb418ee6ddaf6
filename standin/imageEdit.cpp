// Post-link edits of a 32-bit PE file that give test builds the import-table shapes other linkers make.
// It runs on the build machine (built with its compiler), so it uses the standard library only, and the
// library's header-only little-endian helpers.
//
//   mirelund-image-edit clear-name-tables IN OUT   OriginalFirstThunk 0 in every import descriptor:
//                                                  the names are then only in the address table,
//                                                  which the loader overwrites
//   mirelund-image-edit code-import-table IN OUT   the section holding the import address table
//                                                  becomes read-only code, as where a linker puts
//                                                  the table in its code section (which a linker
//                                                  script can make: the section may hold code)
//   mirelund-image-edit windows-subsystem IN OUT   the Windows GUI subsystem in the optional header, as
//                                                  a game has: the system then waits for it to go idle
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movie/littleEndian.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Section {
  std::uint32_t header;  // file offset of its section header
  std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

struct Image {
  Bytes bytes;
  std::uint32_t optional = 0;  // file offset of the optional header
  std::vector<Section> sections;
};

bool fail(const std::string& text) {
  std::fprintf(stderr, "mirelund-image-edit: %s\n", text.c_str());
  return false;
}

bool inFile(const Image& image, std::uint64_t offset, std::uint64_t size) {
  return offset + size <= image.bytes.size();
}

std::uint32_t get32(const Image& image, std::uint32_t offset) { return getLe32(&image.bytes[offset]); }

std::uint16_t get16(const Image& image, std::uint32_t offset) { return getLe16(&image.bytes[offset]); }

void put32(Image& image, std::uint32_t offset, std::uint32_t v) { putLe32(&image.bytes[offset], v); }

bool parse(Image& image) {
  if (!inFile(image, 0, 64) || get16(image, 0) != 0x5A4D) return fail("no MZ header");
  const std::uint32_t nt = get32(image, 0x3C);
  if (!inFile(image, nt, 24) || get32(image, nt) != 0x00004550) return fail("no PE signature");
  const std::uint16_t sectionCount = get16(image, nt + 6);
  const std::uint16_t optionalSize = get16(image, nt + 20);
  image.optional = nt + 24;
  if (!inFile(image, image.optional, 96 + 16 * 8) || get16(image, image.optional) != 0x10B)
    return fail("not a 32-bit image with all data directories");
  const std::uint32_t table = image.optional + optionalSize;
  if (!inFile(image, table, std::uint64_t(sectionCount) * 40))
    return fail("section table past the end of the file");
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    const std::uint32_t h = table + 40 * i;
    image.sections.push_back(
        {h, get32(image, h + 12), get32(image, h + 8), get32(image, h + 16), get32(image, h + 20)});
  }
  return true;
}

// The section a relative address lies in; null if none.
const Section* sectionAt(const Image& image, std::uint32_t rva) {
  for (const Section& s : image.sections) {
    const std::uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < span) return &s;
  }
  return nullptr;
}

// The file offset of size bytes at a relative address; false if they are not all in the file.
bool fileOffset(const Image& image, std::uint32_t rva, std::uint32_t size, std::uint32_t& offset) {
  const Section* s = sectionAt(image, rva);
  if (!s || rva - s->virtualAddress + std::uint64_t(size) > s->rawSize) return false;
  offset = s->rawOffset + (rva - s->virtualAddress);
  return inFile(image, offset, size);
}

std::uint32_t directory(const Image& image, int index) {
  return get32(image, image.optional + 96 + 8 * index);
}

bool clearNameTables(Image& image) {
  const std::uint32_t imports = directory(image, 1);
  if (imports == 0) return fail("no import directory");
  int cleared = 0;
  for (std::uint32_t rva = imports;; rva += 20) {
    std::uint32_t at = 0;
    if (!fileOffset(image, rva, 20, at)) return fail("import descriptors run past their section");
    if (get32(image, at + 12) == 0) break;
    put32(image, at, 0);
    ++cleared;
  }
  if (cleared == 0) return fail("no import descriptors");
  std::printf("mirelund-image-edit: cleared OriginalFirstThunk in %d import descriptors\n", cleared);
  return true;
}

bool codeImportTable(Image& image) {
  // Without an address table directory, the first descriptor's slots show where the table is.
  std::uint32_t table = directory(image, 12);
  std::uint32_t first = 0;
  if (table == 0 && directory(image, 1) != 0 && fileOffset(image, directory(image, 1), 20, first))
    table = get32(image, first + 16);
  const Section* s = table ? sectionAt(image, table) : nullptr;
  if (!s) return fail("no import address table in a section");
  const std::uint32_t code = 0x00000020, execute = 0x20000000, read = 0x40000000, write = 0x80000000;
  const std::uint32_t flags = get32(image, s->header + 36);
  put32(image, s->header + 36, ((flags | code | execute | read) & ~write));
  char name[9] = {};
  std::memcpy(name, &image.bytes[s->header], 8);
  std::printf("mirelund-image-edit: section %s now read-only code\n", name);
  return true;
}

bool windowsSubsystem(Image& image) {
  const std::uint32_t windowsGui = 2;
  putLe16(&image.bytes[image.optional + 68], windowsGui);
  std::printf("mirelund-image-edit: subsystem now Windows GUI\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: mirelund-image-edit clear-name-tables|code-import-table|windows-subsystem IN OUT\n");
    return 2;
  }
  const std::string command = argv[1];
  Image image;
  std::ifstream in(argv[2], std::ios::binary);
  image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) return fail(std::string("cannot read ") + argv[2]), 1;
  if (!parse(image)) return 1;
  bool done = false;
  if (command == "clear-name-tables") {
    done = clearNameTables(image);
  } else if (command == "code-import-table") {
    done = codeImportTable(image);
  } else if (command == "windows-subsystem") {
    done = windowsSubsystem(image);
  } else {
    fail("unknown command " + command);
  }
  if (!done) return 1;
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.bytes.data()),
            static_cast<std::streamsize>(image.bytes.size()));
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[3]), 1;
  return 0;
}
