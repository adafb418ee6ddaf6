#include "editor/frameJump.h"

#include "gamelink/gameMemory.h"
#include "movie/movie.h"
#include "runcontrol/runState.h"
#include "runcontrol/stateLoad.h"

void leaveRecording(bool rowsAsRun) {
  if (runMode() != RunMode::Recording) return;
  Movie& movie = currentMovie();
  // At the recording's end the game's state is the movie's end, when the game ran its rows as they are; else
  // the end stays the one the movie has.
  if (rowsAsRun && frameIndex() == movie.frameCount()) movie.setEndSnapshot(recordingEndState());
  setRecordingUnsaved(true);
  setRunMode(RunMode::Playing);
}

JumpOutcome jumpToFrame(std::uint32_t frame, bool rowsAsRun) {
  const RunMode mode = runMode();
  if (mode == RunMode::Free) return JumpOutcome::NoMovie;
  const Movie& whole = currentMovie();
  // The state load refuses for the stage alone here: the cut shares the movie's rand and is no longer.
  if (whole.stage() != readStage()) return JumpOutcome::OtherStage;
  const std::uint32_t to = frame < whole.frameCount() ? frame : whole.frameCount();
  leaveRecording(rowsAsRun);
  Movie cut = whole;
  cut.resizeFrames(to);
  // The movie's end snapshot is the game's state after its last frame: anywhere else nothing is known.
  const bool atKnownEnd = to == whole.frameCount() && (mode == RunMode::Playing || rowsAsRun);
  const SeekOutcome outcome = seekMovie(cut, atKnownEnd ? EndCheck::Compare : EndCheck::Skip);
  if (outcome == SeekOutcome::Refused) return JumpOutcome::OtherStage;
  if (outcome == SeekOutcome::Diverged) {
    if (mode == RunMode::Recording) countRerecord();
    setPaused(true);
    return JumpOutcome::Diverged;
  }
  if (outcome != SeekOutcome::Loaded) return JumpOutcome::Stopped;
  // The game has just run every row of the recording as it is: its state at the end is the recording's end.
  if (mode == RunMode::Recording && !atKnownEnd && to == whole.frameCount())
    currentMovie().setEndSnapshot(takeSnapshot());
  // A jump while recording is a state load of the recording: a rerecord.
  if (mode == RunMode::Recording) countRerecord();
  setPaused(true);
  return JumpOutcome::Done;
}
