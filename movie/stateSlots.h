// The ten state slots: the run so far saved as mirelund-<slot>.kvx in the replay folder, and loaded again.
#pragma once
#include <windows.h>

// Hotkey action (Shift+F1..F10): saves the run so far into slot 0..9; the outcome goes to the status line.
void saveState(HWND overlay, int slot);

// Hotkey action (F1..F10): loads slot 0..9 and replays it; the outcome goes to the status line.
void loadState(HWND overlay, int slot);
