#include "tests/host/hostRig.h"

#include <mmsystem.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/standinProcess.h"
#include "tests/support/windowsPath.h"

namespace {

BOOL CALLBACK findIcon(HWND child, LPARAM param) {
  char name[32] = "";
  GetClassNameA(child, name, sizeof name);
  if (lstrcmpiA(name, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
  }
  return TRUE;
}

struct Search {
  DWORD pid;
  const char* className;
  const char* title;
  std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->pid) return TRUE;
  char text[256] = "";
  if (search->className) {
    GetClassNameA(window, text, sizeof text);
    if (std::strcmp(text, search->className) != 0) return TRUE;
  }
  if (search->title) {
    GetWindowTextA(window, text, sizeof text);
    if (std::strcmp(text, search->title) != 0) return TRUE;
  }
  search->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK collectStatic(HWND child, LPARAM param) {
  char cls[64] = "";
  GetClassNameA(child, cls, sizeof cls);
  if (_stricmp(cls, "Static") != 0) return TRUE;
  char text[512] = "";
  GetWindowTextA(child, text, sizeof text);
  if (!text[0]) return TRUE;
  auto* joined = reinterpret_cast<std::string*>(param);
  if (!joined->empty()) *joined += "\n";
  *joined += text;
  return TRUE;
}

}  // namespace

DWORD clockThroughSlot() { return timeGetTime(); }

std::string mirelundDllPath() { return windowsPathOf(MIRELUND_DLL); }

DWORD runLauncherInNewGame(const std::string& args, std::string& output, DWORD timeoutMs) {
  const DWORD code = runLauncher(args, output, timeoutMs);
  if (code != 8 || output.find("did not carry out CreateRemoteThread") == std::string::npos) return code;
  std::printf("the load hung inside Wine; one more try with a new game: %s\n", output.c_str());
  return runLauncher(args, output, timeoutMs);
}

DWORD runLauncher(const std::string& args, std::string& output, DWORD timeoutMs) {
  output.clear();
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 0xFFFFFFFF;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const std::string exe = windowsPathOf(MIRELUND_LAUNCH_EXE);
  std::string commandLine = "\"" + exe + "\" --dll \"" + mirelundDllPath() + "\" " + args;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi = {};
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  const BOOL started =
      CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return 0xFFFFFFFF;
  }
  // Read as it comes, never blocking: a launcher that hangs must not hang the test with it.
  const DWORD begin = GetTickCount();
  bool open = true, ended = false;
  while (open && !(ended && GetTickCount() - begin > timeoutMs)) {
    DWORD available = 0;
    open = PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) != 0;
    char chunk[512];
    DWORD got = 0;
    if (open && available &&
        ReadFile(readEnd, chunk, available < sizeof chunk ? available : sizeof chunk, &got, nullptr))
      output.append(chunk, got);
    if (!ended && WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) ended = true;
    if (!ended && GetTickCount() - begin > timeoutMs) {
      TerminateProcess(pi.hProcess, 0xFFFFFFFF);
      WaitForSingleObject(pi.hProcess, 5000);
      output += "(the launcher had not ended after " + std::to_string(timeoutMs) + " ms and was ended)\n";
      break;
    }
    if (open && !available) Sleep(2);
  }
  CloseHandle(readEnd);
  DWORD code = 0xFFFFFFFF;
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

std::vector<HWND> windowsOf(DWORD pid, const char* className, const char* title) {
  Search search{pid, className, title, {}};
  EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND overlayOf(DWORD pid) {
  const std::vector<HWND> found = windowsOf(pid, "QZV_MIRELUND_UI", "mirelund");
  return found.empty() ? nullptr : found.front();
}

HWND waitForOverlay(DWORD pid, DWORD timeoutMs, bool shown) {
  HWND overlay = nullptr;
  const bool up =
      waitFor([&] { return (overlay = overlayOf(pid)) != nullptr && (!shown || IsWindowVisible(overlay)); },
              timeoutMs);
  return up ? overlay : nullptr;
}

bool overlayAnswers(HWND overlay, DWORD timeoutMs) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(overlay, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored) != 0;
}

std::string staticTexts(HWND window) {
  std::string joined;
  EnumChildWindows(window, collectStatic, reinterpret_cast<LPARAM>(&joined));
  return joined;
}

bool moduleLoaded(DWORD pid, const char* fileName) { return moduleIn(pid, fileName) != nullptr; }

int threadCount(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    count += entry.th32OwnerProcessID == pid;
  }
  CloseHandle(snapshot);
  return count;
}

std::vector<HWND> messageBoxes(DWORD pid, const char* caption) { return windowsOf(pid, "#32770", caption); }

bool dismiss(HWND box) {
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  for (int i = 0; i < 2000 && IsWindow(box); ++i) Sleep(1);
  return !IsWindow(box);
}

HWND boxIcon(HWND box) {
  HWND icon = nullptr;
  EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&icon));
  return icon;
}

UnloadReport unloadWithLauncher(DWORD pid) {
  UnloadReport report;
  report.exitCode = runLauncher("--unload " + std::to_string(pid), report.output);
  const std::size_t in = report.output.find(" in ");
  const std::size_t ms = in == std::string::npos ? std::string::npos : report.output.find(" ms", in);
  if (ms != std::string::npos) report.ms = std::strtol(report.output.c_str() + in + 4, nullptr, 10);
  return report;
}

HMODULE moduleIn(DWORD pid, const char* fileName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  MODULEENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  HMODULE found = nullptr;
  for (BOOL more = Module32First(snapshot, &entry); more && !found; more = Module32Next(snapshot, &entry)) {
    if (lstrcmpiA(entry.szModule, fileName) == 0) found = entry.hModule;
  }
  CloseHandle(snapshot);
  return found;
}

bool freeLibraryIn(DWORD pid, HMODULE module, DWORD timeoutMs, double& ms) {
  HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                   PROCESS_VM_READ | PROCESS_VM_WRITE | SYNCHRONIZE,
                               FALSE, pid);
  if (!process) return false;
  // kernel32 lies at the same address in every process of the session.
  auto* freeLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "FreeLibrary")));
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, freeLibrary, module, 0, nullptr);
  const bool ended = thread && WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
  QueryPerformanceCounter(&end);
  ms = static_cast<double>(end.QuadPart - begin.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
  if (thread) CloseHandle(thread);
  CloseHandle(process);
  return ended;
}

bool presenceOf(DWORD pid, MirelundPresence& out) {
  const std::string name = MIRELUND_PRESENCE_PREFIX + std::to_string(pid);
  HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (!section) return false;
  const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof out);
  if (view) {
    std::memcpy(&out, view, sizeof out);
    UnmapViewOfFile(view);
  }
  CloseHandle(section);
  return view && out.layout == MIRELUND_PRESENCE_LAYOUT;
}

std::vector<HWND> dialogsOf(DWORD pid) { return windowsOf(pid, "#32770", nullptr); }
