// Test side of the run-control tests in the stand-in game: the stage reset by the menu clicks, with the test
// build's run state reset to match.
#pragma once
#include <windows.h>

#include <cstdint>

#include "tests/support/standinProcess.h"

// Restarts the game's stage with the tool's reset clicks and writes the random value back; the port's
// frame counter goes to 0 and its held keys are forgotten, as the game forgot them. True once the game is playing.
bool resetStage(StandinProcess& game, HWND overlay, std::uint32_t rand);
