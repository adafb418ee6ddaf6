#include "gamelink/guardedCopy.h"

#include <windows.h>

#include <cstdint>

// The copy is one `rep movsb` between known labels. A fault there is sent to the vectored handler below
// before any frame-based handler sees it; the handler moves the faulting thread to the copy's failure
// exit, whose stack is the same as at the fault (only esi and edi pushed). Faults anywhere else pass on.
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

LONG CALLBACK copyFaultHandler(EXCEPTION_POINTERS* fault) {
  if (!faultOfTheCopy(*fault->ExceptionRecord, *fault->ContextRecord)) return EXCEPTION_CONTINUE_SEARCH;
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
    // No room for the handler's entry (the address space is full): the system's own copy, slow but sure.
    SIZE_T done = 0;
    return ReadProcessMemory(GetCurrentProcess(), source, destination, n, &done) && done == n;
  }
  const bool copied = mirelundCopyBytes(destination, source, n) != 0;
  RemoveVectoredExceptionHandler(handler);
  return copied;
}
