// The pad: the buttons the user sets (livePad), the word in effect for the next frame, and applyPad,
// which brings the game's view of the seven keys to a word by sending it key-ups and key-downs.
// Everything here runs on the controller thread.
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

// The word of the next frame: the movie's frame at frameIndex while Playing, else livePad. Playing with no
// frame left at frameIndex (after the last frame, or an empty movie) gives livePad, the word the next step
// applies once it has switched to Free; the movie is never read past its end.
PadWord padInEffect();

// buttonState(i) of padInEffect().
ButtonState buttonInEffect(int i);

// The word the user edits; the word in effect whenever no movie plays.
PadWord livePad();

// Replaces livePad and asks for a repaint; does nothing while Playing.
void setLivePad(PadWord w);

// Sets button i of livePad to s and asks for a repaint; does nothing while Playing.
void setLiveButton(int i, ButtonState s);

// Button i to Hold when the word in effect has it Release, else to Release, and the status line says so
// ("Left held", "Z released"); does nothing while Playing.
void toggleButton(int i);

// Button i to Press, and the status line says so ("Down pressed"); does nothing while Playing.
void pressButton(int i);

// Whether the tool has sent the game a key-down for button i that no key-up has followed (heldKeys).
bool heldKey(int i);

// Forgets all seven held keys without sending key-ups (the game forgets them itself when it resets).
void clearHeldKeys();

// Sends a key-up for every key the tool holds down in the game, in button order, and forgets them: the
// game must not keep a key down once the tool lets go of it.
void releaseHeldKeys();

// The game reset's clearing: livePad 0 (in every mode, Playing too) and all held keys forgotten, no key-ups.
void resetPad();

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
