#include "movie/stateSlots.h"

#include "gamelink/gameMemory.h"
#include "movie/movie.h"
#include "movie/movieCommands.h"
#include "movie/movieFile.h"
#include "overlay/numberText.h"
#include "overlay/overlayWindow.h"
#include "runcontrol/gameReset.h"
#include "runcontrol/runState.h"

namespace {

std::string slotText(int slot) { return "State " + toDec(static_cast<std::uint32_t>(slot)); }

std::string withReason(const std::string& reason) { return reason.empty() ? "" : ": " + reason; }

}  // namespace

std::string slotPath(int slot) {
  return replayDirectory() + "\\mirelund-" + toDec(static_cast<std::uint32_t>(slot)) + ".kvx";
}

bool saveRunAs(const std::string& path, std::string* reason) {
  if (runMode() == RunMode::Free) return false;
  Movie copy = currentMovie();
  // While Playing this drops the frames not played yet; while Recording the count is frameIndex already.
  copy.resizeFrames(frameIndex());
  copy.setEndSnapshot(takeSnapshot());
  return writeMovieReporting(copy, path, reason);
}

void saveState(HWND, int slot) {
  std::string reason;
  const bool ok = saveRunAs(slotPath(slot), &reason);
  setStatus(slotText(slot) + (ok ? " saved" : " save error" + withReason(reason)));
  requestRepaint();
}

void loadState(HWND, int slot) {
  Movie state(0, 0);
  MovieReadFailure failure;
  const bool read = readMovieReporting(state, slotPath(slot), &failure);
  const bool ok = read && seekMovie(state);
  // An empty slot is no fault of a file: it keeps the plain text, as does a state the seek refuses.
  const bool emptySlot = !read && failure.problem == MovieReadProblem::Missing && !failure.sideFile;
  const std::string reason = read || emptySlot ? "" : readFailureReason(failure);
  setStatus(slotText(slot) + (ok ? " loaded" : " load error" + withReason(reason)));
  requestRepaint();
}
