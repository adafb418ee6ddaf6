// Real keyboard input for tests under Wine's X11 driver: xdotool run through /bin/sh, and the X window
// behind a Windows window (of any process).
#pragma once
#include <windows.h>

#include <string>

// Whether /usr/bin/xdotool can be run (Wine's Unix side).
bool haveXdotool();

// Runs xdotool with the arguments; true when it exited with 0. The shell leaves its exit status in a
// file, since Wine gives no waitable handle for a Unix process.
bool xdotool(const std::string& arguments);

// The X window id behind a top-level window, in decimal; "0" when there is none.
std::string xWindowOf(HWND window);
