#include "runcontrol/hotkeys.h"

#include <new>
#include <stdexcept>
#include <string>

#include "gamelink/addressDialog.h"
#include "gamelink/gameWindow.h"
#include "movie/movieCommands.h"
#include "movie/stateSlots.h"
#include "overlay/statusLine.h"
#include "runcontrol/frameStep.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"

namespace {

// The commands of the modules below need the overlay alone.
template <void (*command)(HWND overlay)>
void onOverlay(const CommandContext& context) {
  command(context.overlay);
}

template <int slot>
void loadSlotKey(const CommandContext& context) {
  loadState(context.overlay, slot);
}

template <int slot>
void saveSlotKey(const CommandContext& context) {
  saveState(context.overlay, slot);
}

// The key state that goes with the message being handled, not the keyboard's now: a chord typed while the
// thread was busy is handled after its modifier was let go, and must still run as typed.
bool down(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// The editor lies above the dispatch, whose keys it hands back, so its toggle comes in at start-up.
void (*editorToggle)(HWND overlay) = nullptr;

void toggleInputEditorKey(const CommandContext& context) {
  if (editorToggle) editorToggle(context.overlay);
}

// What a command that threw left behind is not known: the run stops where it is and the user is told.
void stopAfterFailure(const char* text) {
  setPaused(true);
  try {
    setStatus(text);
  } catch (...) {
    // No room even for the text: the pause mark still shows that the run stopped.
  }
  requestRepaint();
}

}  // namespace

constexpr HotkeyBinding hotkeyTable[hotkeyCount] = {
    {0, 'A', onOverlay<toggleButtonKey<0>>},
    {modShift, 'A', onOverlay<pressButtonKey<0>>},
    {0, 'D', onOverlay<toggleButtonKey<1>>},
    {modShift, 'D', onOverlay<pressButtonKey<1>>},
    {0, 'W', onOverlay<toggleButtonKey<2>>},
    {modShift, 'W', onOverlay<pressButtonKey<2>>},
    {0, 'S', onOverlay<toggleButtonKey<3>>},
    {modShift, 'S', onOverlay<pressButtonKey<3>>},
    {0, 'Z', onOverlay<toggleButtonKey<4>>},
    {modShift, 'Z', onOverlay<pressButtonKey<4>>},
    {0, 'X', onOverlay<toggleButtonKey<5>>},
    {modShift, 'X', onOverlay<pressButtonKey<5>>},
    {0, 'C', onOverlay<toggleButtonKey<6>>},
    {modShift, 'C', onOverlay<pressButtonKey<6>>},
    {0, VK_OEM_5, onOverlay<frameAdvanceKey>},
    {0, VK_PAUSE, onOverlay<pauseKey>},
    {modShift, VK_TAB, onOverlay<turboToggle>},
    {modAlt, 'P', onOverlay<playMovie>},
    {modAlt, 'R', onOverlay<recordMovie>},
    {modAlt, 'Q', onOverlay<stopMovie>},
    {0, VK_F1, loadSlotKey<0>},
    {0, VK_F2, loadSlotKey<1>},
    {0, VK_F3, loadSlotKey<2>},
    {0, VK_F4, loadSlotKey<3>},
    {0, VK_F5, loadSlotKey<4>},
    {0, VK_F6, loadSlotKey<5>},
    {0, VK_F7, loadSlotKey<6>},
    {0, VK_F8, loadSlotKey<7>},
    {0, VK_F9, loadSlotKey<8>},
    {0, VK_F10, loadSlotKey<9>},
    {modShift, VK_F1, saveSlotKey<0>},
    {modShift, VK_F2, saveSlotKey<1>},
    {modShift, VK_F3, saveSlotKey<2>},
    {modShift, VK_F4, saveSlotKey<3>},
    {modShift, VK_F5, saveSlotKey<4>},
    {modShift, VK_F6, saveSlotKey<5>},
    {modShift, VK_F7, saveSlotKey<6>},
    {modShift, VK_F8, saveSlotKey<7>},
    {modShift, VK_F9, saveSlotKey<8>},
    {modShift, VK_F10, saveSlotKey<9>},
    {modCtrl, 'P', onOverlay<openAddressSetup>},
    {modCtrl, 'H', onOverlay<toggleHooks>},
    {modCtrl, 'I', toggleInputEditorKey},
    {0, VK_F11, onOverlay<paceKey>},
};

namespace {

// More rows than hotkeyCount do not build; fewer would leave empty rows at the end, which findHotkey(0, 0)
// would find and run.
constexpr bool everyRowBound() {
  for (const HotkeyBinding& row : hotkeyTable) {
    if (row.key == 0 || row.action == nullptr) return false;
  }
  return true;
}
static_assert(everyRowBound(), "hotkeyCount is more than the rows of hotkeyTable");

}  // namespace

void setInputEditorToggle(void (*toggle)(HWND overlay)) { editorToggle = toggle; }

std::uint32_t modifierMask() {
  // One look at the thread's key state for all three: under Wine each look is a server round trip, about a
  // game pass, and a frame advance key waits for it.
  BYTE keys[256];
  if (!GetKeyboardState(keys))
    return (down(VK_SHIFT) ? modShift : 0) | (down(VK_CONTROL) ? modCtrl : 0) | (down(VK_MENU) ? modAlt : 0);
  std::uint32_t mask = 0;
  if (keys[VK_SHIFT] & 0x80) mask |= modShift;
  if (keys[VK_CONTROL] & 0x80) mask |= modCtrl;
  if (keys[VK_MENU] & 0x80) mask |= modAlt;
  return mask;
}

const HotkeyBinding* findKeyRow(const HotkeyBinding* rows, std::size_t count, std::uint32_t mask,
                                std::uint32_t virtualKey) {
  for (std::size_t i = 0; i < count; ++i) {
    if (rows[i].key == virtualKey && rows[i].mask == mask) return &rows[i];
  }
  return nullptr;
}

const HotkeyBinding* findHotkey(std::uint32_t mask, std::uint32_t virtualKey) {
  return findKeyRow(hotkeyTable, hotkeyCount, mask, virtualKey);
}

bool runCommand(const CommandContext& context, HotkeyAction action) {
  if (commandInProgress()) return false;
  setCommandInProgress(true);
  try {
    action(context);
  } catch (const std::bad_alloc&) {
    stopAfterFailure("Out of memory: paused");
  } catch (const std::length_error&) {
    // A container asked for more than the address space holds.
    stopAfterFailure("Out of memory: paused");
  } catch (...) {
    stopAfterFailure("Command failed: paused");
  }
  setCommandInProgress(false);
  return true;
}

bool dispatchKeyDown(HWND overlay, std::uint32_t virtualKey) {
  const std::uint32_t mask = modifierMask();
  if (virtualKey == VK_TAB && mask == 0) {
    // Held Tab is turbo: no table search and no paint, so auto-repeat costs nothing.
    turboOn(overlay);
    return true;
  }
  const HotkeyBinding* row = findHotkey(mask, virtualKey);
  if (!row) return false;
  // A key that would start a second command is swallowed, not handed to the default procedure.
  if (!runCommand(CommandContext{overlay, WM_KEYDOWN, virtualKey, mask, 0}, row->action)) return true;
  repaintNow();
  return true;
}

bool dispatchKeyUp(HWND overlay, std::uint32_t virtualKey) {
  if (virtualKey != VK_TAB || modifierMask() != 0) return false;
  turboOff(overlay);
  return true;
}

void toggleHooks(HWND) {
  // The status texts name the functions, "unsetHook() OK" and the like, as the README's fixed texts have
  // them: kept on purpose.
  std::string text;
  if (hooksInstalled())
    text = std::string("unsetHook() ") + (unsetHook() ? "OK" : "FAILED");
  else
    text = std::string("setHook() ") + (setHook() ? "OK" : "FAILED");
  setStatus(text);
  requestRepaint();
}
