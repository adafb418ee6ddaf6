// The one thread the library starts: it brings the tool up, runs the overlay loop and takes it down.
#pragma once
#include <windows.h>

// The library's module handle as recorded by start-up (the instance of the overlay and the dialog).
HINSTANCE libraryInstance();

// Records the module and starts the controller thread; false if the thread cannot be created.
bool startControllerThread(HMODULE module);

// Asks a running controller thread to quit and waits for it at most 3000 ms; always true.
bool stopControllerThread();

// The thread routine: start-up, hooks, the overlay loop, shutdown; returns the thread's exit code.
unsigned __stdcall controllerMain(void* unused);

// The start-up sequence; true if every step succeeded, stops at the first failure.
bool startUp(HMODULE module);

// The shutdown sequence; runs every step and is true only if all of them succeeded.
bool shutDown();
