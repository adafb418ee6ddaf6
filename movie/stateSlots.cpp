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
  try {
    Movie copy = currentMovie();
    // While Playing this drops the frames not played yet; while Recording the count is frameIndex already.
    copy.resizeFrames(frameIndex());
    copy.setEndSnapshot(takeSnapshot());
    return writeMovie(copy, path);
  } catch (...) {
    // No room for the copy or the write's buffers: nothing was written.
    return false;
  }
}

void saveState(HWND, int slot) {
  const bool ok = saveRunAs(slotPath(slot));
  setStatus(slotText(slot) + (ok ? " saved" : " save error"));
  requestRepaint();
}

void loadState(HWND, int slot) {
  Movie state(0, 0);
  bool ok = false;
  try {
    ok = readMovie(state, slotPath(slot)) && seekMovie(state);
  } catch (...) {
    // A state too large for memory is one that cannot be loaded.
  }
  setStatus(slotText(slot) + (ok ? " loaded" : " load error"));
  requestRepaint();
}
