#include "tests/support/standinProcess.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "tests/support/memoryPages.h"
#include "tests/support/windowsPath.h"

namespace {

bool launch(const std::string& args, HANDLE stderrWrite, PROCESS_INFORMATION& pi,
            StandinBuild build = StandinBuild::Plain) {
  std::string exe = standinExePath(build);
  std::string commandLine = "\"" + exe + "\" " + args;
  // CreateProcessA takes a writable command line, hence the copy with its own terminating zero.
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  if (stderrWrite) {
    // This flag replaces all three standard handles at once, so input and output have to be passed
    // on along with the pipe.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = stderrWrite;
  }
  return CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, stderrWrite ? TRUE : FALSE, 0, nullptr,
                        nullptr, &si, &pi) != 0;
}

}  // namespace

std::string standinExePath(StandinBuild build) {
  switch (build) {
    case StandinBuild::NoNameTables: return windowsPathOf(MIRELUND_STANDIN_NONAMES_EXE);
    case StandinBuild::Windowed: return windowsPathOf(MIRELUND_STANDIN_WINDOWED_EXE);
    default: return windowsPathOf(MIRELUND_STANDIN_EXE);
  }
}

// On success the caller owns both the view and the mapping and has to release both; on failure
// mapping is null and nothing is left open.
const StandinShared* openShared(uint32_t pid, HANDLE& mapping) {
  char name[64];
  wsprintfA(name, "Local\\mirelund-standin-%lu", static_cast<unsigned long>(pid));
  mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (!mapping) return nullptr;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(StandinShared));
  if (!view) {
    CloseHandle(mapping);
    mapping = nullptr;
    return nullptr;
  }
  return static_cast<const StandinShared*>(view);
}

bool holdLoop(const StandinProcess& game, bool hold) {
  char name[64];
  wsprintfA(name, "Local\\mirelund-standin-%lu", static_cast<unsigned long>(game.pid));
  // The view in game.shared is read-only, so the flag is written through a second, short-lived
  // mapping of the same memory.
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
  if (!mapping) return false;
  auto* view =
      static_cast<StandinShared*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(StandinShared)));
  if (view) {
    view->holdLoop = hold ? 1 : 0;
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return view != nullptr;
}

bool waitFor(const std::function<bool()>& predicate, uint32_t timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (predicate()) return true;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. The condition gets one last try, in case it came true after the previous check.
    if (GetTickCount() - start >= timeoutMs) return predicate();
    Sleep(1);
  }
}

bool startStandin(const std::string& args, StandinProcess& out, uint32_t timeoutMs, StandinBuild build) {
  PROCESS_INFORMATION pi = {};
  if (!launch(args, nullptr, pi, build)) return false;
  CloseHandle(pi.hThread);
  // Built in a local and copied to out only once the game is ready, so a failed start leaves the
  // caller's struct untouched.
  StandinProcess game;
  game.process = pi.hProcess;
  game.pid = pi.dwProcessId;
  bool ready = waitFor(
      [&] {
        if (!game.shared) game.shared = openShared(game.pid, game.mapping);
        if (game.shared && game.shared->magic == STANDIN_MAGIC) return true;
        return WaitForSingleObject(game.process, 0) == WAIT_OBJECT_0;  // exited: stop waiting
      },
      timeoutMs);
  // The wait also ends when the process exits, so ready alone does not mean that the game came up;
  // the magic number is checked again.
  if (!ready || !game.shared || game.shared->magic != STANDIN_MAGIC) {
    closeStandin(game);
    return false;
  }
  // Keeps the reads of the other fields from being moved ahead of the read of the magic number
  // that announces them.
  std::atomic_thread_fence(std::memory_order_acquire);
  game.window = reinterpret_cast<HWND>(static_cast<uintptr_t>(game.shared->hwnd));
  out = game;
  return true;
}

// Asks the game to close, and ends it by force when the time runs out. Returns its exit code, 0
// when there is no process, or 0xDEAD when the handle was lost. The mapping and view stay open, so
// the record can still be read afterwards.
uint32_t stopStandin(StandinProcess& game, uint32_t timeoutMs) {
  if (!game.process) return 0;
  // A handle closed behind the rig's back may since name another object, one that is already signalled.
  const bool ours = GetProcessId(game.process) == game.pid;
  // Posted rather than sent, so a game that no longer takes messages cannot block the caller here.
  if (ours && WaitForSingleObject(game.process, 0) == WAIT_TIMEOUT && game.window)
    PostMessageA(game.window, WM_CLOSE, 0, 0);
  DWORD waited = ours ? WaitForSingleObject(game.process, timeoutMs) : WAIT_FAILED;
  if (waited == WAIT_TIMEOUT) {
    TerminateProcess(game.process, 0xDEAD);
    waited = WaitForSingleObject(game.process, INFINITE);
  }
  if (waited == WAIT_FAILED) {
    // The handle is no longer the game's (closed behind the rig's back). A game left running would hold
    // the test's output open and stall ctest until its timeout, so it is ended by its id, and said.
    fprintf(stderr, "stopStandin: the handle of game %lu is gone (error %lu); ending it by its id\n",
            static_cast<unsigned long>(game.pid), GetLastError());
    HANDLE byId =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, game.pid);
    char image[MAX_PATH * 2] = "";
    DWORD length = sizeof image;
    if (byId &&
        (!QueryFullProcessImageNameA(byId, 0, image, &length) || !strstr(image, "mirelund-standin"))) {
      CloseHandle(byId);  // the id is another program's by now
      byId = nullptr;
    }
    if (byId) {
      if (WaitForSingleObject(byId, 0) == WAIT_TIMEOUT) TerminateProcess(byId, 0xDEAD);
      WaitForSingleObject(byId, 5000);
      CloseHandle(byId);
    }
    game.process = nullptr;
    return 0xDEAD;
  }
  DWORD code = 0;
  GetExitCodeProcess(game.process, &code);
  CloseHandle(game.process);
  game.process = nullptr;
  return code;
}

void closeStandin(StandinProcess& game) {
  stopStandin(game, 2000);
  if (game.shared) UnmapViewOfFile(game.shared);
  if (game.mapping) CloseHandle(game.mapping);
  // Cleared handles make a second call do nothing instead of closing the same handles twice.
  game = StandinProcess();
}

namespace {

// Takes what is in the pipe now without waiting for more: a helper process of Wine's may hold
// an inherited write end, so the end of the data is the child's exit, not the pipe's end.
void drainPipe(HANDLE readEnd, std::string& out) {
  DWORD available = 0;
  while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    char buffer[512];
    DWORD n = 0;
    // Asks for no more than has already arrived, so ReadFile returns without waiting.
    if (!ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) ||
        n == 0)
      break;
    out.append(buffer, n);
  }
}

}  // namespace

uint32_t runStandinToExit(const std::string& args, std::string& stderrText, uint32_t timeoutMs) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return 0xFFFFFFFF;
  // The pipe was made inheritable for the sake of the write end; the child has no use for the read
  // end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi = {};
  bool started = launch(args, writeEnd, pi);
  CloseHandle(writeEnd);
  stderrText.clear();
  if (!started) {
    CloseHandle(readEnd);
    return 0xFFFFFFFF;
  }
  CloseHandle(pi.hThread);
  DWORD start = GetTickCount();
  // Draining while the child runs keeps it from blocking on a full pipe. After the time limit it
  // is terminated, and the loop goes on until the handle is signalled, so the code returned is
  // then 0xDEAD.
  while (WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT) {
    drainPipe(readEnd, stderrText);
    if (GetTickCount() - start >= timeoutMs) TerminateProcess(pi.hProcess, 0xDEAD);
  }
  // Catches what was written between the last drain and the exit.
  drainPipe(readEnd, stderrText);
  CloseHandle(readEnd);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return code;
}

void sendGameKey(HWND window, uint32_t virtualKey, bool down) {
  SendMessageA(window, down ? WM_KEYDOWN : WM_KEYUP, virtualKey, 0);
}

void sendGameClick(HWND window, bool right, uint32_t x, uint32_t y) {
  // Packs the point as mouse messages carry it, y in the high word: x 100, y 50 gives 50 * 65536 +
  // 100 = 0x00320064.
  LPARAM point = static_cast<LPARAM>(y * 65536u + x);
  SendMessageA(window, WM_MOUSEMOVE, 0, point);
  SendMessageA(window, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, point);
  SendMessageA(window, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, point);
}

bool historyTick(const StandinShared* shared, uint32_t tick, StandinTick& out) {
  uint32_t count = shared->historyCount;
  // Only the last STANDIN_HISTORY ticks are in the ring. If it held 4 and the count were 10, ticks
  // 7 to 10 would be there: 10 - 6 = 4 is refused, and tick 7 is in slot 6 % 4 = 2.
  if (tick == 0 || tick > count || count - tick >= STANDIN_HISTORY) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  out = shared->history[(tick - 1) % STANDIN_HISTORY];
  // The game may overwrite the slot during the copy; a different tick number gives that away.
  return out.tick == tick;
}

std::vector<uint32_t> findAlignedDoubles(HANDLE process, double value, uint32_t limit) {
  std::vector<uint32_t> hits;
  // The block size is a multiple of 8, so no aligned double is split between two blocks.
  std::vector<unsigned char> block(0x10000);
  uintptr_t address = 0;
  while (address < limit) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQueryEx(process, reinterpret_cast<void*>(address), &info, sizeof info) == 0) break;
    uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (readableRegion(info)) {
      for (uintptr_t at = address; at < regionEnd && at < limit; at += block.size()) {
        size_t n = block.size();
        if (at + n > regionEnd) n = regionEnd - at;
        if (at + n > limit) n = limit - at;
        SIZE_T got = 0;
        // A region can change after it was described, so a block that cannot be read is skipped
        // and the search goes on.
        if (!ReadProcessMemory(process, reinterpret_cast<void*>(at), block.data(), n, &got)) continue;
        for (size_t off = (8 - at % 8) % 8; off + 8 <= got; off += 8) {
          double d;
          memcpy(&d, &block[off], 8);
          if (d == value) hits.push_back(static_cast<uint32_t>(at + off));
        }
      }
    }
    // Stops the walk if the end of a region wraps round the address space, which would otherwise
    // loop for ever.
    if (regionEnd <= address) break;
    address = regionEnd;
  }
  return hits;
}

bool stageTicks(const StandinShared* shared, std::uint32_t first, std::uint32_t last,
                std::vector<StandinTick>& out) {
  out.clear();
  const std::uint32_t tick = shared->tick;
  const std::uint32_t stageTick = shared->stageTick;
  if (stageTick < last) return false;
  // The stage's tick s is the game's tick tick - (stageTick - s).
  for (std::uint32_t s = first; s <= last; ++s) {
    // With the game at tick 500 and the stage at 120, stage tick 118 is game tick 500 - 2 = 498.
    // The comparison of stageTick rejects entries of an earlier stage run, and a pair of counters
    // read on either side of a tick. On failure out may hold the ticks found so far.
    StandinTick t;
    if (!historyTick(shared, tick - (stageTick - s), t) || t.stageTick != s) return false;
    out.push_back(t);
  }
  return true;
}

bool clockVirtual(const StandinShared* shared) {
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 8; ++i) {
    seen.push_back(shared->lastClock);
    // 23 is no multiple of 16, so a clock following real time soon shows a difference that is none
    // either: 1000 then 1023 leaves 7. Readings of 1000, 1016 and 1048 pass. The last test refuses
    // a clock that stands still.
    Sleep(23);
  }
  for (std::uint32_t v : seen) {
    if ((v - seen.front()) % 16 != 0) return false;
  }
  return seen.back() != seen.front();
}

bool waitForPasses(const StandinShared* shared, uint32_t passes, uint32_t timeoutMs) {
  const volatile uint32_t& count = shared->loopPasses;
  const uint32_t start = count;
  // The difference is unsigned, so the counter may wrap: from 0xFFFFFFFE to 1 counts as 3 passes.
  return waitFor([&] { return count - start >= passes; }, timeoutMs);
}
