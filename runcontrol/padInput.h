// The pad: the word in effect for the next frame, the typed buttons, and applyPad, which brings the game's
// view of the seven keys to a word by sending it key-ups and key-downs. The live word and the held keys are
// the run's (runcontrol/runState.h). Everything here runs on the controller thread.
// Layer row mirelund_runcontrol.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runcontrol/padWord.h"

// Virtual keys sent for the buttons, in button order: Left, Right, Up, Down, Z, X, C.
extern const std::uint32_t buttonKeys[padButtonCount];

// Sends the key changes the word implies, in button order, each key-up before its key-down, and returns the
// normalised word: a button whose key went down from up reads Press; upper bits pass through unchanged.
PadWord applyPad(PadWord w);

// Whether applyPad(w) would send any key message now (checked against the held keys, nothing sent).
bool padSendsKeys(PadWord w);

// The word of the next frame: the movie's frame at frameIndex while Playing, else livePad. Once the playback
// has ended (playbackEnded) it is livePad, the word the next step applies once it has switched to Free.
PadWord padInEffect();

// buttonState(i) of padInEffect().
ButtonState buttonInEffect(int i);

// Button i to Hold when the word in effect has it Release, else to Release, and the status line says so
// ("Left held", "Z released"); does nothing while Playing.
void toggleButton(int i);

// Button i to Press, and the status line says so ("Down pressed"); does nothing while Playing.
void pressButton(int i);

// Sends a key-up for every key the tool holds down in the game, in button order, and forgets them: the
// game must not keep a key down once the tool lets go of it.
void releaseHeldKeys();

// Hotkey action: toggleButton(i); the window is ignored.
template <int i>
void toggleButtonKey(HWND) {
  toggleButton(i);
}

// Hotkey action: pressButton(i); the window is ignored.
template <int i>
void pressButtonKey(HWND) {
  pressButton(i);
}
