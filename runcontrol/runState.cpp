#include "runcontrol/runState.h"

#include <windows.h>

#include "overlay/overlayWindow.h"
#include "timing/frameClock.h"

namespace {

std::uint32_t frames = 0;
bool paused = false;
std::uint32_t delayMs = 16;

}  // namespace

std::uint32_t frameIndex() { return frames; }

bool isPaused() { return paused; }

void setPaused(bool value) {
  paused = value;
  requestRepaint();
}

std::uint32_t frameDelay() { return delayMs; }

void setFrameDelay(std::uint32_t ms) { delayMs = ms; }

void stepFrame() {
  // Free running only for now: the game's time moves one frame, paced by real time. Steps in
  // step with the game's clock reads (playing and recording movies) come with the movie modes.
  advanceFrame();
  Sleep(delayMs);
  ++frames;
  requestRepaint();
}
