// The ten state slots: the run so far saved as mirelund-<slot>.kvx in the replay folder, and loaded again.
// Layer row mirelund_movie_commands.
#pragma once
#include <windows.h>

#include <string>

// The movie file of slot 0..9: the replay folder, "\mirelund-", the slot digit, ".kvx".
std::string slotPath(int slot);

// Writes the run so far (the current movie cut at the frame counter, with the game's snapshot now as its
// end) as a movie to path; false in Free mode (nothing written) or when the write fails, with the reason
// in *reason when one is given. The game's state is the run's only when it has run every row as it is: see
// runRowsAgain, which saveState calls first.
bool saveRunAs(const std::string& path, std::string* reason = nullptr);

// Hotkey action (Shift+F1..F10): saves the run so far into slot 0..9, after running again the rows behind the
// frame counter that the game ran with other inputs than they hold now (runRowsAgain); the outcome goes to the
// status line ("State N save error: rows from R not run again" when they could not be; the replay's own text
// when it diverged, with nothing saved).
void saveState(HWND overlay, int slot);

// Hotkey action (F1..F10): loads slot 0..9 and replays it; the outcome goes to the status line ("State N
// loaded", "State N load error: " and why, or "State N load abandoned, stage restarted" after Escape). A load
// that succeeds while Recording counts a rerecord.
void loadState(HWND overlay, int slot);
