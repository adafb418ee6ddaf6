// The library's entry: starts the controller thread on load; on unload lets go of the game before the
// runtime destroys the library's objects.
#include <windows.h>

#include "host/controllerThread.h"

extern "C" void dummy() {}

// The runtime's own entry, which constructs the library's objects before DllMain's attach and destroys them
// after its detach.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

// The entry point the library is linked with (in front of the runtime's). When the unload cannot let go in
// time the library keeps itself loaded, and a thread may still run its code: the runtime must then not
// destroy the objects that code uses. At process exit the system has ended every other thread already,
// perhaps inside the library: nothing is waited for and nothing handed back.
extern "C" BOOL WINAPI mirelundEntry(HANDLE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr && !letGoOfTheGame()) return TRUE;
  return DllMainCRTStartup(instance, reason, reserved);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  DisableThreadLibraryCalls(instance);
  return startControllerThread() ? TRUE : FALSE;
}
