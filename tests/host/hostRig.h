// Test rig for the real library: the launcher as a child process, the windows and modules of
// another process, and pictures of a window's client area.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/presenceRecord.h"

// timeGetTime read through this program's import slot on every call (never a copy the compiler kept).
DWORD clockThroughSlot();

// Windows path of the built mirelund.dll.
std::string mirelundDllPath();

// Runs mirelund-launch with the arguments; returns its exit code and what it printed. One still running after
// timeoutMs is ended: 0xFFFFFFFF, and the output says so.
DWORD runLauncher(const std::string& args, std::string& output, DWORD timeoutMs = 30000);

// runLauncher for a launch that starts a new game (such as --verify): when Wine hung that game before the
// library was in it (the launcher's exit code 8, "did not carry out CreateRemoteThread"; the README's launcher
// section), says so and gives a new game one more try, as the soak does.
DWORD runLauncherInNewGame(const std::string& args, std::string& output, DWORD timeoutMs = 30000);

// The top-level windows of a process with that class and title (either may be null for any).
std::vector<HWND> windowsOf(DWORD pid, const char* className, const char* title);

// The plain library's overlay in the process (the first window of its class and title), or null.
HWND overlayOf(DWORD pid);

// Waits up to timeoutMs for the overlay (shown: once it is visible, for it exists a moment before start-up
// shows and paints it); null when it did not come.
HWND waitForOverlay(DWORD pid, DWORD timeoutMs = 20000, bool shown = false);

// Whether the overlay's thread answers a message sent to the overlay within timeoutMs: it then takes its messages
// in its loop (or a box's), so start-up, and the first paint that start-up makes, are behind it.
bool overlayAnswers(HWND overlay, DWORD timeoutMs = 10000);

// The text of every static control of a dialog-like window, joined by newlines.
std::string staticTexts(HWND window);

// Whether a module of that file name (any case) is loaded in the process.
bool moduleLoaded(DWORD pid, const char* fileName);

// How many threads the process has.
int threadCount(DWORD pid);

// Handles of the message boxes (dialog class) of the process captioned so.
std::vector<HWND> messageBoxes(DWORD pid, const char* caption);

// Presses the OK button of a message box and waits until it is gone.
bool dismiss(HWND box);

// The icon control of a message box (a Static control with SS_ICON); null if it shows none.
HWND boxIcon(HWND box);

// What an unload by the launcher did.
struct UnloadReport {
  DWORD exitCode = 0;  // the launcher's
  long ms = -1;        // the time it reported, -1 when it said none
  std::string output;  // what it printed
};

// Unloads mirelund.dll from the process with the launcher.
UnloadReport unloadWithLauncher(DWORD pid);

// The base address of the first module of that file name (any case) in the process, or null.
HMODULE moduleIn(DWORD pid, const char* fileName);

// FreeLibrary(module) on a new thread of the process, as any other tool would unload the library (the launcher
// first asks the tool to stop); true when it returned within timeoutMs, with the milliseconds it took.
bool freeLibraryIn(DWORD pid, HMODULE module, DWORD timeoutMs, double& ms);

// The record mirelund keeps in the process (host/presenceRecord.h); false when it has none.
bool presenceOf(DWORD pid, MirelundPresence& out);

// The top-level windows of the dialog class (boxes and dialogs) of a process, whatever their caption.
std::vector<HWND> dialogsOf(DWORD pid);
