#include "gamelink/addressDialog.h"

#include <cstdint>

#include "gamelink/addressText.h"
#include "gamelink/gameMemory.h"
#include "host/libraryModule.h"
#include "overlay/numberText.h"
#include "overlay/statusLine.h"

namespace {

const int playerBox = 100;
const int searchButton = 105;
const int randBox = 110;
const int stageBox = 120;

void showAddress(HWND dialog, int id, std::uint32_t address) {
  SetDlgItemTextA(dialog, id, toHex(address, 8, true).c_str());
}

// A box that does not parse keeps its setting; the others still apply.
void applyBox(HWND dialog, int id, void (*set)(std::uint32_t)) {
  std::uint32_t value = 0;
  if (parseUnsigned(dialogItemText(dialog, id), value, 16)) set(value);
}

}  // namespace

std::string dialogItemText(HWND dialog, int id) {
  char buffer[1024];
  const UINT length = GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  if (length == 0) return std::string();
  return std::string(buffer, length < sizeof buffer ? length : sizeof buffer - 1);
}

namespace {

INT_PTR handleDialogMessage(HWND dialog, UINT message, WPARAM wParam) {
  if (message == WM_INITDIALOG) {
    showAddress(dialog, playerBox, playerAddress());
    showAddress(dialog, randBox, randAddress());
    showAddress(dialog, stageBox, stageAddress());
    return TRUE;  // the system puts the focus in the first box
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case searchButton: {
      std::uint32_t found = 0;
      if (searchPlayerObject(found)) {
        showAddress(dialog, playerBox, found);
      } else {
        // The box keeps its text; the overlay behind the dialog says why.
        setStatus(playerNotFoundText);
        requestRepaint();
      }
      return TRUE;
    }
    case IDOK:
      applyBox(dialog, playerBox, setPlayerAddress);
      applyBox(dialog, randBox, setRandAddress);
      applyBox(dialog, stageBox, setStageAddress);
      EndDialog(dialog, 0);
      return TRUE;
    case IDCANCEL: EndDialog(dialog, 0); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK addressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // An exception cannot pass through the dialog manager that called us: a step that fails for want of
  // memory (the search, reading a box) stops where it is, and the dialog stays open.
  try {
    return handleDialogMessage(dialog, message, wParam);
  } catch (...) {
    return message == WM_COMMAND || message == WM_INITDIALOG ? TRUE : FALSE;
  }
}

void openAddressSetup(HWND owner) { DialogBoxParamA(libraryModule(), "PREF", owner, addressDialogProc, 0); }
