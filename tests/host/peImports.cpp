/*
 * Walks the import descriptors of a module mapped in this process and pairs each name or ordinal
 * with its address slot; a lookup by name rebuilds that list on every call.
 */
#include "tests/host/peImports.h"

#include <cstring>

std::vector<ImportSlot> importSlots(HMODULE module) {
  std::vector<ImportSlot> slots;
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return slots;
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return slots;
  if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) return slots;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0 || dir.Size == 0) return slots;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    // Binding overwrites the FirstThunk array with addresses, so without the separate name array
    // nothing tells what a slot stands for.
    if (d->OriginalFirstThunk == 0) continue;
    auto* slot = reinterpret_cast<std::uint32_t*>(base + d->FirstThunk);
    auto* name = reinterpret_cast<std::uint32_t*>(base + d->OriginalFirstThunk);
    for (; *name; ++slot, ++name) {
      ImportSlot entry{reinterpret_cast<const char*>(base + d->Name), "", 0, slot};
      // With the top bit set, the low 16 bits are the ordinal: 0x80000011 gives 17.
      if (*name & IMAGE_ORDINAL_FLAG32) {
        entry.ordinal = *name & 0xFFFF;
      } else {
        // The 2 skips the 16-bit hint stored ahead of the name.
        entry.function = reinterpret_cast<const char*>(base + *name + 2);
      }
      slots.push_back(entry);
    }
  }
  return slots;
}

std::uint32_t* findSlot(HMODULE base, const std::string& library, const std::string& function) {
  for (const ImportSlot& s : importSlots(base)) {
    // Ordinal imports carry an empty function, so a nonempty name passes them by.
    if (_stricmp(s.library.c_str(), library.c_str()) == 0 && s.function == function) return s.slot;
  }
  return nullptr;
}
