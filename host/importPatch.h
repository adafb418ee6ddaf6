// Import-table interception: points the import slots of timeGetTime and BitBlt in the modules of
// the process at the tool's replacements, and puts them back when the library is unloaded.
// Layer row mirelund_host.
#pragma once
#include <windows.h>

#include "host/importTable.h"

// One function to replace: its name exactly as importers spell it, and the replacement's address.
struct ImportHook {
  const char* functionName;  // null ends a hook list
  const void* replacement;   // same signature and calling convention as the original
};

// The functions to replace in the imports of one exporting library.
struct HookedModule {
  const char* moduleName;   // file name of the exporting library; null ends the table
  const ImportHook* hooks;  // ended by an entry with a null function name
};

// The tool's table: timeGetTime of winmm.dll and BitBlt of gdi32.dll; ended by a null entry. The
// replacements are virtualTime and gatedBitBlt until setInterceptionEntries gives others.
extern const HookedModule interceptionTable[];

// Makes the table's replacements the given entry points to virtualTime and gatedBitBlt (the library's
// lasting entries); call before interceptImports. Slots pointed at the clock's entry are not put back: the
// entry goes on handing the game its clock (handClockOn).
void setInterceptionEntries(const void* clock, const void* blit);

// Modules whose imports are left alone: the tool's own file name; ended by a null entry.
extern const char* const interceptionSkipList[];

// Loads dbghelp.dll from the system folder and finds ImageDirectoryEntryToData; false if either fails (the library then stays loaded).
bool loadDbgHelp();

// Forgets the lookup and releases dbghelp.dll; true if nothing was loaded or the release worked.
bool freeDbgHelp();

// Builds the map from a table; the first entry for a module or function wins.
InterceptionMap buildInterceptionMap(const HookedModule* table);

// Patches every module of the process except those in skipList (and the module holding this code); false on the first failure.
bool interceptImports(const HookedModule* table, const char* const* skipList);

// Patches the matching import slots of the module loaded at base, reading only its committed, readable
// image; false if a protection change fails. An import table that cannot be read is passed over.
bool patchModuleImports(const InterceptionMap& map, HMODULE base);

// Puts back every slot patched so far that still holds its replacement and is still readable and writable,
// but those pointed at the clock's lasting entry, and forgets them all; returns how many were put back. Any
// thread; two calls never overlap.
int restorePatchedImports();
