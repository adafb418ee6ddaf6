// The address dialog of the real mirelund.dll in the stand-in game: opened with a real Ctrl+P on the
// overlay, filled and closed with real keys, judged by the boxes it shows and by what the overlay then
// draws from the game's memory. The game is put on its title card first: the stage is restarted there
// (the player back at x = 2880, the one value the search looks for) and does not tick, so the values
// the overlay shows hold still.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/host/hostRig.h"
#include "tests/support/overlayText.h"
#include "tests/support/standinProcess.h"
#include "tests/support/xinput.h"

namespace {

const int playerBox = 100, searchButton = 105, randBox = 110, stageBox = 120;

std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
  return text;
}

std::string fixed4(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

std::string pair(double a, double b) { return "(" + fixed4(a) + ", " + fixed4(b) + ")"; }

std::string boxText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

class DialogInGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    ASSERT_TRUE(startStandin("--reads 1", game));
    // Menu, retry, yes: the stage restarts and waits on its title card.
    sendGameClick(game.window, true, 550, 260);
    sendGameClick(game.window, false, 550, 260);
    sendGameClick(game.window, false, 270, 255);
    ASSERT_TRUE(waitFor([&] { return game.shared->screen == StandinScreenTitle; }, 5000))
        << game.shared->screen;
    ASSERT_EQ(game.shared->x, 2880.0);

    std::string output;
    ASSERT_EQ(runLauncher("--attach " + std::to_string(game.pid), output), 0u) << output;
    overlay = waitForOverlay(game.pid, 10000);
    ASSERT_NE(overlay, nullptr);
  }
  void TearDown() override {
    closeStandin(game);
    // The pointer is parked in the screen's corner, away from where the next test's dialog opens: a later
    // "mousemove --sync" onto the point it already rests on would wait for a motion that never comes.
    runXdotool("mousemove 1279 1023");
  }

  // Keys into the dialog once it has the keyboard, its focus on one of its controls.
  bool keys(HWND dialog, const std::string& arguments) {
    return focusThroughX(dialog) && waitForFocusInside(dialog) && runXdotool(arguments);
  }

  // Typed into one box, reached by its handle: the box's text is selected, so the keys replace it.
  bool typeInto(HWND dialog, int id, const std::string& text) {
    return focusThroughX(dialog) && waitForFocusInside(dialog) &&
           focusControl(dialog, GetDlgItem(dialog, id)) && runXdotool("type --delay 30 " + text);
  }

  // Ctrl+P on the overlay, held the way a user holds it; the dialog, or null when none came.
  HWND openDialog() {
    if (!focusThroughX(overlay) || !pressKey("p", {"ctrl"})) return nullptr;
    HWND dialog = nullptr;
    waitFor(
        [&] {
          std::vector<HWND> found = windowsOf(game.pid, "#32770", "mirelund preferences");
          if (!found.empty() && IsWindowVisible(found.front())) dialog = found.front();
          return dialog != nullptr;
        },
        5000);
    return dialog;
  }

  bool dialogGone() {
    return waitFor([&] { return windowsOf(game.pid, "#32770", "mirelund preferences").empty(); }, 5000);
  }

  // Pixels of the overlay's line at y that differ from the text drawn there alone; -1 if the capture failed.
  int lineDifference(int y, const std::string& text) {
    const BandMatch match = matchBand(overlay, 0, y, 0, text);
    return match.captured ? match.differing : -1;
  }

  // Waits for the overlay to show exactly that text on the line at y (it repaints every frame, so a
  // capture can catch a paint half done).
  ::testing::AssertionResult showsLine(int y, const std::string& text) {
    int last = -1;
    if (waitFor([&] { return (last = lineDifference(y, text)) == 0; }, 5000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "line " << y << " is not \"" << text << "\": " << last << " pixels differ";
  }

  double gameDouble(std::uint32_t address) {
    double value = 0;
    SIZE_T read = 0;
    ReadProcessMemory(game.process, reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &value,
                      sizeof value, &read);
    return value;
  }

  std::uint32_t gameU32(std::uint32_t address) {
    std::uint32_t value = 0;
    SIZE_T read = 0;
    ReadProcessMemory(game.process, reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &value,
                      sizeof value, &read);
    return value;
  }

  StandinProcess game;
  HWND overlay = nullptr;
};

TEST_F(DialogInGame, SearchFindsThePlayerAndEnterTurnsThePlayerAndShikiPanelsOn) {
  // No player address yet: the player and shiki lines are blank.
  ASSERT_TRUE(showsLine(72, ""));
  ASSERT_TRUE(showsLine(126, ""));

  HWND dialog = openDialog();
  ASSERT_NE(dialog, nullptr) << "Ctrl+P opened no dialog";
  EXPECT_EQ(boxText(dialog, playerBox), "00000000");
  EXPECT_EQ(boxText(dialog, randBox), "00b31ea4");
  EXPECT_EQ(boxText(dialog, stageBox), "00bfb8d8");

  // A click on "search", then Enter from the first box.
  ASSERT_TRUE(focusThroughX(dialog));
  ASSERT_TRUE(clickWindow(GetDlgItem(dialog, searchButton)));
  const std::string found = hex8(game.shared->playerAddress);
  EXPECT_TRUE(waitFor([&] { return boxText(dialog, playerBox) == found; }, 5000))
      << "box shows " << boxText(dialog, playerBox) << ", the game's record is at " << found;
  ASSERT_TRUE(IsWindow(dialog)) << "the search closed the dialog";
  ASSERT_TRUE(focusControl(dialog, GetDlgItem(dialog, playerBox)));
  ASSERT_TRUE(keys(dialog, "key Return"));
  ASSERT_TRUE(dialogGone()) << "Enter left the dialog open";

  EXPECT_TRUE(showsLine(72, "pos: " + pair(game.shared->x, game.shared->y)));
  EXPECT_TRUE(showsLine(90, "vel: " + pair(game.shared->vx, game.shared->vy)));
  const std::uint32_t shiki = game.shared->shikiAddress;
  EXPECT_TRUE(showsLine(126, "shiki pos: " + pair(gameDouble(shiki + 48), gameDouble(shiki + 56))));
  EXPECT_TRUE(showsLine(144, "shiki vel: " + pair(gameDouble(shiki + 64), gameDouble(shiki + 72))));
  // On the title card the shiki is at its start: mode 0 shows no timer limit.
  const std::uint32_t mode = gameU32(shiki + 104), timer = gameU32(shiki + 108), ob = gameU32(shiki + 120);
  ASSERT_EQ(mode, 0u);
  EXPECT_TRUE(
      showsLine(162, "shiki mode: 0, timer=" + std::to_string(timer) + ", ob=" + std::to_string(ob) + "/30"));
}

TEST_F(DialogInGame, EscapeAppliesNothingAndTheDialogOpensAgainWithoutTheEdit) {
  const std::string randLine = "rand: " + std::to_string(game.shared->rand);
  ASSERT_TRUE(showsLine(18, randLine));

  // Typing into the random value's box replaces its text.
  HWND dialog = openDialog();
  ASSERT_NE(dialog, nullptr) << "Ctrl+P opened no dialog";
  ASSERT_TRUE(typeInto(dialog, randBox, "0"));
  ASSERT_TRUE(waitFor([&] { return boxText(dialog, randBox) == "0"; }, 3000)) << boxText(dialog, randBox);
  ASSERT_TRUE(keys(dialog, "key Escape"));
  ASSERT_TRUE(dialogGone()) << "Escape left the dialog open";
  EXPECT_TRUE(showsLine(18, randLine));

  dialog = openDialog();
  ASSERT_NE(dialog, nullptr) << "Ctrl+P opened no dialog the second time";
  EXPECT_EQ(boxText(dialog, randBox), "00b31ea4") << "the cancelled edit came back";
  ASSERT_TRUE(keys(dialog, "key Escape"));
  ASSERT_TRUE(dialogGone()) << "Escape left the dialog open";
}

TEST_F(DialogInGame, EnterAppliesTheEdit) {
  ASSERT_TRUE(showsLine(18, "rand: " + std::to_string(game.shared->rand)));
  HWND dialog = openDialog();
  ASSERT_NE(dialog, nullptr) << "Ctrl+P opened no dialog";
  EXPECT_EQ(boxText(dialog, randBox), "00b31ea4");
  ASSERT_TRUE(typeInto(dialog, randBox, "0"));
  ASSERT_TRUE(waitFor([&] { return boxText(dialog, randBox) == "0"; }, 3000)) << boxText(dialog, randBox);
  ASSERT_TRUE(keys(dialog, "key Return"));
  ASSERT_TRUE(dialogGone()) << "Enter left the dialog open";
  EXPECT_TRUE(showsLine(18, "rand: 0")) << "address 0 reads nothing";
}

}  // namespace
