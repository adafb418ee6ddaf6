// PENDING: hotkey actions of modules that are not in the tree yet. The hotkey table binds the real
// declarations (gamelink/addressDialog.h); these bodies only
// keep the library linking until the address dialog lands, and
// CMakeLists.txt drops each group as soon as its module defines it. They do nothing at all.
#include "gamelink/addressDialog.h"

#ifdef MIRELUND_PENDING_ADDRESS_DIALOG
void openAddressSetup(HWND) {}
#endif
