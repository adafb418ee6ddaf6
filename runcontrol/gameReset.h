// Bringing the game back to the start of its stage. Runs on the controller thread and returns only when done.
// Layer row mirelund_runcontrol.
#pragma once

// Resets the game to the start of the current stage with the fixed clicks; clears the frame counter,
// the live pad and the held keys (no key-ups sent); with no player address set, searches for the player and
// sets the address it finds ("player found at 00b40000" or the not-found text on the status line); the
// pause flag ends as it was. Stops between two
// clicks once the waits are cancelled (the unload), the counter and keys left as they were.
void resetGame();
