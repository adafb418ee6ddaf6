#include "movie/movieCommands.h"

#include <windows.h>

namespace {

std::string replayFolder;

}  // namespace

bool initReplayDirectory() {
  char buffer[1030];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (length == 0) return false;
  std::string directory;
  if (length < sizeof buffer) {
    directory.assign(buffer, length);
  } else {
    // Too long for the buffer: the call filled nothing and gave the size it needs.
    directory.resize(length);
    const DWORD again = GetCurrentDirectoryA(length, &directory[0]);
    if (again == 0 || again >= length) return false;
    directory.resize(again);
  }
  replayFolder = directory + "\\replay";
  return true;
}

const std::string& replayDirectory() { return replayFolder; }
