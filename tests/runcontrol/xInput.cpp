/*
 * Each xdotool call starts a Unix shell, polls for the status file the shell renames into place as
 * its last step, then reads and deletes that file.
 */
#include "tests/runcontrol/xInput.h"

#include <cstdint>
#include <cstdio>

namespace {

bool waitForFile(const std::string& path, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // reading of 0x10 give 32 ms.
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(1);
  }
  return true;
}

}  // namespace

bool haveXdotool() { return GetFileAttributesA("Z:\\usr\\bin\\xdotool") != INVALID_FILE_ATTRIBUTES; }

bool xdotool(const std::string& arguments) {
  static unsigned count = 0;
  const std::string name =
      "/tmp/mirelund-runcontrol-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
  std::string windowsName = "Z:" + name;
  for (char& c : windowsName)
    if (c == '/') c = '\\';
  // The status is written under a .tmp name and then renamed, so the poll can't find the file
  // while it is still empty. The arguments land inside the double-quoted script, so they must hold
  // no double quotes.
  std::string command = "/bin/sh -c \"/usr/bin/xdotool " + arguments + "; echo $? > " + name + ".tmp; mv " + name +
                        ".tmp " + name + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  if (!waitForFile(windowsName, 10000)) return false;
  int status = -1;
  if (FILE* f = std::fopen(windowsName.c_str(), "r")) {
    if (std::fscanf(f, "%d", &status) != 1) status = -1;
    std::fclose(f);
  }
  DeleteFileA(windowsName.c_str());
  return status == 0;
}

std::string xWindowOf(HWND window) {
  return std::to_string(static_cast<unsigned long>(
      reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window"))));
}
