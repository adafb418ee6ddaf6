// Import interception on real modules: small fixture libraries of our own and Wine's own DLLs.
#include "host/importPatch.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>

#include "tests/host/peImports.h"
#include "timing/frameClock.h"

namespace {

std::string besideTest(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  return dir.substr(0, dir.find_last_of("\\/") + 1) + name;
}

std::uint32_t address(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

using TimeFn = DWORD (*)();
using BlitFn = BOOL (*)(HDC, HDC);

TimeFn timeOf(HMODULE module) {
  return reinterpret_cast<TimeFn>(reinterpret_cast<void*>(GetProcAddress(module, "fixtureTime")));
}

// Waits (up to two seconds) until the real clock reads later than every value given: whatever reads the real
// clock has seen it move by then, and whatever stands still has had real time to move in.
bool realClockPasses(std::initializer_list<DWORD> seen) {
  const DWORD latest = *std::max_element(seen.begin(), seen.end());
  const DWORD start = GetTickCount();
  while (static_cast<LONG>(timeGetTime() - latest) <= 0) {
    if (GetTickCount() - start > 2000) return false;
    Sleep(1);
  }
  return true;
}

struct DbgHelp {
  DbgHelp() { EXPECT_TRUE(loadDbgHelp()); }
  ~DbgHelp() { EXPECT_TRUE(freeDbgHelp()); }
};

TEST(ImportPatch, MatchesLibraryInAnyCaseAndFunctionExactlyButNeverOrdinals) {
  DbgHelp dbgHelp;
  // Mapped without resolving, its slots still hold the name offsets: each is told apart afterwards.
  HMODULE module =
      LoadLibraryExA(besideTest("matchingFixture.dll").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr) << GetLastError();
  std::vector<ImportSlot> before = importSlots(module);
  int interesting = 0;
  for (const ImportSlot& s : before)
    interesting +=
        _stricmp(s.library.c_str(), "winmm.dll") == 0 || _stricmp(s.library.c_str(), "gdi32.dll") == 0;
  ASSERT_EQ(interesting, 3) << "the fixture's three imports, besides those of its runtime";
  std::vector<std::uint32_t> held;
  for (const ImportSlot& s : before) held.push_back(*s.slot);

  ASSERT_TRUE(patchModuleImports(buildInterceptionMap(interceptionTable), module));

  for (std::size_t i = 0; i < before.size(); ++i) {
    const ImportSlot& s = before[i];
    SCOPED_TRACE(s.library + "!" + (s.function.empty() ? "#" + std::to_string(s.ordinal) : s.function));
    if (s.function == "timeGetTime") {
      EXPECT_EQ(s.library, "WINMM.DLL");
      EXPECT_EQ(*s.slot, address(reinterpret_cast<const void*>(&virtualTime)));
    } else {
      EXPECT_EQ(*s.slot, held[i]) << "must be left alone";
    }
  }
  FreeLibrary(module);
}

TEST(ImportPatch, PatchesEveryLoadedModuleButItsOwnAndTheSkipListAndNothingLoadedLater) {
  DbgHelp dbgHelp;
  HMODULE calling = LoadLibraryA(besideTest("callingFixture.dll").c_str());
  HMODULE skipped = LoadLibraryA(besideTest("MiReLuNd.dll").c_str());
  HMODULE wineOwn = LoadLibraryA("dplayx.dll");  // one of Wine's DLLs that reads timeGetTime
  ASSERT_TRUE(calling && skipped && wineOwn);
  std::uint32_t* wineSlot = findSlot(wineOwn, "winmm.dll", "timeGetTime");
  ASSERT_NE(wineSlot, nullptr);
  const std::uint32_t wineReal = *wineSlot;

  ASSERT_TRUE(interceptImports(interceptionTable, interceptionSkipList));
  HMODULE late = LoadLibraryA(besideTest("lateFixture.dll").c_str());
  ASSERT_NE(late, nullptr);

  const std::uint32_t clock = address(reinterpret_cast<const void*>(&virtualTime));
  const std::uint32_t blit = address(reinterpret_cast<const void*>(&gatedBitBlt));
  EXPECT_EQ(*findSlot(calling, "winmm.dll", "timeGetTime"), clock);
  EXPECT_EQ(*findSlot(calling, "gdi32.dll", "BitBlt"), blit);
  EXPECT_EQ(*wineSlot, clock);
  EXPECT_NE(*findSlot(skipped, "winmm.dll", "timeGetTime"), clock);
  EXPECT_NE(*findSlot(late, "winmm.dll", "timeGetTime"), clock);
  EXPECT_NE(*findSlot(GetModuleHandleA(nullptr), "winmm.dll", "timeGetTime"), clock) << "own module";

  // The patched module sees time stand still; the others see the real clock move.
  const DWORD virtualFirst = timeOf(calling)();
  const DWORD realFirst = timeGetTime(), skippedFirst = timeOf(skipped)(), lateFirst = timeOf(late)();
  ASSERT_TRUE(realClockPasses({realFirst, skippedFirst, lateFirst}));
  EXPECT_EQ(timeOf(calling)(), virtualFirst);
  EXPECT_EQ(virtualFirst, peekVirtualTime());
  EXPECT_GT(timeGetTime(), realFirst);
  EXPECT_GT(timeOf(skipped)(), skippedFirst);
  EXPECT_GT(timeOf(late)(), lateFirst);

  // Every slot of every module that names the two functions now leads to the tool, but those left alone.
  HMODULE leftAlone[] = {GetModuleHandleA(nullptr), skipped, late};
  int patched = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  MODULEENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
    if (std::find(std::begin(leftAlone), std::end(leftAlone), entry.hModule) != std::end(leftAlone)) continue;
    for (const ImportSlot& s : importSlots(entry.hModule)) {
      const bool clockSlot = _stricmp(s.library.c_str(), "winmm.dll") == 0 && s.function == "timeGetTime";
      const bool blitSlot = _stricmp(s.library.c_str(), "gdi32.dll") == 0 && s.function == "BitBlt";
      if (!clockSlot && !blitSlot) continue;
      SCOPED_TRACE(std::string(entry.szModule) + ": " + s.function);
      EXPECT_EQ(*s.slot, clockSlot ? clock : blit);
      ++patched;
    }
  }
  CloseHandle(snapshot);
  EXPECT_GE(patched, 3);

  // The unload hands the real functions back.
  EXPECT_GE(restorePatchedImports(), 3);
  EXPECT_EQ(*wineSlot, wineReal);
  const DWORD again = timeOf(calling)();
  ASSERT_TRUE(realClockPasses({again}));
  EXPECT_GT(timeOf(calling)(), again);
}

std::uint32_t realExportOf(const char* library, const char* function) {
  return address(reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleA(library), function)));
}

DWORD protectionAt(const void* p) {
  MEMORY_BASIC_INFORMATION info = {};
  VirtualQuery(p, &info, sizeof info);
  return info.Protect;
}

TEST(ImportPatch, WithoutNameArraysMatchesTheSlotsHoldingTheRealFunctions) {
  DbgHelp dbgHelp;
  HMODULE named = LoadLibraryA(besideTest("callingFixture.dll").c_str());
  HMODULE nameless = LoadLibraryA(besideTest("noNamesFixture.dll").c_str());
  ASSERT_TRUE(named && nameless);
  ASSERT_TRUE(importSlots(nameless).empty()) << "the fixture still has name arrays";
  // The same image but for the cleared fields: every slot sits where the named one has it.
  auto* namedBase = reinterpret_cast<unsigned char*>(named);
  auto* namelessBase = reinterpret_cast<unsigned char*>(nameless);
  auto inNameless = [&](std::uint32_t* slot) {
    return reinterpret_cast<std::uint32_t*>(namelessBase +
                                            (reinterpret_cast<unsigned char*>(slot) - namedBase));
  };
  std::uint32_t* clockSlot = inNameless(findSlot(named, "winmm.dll", "timeGetTime"));
  std::uint32_t* blitSlot = inNameless(findSlot(named, "gdi32.dll", "BitBlt"));
  ASSERT_EQ(*clockSlot, realExportOf("winmm.dll", "timeGetTime"));
  ASSERT_EQ(*blitSlot, realExportOf("gdi32.dll", "BitBlt"));
  std::vector<std::uint32_t*> others;
  std::vector<std::uint32_t> held;
  for (const ImportSlot& s : importSlots(named)) {
    std::uint32_t* slot = inNameless(s.slot);
    if (slot != clockSlot && slot != blitSlot) {
      others.push_back(slot);
      held.push_back(*slot);
    }
  }
  ASSERT_FALSE(others.empty());

  ASSERT_TRUE(patchModuleImports(buildInterceptionMap(interceptionTable), nameless));
  EXPECT_EQ(*clockSlot, address(reinterpret_cast<const void*>(&virtualTime)));
  EXPECT_EQ(*blitSlot, address(reinterpret_cast<const void*>(&gatedBitBlt)));
  for (std::size_t i = 0; i < others.size(); ++i)
    EXPECT_EQ(*others[i], held[i]) << "slot " << i << " must be left alone";
  const DWORD first = timeOf(nameless)();
  ASSERT_TRUE(realClockPasses({first, timeGetTime()}));
  EXPECT_EQ(timeOf(nameless)(), first) << "the module reads the virtual clock";

  EXPECT_GE(restorePatchedImports(), 2);
  EXPECT_EQ(*clockSlot, realExportOf("winmm.dll", "timeGetTime"));
  EXPECT_EQ(*blitSlot, realExportOf("gdi32.dll", "BitBlt"));
  FreeLibrary(nameless);
  FreeLibrary(named);
}

// Execute faults on the fixture's table page, counted and retried until the page may run code again.
const unsigned char* watchedPage = nullptr;
volatile LONG executeFaults = 0;

LONG CALLBACK countExecuteFaults(EXCEPTION_POINTERS* e) {
  const EXCEPTION_RECORD* r = e->ExceptionRecord;
  if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2 ||
      r->ExceptionInformation[0] != 8)
    return EXCEPTION_CONTINUE_SEARCH;
  const auto* at = reinterpret_cast<const unsigned char*>(r->ExceptionInformation[1]);
  if (at < watchedPage || at >= watchedPage + 0x1000) return EXCEPTION_CONTINUE_SEARCH;
  InterlockedIncrement(&executeFaults);
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(ImportPatch, AnAddressTableInCodeKeepsItsPageRunnableWhileSlotsAreWritten) {
  DbgHelp dbgHelp;
  HMODULE module = LoadLibraryA(besideTest("codeTableFixture.dll").c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  auto besideSlots =
      reinterpret_cast<TimeFn>(reinterpret_cast<void*>(GetProcAddress(module, "fixtureTimeBesideSlots")));
  std::uint32_t* slot = findSlot(module, "winmm.dll", "timeGetTime");
  ASSERT_TRUE(besideSlots && slot);
  watchedPage = reinterpret_cast<const unsigned char*>(address(slot) & ~0xFFFu);
  ASSERT_EQ(address(reinterpret_cast<const void*>(besideSlots)) & ~0xFFFu, address(watchedPage))
      << "the function is not on the table's page";
  ASSERT_EQ(protectionAt(slot), DWORD(PAGE_EXECUTE_READ));

  // A game thread runs the code on that page all the while.
  executeFaults = 0;
  PVOID handler = AddVectoredExceptionHandler(1, countExecuteFaults);
  std::atomic<bool> stop{false};
  std::atomic<unsigned> calls{0};
  std::thread game([&] {
    while (!stop.load()) {
      besideSlots();
      calls.fetch_add(1);
    }
  });
  const auto calledAgain = [&](unsigned from) {
    const DWORD start = GetTickCount();
    while (calls.load() < from + 1000) {
      if (GetTickCount() - start > 5000) return false;
      Sleep(1);
    }
    return true;
  };
  // Not an assertion: the thread must still be stopped and joined.
  EXPECT_TRUE(calledAgain(0)) << "the game thread does not run";

  const InterceptionMap map = buildInterceptionMap(interceptionTable);
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(patchModuleImports(map, module));
    EXPECT_EQ(*slot, address(reinterpret_cast<const void*>(&virtualTime)));
    EXPECT_EQ(protectionAt(slot), DWORD(PAGE_EXECUTE_READ));
    EXPECT_EQ(restorePatchedImports(), 1);
    EXPECT_EQ(protectionAt(slot), DWORD(PAGE_EXECUTE_READ));
  }
  ASSERT_TRUE(patchModuleImports(map, module));
  const bool ranOn = calledAgain(calls.load());
  stop.store(true);
  game.join();
  RemoveVectoredExceptionHandler(handler);
  EXPECT_TRUE(ranOn) << "the game thread stopped";
  EXPECT_EQ(executeFaults, 0) << "code on the table's page could not run while a slot was written";
  EXPECT_EQ(besideSlots(), peekVirtualTime());
  EXPECT_EQ(restorePatchedImports(), 1);
  FreeLibrary(module);
}

// A loaded module's image copied into memory of the test's own, where its tables can be damaged and its
// pages taken away: SizeOfImage bytes, one more committed page, one reserved page.
constexpr std::uint32_t pageSize = 0x1000;
// A readable page ending at scratchEnd, and the page from there on that a case takes away; both in .text.
constexpr std::uint32_t scratchEnd = 0x2000;

struct ImageCopy {
  unsigned char* base = nullptr;
  std::uint32_t size = 0;
  std::uint32_t directory = 0;       // the import descriptors
  std::uint32_t winmm = 0, gdi = 0;  // their descriptors
  std::uint32_t clockSlot = 0, blitSlot = 0;
  std::vector<std::uint32_t> guarded;  // pages a case made guard pages

  ImageCopy() = default;
  ImageCopy(const ImageCopy&) = delete;
  ImageCopy& operator=(const ImageCopy&) = delete;
  ~ImageCopy() {
    if (base) VirtualFree(base, 0, MEM_RELEASE);
  }

  std::uint32_t get32(std::uint32_t at) const {
    std::uint32_t v;
    std::memcpy(&v, base + at, 4);
    return v;
  }
  void set32(std::uint32_t at, std::uint32_t v) { std::memcpy(base + at, &v, 4); }
  void setText(std::uint32_t at, const std::string& text) {
    std::memcpy(base + at, text.data(), text.size());
  }
  std::uint32_t ntHeaders() const { return get32(0x3C); }
  std::uint32_t directoryEntry() const { return ntHeaders() + 24 + 96 + 8; }
  void protect(std::uint32_t page, DWORD protection) {
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(base + page, pageSize, protection, &old));
    if (protection & PAGE_GUARD) guarded.push_back(page);
  }
  void decommit(std::uint32_t page) { ASSERT_TRUE(VirtualFree(base + page, pageSize, MEM_DECOMMIT)); }
  // Copies a descriptor's slots (up to the 0 that ends them) to at and points the descriptor there.
  void moveSlots(std::uint32_t descriptor, std::uint32_t at) {
    const std::uint32_t from = get32(descriptor + 16);
    std::uint32_t i = 0;
    do {
      set32(at + 4 * i, get32(from + 4 * i));
    } while (get32(from + 4 * i++) != 0 && at + 4 * i < scratchEnd + pageSize);
    set32(descriptor + 16, at);
  }
};

std::uint32_t offsetIn(HMODULE module, const void* p) {
  return static_cast<std::uint32_t>(static_cast<const unsigned char*>(p) -
                                    reinterpret_cast<unsigned char*>(module));
}

void copyImage(HMODULE module, ImageCopy& copy) {
  auto* source = reinterpret_cast<unsigned char*>(module);
  auto* nt =
      reinterpret_cast<IMAGE_NT_HEADERS32*>(source + reinterpret_cast<IMAGE_DOS_HEADER*>(source)->e_lfanew);
  copy.size = nt->OptionalHeader.SizeOfImage;
  copy.base = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, copy.size + 2 * pageSize, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(copy.base, nullptr);
  ASSERT_NE(VirtualAlloc(copy.base, copy.size + pageSize, MEM_COMMIT, PAGE_READWRITE), nullptr);
  for (std::uint32_t at = 0; at < copy.size;) {
    MEMORY_BASIC_INFORMATION region = {};
    ASSERT_TRUE(VirtualQuery(source + at, &region, sizeof region));
    const std::uint32_t end =
        std::min<std::uint32_t>(copy.size, offsetIn(module, region.BaseAddress) + region.RegionSize);
    if (region.State == MEM_COMMIT && !(region.Protect & (PAGE_NOACCESS | PAGE_GUARD))) {
      std::memcpy(copy.base + at, source + at, end - at);
    }
    at = end;
  }
  copy.directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(source + copy.directory); d->Name; ++d) {
    const char* name = reinterpret_cast<const char*>(source + d->Name);
    if (_stricmp(name, "winmm.dll") == 0) copy.winmm = offsetIn(module, d);
    if (_stricmp(name, "gdi32.dll") == 0) copy.gdi = offsetIn(module, d);
  }
  copy.clockSlot = offsetIn(module, findSlot(module, "winmm.dll", "timeGetTime"));
  copy.blitSlot = offsetIn(module, findSlot(module, "gdi32.dll", "BitBlt"));
  ASSERT_TRUE(copy.winmm && copy.gdi);
  ASSERT_EQ(copy.clockSlot, copy.get32(copy.winmm + 16)) << "timeGetTime is not winmm's first slot";
  for (std::uint32_t used : {copy.directory, copy.clockSlot, copy.blitSlot, copy.ntHeaders()}) {
    ASSERT_TRUE(used < scratchEnd - pageSize || used >= scratchEnd + pageSize)
        << "the scratch pages hold " << used;
  }
}

// Every committed, readable byte of the copy, page by page (an unreadable page is left empty).
std::vector<std::vector<unsigned char>> readablePages(const ImageCopy& copy) {
  std::vector<std::vector<unsigned char>> pages;
  for (std::uint32_t at = 0; at < copy.size + 2 * pageSize; at += pageSize) {
    MEMORY_BASIC_INFORMATION region = {};
    VirtualQuery(copy.base + at, &region, sizeof region);
    const bool readable = region.State == MEM_COMMIT && !(region.Protect & (PAGE_NOACCESS | PAGE_GUARD));
    pages.push_back(readable ? std::vector<unsigned char>(copy.base + at, copy.base + at + pageSize)
                             : std::vector<unsigned char>());
  }
  return pages;
}

enum class ClockSlot { Left, Patched, PatchedMoved };
constexpr std::uint32_t movedClockSlot = scratchEnd - 4;

struct CopyCase {
  const char* name;
  void (*damage)(ImageCopy&);
  ClockSlot clock;
  bool blit;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

const CopyCase copyCases[] = {
    {"Whole", [](ImageCopy&) {}, ClockSlot::Patched, true},
    {"NoNameArrays",
     [](ImageCopy& c) {
       for (std::uint32_t d = c.directory; c.get32(d + 12) != 0; d += 20) c.set32(d, 0);
     },
     ClockSlot::Patched, true},
    {"HeadersNoAccess", [](ImageCopy& c) { c.protect(0, PAGE_NOACCESS); }, ClockSlot::Left, false},
    {"HeadersOnAGuardPage", [](ImageCopy& c) { c.protect(0, PAGE_READONLY | PAGE_GUARD); }, ClockSlot::Left,
     false},
    {"NtHeadersPastTheImage",
     [](ImageCopy& c) {
       std::memcpy(c.base + c.size, c.base + c.ntHeaders(), 0x200);
       c.set32(0x3C, c.size);
     },
     ClockSlot::Left, false},
    {"ImportDirectoryPastTheImage",
     [](ImageCopy& c) {
       std::memcpy(c.base + c.size, c.base + c.directory, 0x200);
       c.set32(c.directoryEntry(), c.size);
     },
     ClockSlot::Left, false},
    {"DescriptorsRunIntoANoAccessPage",
     [](ImageCopy& c) {
       std::memcpy(c.base + scratchEnd - 40, c.base + c.winmm, 20);
       std::memcpy(c.base + scratchEnd - 20, c.base + c.gdi, 20);
       c.set32(c.directoryEntry(), scratchEnd - 40);
       c.protect(scratchEnd, PAGE_NOACCESS);
     },
     ClockSlot::Patched, true},
    {"DescriptorsRunIntoReservedMemory",
     [](ImageCopy& c) {
       std::memcpy(c.base + scratchEnd - 40, c.base + c.winmm, 20);
       std::memcpy(c.base + scratchEnd - 20, c.base + c.gdi, 20);
       c.set32(c.directoryEntry(), scratchEnd - 40);
       c.decommit(scratchEnd);
     },
     ClockSlot::Patched, true},
    {"DescriptorsOnAGuardPage",
     [](ImageCopy& c) {
       std::memcpy(c.base + scratchEnd, c.base + c.directory, 0x200);
       c.set32(c.directoryEntry(), scratchEnd);
       c.protect(scratchEnd, PAGE_READONLY | PAGE_GUARD);
     },
     ClockSlot::Left, false},
    {"LibraryNameUnterminatedBeforeANoAccessPage",
     [](ImageCopy& c) {
       c.setText(scratchEnd - 16, "WINMM.DLLxxxxxxx");
       c.set32(c.winmm + 12, scratchEnd - 16);
       c.protect(scratchEnd, PAGE_NOACCESS);
     },
     ClockSlot::Left, true},
    {"FunctionNameUnterminatedBeforeANoAccessPage",
     [](ImageCopy& c) {
       c.setText(scratchEnd - 16, "\x01\x00timeGetTimexxx");
       c.set32(scratchEnd - 32, scratchEnd - 16);
       c.set32(scratchEnd - 28, 0);
       c.set32(c.winmm, scratchEnd - 32);
       c.protect(scratchEnd, PAGE_NOACCESS);
     },
     ClockSlot::Left, true},
    {"NameArrayOnANoAccessPage",
     [](ImageCopy& c) {
       std::memcpy(c.base + scratchEnd, c.base + c.get32(c.winmm), 16);
       c.set32(c.winmm, scratchEnd);
       c.protect(scratchEnd, PAGE_NOACCESS);
     },
     ClockSlot::Left, true},
    {"SlotsRunIntoANoAccessPage",
     [](ImageCopy& c) {
       c.moveSlots(c.winmm, movedClockSlot);
       c.protect(scratchEnd, PAGE_NOACCESS);
     },
     ClockSlot::PatchedMoved, true},
    {"SlotsWithoutNamesRunIntoANoAccessPage",
     [](ImageCopy& c) {
       c.moveSlots(c.winmm, movedClockSlot);
       c.set32(c.winmm, 0);
       c.protect(scratchEnd, PAGE_NOACCESS);
     },
     ClockSlot::PatchedMoved, true},
    {"SlotsOnAGuardPage",
     [](ImageCopy& c) {
       c.moveSlots(c.winmm, scratchEnd);
       c.protect(scratchEnd, PAGE_READONLY | PAGE_GUARD);
     },
     ClockSlot::Left, true},
};

class DamagedImageCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(DamagedImageCopy, PatchesWhatCanBeReadAndReadsNothingElse) {
  DbgHelp dbgHelp;
  HMODULE module = LoadLibraryA(besideTest("callingFixture.dll").c_str());
  ASSERT_NE(module, nullptr);
  ImageCopy copy;
  copyImage(module, copy);
  if (HasFatalFailure()) return;
  const CopyCase& c = GetParam();
  c.damage(copy);
  if (HasFatalFailure()) return;
  std::vector<std::vector<unsigned char>> expected = readablePages(copy);
  auto expectSlot = [&](std::uint32_t at, const void* replacement) {
    ASSERT_FALSE(expected[at / pageSize].empty()) << "a slot expected on an unreadable page";
    const std::uint32_t value = address(replacement);
    std::memcpy(&expected[at / pageSize][at % pageSize], &value, 4);
  };
  if (c.clock == ClockSlot::Patched) expectSlot(copy.clockSlot, reinterpret_cast<const void*>(&virtualTime));
  if (c.clock == ClockSlot::PatchedMoved)
    expectSlot(movedClockSlot, reinterpret_cast<const void*>(&virtualTime));
  if (c.blit) expectSlot(copy.blitSlot, reinterpret_cast<const void*>(&gatedBitBlt));

  EXPECT_TRUE(
      patchModuleImports(buildInterceptionMap(interceptionTable), reinterpret_cast<HMODULE>(copy.base)));
  const std::vector<std::vector<unsigned char>> after = readablePages(copy);
  for (std::size_t page = 0; page < after.size(); ++page) {
    EXPECT_TRUE(after[page] == expected[page]) << "page " << page << " is not as expected";
  }
  for (std::uint32_t page : copy.guarded) {
    EXPECT_TRUE(protectionAt(copy.base + page) & PAGE_GUARD) << "the guard page at " << page << " was read";
  }
  restorePatchedImports();
  FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(, DamagedImageCopy, ::testing::ValuesIn(copyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                           return std::string(info.param.name);
                         });

// Restoring reads a slot before it writes it back: a page that can no longer be read (or only once, a guard
// page) must be passed over rather than fault, and a slot another tool patched after us is left to it.
TEST(ImportPatch, RestoreLeavesSlotsItCannotReadAndSlotsPatchedOverAlone) {
  DbgHelp dbgHelp;
  HMODULE module = LoadLibraryA(besideTest("callingFixture.dll").c_str());
  ASSERT_NE(module, nullptr);
  std::uint32_t* clockSlot = findSlot(module, "winmm.dll", "timeGetTime");
  std::uint32_t* blitSlot = findSlot(module, "gdi32.dll", "BitBlt");
  ASSERT_TRUE(clockSlot && blitSlot);
  const std::uint32_t realClock = *clockSlot, realBlit = *blitSlot;
  const std::uint32_t clock = address(reinterpret_cast<const void*>(&virtualTime));
  const std::uint32_t other = 0x13572468;
  const bool samePage =
      reinterpret_cast<std::uintptr_t>(clockSlot) / 4096 == reinterpret_cast<std::uintptr_t>(blitSlot) / 4096;

  enum Change { None, NoAccess, Guard, PatchedOver };
  struct Row {
    const char* name;
    Change change;
  } rows[] = {
      {"untouched", None}, {"no access", NoAccess}, {"guard page", Guard}, {"patched over", PatchedOver}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(patchModuleImports(buildInterceptionMap(interceptionTable), module));
    ASSERT_EQ(*clockSlot, clock);
    DWORD before = 0, unused = 0;
    switch (row.change) {
      case None: break;
      case NoAccess: ASSERT_TRUE(VirtualProtect(clockSlot, 4, PAGE_NOACCESS, &before)); break;
      case Guard: ASSERT_TRUE(VirtualProtect(clockSlot, 4, PAGE_READWRITE | PAGE_GUARD, &before)); break;
      case PatchedOver:
        ASSERT_TRUE(VirtualProtect(clockSlot, 4, PAGE_READWRITE, &before));
        *clockSlot = other;
        ASSERT_TRUE(VirtualProtect(clockSlot, 4, before, &unused));
        break;
    }
    const int restored = restorePatchedImports();
    if (row.change == NoAccess || row.change == Guard) {
      ASSERT_TRUE(VirtualProtect(clockSlot, 4, before, &unused));
    }
    const bool pageLost = row.change == NoAccess || row.change == Guard;
    EXPECT_EQ(*clockSlot, row.change == None ? realClock : row.change == PatchedOver ? other : clock);
    EXPECT_EQ(*blitSlot,
              pageLost && samePage ? address(reinterpret_cast<const void*>(&gatedBitBlt)) : realBlit);
    EXPECT_EQ(restored, row.change == None ? 2 : pageLost && samePage ? 0 : 1);
    // Hand everything back for the next row.
    DWORD protect = 0;
    ASSERT_TRUE(VirtualProtect(clockSlot, 4, PAGE_READWRITE, &protect));
    *clockSlot = realClock;
    *blitSlot = realBlit;
    ASSERT_TRUE(VirtualProtect(clockSlot, 4, protect, &unused));
  }
  FreeLibrary(module);
}

TEST(ImportPatch, TableNobodyImportsVisitsAllAndWritesNothing) {
  DbgHelp dbgHelp;
  const ImportHook none[] = {{"noSuchFunction", reinterpret_cast<const void*>(&virtualTime)},
                             {nullptr, nullptr}};
  const HookedModule table[] = {{"nosuch.dll", none}, {nullptr, nullptr}};
  const char* const skip[] = {nullptr};
  EXPECT_TRUE(interceptImports(table, skip));
  EXPECT_EQ(restorePatchedImports(), 0);
}

TEST(ImportPatch, FirstEntryForAModuleOrFunctionWins) {
  const ImportHook first[] = {
      {"f", reinterpret_cast<const void*>(1)}, {"f", reinterpret_cast<const void*>(2)}, {nullptr, nullptr}};
  const ImportHook second[] = {
      {"f", reinterpret_cast<const void*>(3)}, {"g", reinterpret_cast<const void*>(4)}, {nullptr, nullptr}};
  const HookedModule table[] = {{"A.dll", first}, {"a.DLL", second}, {nullptr, nullptr}};
  InterceptionMap map = buildInterceptionMap(table);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map["a.dll"]["f"], reinterpret_cast<const void*>(1));
  EXPECT_EQ(map["a.dll"]["g"], reinterpret_cast<const void*>(4));
}

DWORD WINAPI clockEntryLike() { return 4242; }

BOOL WINAPI blitEntryLike(HDC, int, int, int, int, HDC, int, int, DWORD) { return 7; }

// After the unload the clock's lasting entry hands the game a clock that runs on from the virtual one: its
// slots keep pointing there, while the blit's get the real function back.
TEST(ImportPatch, TheRestoreLeavesTheSlotsOfTheClocksLastingEntry) {
  DbgHelp dbgHelp;
  HMODULE calling = LoadLibraryA(besideTest("callingFixture.dll").c_str());
  ASSERT_NE(calling, nullptr);
  std::uint32_t* clockSlot = findSlot(calling, "winmm.dll", "timeGetTime");
  std::uint32_t* blitSlot = findSlot(calling, "gdi32.dll", "BitBlt");
  ASSERT_EQ(*clockSlot, realExportOf("winmm.dll", "timeGetTime"));
  setInterceptionEntries(reinterpret_cast<const void*>(&clockEntryLike),
                         reinterpret_cast<const void*>(&blitEntryLike));
  ASSERT_TRUE(patchModuleImports(buildInterceptionMap(interceptionTable), calling));
  EXPECT_EQ(*clockSlot, address(reinterpret_cast<const void*>(&clockEntryLike)));
  EXPECT_EQ(*blitSlot, address(reinterpret_cast<const void*>(&blitEntryLike)));
  EXPECT_EQ(timeOf(calling)(), 4242u);

  EXPECT_EQ(restorePatchedImports(), 1);
  EXPECT_EQ(*clockSlot, address(reinterpret_cast<const void*>(&clockEntryLike)));
  EXPECT_EQ(*blitSlot, realExportOf("gdi32.dll", "BitBlt"));
  FreeLibrary(calling);
}

TEST(DbgHelp, LoadsFindsTheLookupAndReleases) {
  EXPECT_TRUE(freeDbgHelp()) << "nothing loaded";
  EXPECT_FALSE(patchModuleImports(buildInterceptionMap(interceptionTable), GetModuleHandleA(nullptr)))
      << "no lookup without dbghelp";
  ASSERT_TRUE(loadDbgHelp());
  EXPECT_NE(GetModuleHandleA("dbghelp.dll"), nullptr);
  EXPECT_TRUE(freeDbgHelp());
  EXPECT_TRUE(freeDbgHelp());
}

}  // namespace
