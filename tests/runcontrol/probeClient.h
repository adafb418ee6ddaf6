// Test side of the probe library (probe/probeProtocol.h): loading it into the stand-in game, its commands,
// and the game-side steps the tests need around it (the stage reset by the menu clicks).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/runcontrol/probe/probeProtocol.h"
#include "tests/support/standinProcess.h"

// Loads the probe library into the running game; the overlay window once its test port answers, else null.
HWND loadProbe(const StandinProcess& game, std::string& launcherOutput);

// Sends a probe command to the overlay and returns its result; -1 when the command did not finish in timeoutMs.
LRESULT probe(HWND overlay, ProbeCommand command, WPARAM wParam = 0, LPARAM lParam = 0, DWORD timeoutMs = 60000);

// A ProbeQuery.
std::uint32_t probeValue(HWND overlay, ProbeValue what);

// The frames of the run's movie.
std::vector<std::uint32_t> movieFrames(HWND overlay);

// The key messages the overlay got since the log was cleared.
std::vector<std::uint32_t> keyLog(HWND overlay);

// Restarts the game's stage with the tool's reset clicks and writes the random value back; the probe's
// frame counter goes to 0 and its held keys are forgotten, as the game forgot them. True once the game is playing.
bool resetStage(StandinProcess& game, HWND overlay, std::uint32_t rand);

// The game's ticks with stageTick 1..count of the current stage, from its history ring; false if one is missing.
bool stageTicks(const StandinProcess& game, std::uint32_t count, std::vector<StandinTick>& out);

// Whether the overlay's band from y to y + 16 shows, pixel for pixel over x .. x + width, the text drawn at
// (x, y) black on white in the overlay's font; why says how far it is off.
bool overlayShows(HWND overlay, int x, int y, int width, const std::string& text, std::string& why);

// Puts the keyboard focus on the overlay: from its own thread and through X; true once it is the foreground window.
bool focusOverlay(HWND overlay);
