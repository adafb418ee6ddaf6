#include "host/libraryModule.h"

HMODULE libraryModule() {
  // Without a count of its own: the module is this code's, so it is loaded while anything here runs.
  static const HMODULE module = [] {
    HMODULE found = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&libraryModule), &found);
    return found;
  }();
  return module;
}
