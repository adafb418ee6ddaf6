// The one thread the library starts: it brings the tool up, runs the overlay loop and takes it down, and the
// unload's side of letting it go.
// Layer row mirelund_host.
#pragma once
#include <windows.h>

// Takes the tool over in this process (a copy loaded while another runs it only shows a box saying so),
// makes the lasting entries and starts the controller thread (CreateThread) through its entry; false if it
// cannot.
bool startControllerThread();

// The unload, with the loader's lock held: asks the controller thread to end, hands the game its real
// functions back and waits at most 3000 ms until nothing is inside the library. True when nothing is;
// false when the library has kept itself loaded for the life of the process (pinned): its objects must
// then stay alive too, for the thread that still runs its code.
bool letGoOfTheGame();
