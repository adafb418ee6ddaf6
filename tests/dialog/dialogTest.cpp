// The address dialog in a test program: openAddressSetup runs on a thread of its own (as on the
// controller thread, the dialog's modal loop runs there), the test drives the dialog from outside
// with messages and with real X key events, then reads the settings the dialog left.
// This program is built with the PREF template in its own resources; the library's code is linked into
// it, so the module the dialog comes from (host/libraryModule.h) is the executable.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "gamelink/addressDialog.h"
#include "gamelink/gameMemory.h"
#include "tests/gamelink/testMemory.h"
#include "tests/support/xinput.h"

namespace {

const int playerBox = 100, searchButton = 105, randBox = 110, stageBox = 120;
const char* const dialogTitle = "mirelund preferences";

// Settings that are neither the defaults nor 0, so that "left as it was" shows.
const std::uint32_t startPlayer = 0x11110000u, startRand = 0x22220000u, startStage = 0x33330000u;

std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
  return text;
}

std::string boxText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

void setBox(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }

void click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

struct DialogThread {
  std::function<void()> prepare;  // runs on the dialog's thread before the dialog opens
  HWND owner = nullptr;
  DWORD threadId = 0;
  HANDLE thread = nullptr;
  HANDLE ownerReady = nullptr;
  bool ownerEnabledAfter = false;  // the owner's state right after openAddressSetup returned
};

DWORD WINAPI dialogThreadMain(void* parameter) {
  DialogThread& run = *static_cast<DialogThread*>(parameter);
  if (run.prepare) run.prepare();
  run.owner = CreateWindowExA(0, "STATIC", "dialog owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 400,
                              300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetEvent(run.ownerReady);
  if (!run.owner) return 1;
  openAddressSetup(run.owner);
  run.ownerEnabledAfter = IsWindowEnabled(run.owner) != FALSE;
  DestroyWindow(run.owner);
  return 0;
}

struct FindDialog {
  HWND found = nullptr;
};

BOOL CALLBACK findDialogWindow(HWND window, LPARAM parameter) {
  char className[64] = {}, title[64] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, title, sizeof title);
  if (std::strcmp(className, "#32770") == 0 && std::strcmp(title, dialogTitle) == 0) {
    reinterpret_cast<FindDialog*>(parameter)->found = window;
    return FALSE;
  }
  return TRUE;
}

class AddressDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    setPlayerAddress(startPlayer);
    setRandAddress(startRand);
    setStageAddress(startStage);
  }
  void TearDown() override { finish(); }

  // Closes a dialog still open, waits for its thread and releases what the case made.
  void finish() {
    if (run.thread) {
      if (dialog && IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      WaitForSingleObject(run.thread, 10000);
      CloseHandle(run.thread);
    }
    if (run.ownerReady) CloseHandle(run.ownerReady);
    releaseArena(arena);
    run = DialogThread();
    dialog = nullptr;
  }

  bool waitForText(int id, const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
      if (boxText(dialog, id) == text) return true;
      Sleep(1);
    }
    return false;
  }

  // Starts the dialog thread and waits for the dialog; null when it did not appear.
  HWND open(std::function<void()> prepare = nullptr) {
    run.prepare = std::move(prepare);
    run.ownerReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    run.thread = CreateThread(nullptr, 0, dialogThreadMain, &run, 0, &run.threadId);
    if (!run.thread || WaitForSingleObject(run.ownerReady, 10000) != WAIT_OBJECT_0 || !run.owner)
      return nullptr;
    for (int i = 0; i < 10000 && !dialog; ++i) {
      FindDialog find;
      EnumThreadWindows(run.threadId, findDialogWindow, reinterpret_cast<LPARAM>(&find));
      if (find.found && IsWindowVisible(find.found))
        dialog = find.found;
      else
        Sleep(1);
    }
    return dialog;
  }

  // Whether openAddressSetup returned (the dialog closed) within the time.
  bool closed(DWORD timeoutMs = 5000) { return WaitForSingleObject(run.thread, timeoutMs) == WAIT_OBJECT_0; }

  void expectSettings(std::uint32_t player, std::uint32_t rand, std::uint32_t stage) {
    EXPECT_EQ(hex8(playerAddress()), hex8(player));
    EXPECT_EQ(hex8(randAddress()), hex8(rand));
    EXPECT_EQ(hex8(stageAddress()), hex8(stage));
  }

  // Test memory below the search limit; the marker is planted from the dialog's thread, whose stack the
  // search leaves out, so that no stray copy stays on this thread's stack.
  std::function<void()> plantMarkers(int count) {
    return [this, count] {
      arena = reserveArena(0x01000000u, 0x05000000u, 0x10000u);
      if (!arena.base || !commitPages(arena.base, 0x10000u)) return;
      const double marker = playerMarker();
      for (int i = 0; i < count; ++i)
        std::memcpy(at<void>(arena.base + 0x100u + 0x208u * i), &marker, sizeof marker);
    };
  }

  DialogThread run;
  HWND dialog = nullptr;
  TestArena arena;
};

TEST_F(AddressDialog, OpensOverItsDisabledOwnerWithTheSettingsInLowerCaseHex) {
  setPlayerAddress(0u);
  setRandAddress(0x00B31EA4u);
  setStageAddress(0xABCDEF01u);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(boxText(dialog, playerBox), "00000000");
  EXPECT_EQ(boxText(dialog, randBox), "00b31ea4");
  EXPECT_EQ(boxText(dialog, stageBox), "abcdef01");

  EXPECT_EQ(GetWindow(dialog, GW_OWNER), run.owner);
  EXPECT_FALSE(IsWindowEnabled(run.owner)) << "modal: the owner is disabled while the dialog is open";
  EXPECT_EQ(GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU, 0) << "no system menu, no close box";
  // The template's (0, 0) puts the dialog's client area on the owner's.
  POINT ownerOrigin = {0, 0}, dialogOrigin = {0, 0};
  ClientToScreen(run.owner, &ownerOrigin);
  ClientToScreen(dialog, &dialogOrigin);
  EXPECT_EQ(dialogOrigin.x, ownerOrigin.x);
  EXPECT_EQ(dialogOrigin.y, ownerOrigin.y);

  click(dialog, IDCANCEL);
  ASSERT_TRUE(closed());
  EXPECT_TRUE(run.ownerEnabledAfter);
  expectSettings(0u, 0x00B31EA4u, 0xABCDEF01u);
}

struct ApplyCase {
  int box;
  const char* text;
  bool applied;
  std::uint32_t value;  // the setting after OK when applied
};

TEST_F(AddressDialog, OkAppliesABoxOnlyWhenItsTextParses) {
  const ApplyCase cases[] = {
      {playerBox, "12zz", true, 0x12u},
      {playerBox, "zz", false, 0},
      {playerBox, "", true, 0u},
      {playerBox, "DEADbeef", true, 0xDEADBEEFu},
      {playerBox, "1234567890", true, 0xFFFFFFFFu},
      {randBox, "   ", false, 0},
      {randBox, "0zz", false, 0},
      {randBox, "0", true, 0u},
      {randBox, "  b31ea4 and more", true, 0x00B31EA4u},
      {stageBox, "0x00BFB8D8", true, 0x00BFB8D8u},
      {stageBox, " 0x0", true, 0u},
      {stageBox, "-1", true, 0xFFFFFFFFu},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE("box " + std::to_string(c.box) + " text \"" + c.text + "\"");
    AddressDialog::SetUp();
    ASSERT_NE(open(), nullptr);
    setBox(dialog, c.box, c.text);
    click(dialog, IDOK);
    ASSERT_TRUE(closed());
    const std::uint32_t now = c.box == playerBox ? playerAddress()
                              : c.box == randBox ? randAddress()
                                                 : stageAddress();
    const std::uint32_t before = c.box == playerBox ? startPlayer : c.box == randBox ? startRand : startStage;
    EXPECT_EQ(hex8(now), hex8(c.applied ? c.value : before));
    // The untouched boxes went through the same parse and gave back what they showed.
    if (c.box != playerBox) {
      EXPECT_EQ(hex8(playerAddress()), hex8(startPlayer));
    }
    if (c.box != randBox) {
      EXPECT_EQ(hex8(randAddress()), hex8(startRand));
    }
    if (c.box != stageBox) {
      EXPECT_EQ(hex8(stageAddress()), hex8(startStage));
    }
    finish();
  }
}

TEST_F(AddressDialog, ARefusedBoxDoesNotStopTheOthers) {
  ASSERT_NE(open(), nullptr);
  setBox(dialog, playerBox, "zz");
  setBox(dialog, randBox, "abc");
  setBox(dialog, stageBox, "");
  click(dialog, IDOK);
  ASSERT_TRUE(closed());
  expectSettings(startPlayer, 0xABCu, 0u);
}

TEST_F(AddressDialog, CancelAppliesNothing) {
  ASSERT_NE(open(), nullptr);
  setBox(dialog, playerBox, "1");
  setBox(dialog, randBox, "2");
  setBox(dialog, stageBox, "3");
  click(dialog, IDCANCEL);
  ASSERT_TRUE(closed());
  expectSettings(startPlayer, startRand, startStage);
}

TEST_F(AddressDialog, SearchFillsThePlayerBoxAndCancelLosesIt) {
  ASSERT_NE(open(plantMarkers(1)), nullptr);
  ASSERT_NE(arena.base, 0u);
  click(dialog, searchButton);
  EXPECT_TRUE(IsWindow(dialog)) << "the search keeps the dialog open";
  EXPECT_EQ(boxText(dialog, playerBox), hex8(arena.base + 0x100u));
  click(dialog, IDCANCEL);
  ASSERT_TRUE(closed());
  expectSettings(startPlayer, startRand, startStage);
}

TEST_F(AddressDialog, SearchThenOkTakesTheFoundRecord) {
  ASSERT_NE(open(plantMarkers(1)), nullptr);
  ASSERT_NE(arena.base, 0u);
  click(dialog, searchButton);
  click(dialog, IDOK);
  ASSERT_TRUE(closed());
  expectSettings(arena.base + 0x100u, startRand, startStage);
}

TEST_F(AddressDialog, SearchWithTwoCandidatesLeavesThePlayerBoxAsItWas) {
  ASSERT_NE(open(plantMarkers(2)), nullptr);
  ASSERT_NE(arena.base, 0u);
  setBox(dialog, playerBox, "typed 1");
  click(dialog, searchButton);
  EXPECT_EQ(boxText(dialog, playerBox), "typed 1");
  click(dialog, IDCANCEL);
  ASSERT_TRUE(closed());
}

TEST_F(AddressDialog, SearchWithoutAnyCandidateLeavesThePlayerBoxAsItWas) {
  ASSERT_NE(open(plantMarkers(0)), nullptr);
  ASSERT_NE(arena.base, 0u);
  click(dialog, searchButton);
  EXPECT_EQ(boxText(dialog, playerBox), hex8(startPlayer));
  click(dialog, IDCANCEL);
  ASSERT_TRUE(closed());
}

// Real keys from X: the first box has the focus with its text selected, Enter is the OK button,
// Escape the cancel button.
class AddressDialogKeys : public AddressDialog {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    AddressDialog::SetUp();
  }
  // Keys into the dialog once it has the keyboard, its focus on one of its controls.
  bool keys(const std::string& arguments) {
    return focusThroughX(dialog) && waitForFocusInside(dialog) && runXdotool(arguments);
  }
};

TEST_F(AddressDialogKeys, TypingIntoTheFirstBoxAndEnterApplies) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(keys("type --delay 30 abc"));
  ASSERT_TRUE(waitForText(playerBox, "abc"));
  // The second box reached by its handle, its text selected: typing replaces it.
  ASSERT_TRUE(focusControl(dialog, GetDlgItem(dialog, randBox)));
  ASSERT_TRUE(keys("type --delay 30 0x7f"));
  ASSERT_TRUE(waitForText(randBox, "0x7f"));
  ASSERT_TRUE(keys("key Return"));
  ASSERT_TRUE(closed()) << "Enter in an edit box closes the dialog";
  expectSettings(0xABCu, 0x7Fu, startStage);
}

TEST_F(AddressDialogKeys, EscapeClosesWithoutApplying) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(keys("type --delay 30 abc"));
  ASSERT_TRUE(waitForText(playerBox, "abc"));
  ASSERT_TRUE(keys("key Escape"));
  ASSERT_TRUE(closed()) << "Escape closes the dialog";
  expectSettings(startPlayer, startRand, startStage);
}

}  // namespace
