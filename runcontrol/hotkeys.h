// The hotkeys: the fixed table that maps a modifier mask and a virtual key to a command, the dispatch of
// the overlay's key messages, turbo on plain Tab, the hook toggle, and the rule that one command runs at a
// time. Runs on the controller thread.
// Layer row mirelund_overlay.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Modifier bits as the table and modifierMask use them.
constexpr std::uint32_t modAlt = 1;
constexpr std::uint32_t modCtrl = 2;
constexpr std::uint32_t modShift = 4;

// What a command is given: the overlay it runs for, and the key or click that asked for it (none for a command
// the overlay's loop runs by itself, such as the frame step).
struct CommandContext {
  HWND overlay = nullptr;
  UINT message = 0;        // WM_KEYDOWN, WM_LBUTTONDOWN and the like; 0 without an input
  std::uint32_t key = 0;   // the virtual key of a key message
  std::uint32_t mask = 0;  // the modifiers the input came with (modifierMask)
  LPARAM lParam = 0;       // the message's: a click's point in the client area
};

// A command.
using HotkeyAction = void (*)(const CommandContext& context);

struct HotkeyBinding {
  std::uint32_t mask;  // exact modifier mask the row needs (modShift | modCtrl | modAlt, 0 for none)
  std::uint32_t key;   // virtual-key code
  HotkeyAction action;
};

// The table's size; hotkeys.cpp fails to build unless it is exactly the number of rows there.
constexpr int hotkeyCount = 44;

// The overlay's keys, searched in row order; the first row with the same key and exactly the same mask wins.
// The input editor has a table of its own keys (editorKeyTable in editor/inputEditor.cpp); the keys it has no
// row for come to this one.
extern const HotkeyBinding hotkeyTable[hotkeyCount];

// The action of Ctrl+I, which opens and closes the input editor; handed in at start-up (until then the row
// does nothing).
void setInputEditorToggle(void (*toggle)(HWND overlay));

// Shift (4), Ctrl (2) and Alt (1) as they were when the key message being handled was typed (GetKeyState),
// ORed; left and right alike.
std::uint32_t modifierMask();

// The first of the count rows for the key under exactly that mask, or null.
const HotkeyBinding* findKeyRow(const HotkeyBinding* rows, std::size_t count, std::uint32_t mask,
                                std::uint32_t virtualKey);

// The first row of hotkeyTable for the key under exactly that mask, or null.
const HotkeyBinding* findHotkey(std::uint32_t mask, std::uint32_t virtualKey);

// Runs the action with its context as the one command in progress (a hotkey's, a key or click of the input
// editor, the overlay loop's frame step); false, without running it, while another command is in progress: a
// box that command shows still hands the overlay's keys to the dispatch. An exception out of the action ends it there: the run is paused and the
// status line says "Out of memory: paused" (or "Command failed: paused"); it never leaves this call.
bool runCommand(const CommandContext& context, HotkeyAction action);

// A key-down of the overlay: plain Tab turns turbo on; a matching row runs as a command (ignored while
// another one runs), then the overlay paints at once. True when handled (also when ignored); false sends
// the message to the default procedure.
bool dispatchKeyDown(HWND overlay, std::uint32_t virtualKey);

// A key-up of the overlay: plain Tab turns turbo off (true); every other key-up is not handled (false).
bool dispatchKeyUp(HWND overlay, std::uint32_t virtualKey);

// Hotkey action (Ctrl+H): removes the input hooks when both are in, else sets them; reports
// "unsetHook() OK" / "setHook() OK" (or FAILED) on the status line and asks for a repaint.
void toggleHooks(HWND overlay);
