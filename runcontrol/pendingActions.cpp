// PENDING: hotkey actions of modules that are not in the tree yet. The hotkey table binds the real
// declarations (movie/movieCommands.h, gamelink/addressDialog.h); these bodies only
// keep the library linking until the movie commands and the address dialog land, and
// CMakeLists.txt drops each group as soon as its module defines it. They do nothing at all.
#include "gamelink/addressDialog.h"
#include "movie/movieCommands.h"

#ifdef MIRELUND_PENDING_MOVIE_COMMANDS
void recordMovie(HWND) {}
void playMovie(HWND) {}
void stopMovie(HWND) {}
#endif

#ifdef MIRELUND_PENDING_ADDRESS_DIALOG
void openAddressSetup(HWND) {}
#endif
