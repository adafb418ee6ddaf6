// The PREF dialog template as it sits in the built mirelund.dll, field by field: what the resource
// compiler made of resources/pref.rc, read back the way the dialog manager reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/host/hostRig.h"

namespace {

// One control as read from the template. Both template layouts end up in this one shape, so the
// checks need not know which layout was read.
struct Item {
  std::uint32_t style = 0, exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int id = 0;
  std::string className;  // upper case; the predefined ordinals are given their names
  std::string text;
};

struct Template {
  bool extended = false;
  std::uint32_t style = 0, exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool hasMenu = false, hasClass = false, hasFont = false;
  std::string title;
  std::vector<Item> items;
};

// Reads the words of a template, in bounds or not at all.
struct Reader {
  // Borrowed, not copied: the resource must stay loaded while the reader is in use.
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  // Sticky: once a read would pass the end, this stays true, so parseTemplate can make many reads
  // and check once.
  bool failed = false;

  // A failed read returns 0 and leaves the position alone, so callers get harmless values until
  // they look at failed.
  std::uint16_t word() {
    if (at + 2 > size) {
      failed = true;
      return 0;
    }
    std::uint16_t w;
    std::memcpy(&w, data + at, 2);
    at += 2;
    return w;
  }
  // Low word first, in two statements so that the reads happen in that order: words 0x0080 then
  // 0x00C0 give 0x00C00080.
  std::uint32_t dword() {
    const std::uint32_t low = word();
    return low | (std::uint32_t(word()) << 16);
  }
  // Rounds up to a multiple of 4, counted from the template's start: 29 becomes 32, and 32 stays.
  // It may step past the end; the next word() then fails.
  void alignDword() { at = (at + 3) & ~std::size_t(3); }
  // A name or ordinal field: 0 (none), 0xFFFF + ordinal, or a UTF-16 string; ASCII is all PREF uses.
  std::string nameOrOrdinal(bool& present, int& ordinal) {
    // -1 means "no ordinal", which parseTemplate relies on to tell a string from a number.
    ordinal = -1;
    std::uint16_t first = word();
    present = first != 0;
    if (first == 0xFFFF) {
      ordinal = word();
      return std::string();
    }
    std::string text;
    // The terminating 0 is consumed too, which leaves the position on the next field. A string
    // without one ends at the failed read.
    for (std::uint16_t c = first; c != 0 && !failed; c = word()) text += c < 0x80 ? char(c) : '?';
    return text;
  }
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Fills out from a resource in either the plain or the extended layout; false when a read ran out
// of bounds. Items are appended, so out must come in fresh.
bool parseTemplate(const void* resource, std::size_t size, Template& out) {
  Reader r{static_cast<const std::uint8_t*>(resource), size};
  std::uint16_t count = 0;
  // The extended layout starts with version 1 and signature 0xFFFF; the plain one starts directly
  // with its style. The size test comes first because these bytes are read without word().
  if (size >= 4 && r.data[0] == 1 && r.data[1] == 0 && r.data[2] == 0xFF && r.data[3] == 0xFF) {
    out.extended = true;
    r.dword();  // version and signature
    r.dword();  // help id
    out.exStyle = r.dword();
    out.style = r.dword();
  } else {
    // The plain layout has the two styles in the opposite order to the extended one.
    out.style = r.dword();
    out.exStyle = r.dword();
  }
  count = r.word();
  out.x = short(r.word());
  out.y = short(r.word());
  out.width = short(r.word());
  out.height = short(r.word());
  int ordinal = 0;
  r.nameOrOrdinal(out.hasMenu, ordinal);
  r.nameOrOrdinal(out.hasClass, ordinal);
  bool present = false;
  out.title = r.nameOrOrdinal(present, ordinal);
  // Font fields are present only when the style asks for them. For 0x00C00080 the mask gives 0, so
  // the controls follow the title directly.
  out.hasFont = (out.style & (DS_SETFONT | DS_SHELLFONT)) != 0;
  if (out.hasFont) {
    r.word();
    // The extended layout has weight, italic and character set, four bytes in all, between the
    // point size and the face name.
    if (out.extended) r.dword();
    r.nameOrOrdinal(present, ordinal);
  }
  for (int i = 0; i < count && !r.failed; ++i) {
    // Each control starts on a 4-byte boundary, while the strings before it can end on any word.
    r.alignDword();
    Item item;
    if (out.extended) {
      r.dword();  // help id
      item.exStyle = r.dword();
      item.style = r.dword();
    } else {
      item.style = r.dword();
      item.exStyle = r.dword();
    }
    item.x = short(r.word());
    item.y = short(r.word());
    item.width = short(r.word());
    item.height = short(r.word());
    // The id is 16 bits wide in the plain layout and 32 in the extended one. Sign extension turns
    // 0xFFFF into the -1 expected of the labels.
    item.id = out.extended ? int(std::int32_t(r.dword())) : int(short(r.word()));
    const std::string name = r.nameOrOrdinal(present, ordinal);
    switch (ordinal) {
      case -1: item.className = upper(name); break;
      case 0x80: item.className = "BUTTON"; break;
      case 0x81: item.className = "EDIT"; break;
      case 0x82: item.className = "STATIC"; break;
      default: item.className = "#" + std::to_string(ordinal); break;
    }
    item.text = r.nameOrOrdinal(present, ordinal);
    // A text given as a resource number is kept as "#" and the number, so it cannot pass for an
    // empty text.
    if (ordinal != -1) item.text = "#" + std::to_string(ordinal);
    const std::uint16_t extra = r.word();
    r.at += extra;
    out.items.push_back(item);
  }
  return !r.failed && out.items.size() == count;
}

struct ExpectedItem {
  const char* className;
  int id;
  const char* text;
  int x, y, width, height;
  std::uint32_t style;
};

// Compared by index, so the rows must stay in the template's own order. Positions and sizes are in
// dialog units, not pixels.
const ExpectedItem expectedItems[] = {
    {"STATIC", -1, "PosX addr", 0, 4, 48, 12, 0x50020000u},
    {"EDIT", 100, "", 40, 4, 48, 12, 0x50810000u},
    {"BUTTON", 105, "search", 96, 4, 48, 12, 0x50010000u},
    {"STATIC", -1, "Rand addr", 0, 20, 48, 12, 0x50020000u},
    {"EDIT", 110, "", 40, 20, 48, 12, 0x50810000u},
    {"STATIC", -1, "Stage addr", 0, 36, 48, 12, 0x50020000u},
    {"EDIT", 120, "", 40, 36, 48, 12, 0x50810000u},
    {"BUTTON", IDOK, "OK", 20, 60, 48, 12, 0x50010001u},
    {"BUTTON", IDCANCEL, "cancel", 76, 60, 48, 12, 0x50010000u},
};

TEST(PrefTemplate, TheLibraryHoldsTheDialogAsLaidOut) {
  // Mapped without running its DllMain or loading its imports: only the resources are wanted here.
  HMODULE library = LoadLibraryExA(mirelundDllPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(library, nullptr) << mirelundDllPath() << " error " << GetLastError();
  HRSRC found = FindResourceExA(library, MAKEINTRESOURCEA(5) /* RT_DIALOG */, "PREF",
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_NE(found, nullptr) << "no PREF dialog in English (United States)";
  HGLOBAL loaded = LoadResource(library, found);
  ASSERT_NE(loaded, nullptr);
  Template t;
  ASSERT_TRUE(parseTemplate(LockResource(loaded), SizeofResource(library, found), t));

  EXPECT_EQ(t.style, 0x00C00080u) << std::hex << t.style;
  EXPECT_EQ(t.exStyle, 0u);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, 0);
  EXPECT_EQ(t.width, 200);
  EXPECT_EQ(t.height, 200);
  EXPECT_FALSE(t.hasMenu);
  EXPECT_FALSE(t.hasClass);
  EXPECT_FALSE(t.hasFont) << "the system's dialog font is meant";
  EXPECT_EQ(t.title, "mirelund preferences");
  // Must stop the test on a mismatch, since the loop below uses the same index for both lists.
  ASSERT_EQ(t.items.size(), sizeof expectedItems / sizeof expectedItems[0]);
  for (std::size_t i = 0; i < t.items.size(); ++i) {
    const Item& got = t.items[i];
    const ExpectedItem& want = expectedItems[i];
    SCOPED_TRACE("control " + std::to_string(i) + " \"" + want.text + "\"");
    EXPECT_EQ(got.className, want.className);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.style, want.style) << std::hex << got.style;
    EXPECT_EQ(got.exStyle, 0u);
  }
  FreeLibrary(library);
}

}  // namespace
