// For the probe builds of the library: a test port on the overlay window. Once the overlay exists its
// window procedure is replaced by the port's, which hands on what it does not handle.
#pragma once
#include <windows.h>

#include "overlay/overlayWindow.h"

namespace overlaySubclassDetail {

// One overlay a process, so one request.
struct Request {
  WNDPROC port;
  WNDPROC* original;
};
inline Request request;

inline DWORD WINAPI waitAndSubclass(void*) {
  for (int i = 0; i < 20000 && !overlayWindow(); ++i) Sleep(1);
  HWND window = overlayWindow();
  if (!window) return 1;
  *request.original =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(request.port)));
  return 0;
}

}  // namespace overlaySubclassDetail

// Starts a thread that waits up to 20 s for the overlay and gives it the port's procedure; *original then
// holds the overlay's own, for CallWindowProcA.
inline void subclassOverlayWhenReady(WNDPROC port, WNDPROC* original) {
  overlaySubclassDetail::request = {port, original};
  HANDLE thread = CreateThread(nullptr, 0, overlaySubclassDetail::waitAndSubclass, nullptr, 0, nullptr);
  if (thread) CloseHandle(thread);
}
