// The buttons of one frame: a 32-bit word of seven 2-bit button states (button i in bits 2i..2i+1).
// Bits 14..31 are never set by the tool itself but are kept exactly as they came from a movie file.
// Layer row mirelund_leaves.
#pragma once

#include <cstdint>

// Number of buttons in a word, in index order Left, Right, Up, Down, Z, X, C.
constexpr int padButtonCount = 7;

// What the tool does with a button's key in a frame; the values are the bits stored in movies.
enum class ButtonState : std::uint32_t {
  Release = 0,  // key up
  Hold = 1,     // key kept down (goes down first if it was up)
  Repress = 2,  // like Press, drawn like Hold; only ever comes from a movie file
  Press = 3,    // key released and pressed again (or pressed if it was up)
};

// One frame's buttons; a plain value, copied freely.
class PadWord {
 public:
  // All seven buttons Release, no upper bits.
  constexpr PadWord() = default;
  // Exactly the given bits, upper bits included.
  constexpr explicit PadWord(std::uint32_t raw) : word_(raw) {}

  // Replaces the whole word, upper bits included.
  constexpr PadWord& operator=(std::uint32_t raw) {
    word_ = raw;
    return *this;
  }
  constexpr void clear() { word_ = 0; }
  // The 32-bit word as stored in movie files.
  constexpr std::uint32_t raw() const { return word_; }
  // State of button i (0..6): bits 2i..2i+1.
  constexpr ButtonState buttonState(int i) const { return ButtonState((word_ >> (2 * i)) & 3u); }
  // Replaces bits 2i..2i+1 with s (not masked: pass only the four states); other bits unchanged.
  constexpr void setButtonState(int i, ButtonState s) {
    word_ = (word_ & ~(3u << (2 * i))) | (std::uint32_t(s) << (2 * i));
  }

  friend constexpr bool operator==(PadWord a, PadWord b) { return a.word_ == b.word_; }
  friend constexpr bool operator!=(PadWord a, PadWord b) { return a.word_ != b.word_; }

 private:
  std::uint32_t word_ = 0;
};
