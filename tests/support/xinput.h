// Test support: real keyboard and mouse input from X for windows of any process under Wine's X11
// driver, by running xdotool as a Unix program. Windows only; meaningful only under Wine.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// True when /usr/bin/xdotool is reachable as Z:\usr\bin\xdotool (Wine with its Unix root as Z:).
bool haveXdotool();

// Runs xdotool with the arguments (already quoted for /bin/sh); true when it exited with status 0
// within timeoutMs.
bool runXdotool(const std::string& arguments, DWORD timeoutMs = 10000);

// The X window id behind a top-level window of any process, in decimal; "0" when it has none.
std::string xWindowOf(HWND window);

// Presses one key (an X key name) with the modifiers (X names: alt, shift, ctrl) held down around it, long
// enough for a handler that reads them with GetAsyncKeyState (under the X auto-repeat delay); true when
// xdotool succeeded.
bool pressKey(const std::string& key, const std::vector<std::string>& modifiers = {});

// Gives the window the keyboard focus through X; true once it is the foreground window (within timeoutMs).
bool focusThroughX(HWND window, DWORD timeoutMs = 3000);

// The window that has the keyboard focus on the window's thread, or null.
HWND focusOnThreadOf(HWND window);

// Waits until the keyboard focus of the window's thread is on one of its child controls (a dialog Wine opened
// moves it there once set up); true once it is, false after timeoutMs.
bool waitForFocusInside(HWND window, DWORD timeoutMs = 5000);

// Moves the X pointer onto the middle of a window of any process (a dialog's button or box) and clicks it with
// the left button; true when xdotool succeeded.
bool clickWindow(HWND window);

// Moves a dialog's keyboard focus onto one of its controls by handle, the way the dialog manager does (an edit
// box then has its whole text selected); true once that control has the focus (within timeoutMs). Needs no
// knowledge of the dialog's Tab order.
bool focusControl(HWND dialog, HWND control, DWORD timeoutMs = 5000);
