#include "runcontrol/padInput.h"

#include <string>

#include "gamelink/gameWindow.h"
#include "movie/movie.h"
#include "overlay/statusLine.h"
#include "runcontrol/runState.h"

const std::uint32_t buttonKeys[padButtonCount] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'Z', 'X', 'C'};

namespace {

bool held[padButtonCount] = {};
PadWord live;

bool editable() { return runMode() != RunMode::Playing; }

}  // namespace

PadWord applyPad(PadWord w) {
  PadWord result = w;
  KeyMessage keys[2 * padButtonCount];
  int count = 0;
  for (int i = 0; i < padButtonCount; ++i) {
    // Decide from the word passed in, never from the result being built.
    const ButtonState s = w.buttonState(i);
    const std::uint32_t key = buttonKeys[i];
    if (!held[i]) {
      if (s == ButtonState::Release) continue;
      result.setButtonState(i, ButtonState::Press);
      keys[count++] = {true, key};
      held[i] = true;
    } else if (s == ButtonState::Release) {
      keys[count++] = {false, key};
      held[i] = false;
    } else if (s != ButtonState::Hold) {
      keys[count++] = {false, key};
      keys[count++] = {true, key};
    }
  }
  // One batch: the game has handled all of them once it returns.
  sendKeys(keys, count);
  return result;
}

bool padSendsKeys(PadWord w) {
  // The table above read the other way round: a button sends nothing only when up and Release, or down and Hold.
  for (int i = 0; i < padButtonCount; ++i) {
    const ButtonState s = w.buttonState(i);
    if (held[i] ? s != ButtonState::Hold : s != ButtonState::Release) return true;
  }
  return false;
}

PadWord padInEffect() {
  if (runMode() == RunMode::Playing) {
    const Movie& movie = currentMovie();
    if (frameIndex() < movie.frameCount()) return movie.frame(frameIndex());
  }
  return live;
}

ButtonState buttonInEffect(int i) { return padInEffect().buttonState(i); }

PadWord livePad() { return live; }

void setLivePad(PadWord w) {
  if (!editable()) return;
  live = w;
  requestRepaint();
}

void setLiveButton(int i, ButtonState s) {
  if (!editable()) return;
  live.setButtonState(i, s);
  requestRepaint();
}

// A typed button shows on the status line at once, not only in the next frame's display.
void sayButton(int i, ButtonState s) {
  static const char* const names[padButtonCount] = {"Left", "Right", "Up", "Down", "Z", "X", "C"};
  setStatus(std::string(names[i]) + (s == ButtonState::Release ? " released"
                                     : s == ButtonState::Press ? " pressed"
                                                               : " held"));
}

void toggleButton(int i) {
  if (!editable()) return;
  const ButtonState s = buttonInEffect(i) == ButtonState::Release ? ButtonState::Hold : ButtonState::Release;
  setLiveButton(i, s);
  sayButton(i, s);
}

void pressButton(int i) {
  if (!editable()) return;
  setLiveButton(i, ButtonState::Press);
  sayButton(i, ButtonState::Press);
}

bool heldKey(int i) { return held[i]; }

void clearHeldKeys() {
  for (bool& flag : held) flag = false;
}

void releaseHeldKeys() {
  KeyMessage keys[padButtonCount];
  int count = 0;
  for (int i = 0; i < padButtonCount; ++i) {
    if (!held[i]) continue;
    keys[count++] = {false, buttonKeys[i]};
    held[i] = false;
  }
  sendKeys(keys, count);
}

void resetPad() {
  live.clear();
  clearHeldKeys();
  requestRepaint();
}
