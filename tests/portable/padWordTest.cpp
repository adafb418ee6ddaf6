#include "runcontrol/padWord.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PadWord, DefaultAndRawKeepEveryBit) {
  EXPECT_EQ(PadWord().raw(), 0u);
  for (std::uint32_t raw : {0u, 3u, 0x3FFFu, 0x4000u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(PadWord(raw).raw(), raw);
    PadWord w;
    w = raw;
    EXPECT_EQ(w.raw(), raw);
    w.clear();
    EXPECT_EQ(w.raw(), 0u);
  }
}

TEST(PadWord, ButtonStateReadsTwoBitsPerButtonInOrder) {
  // Left Press, Right Hold, Up Repress, Down Release, Z Press, X Hold, C Repress, upper bits set.
  const PadWord w(0xFFFFC000u | 3u | 1u << 2 | 2u << 4 | 0u << 6 | 3u << 8 | 1u << 10 | 2u << 12);
  const ButtonState expected[padButtonCount] = {
      ButtonState::Press, ButtonState::Hold, ButtonState::Repress, ButtonState::Release,
      ButtonState::Press, ButtonState::Hold, ButtonState::Repress};
  for (int i = 0; i < padButtonCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w.buttonState(i), expected[i]);
  }
}

struct SetCase {
  std::uint32_t before;
  int button;
  ButtonState state;
  std::uint32_t after;
};

TEST(PadWord, SetButtonStateChangesOnlyItsTwoBits) {
  const SetCase cases[] = {
      {0u, 0, ButtonState::Press, 0x3u},
      {0u, 6, ButtonState::Hold, 0x1000u},
      {0x3FFFu, 3, ButtonState::Release, 0x3F3Fu},
      {0x3FFFu, 4, ButtonState::Repress, 0x3EFFu},
      {0xFFFFC000u, 6, ButtonState::Press, 0xFFFFF000u},
      {0x80000003u, 0, ButtonState::Release, 0x80000000u},
      {0xFFFFFFFFu, 1, ButtonState::Hold, 0xFFFFFFF7u},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "before 0x" << c.before << " button " << c.button);
    PadWord w(c.before);
    w.setButtonState(c.button, c.state);
    EXPECT_EQ(w.raw(), c.after);
    EXPECT_EQ(w.buttonState(c.button), c.state);
  }
}

}  // namespace
