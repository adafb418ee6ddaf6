#include "tests/support/xinput.h"

#include <cstdint>
#include <cstdio>

#include "tests/support/standinProcess.h"
#include "tests/support/windowsPath.h"

bool haveXdotool() { return GetFileAttributesA("Z:\\usr\\bin\\xdotool") != INVALID_FILE_ATTRIBUTES; }

// Wine gives no waitable handle for a Unix process it starts, so the shell leaves the exit status
// in a file, written under a temporary name and renamed so it is never read half written.
bool runXdotool(const std::string& arguments, DWORD timeoutMs) {
  static unsigned count = 0;
  const std::string name =
      "/tmp/mirelund-xinput-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
  const std::string done = windowsPathOf(name);
  std::string command = "/bin/sh -c \"/usr/bin/xdotool " + arguments + "; echo $? > " + name + ".tmp; mv " +
                        name + ".tmp " + name + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  // For a Unix program Wine returns no process handle and a thread "handle" of 0x0F, which is no handle of
  // ours: the system ignores a handle's two low bits, so closing it would close handle 0x0C, whatever that
  // is by then (a game's process handle, seen in the test rigs). Only a real pair is closed.
  if (process.hProcess) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  const DWORD start = GetTickCount();
  while (GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(5);
  }
  int status = -1;
  if (FILE* f = std::fopen(done.c_str(), "r")) {
    if (std::fscanf(f, "%d", &status) != 1) status = -1;
    std::fclose(f);
  }
  DeleteFileA(done.c_str());
  return status == 0;
}

// Wine keeps the X window of each top-level window as a window property, readable from any process.
std::string xWindowOf(HWND window) {
  char text[32];
  std::snprintf(text, sizeof text, "%lu",
                static_cast<unsigned long>(
                    reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window"))));
  return text;
}

bool pressKey(const std::string& key, const std::vector<std::string>& modifiers) {
  std::string args;
  for (const std::string& m : modifiers) args += "keydown " + m + " ";
  if (!modifiers.empty()) args += "sleep 0.1 ";
  args += "key " + key;
  if (!modifiers.empty()) args += " sleep 0.1";
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) args += " keyup " + *m;
  return runXdotool(args);
}

bool focusThroughX(HWND window, DWORD timeoutMs) {
  if (!runXdotool("windowfocus --sync " + xWindowOf(window))) return false;
  return waitFor([&] { return GetForegroundWindow() == window; }, timeoutMs);
}

HWND focusOnThreadOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  return thread && GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

bool waitForFocusInside(HWND window, DWORD timeoutMs) {
  return waitFor(
      [&] {
        HWND focus = focusOnThreadOf(window);
        return focus && IsChild(window, focus);
      },
      timeoutMs);
}

bool clickWindow(HWND window) {
  RECT box;
  if (!GetWindowRect(window, &box)) return false;
  const long x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
  // mousemove --sync onto the point where the pointer already rests waits for a motion that never comes:
  // the pointer goes one pixel below first, so both moves are real ones.
  return runXdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y + 1) +
                    " mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

bool focusControl(HWND dialog, HWND control, DWORD timeoutMs) {
  if (!control || GetParent(control) != dialog) return false;
  // Posted: the dialog may belong to another process, and a modal loop takes it from its queue.
  if (!PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE)) return false;
  const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  return waitFor(
      [&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) && info.hwndFocus == control;
      },
      timeoutMs);
}
