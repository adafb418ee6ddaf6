/*
 * Gives a test a throwaway folder under the Windows temp path and deletes it afterwards. Entering
 * a folder builds on making one, and both report failure as an empty string. Nothing here deletes
 * a folder by itself, so removeTree has to be called for it.
 */
#include "tests/support/gameFolder.h"

#include <windows.h>

std::string makeFreshGameFolder(const std::string& tag) {
  char temp[MAX_PATH];
  if (!GetTempPathA(sizeof temp, temp)) return "";
  // Wine gives out the same process ids run after run: count on until a name is free.
  static unsigned count = 0;
  std::string folder;
  // CreateDirectoryA both tests and claims the name, so two processes cannot end up with the same
  // folder. Only a name already taken leads to another try; a different error leaves the loop and
  // is caught by the existence check below.
  do {
    folder = std::string(temp) + "mirelund-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++count);
  } while (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS &&
           count < 100000);
  if (!fileExists(folder)) return "";
  if (!CreateDirectoryA((folder + "\\replay").c_str(), nullptr)) return "";
  return folder;
}

std::string enterFreshGameFolder(const std::string& tag) {
  const std::string folder = makeFreshGameFolder(tag);
  if (folder.empty() || !SetCurrentDirectoryA(folder.c_str())) return "";
  return folder;
}

std::string slotFile(const std::string& gameFolder, int slot) {
  return gameFolder + "\\replay\\mirelund-" + std::to_string(slot) + ".kvx";
}

bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void removeTree(const std::string& folder) {
  // An empty name would make the pattern "\\*": the current drive's root.
  if (folder.empty()) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(path);
      else
        DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // RemoveDirectoryA takes only an empty folder, so this comes after the contents are gone.
  RemoveDirectoryA(folder.c_str());
}
