// The game's window and the tool's hold on it: finding the window, the two thread hooks that cut the
// game's thread off from the real keyboard and from activation, and the key and mouse messages the
// tool sends in their place. Everything but the hook procedures runs on the controller thread.
// Layer row mirelund_gamelink.
#pragma once
#include <windows.h>

#include <cstdint>

// Records the first visible top-level window of this process as the game window; true when one is recorded.
// Once a window is recorded it is kept and later calls only report true.
bool findGameWindow();

// The recorded game window, or null before findGameWindow has found one.
HWND gameWindow();

// Installs the keyboard hook, then the activation hook, on the game window's thread; true when both are in.
// A failed second install leaves the keyboard hook installed and recorded (the half state); a call while
// any hook is recorded first removes it (false if it cannot).
bool setHook();

// The procedures setHook installs: keyboardHookProc and cbtHookProc until given others (the library's lasting
// entries to them, which stay safe to call after the library is unloaded).
void setHookProcedures(HOOKPROC keyboard, HOOKPROC activation);

// Called by the activation hook on the game's thread as the game window is about to be destroyed (the game
// ending), before the window goes; null (the default) for nothing. Set before the hooks are.
void setGameWindowEndNotice(void (*notice)());

// Removes the recorded hooks, keyboard first, clearing each handle as its hook goes; true also when none
// was recorded. False when a removal failed: that hook's handle stays recorded (and the activation hook's
// too when the keyboard hook's removal failed).
bool unsetHook();

// True when both hook handles are recorded (false in the half state).
bool hooksInstalled();

// The two recorded hook handles, null where none is recorded.
struct HookHandles {
  HHOOK keyboard;
  HHOOK activation;
};

// The handles as recorded now (for checks of what setHook and unsetHook left).
HookHandles recordedHooks();

// The key messages carry the lParam a keyboard's would: repeat count 1, the key's scan code, the extended
// bit for the arrows and their like, and on a key-up the previous-state and transition bits.

// Sends WM_KEYDOWN with the virtual key to the game window; returns once the game handled it.
void sendKeyDown(std::uint32_t virtualKey);

// Sends WM_KEYUP with the virtual key to the game window; returns once the game handled it.
void sendKeyUp(std::uint32_t virtualKey);

// One key message for sendKeys: WM_KEYDOWN when down, else WM_KEYUP, with the virtual key.
struct KeyMessage {
  bool down;
  std::uint32_t virtualKey;
};

// Sends the count messages to the game window in order; returns once the game handled every one of them.
void sendKeys(const KeyMessage* keys, int count);

// Sends WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP at client point (x, y), each below 65536, wParam 0.
void clickLeft(std::uint32_t x, std::uint32_t y);

// Sends WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP at client point (x, y), each below 65536, wParam 0.
void clickRight(std::uint32_t x, std::uint32_t y);

// WH_KEYBOARD procedure: passes on negative codes and HC_NOREMOVE peeks, throws away keys being taken (returns 1).
LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam);

// WH_CBT procedure: refuses HCBT_ACTIVATE (returns 1), tells the game window end notice of the game window's
// HCBT_DESTROYWND, passes every other code on.
LRESULT CALLBACK cbtHookProc(int code, WPARAM wParam, LPARAM lParam);
