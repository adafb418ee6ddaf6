// Bringing the game to a frame of the movie in use: the movie cut at that frame is replayed from the stage's
// reset by the state load, and the run waits there, paused. Runs on the controller thread.
// Layer row mirelund_editor_jump.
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

// While Recording: the recording becomes a playback of the whole movie at the frame counter (recordingUnsaved
// set), its end snapshot the game's state when the counter is at its end and rowsAsRun says the game ran every
// row as the movie now holds it (else the end stays as it was, unknown). Nothing otherwise.
void leaveRecording(bool rowsAsRun);

// Jumps to frame (the movie's end when it is past it), keeping the whole movie and checking the end snapshot only
// at the movie's end (a recording's only when rowsAsRun; when not, a jump there takes the game's state after it
// as the end). Recording first becomes Playing (leaveRecording), and the jump counts a rerecord; Alt+R takes over
// from the frame as from any playback.
JumpOutcome jumpToFrame(std::uint32_t frame, bool rowsAsRun);
