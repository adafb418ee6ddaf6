#include "gamelink/guardedCopy.h"

#include <windows.h>

#include <cstdint>

// Why the tool reads the game's memory with this copy and not with ReadProcessMemory, and why that is safe.
//
// Under Wine every ReadProcessMemory, also of the current process, is a wineserver request: the server
// stops a thread of the game and reads /proc/PID/mem for it. The overlay reads the game on every paint and
// the checks of a run read it every frame, so those round trips stopped the game's threads many times a
// second. A plain copy costs what the bytes cost.
//
// A read still never faults the game. The copy is one `rep movsb` between known labels, and the only code
// that touches the source. While it runs, the vectored handler below is first in the process's list (added
// first, before any frame-based handler and before the game's own vectored ones); an access violation, a
// guard page or an in-page error whose instruction lies in the copy moves the faulting thread to the copy's
// failure exit, whose stack is the same as at the fault (only esi and edi pushed), and the copy returns
// false. A fault anywhere else, on any thread, is passed on untouched: the game's handlers see their own
// faults as before. Two threads copying at once each meet their own fault, as the context is per thread.
//
// The caller checks the range with VirtualQuery first; the mapping can change between that check and the
// copy (a game thread frees, decommits or protects the pages). Then the copy faults and fails, and the read
// fails as one of unreadable memory does. A guard page is the one kind where a touch changes the page: the
// system takes the guard away as it raises the fault, and a thread's stack grows only through its guard.
// So the handler puts the guard back on the page before it lets the copy fail: the page is as the game left
// it. (If the game's own thread touched that guard at the same moment, it has had its fault first and the
// guard goes back on a page it has already grown into, as if it had not grown yet; its next touch grows it
// again.)
//
// ReadProcessMemory is used only when the handler's entry cannot be added (no memory for it in the
// process): then there is nothing to catch a fault, and the system's copy, slow but sure, does the read.
extern "C" {
int mirelundCopyBytes(void* destination, const void* source, std::size_t n);
extern const char mirelundCopyStart[], mirelundCopyEnd[], mirelundCopyFailed[];
}

asm(R"(
  .text
  .globl _mirelundCopyBytes, _mirelundCopyStart, _mirelundCopyEnd, _mirelundCopyFailed
_mirelundCopyBytes:
  pushl %esi
  pushl %edi
  movl 12(%esp), %edi
  movl 16(%esp), %esi
  movl 20(%esp), %ecx
  cld
_mirelundCopyStart:
  rep movsb
_mirelundCopyEnd:
  movl $1, %eax
  popl %edi
  popl %esi
  ret
_mirelundCopyFailed:
  xorl %eax, %eax
  popl %edi
  popl %esi
  ret
)");

namespace {

bool faultOfTheCopy(const EXCEPTION_RECORD& record, const CONTEXT& context) {
  const DWORD code = record.ExceptionCode;
  if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_GUARD_PAGE && code != EXCEPTION_IN_PAGE_ERROR)
    return false;
  const char* at = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(context.Eip));
  return at >= mirelundCopyStart && at < mirelundCopyEnd;
}

// The page the copy touched was a guard page and has lost its guard by the fault: it gets it back.
void restoreGuard(const EXCEPTION_RECORD& record) {
  if (record.NumberParameters < 2) return;
  void* at = reinterpret_cast<void*>(record.ExceptionInformation[1]);
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(at, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT) return;
  if (info.Protect & PAGE_GUARD) return;
  DWORD previous = 0;
  VirtualProtect(at, 1, info.Protect | PAGE_GUARD, &previous);
}

LONG CALLBACK copyFaultHandler(EXCEPTION_POINTERS* fault) {
  if (!faultOfTheCopy(*fault->ExceptionRecord, *fault->ContextRecord)) return EXCEPTION_CONTINUE_SEARCH;
  if (fault->ExceptionRecord->ExceptionCode == EXCEPTION_GUARD_PAGE) restoreGuard(*fault->ExceptionRecord);
  fault->ContextRecord->Eip = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(mirelundCopyFailed));
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool guardedCopy(void* destination, const void* source, std::size_t n) {
  if (n == 0) return true;
  // Present only while a copy runs: nothing of the library is left in the game's handler list between
  // copies or after an unload. Adding and removing one is a list operation in the process, no system call.
  PVOID handler = AddVectoredExceptionHandler(1, copyFaultHandler);
  if (!handler) {
    SIZE_T done = 0;
    return ReadProcessMemory(GetCurrentProcess(), source, destination, n, &done) && done == n;
  }
  const bool copied = mirelundCopyBytes(destination, source, n) != 0;
  RemoveVectoredExceptionHandler(handler);
  return copied;
}
