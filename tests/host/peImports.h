// Reads a loaded module's import table straight from its headers, for checking what was patched.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ImportSlot {
  std::string library;    // as the module spells it
  std::string function;   // empty for an import by ordinal
  std::uint32_t ordinal;  // set for an import by ordinal
  std::uint32_t* slot;    // the import address slot
};

// Every import slot of the module at base; empty if the headers are not a PE image.
std::vector<ImportSlot> importSlots(HMODULE base);

// The slot of library!function (library compared without case, function exactly), or null.
std::uint32_t* findSlot(HMODULE base, const std::string& library, const std::string& function);
