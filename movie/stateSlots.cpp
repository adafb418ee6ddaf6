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

}  // namespace

std::string slotPath(int slot) {
  return replayDirectory() + "\\mirelund-" + toDec(static_cast<std::uint32_t>(slot)) + ".kvx";
}

bool saveRunAs(const std::string& path) {
  if (runMode() == RunMode::Free) return false;
  Movie copy = currentMovie();
  // While Playing this drops the frames not played yet; while Recording the count is frameIndex already.
  copy.resizeFrames(frameIndex());
  copy.setEndSnapshot(takeSnapshot());
  return writeMovie(copy, path);
}

void saveState(HWND, int slot) {
  const bool ok = saveRunAs(slotPath(slot));
  setStatus(slotText(slot) + (ok ? " saved" : " save error"));
  requestRepaint();
}

void loadState(HWND, int slot) {
  Movie state(0, 0);
  const SeekOutcome outcome = readMovie(state, slotPath(slot)) ? seekMovie(state) : SeekOutcome::Refused;
  const char* result = " load error";
  if (outcome == SeekOutcome::Loaded) result = " loaded";
  if (outcome == SeekOutcome::Abandoned) result = " load abandoned, stage restarted";
  setStatus(slotText(slot) + result);
  requestRepaint();
}
