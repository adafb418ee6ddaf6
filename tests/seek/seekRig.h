// Test side of the seek probe (probe/seekPort.h) and of the plain library: the game's own folder with its
// replay folder, loading either library, hotkeys as X key events, the status line read off the screen, the
// game's ticks and events, and the stand-in game's ticks re-simulated from a movie. Windows only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "tests/seek/probe/seekPort.h"
#include "tests/support/standinProcess.h"

// A fresh folder with a "replay" folder in it, made the current directory so that a game started next
// works in it; the folder's Windows path, or empty on failure.
std::string enterFreshGameFolder(const std::string& tag);

// The file of a state slot inside a game folder from enterFreshGameFolder.
std::string slotFile(const std::string& gameFolder, int slot);

// Whether a file exists.
bool fileExists(const std::string& path);

// Loads the plain library (true) or the seek probe (false) into the running game; the overlay once it is
// up (for the probe: once its port answers), else null; moves it to the screen's top left corner.
HWND loadLibraryInto(const StandinProcess& game, bool plain, std::string& launcherOutput);

// Sends a port command and returns its result; -1 when it did not finish within timeoutMs.
LRESULT port(HWND overlay, SeekCommand command, WPARAM wParam = 0, DWORD timeoutMs = 120000);

// A SeekQuery.
std::uint32_t portValue(HWND overlay, SeekValue what);

// Puts the keyboard focus on the overlay (from its own thread when the probe is in, and through X).
bool focusOverlay(HWND overlay, bool probe);

// Presses one X key while holding the modifiers (X key names, e.g. "shift").
bool pressKey(const std::vector<std::string>& modifiers, const std::string& key);

// Whether the overlay's status line (x 0..299, y 318..333) shows exactly the text as the overlay draws it; why says otherwise.
bool statusShows(HWND overlay, const std::string& text, std::string& why);

// Whether the status line begins with the text as the overlay draws it (what follows it is not looked at).
bool statusBegins(HWND overlay, const std::string& text);

// The status line's pixels (x 0..299, y 318..333), empty when the overlay could not be captured.
std::vector<std::uint32_t> statusPixels(HWND overlay);

// Polls statusShows until it holds or timeoutMs passes.
bool waitForStatus(HWND overlay, const std::string& text, std::string& why, DWORD timeoutMs = 20000);

// The game's events with a sequence number above seq, in order.
std::vector<StandinEvent> eventsAfter(const StandinShared* shared, std::uint32_t seq);

// The game's ticks of the current stage with stageTick first..last; false if one is missing.
bool stageTicks(const StandinProcess& game, std::uint32_t first, std::uint32_t last, std::vector<StandinTick>& out);

// What the stand-in game does with a movie replayed from its stage start: the buttons held in each tick
// (the pad rules applied to the frames, from no key held) and the state after it; tick i is frame i's.
std::vector<StandinTick> simulateTicks(const Movie& movie);

// The end snapshot a tool reading the game with the given player address (0: none) would take after the ticks.
GameSnapshot snapshotAfter(const Movie& movie, const std::vector<StandinTick>& ticks, bool withPlayer);

// First tick where the two runs differ (keys, rand, x, y, vx, vy bit for bit), or -1.
int firstDifference(const std::vector<StandinTick>& a, const std::vector<StandinTick>& b, std::string& what);

// Frame words of a run that changes its buttons now and then: holds, presses and releases, ending with none.
std::vector<std::uint32_t> sparseWords(std::uint32_t n, std::uint32_t seed);

// Dismisses every "mirelund" message box of the process; how many there were.
int dismissBoxes(const StandinProcess& game);
