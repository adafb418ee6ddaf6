// The launcher's headless check of a movie (mirelund-launch --verify): the game is started with MIRELUND_VERIFY
// naming the movie and MIRELUND_VERIFY_RESULT the file the outcome's line goes to; the tool plays the movie
// from its start at full speed with nobody at the keyboard and ends the game with a code that says how it
// went. Controller thread.
// Layer row mirelund_movie_commands.
#pragma once
#include <cstdint>

// The game's exit codes after a check, which the launcher passes on as its own.
constexpr std::uint32_t verifyInSync = 0;   // played to its end, every frame as its trace, the end as its end
constexpr std::uint32_t verifyDesync = 15;  // a frame, or the end, differs: the line names the first
constexpr std::uint32_t verifyCannotPlay = 16;  // the movie cannot be read, or is of another stage

// Whether the game was started for a check.
bool verifyRequested();

// Plays the movie as above and writes the outcome's line to the result file; the exit code to end the game
// with. Nothing is shown in a box meanwhile.
std::uint32_t runVerify();
