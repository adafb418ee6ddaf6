#include "gamelink/gameWindow.h"

namespace {

HWND foundWindow = nullptr;
HHOOK keyboardHook = nullptr;
HHOOK activationHook = nullptr;
HOOKPROC keyboardProcedure = keyboardHookProc;
HOOKPROC activationProcedure = cbtHookProc;

// Every thread that owns a window also owns a hidden "Default IME" top-level window, which can come
// first in the enumeration; only a visible window can be the one the game draws in and takes input on.
BOOL CALLBACK takeFirstVisibleOfProcess(HWND window, LPARAM processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != static_cast<DWORD>(processId) || !IsWindowVisible(window)) return TRUE;
    foundWindow = window;
    return FALSE;
}

LPARAM packPoint(std::uint32_t x, std::uint32_t y)
{
    return static_cast<LPARAM>(((y & 0xFFFFu) << 16) | (x & 0xFFFFu));
}

void sendToGame(UINT message, WPARAM wParam, LPARAM lParam)
{
    SendMessageA(foundWindow, message, wParam, lParam);
}

void click(UINT down, UINT up, std::uint32_t x, std::uint32_t y)
{
    const LPARAM point = packPoint(x, y);
    sendToGame(WM_MOUSEMOVE, 0, point);
    sendToGame(down, 0, point);
    sendToGame(up, 0, point);
}

}  // namespace

bool findGameWindow()
{
    if (foundWindow) return true;
    EnumWindows(takeFirstVisibleOfProcess, static_cast<LPARAM>(GetCurrentProcessId()));
    return foundWindow != nullptr;
}

HWND gameWindow()
{
    return foundWindow;
}

bool setHook()
{
    // A keyboard hook left over from a failed second install would otherwise stay in, unrecorded,
    // and keep the real keyboard away from the game after the next unsetHook.
    if (keyboardHook && !unsetHook()) return false;
    const DWORD thread = GetWindowThreadProcessId(foundWindow, nullptr);
    // No module handle: the procedures lie in this process and the hooks are for one of its threads.
    HHOOK keyboard = SetWindowsHookExA(WH_KEYBOARD, keyboardProcedure, nullptr, thread);
    if (!keyboard) return false;
    keyboardHook = keyboard;
    activationHook = SetWindowsHookExA(WH_CBT, activationProcedure, nullptr, thread);
    return activationHook != nullptr;
}

void setHookProcedures(HOOKPROC keyboard, HOOKPROC activation)
{
    keyboardProcedure = keyboard;
    activationProcedure = activation;
}

bool unsetHook()
{
    if (!keyboardHook) return true;
    if (!UnhookWindowsHookEx(keyboardHook)) return false;
    // In the half state there is no activation hook to remove.
    if (activationHook && !UnhookWindowsHookEx(activationHook)) return false;
    keyboardHook = nullptr;
    activationHook = nullptr;
    return true;
}

bool hooksInstalled()
{
    return keyboardHook != nullptr && activationHook != nullptr;
}

void sendKeyDown(std::uint32_t virtualKey)
{
    sendToGame(WM_KEYDOWN, virtualKey, 0);
}

void sendKeyUp(std::uint32_t virtualKey)
{
    sendToGame(WM_KEYUP, virtualKey, 0);
}

void clickLeft(std::uint32_t x, std::uint32_t y)
{
    click(WM_LBUTTONDOWN, WM_LBUTTONUP, x, y);
}

void clickRight(std::uint32_t x, std::uint32_t y)
{
    click(WM_RBUTTONDOWN, WM_RBUTTONUP, x, y);
}

LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code < 0 || code == HC_NOREMOVE) return CallNextHookEx(keyboardHook, code, wParam, lParam);
    return 1;
}

LRESULT CALLBACK cbtHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) return 1;
    return CallNextHookEx(activationHook, code, wParam, lParam);
}
