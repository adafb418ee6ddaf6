#include "gamelink/gameWindow.h"

#include <atomic>

#include "gamelink/processWindow.h"

namespace {

HWND foundWindow = nullptr;
// Written by the controller thread, read by the hook procedures on the game's thread.
std::atomic<HHOOK> keyboardHook{nullptr};
std::atomic<HHOOK> activationHook{nullptr};
// A hook procedure must not wait for a lock the controller thread may hold.
static_assert(std::atomic<HHOOK>::is_always_lock_free, "hook handles are read without a lock");

// Removes the recorded hook, if any, and clears its handle once it is gone; false if the removal failed.
bool removeHook(std::atomic<HHOOK>& recorded) {
  const HHOOK hook = recorded.load();
  if (!hook) return true;
  if (!UnhookWindowsHookEx(hook)) return false;
  recorded.store(nullptr);
  return true;
}
// Read on the game's thread.
std::atomic<void (*)()> windowEndNotice{nullptr};
HOOKPROC keyboardProcedure = keyboardHookProc;
HOOKPROC activationProcedure = cbtHookProc;

LPARAM packPoint(std::uint32_t x, std::uint32_t y) {
  return static_cast<LPARAM>(((y & 0xFFFFu) << 16) | (x & 0xFFFFu));
}

void sendToGame(UINT message, WPARAM wParam, LPARAM lParam) {
  SendMessageA(foundWindow, message, wParam, lParam);
}

// A cross-thread SendMessage is a round trip to the game's thread (about 150 us under Wine). Messages sent
// from one thread to another are handled in the order sent, notified ones and waited-for ones alike (one
// queue of sent messages per receiving thread, on Windows and in Wine's server), so of a batch only the
// last is waited for: once the game has handled it, it has handled all before it. The messages carry no
// pointers, which a notify could not take. A notify that fails goes as a waited-for send, and the order
// still holds.
void sendInBatch(UINT message, WPARAM wParam, LPARAM lParam, bool last) {
  if (!last && SendNotifyMessageA(foundWindow, message, wParam, lParam)) return;
  sendToGame(message, wParam, lParam);
}

// The keys whose scan codes come with the extended prefix (0xE0) on a keyboard: the arrows and the block
// above them, the right-hand modifiers, the keypad's divide and Enter's twin, the Windows keys.
bool extendedKey(std::uint32_t virtualKey) {
  switch (virtualKey) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_DIVIDE:
    case VK_NUMLOCK:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS: return true;
    default: return false;
  }
}

// A keyboard's lParam: repeat count 1, the scan code in bits 16-23, bit 24 for an extended key, and on a
// key-up bits 30 (the key was down) and 31 (it is being released).
std::uint32_t keyLParam(std::uint32_t virtualKey, bool down) {
  // Many games take the key from the scan code and look at wParam only when that fails; under Wine a scan
  // code of 0 maps to a key of its own, so without one those games see none of the tool's keys.
  const std::uint32_t scanCode = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC) & 0xFFu;
  std::uint32_t lParam = 1u | scanCode << 16;
  if (extendedKey(virtualKey)) lParam |= 1u << 24;
  // A key-up: the key was down before (bit 30) and is being released (bit 31).
  if (!down) lParam |= 3u << 30;
  return lParam;
}

void click(UINT down, UINT up, std::uint32_t x, std::uint32_t y) {
  const LPARAM point = packPoint(x, y);
  sendInBatch(WM_MOUSEMOVE, 0, point, false);
  sendInBatch(down, 0, point, false);
  sendInBatch(up, 0, point, true);
}

}  // namespace

bool findGameWindow() {
  if (foundWindow) return true;
  foundWindow = firstVisibleWindowOf(GetCurrentProcessId());
  return foundWindow != nullptr;
}

HWND gameWindow() { return foundWindow; }

bool setHook() {
  // A hook left over from a failed install or removal would otherwise stay in, unrecorded, and keep
  // pointing into the library after the next unsetHook.
  if ((keyboardHook.load() || activationHook.load()) && !unsetHook()) return false;
  const DWORD thread = GetWindowThreadProcessId(foundWindow, nullptr);
  // No module handle: the procedures lie in this process and the hooks are for one of its threads.
  HHOOK keyboard = SetWindowsHookExA(WH_KEYBOARD, keyboardProcedure, nullptr, thread);
  if (!keyboard) return false;
  keyboardHook.store(keyboard);
  HHOOK activation = SetWindowsHookExA(WH_CBT, activationProcedure, nullptr, thread);
  activationHook.store(activation);
  return activation != nullptr;
}

void setHookProcedures(HOOKPROC keyboard, HOOKPROC activation) {
  keyboardProcedure = keyboard;
  activationProcedure = activation;
}

void setGameWindowEndNotice(void (*notice)()) { windowEndNotice.store(notice); }

bool unsetHook() {
  // Each hook that is gone is forgotten at once, so a failure on the other leaves only that one recorded.
  if (!removeHook(keyboardHook)) return false;
  return removeHook(activationHook);
}

bool hooksInstalled() { return keyboardHook.load() != nullptr && activationHook.load() != nullptr; }

HookHandles recordedHooks() { return {keyboardHook.load(), activationHook.load()}; }

void sendKeyDown(std::uint32_t virtualKey) {
  sendToGame(WM_KEYDOWN, virtualKey, static_cast<LPARAM>(keyLParam(virtualKey, true)));
}

void sendKeyUp(std::uint32_t virtualKey) {
  sendToGame(WM_KEYUP, virtualKey, static_cast<LPARAM>(keyLParam(virtualKey, false)));
}

void sendKeys(const KeyMessage* keys, int count) {
  for (int i = 0; i < count; ++i) {
    const KeyMessage& k = keys[i];
    sendInBatch(k.down ? WM_KEYDOWN : WM_KEYUP, k.virtualKey,
                static_cast<LPARAM>(keyLParam(k.virtualKey, k.down)), i + 1 == count);
  }
}

void clickLeft(std::uint32_t x, std::uint32_t y) { click(WM_LBUTTONDOWN, WM_LBUTTONUP, x, y); }

void clickRight(std::uint32_t x, std::uint32_t y) { click(WM_RBUTTONDOWN, WM_RBUTTONUP, x, y); }

// The hook procedures run inside the game's message loop: nothing may leave them as an exception.

LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
  try {
    if (code < 0 || code == HC_NOREMOVE) return CallNextHookEx(keyboardHook.load(), code, wParam, lParam);
    return 1;
  } catch (...) {
    return 1;
  }
}

LRESULT CALLBACK cbtHookProc(int code, WPARAM wParam, LPARAM lParam) {
  try {
    if (code == HCBT_ACTIVATE) return 1;
    if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == foundWindow) {
      if (void (*notice)() = windowEndNotice.load()) notice();
    }
    return CallNextHookEx(activationHook.load(), code, wParam, lParam);
  } catch (...) {
    return 0;
  }
}
