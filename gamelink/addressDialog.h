// The address setup dialog: the game addresses the panels read, typed in or found by the player search.
// Layer row mirelund_gamelink_dialog.
#pragma once
#include <windows.h>

#include <string>

// Hotkey action (Ctrl+P): shows the modal "mirelund preferences" dialog (resource PREF of the library's module,
// host/libraryModule.h) owned by the window and returns when it closes; returns at once if it cannot be made.
void openAddressSetup(HWND owner);

// The dialog procedure: fills the boxes on WM_INITDIALOG; search (105) fills box 100 when the search finds
// one record, else puts playerNotFoundText on the status line; OK applies each box that parses, cancel
// applies nothing; both close. FALSE for anything else.
// No exception leaves it: a step that throws ends there and the dialog stays open.
INT_PTR CALLBACK addressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The control's text (at most 1023 characters); empty when the box is empty or cannot be read.
std::string dialogItemText(HWND dialog, int id);
