// The input editor: the window "mirelund inputs" beside the overlay, one row per frame of the movie in use
// (a virtual list: rows are drawn from the movie only as they come into view), edited in place by keys and
// clicks, with undo and redo, jumps of the game to a row and saves of the movie to its file. A top-level
// window of the controller thread, owned by the overlay: UI::loop dispatches its messages like the
// overlay's, and the overlay's hotkeys reach the run from it too. Everything here runs on that thread.
// Layer row mirelund_overlay.
#pragma once
#include <windows.h>

// Class and title of the window.
extern const char* const inputEditorClass;
extern const char* const inputEditorTitle;

// Child control ids: the line with mode, movie name and unsaved edits; the line with the last action's
// outcome; the list of frames.
constexpr int inputEditorStatusId = 1;
constexpr int inputEditorMessageId = 2;
constexpr int inputEditorListId = 3;

// From start-up on the editor's history follows the run, open or not. Its class and windows belong to the
// library's module (host/libraryModule.h).
void startInputEditor();

// Hotkey action: opens the editor beside the overlay (the keyboard goes to it), or closes it when open.
void toggleInputEditor(HWND overlay);

// The editor's window, or null while it is closed.
HWND inputEditorWindow();

// For the unload, which holds the loader lock: the list's own destruction waits for that lock under Wine, so the
// window is not destroyed then. It is hidden, let go of by the overlay and left with the system's procedures
// only, and goes with the thread's other windows once the thread ends, after the unload has let go.
void releaseInputEditor();
