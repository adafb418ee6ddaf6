// Test side of the state loads, for the test build of the library and the plain one: loading either, the
// status line read off the screen, the game's events, and the stand-in game's ticks re-simulated from a
// movie. Windows only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "runcontrol/loadSpeed.h"
#include "tests/support/gameFolder.h"
#include "tests/support/portClient.h"
#include "tests/support/standinProcess.h"

// Loads the plain library (true) or the test build (false) into the running game; the overlay once it is
// up (for the test build: once its port's notice came), else null; moves it to the screen's top left corner.
HWND loadLibraryInto(const StandinProcess& game, bool plain, std::string& launcherOutput);

// Makes a fresh game folder and enters it (enterFreshGameFolder), starts the game in it with the arguments,
// placed right of the overlay's corner, and loads the plain library (true) or the test build (false) into it;
// false with why.
bool startInFreshFolder(const std::string& tag, const std::string& args, bool plain, std::string& folder,
                        StandinProcess& game, HWND& overlay, std::string& why);

// Puts the keyboard focus on the overlay (from its own thread through the port of the test build, and through X).
bool focusOverlay(HWND overlay, bool probe);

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

// What the stand-in game does with a movie replayed from its stage start: the buttons held in each tick
// (the pad rules applied to the frames, from no key held) and the state after it; tick i is frame i's.
std::vector<StandinTick> simulateTicks(const Movie& movie);

// The end snapshot a tool reading the game with the given player address (0: none) would take after the ticks.
GameSnapshot snapshotAfter(const Movie& movie, const std::vector<StandinTick>& ticks, bool withPlayer);

// First tick where the two runs differ (keys, rand, x, y, vx, vy bit for bit), or -1.
int firstDifference(const std::vector<StandinTick>& a, const std::vector<StandinTick>& b, std::string& what);

// Frame words of a run that changes its buttons now and then: holds, presses and releases, ending with none.
std::vector<std::uint32_t> sparseWords(std::uint32_t n, std::uint32_t seed);

// The file in the game folder's replay folder where the tool keeps the frames a state load hands the game per read.
std::string loadSpeedPath(const std::string& folder);

// A traced state load in a thread of its own, any box closed meanwhile: the port's answer, and the boxes closed.
struct LoadSeen {
  LRESULT answer = -1;
  int boxes = 0;
};
LoadSeen loadSlotClosingBoxes(HWND overlay, const StandinProcess& game, int slot);

// Dismisses every "mirelund" message box of the process; how many there were.
int dismissBoxes(const StandinProcess& game);
