#include "movie/stateSlots.h"

#include "gamelink/gameMemory.h"
#include "movie/movie.h"
#include "movie/movieCommands.h"
#include "movie/movieFile.h"
#include "overlay/numberText.h"
#include "overlay/statusLine.h"
#include "runcontrol/runState.h"
#include "runcontrol/stateLoad.h"

namespace {

std::string slotText(int slot) { return "State " + toDec(static_cast<std::uint32_t>(slot)); }

std::string withReason(const std::string& reason) { return reason.empty() ? "" : ": " + reason; }

const char* refusalReason(SeekRefusal refusal) {
  switch (refusal) {
    case SeekRefusal::OtherStage: return "another stage";
    case SeekRefusal::OtherRun: return "another run";
    case SeekRefusal::Longer: return "longer than the movie";
    case SeekRefusal::None: break;
  }
  return "";
}

}  // namespace

std::string slotPath(int slot) {
  return replayDirectory() + "\\mirelund-" + toDec(static_cast<std::uint32_t>(slot)) + ".kvx";
}

bool saveRunAs(const std::string& path, std::string* reason) {
  if (runMode() == RunMode::Free) {
    if (reason) *reason = "no movie in use";
    return false;
  }
  try {
    Movie copy = currentMovie();
    // While Playing this drops the frames not played yet; while Recording the count is frameIndex already.
    copy.resizeFrames(frameIndex());
    copy.trace().cut(traceDivergedAt());
    copy.setEndSnapshot(takeSnapshot());
    return writeMovieReporting(copy, path, reason);
  } catch (...) {
    // No room for the copy or the write's buffers: nothing was written.
    if (reason) *reason = "out of memory";
    return false;
  }
}

void saveState(HWND, int slot) {
  // The state is the game's: the rows behind the frame counter are run as they are first.
  const std::uint32_t notRun = firstRowNotRunAgain();
  const RowsRunAgain ran = runRowsAgain();
  // The status line says where the game went another way.
  if (ran == RowsRunAgain::Diverged) return;
  if (ran == RowsRunAgain::NotRun) {
    setStatus(slotText(slot) + " save error: rows from " + toDec(notRun) + " not run again");
    requestRepaint();
    return;
  }
  std::string reason;
  const bool ok = saveRunAs(slotPath(slot), &reason);
  setStatus(slotText(slot) + (ok ? " saved" : " save error" + withReason(reason)));
  requestRepaint();
}

void loadState(HWND, int slot) {
  const bool recording = runMode() == RunMode::Recording;
  Movie state(0, 0);
  MovieReadFailure failure;
  bool read = false;
  SeekOutcome outcome = SeekOutcome::Refused;
  std::string reason;
  try {
    read = readMovieReporting(state, slotPath(slot), &failure);
    if (read) outcome = seekMovie(state);
    // A refusal changes nothing, so the checks still say which one failed.
    if (outcome == SeekOutcome::Refused && read) reason = refusalReason(seekRefusal(state));
  } catch (...) {
    // A state too large for memory is one that cannot be loaded.
    reason = "out of memory";
  }
  if (reason.empty() && !read) {
    const bool emptySlot = failure.problem == MovieReadProblem::Missing && !failure.sideFile;
    reason = emptySlot ? "empty slot" : readFailureReason(failure);
  }
  std::string result = " load error" + withReason(reason);
  if (outcome == SeekOutcome::Loaded) {
    result = " loaded";
    if (recording) countRerecord();
  }
  if (outcome == SeekOutcome::Abandoned) result = " load abandoned, stage restarted";
  if (outcome == SeekOutcome::Diverged) {
    // The load ended early at a frame that differs from the state's trace; the status line says which.
    if (recording) countRerecord();
    requestRepaint();
    return;
  }
  setStatus(slotText(slot) + result);
  requestRepaint();
}
