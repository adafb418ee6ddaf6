// The library's entry: starts the controller thread on load, stops it and gives the game its
// real imports back on unload.
#include <windows.h>

#include "host/controllerThread.h"
#include "host/importPatch.h"
#include "timing/frameClock.h"

extern "C" void dummy() {}

namespace {

void handBackImports() {
  // Patched slots would lead into this library once it is unmapped.
  if (restorePatchedImports() == 0) return;
  // A game thread may still be inside a replacement it entered before the store.
  for (int i = 0; i < 1000 && replacementCallsInFlight() != 0; ++i) Sleep(1);
  Sleep(1);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      return startControllerThread(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH: {
      const bool stopped = stopControllerThread();
      handBackImports();
      return stopped ? TRUE : FALSE;
    }
    default:
      return TRUE;
  }
}
