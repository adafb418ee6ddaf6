#include "runcontrol/padInput.h"

#include <string>

#include "gamelink/gameWindow.h"
#include "movie/movie.h"
#include "overlay/statusLine.h"
#include "runcontrol/runState.h"

const std::uint32_t buttonKeys[padButtonCount] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'Z', 'X', 'C'};

PadWord applyPad(PadWord w) {
  PadWord result = w;
  KeyMessage keys[2 * padButtonCount];
  int count = 0;
  for (int i = 0; i < padButtonCount; ++i) {
    // Decide from the word passed in, never from the result being built.
    const ButtonState s = w.buttonState(i);
    const std::uint32_t key = buttonKeys[i];
    if (!heldKey(i)) {
      if (s == ButtonState::Release) continue;
      result.setButtonState(i, ButtonState::Press);
      keys[count++] = {true, key};
      setHeldKey(i, true);
    } else if (s == ButtonState::Release) {
      keys[count++] = {false, key};
      setHeldKey(i, false);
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
    if (heldKey(i) ? s != ButtonState::Hold : s != ButtonState::Release) return true;
  }
  return false;
}

PadWord padInEffect() {
  if (runMode() == RunMode::Playing && !playbackEnded()) return currentMovie().frame(frameIndex());
  return livePad();
}

ButtonState buttonInEffect(int i) { return padInEffect().buttonState(i); }

// A typed button shows on the status line at once, not only in the next frame's display.
void sayButton(int i, ButtonState s) {
  static const char* const names[padButtonCount] = {"Left", "Right", "Up", "Down", "Z", "X", "C"};
  setStatus(std::string(names[i]) + (s == ButtonState::Release ? " released"
                                     : s == ButtonState::Press ? " pressed"
                                                               : " held"));
}

void toggleButton(int i) {
  if (!livePadEditable()) return;
  const ButtonState s = buttonInEffect(i) == ButtonState::Release ? ButtonState::Hold : ButtonState::Release;
  setLiveButton(i, s);
  sayButton(i, s);
}

void pressButton(int i) {
  if (!livePadEditable()) return;
  setLiveButton(i, ButtonState::Press);
  sayButton(i, ButtonState::Press);
}

void releaseHeldKeys() {
  KeyMessage keys[padButtonCount];
  int count = 0;
  for (int i = 0; i < padButtonCount; ++i) {
    if (!heldKey(i)) continue;
    keys[count++] = {false, buttonKeys[i]};
    setHeldKey(i, false);
  }
  sendKeys(keys, count);
}
