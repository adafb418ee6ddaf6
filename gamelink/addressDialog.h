// The address setup dialog: the game addresses the panels read, typed in or found by the player search.
#pragma once
#include <windows.h>

// Hotkey action (Ctrl+P): shows the modal "mirelund preferences" dialog owned by the overlay.
void openAddressSetup(HWND overlay);
