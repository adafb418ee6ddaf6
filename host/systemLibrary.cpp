#include "host/systemLibrary.h"

#include <string>

HMODULE loadSystemLibrary(const char* fileName) {
  char folder[MAX_PATH];
  const UINT n = GetSystemDirectoryA(folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return nullptr;
  // A full path is searched for nowhere else, also where LOAD_LIBRARY_SEARCH_SYSTEM32 is not known.
  const std::string path = std::string(folder, n) + "\\" + fileName;
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
