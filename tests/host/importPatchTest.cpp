// Import interception on real modules: small fixture libraries of our own and Wine's own DLLs.
#include "host/importPatch.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <tlhelp32.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "tests/host/peImports.h"
#include "timing/frameClock.h"

namespace {

std::string besideTest(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  return dir.substr(0, dir.find_last_of("\\/") + 1) + name;
}

std::uint32_t address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

using TimeFn = DWORD (*)();
using BlitFn = BOOL (*)(HDC, HDC);

TimeFn timeOf(HMODULE module) { return reinterpret_cast<TimeFn>(reinterpret_cast<void*>(GetProcAddress(module, "fixtureTime"))); }

struct DbgHelp {
  DbgHelp() { EXPECT_TRUE(loadDbgHelp()); }
  ~DbgHelp() { EXPECT_TRUE(freeDbgHelp()); }
};

TEST(ImportPatch, MatchesLibraryInAnyCaseAndFunctionExactlyButNeverOrdinals) {
  DbgHelp dbgHelp;
  // Mapped without resolving, its slots still hold the name offsets: each is told apart afterwards.
  HMODULE module = LoadLibraryExA(besideTest("matchingFixture.dll").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr) << GetLastError();
  std::vector<ImportSlot> before = importSlots(module);
  int interesting = 0;
  for (const ImportSlot& s : before) interesting += _stricmp(s.library.c_str(), "winmm.dll") == 0 || _stricmp(s.library.c_str(), "gdi32.dll") == 0;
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
  Sleep(50);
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
  Sleep(30);
  EXPECT_GT(timeOf(calling)(), again);
}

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
  const bool samePage = reinterpret_cast<std::uintptr_t>(clockSlot) / 4096 == reinterpret_cast<std::uintptr_t>(blitSlot) / 4096;

  enum Change { None, NoAccess, Guard, PatchedOver };
  struct Row {
    const char* name;
    Change change;
  } rows[] = {{"untouched", None}, {"no access", NoAccess}, {"guard page", Guard}, {"patched over", PatchedOver}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(patchModuleImports(buildInterceptionMap(interceptionTable), module));
    ASSERT_EQ(*clockSlot, clock);
    DWORD before = 0, unused = 0;
    switch (row.change) {
      case None:
        break;
      case NoAccess:
        ASSERT_TRUE(VirtualProtect(clockSlot, 4, PAGE_NOACCESS, &before));
        break;
      case Guard:
        ASSERT_TRUE(VirtualProtect(clockSlot, 4, PAGE_READWRITE | PAGE_GUARD, &before));
        break;
      case PatchedOver:
        ASSERT_TRUE(VirtualProtect(clockSlot, 4, PAGE_READWRITE, &before));
        *clockSlot = other;
        ASSERT_TRUE(VirtualProtect(clockSlot, 4, before, &unused));
        break;
    }
    const int restored = restorePatchedImports();
    if (row.change == NoAccess || row.change == Guard) ASSERT_TRUE(VirtualProtect(clockSlot, 4, before, &unused));
    const bool pageLost = row.change == NoAccess || row.change == Guard;
    EXPECT_EQ(*clockSlot, row.change == None ? realClock : row.change == PatchedOver ? other : clock);
    EXPECT_EQ(*blitSlot, pageLost && samePage ? address(reinterpret_cast<const void*>(&gatedBitBlt)) : realBlit);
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
  const ImportHook none[] = {{"noSuchFunction", reinterpret_cast<const void*>(&virtualTime)}, {nullptr, nullptr}};
  const HookedModule table[] = {{"nosuch.dll", none}, {nullptr, nullptr}};
  const char* const skip[] = {nullptr};
  EXPECT_TRUE(interceptImports(table, skip));
  EXPECT_EQ(restorePatchedImports(), 0);
}

TEST(ImportPatch, FirstEntryForAModuleOrFunctionWins) {
  const ImportHook first[] = {{"f", reinterpret_cast<const void*>(1)}, {"f", reinterpret_cast<const void*>(2)}, {nullptr, nullptr}};
  const ImportHook second[] = {{"f", reinterpret_cast<const void*>(3)}, {"g", reinterpret_cast<const void*>(4)}, {nullptr, nullptr}};
  const HookedModule table[] = {{"A.dll", first}, {"a.DLL", second}, {nullptr, nullptr}};
  InterceptionMap map = buildInterceptionMap(table);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map["a.dll"]["f"], reinterpret_cast<const void*>(1));
  EXPECT_EQ(map["a.dll"]["g"], reinterpret_cast<const void*>(4));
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
