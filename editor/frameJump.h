// Bringing the game to a frame of the movie in use: the movie cut at that frame is replayed from the stage's
// reset by the state load, and the run waits there, paused. Runs on the controller thread.
#pragma once

#include <cstdint>

// What became of a jump.
enum class JumpOutcome {
  Done,        // the game is at the frame, paused
  NoMovie,     // no movie in use (Free): nothing changed
  OtherStage,  // the game is on another stage than the movie's: nothing changed
  Stopped,     // abandoned with Escape or cut short by an unload: the game is back at the stage's start
  Diverged,    // the game went another way than the movie's trace: paused just after the first frame that
               // differs, which the status line names
};

// Jumps to frame (the movie's end when it is past it). Playing keeps the whole movie and checks the end
// snapshot only at the movie's end; Recording goes on from the frame with the recording cut there, and counts
// a rerecord.
JumpOutcome jumpToFrame(std::uint32_t frame);
