// The hotkeys of the real library (test build) in the stand-in game, pressed as X key events into the
// overlay window, so that the modifiers go with the keys as a user's keyboard sets them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "movie/movieFile.h"
#include "tests/host/hostRig.h"
#include "tests/runcontrol/runRig.h"
#include "tests/support/overlayText.h"
#include "tests/support/portClient.h"
#include "tests/support/xinput.h"

namespace {

class Hotkeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveXdotool()) return;
    game = new StandinProcess;
    std::string output;
    overlay = startWithTestLibrary("--reads 1 --pos 520,0", *game, output);
    if (!overlay) return;
    SetWindowPos(overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    port(overlay, PortSetPaused, 1);
  }
  static void TearDownTestSuite() {
    if (game) closeStandin(*game);
    delete game;
    game = nullptr;
  }
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(focusWithPort(overlay));
    port(overlay, PortSetMode, 0);
    port(overlay, PortSetPaused, 1);
    port(overlay, PortSetLivePad, 0);
    port(overlay, PortSetFrameDelay, 16);
    port(overlay, PortLogKeys, 1);
  }

  // The key-downs the overlay got for the key since the log was cleared.
  static std::vector<std::uint32_t> downsOf(std::uint32_t vk) {
    std::vector<std::uint32_t> downs;
    for (std::uint32_t e : keyLog(overlay)) {
      const std::uint32_t m = PORT_KEY_MESSAGE(e);
      if (PORT_KEY_VK(e) == vk && (m == WM_KEYDOWN || m == WM_SYSKEYDOWN)) downs.push_back(e);
    }
    return downs;
  }

  static StandinProcess* game;
  static HWND overlay;

 public:
  static HWND overlayWindow() { return overlay; }
};

std::string describeLog();

std::string describeLog() {
  std::string text;
  for (std::uint32_t e : keyLog(Hotkeys::overlayWindow())) {
    char line[48];
    std::snprintf(line, sizeof line, " [0x%x vk 0x%x%s]", PORT_KEY_MESSAGE(e), PORT_KEY_VK(e),
                  PORT_KEY_PAINTED(e) ? " painted" : "");
    text += line;
  }
  return text;
}

StandinProcess* Hotkeys::game = nullptr;
HWND Hotkeys::overlay = nullptr;

// What a row's action changes that the port can see.
enum Effect {
  LiveButtonHold,
  LiveButtonPress,
  OneFrameStaysPaused,
  PauseFlips,
  TurboToggles,
  HooksFlip,
  DialogOpens,    // a modal dialog of the game process with that title (cancelled by the test)
  StatusReads,    // the status line then reads that text
  PlayingStops,   // run in Playing before the key, Free after
  EditorToggles,  // the input editor opens with the keyboard; the same key in it closes it
  PaceCycles      // the pace line goes from fast to game speed; three more presses bring it back
};

struct Row {
  int row;
  std::vector<std::string> modifiers;
  std::string key;   // X key name
  std::uint32_t vk;  // the virtual key the overlay gets
  Effect effect;
  int button;        // for the button rows
  std::string text;  // dialog title or status text
};

std::vector<Row> rows() {
  std::vector<Row> r;
  const char* letters[7] = {"a", "d", "w", "s", "z", "x", "c"};
  const std::uint32_t vks[7] = {'A', 'D', 'W', 'S', 'Z', 'X', 'C'};
  for (int b = 0; b < 7; ++b) {
    r.push_back({2 * b, {}, letters[b], vks[b], LiveButtonHold, b, ""});
    r.push_back({2 * b + 1, {"shift"}, letters[b], vks[b], LiveButtonPress, b, ""});
  }
  r.push_back({14, {}, "backslash", VK_OEM_5, OneFrameStaysPaused, 0, ""});
  r.push_back({15, {}, "Pause", VK_PAUSE, PauseFlips, 0, ""});
  r.push_back({16, {"shift"}, "Tab", VK_TAB, TurboToggles, 0, ""});
  r.push_back({17, {"alt"}, "p", 'P', DialogOpens, 0, "Play movie"});
  r.push_back({18, {"alt"}, "r", 'R', DialogOpens, 0, "Record movie"});
  r.push_back({19, {"alt"}, "q", 'Q', PlayingStops, 0, ""});
  // In Free there is no run to save, and no slot file to load: each slot says so.
  for (int f = 0; f < 10; ++f)
    r.push_back({20 + f,
                 {},
                 "F" + std::to_string(f + 1),
                 VK_F1 + static_cast<std::uint32_t>(f),
                 StatusReads,
                 0,
                 "State " + std::to_string(f) + " load error: empty slot"});
  for (int f = 0; f < 10; ++f)
    r.push_back({30 + f,
                 {"shift"},
                 "F" + std::to_string(f + 1),
                 VK_F1 + static_cast<std::uint32_t>(f),
                 StatusReads,
                 0,
                 "State " + std::to_string(f) + " save error: no movie in use"});
  r.push_back({40, {"ctrl"}, "p", 'P', DialogOpens, 0, "mirelund preferences"});
  r.push_back({41, {"ctrl"}, "h", 'H', HooksFlip, 0, ""});
  r.push_back({42, {"ctrl"}, "i", 'I', EditorToggles, 0, "mirelund inputs"});
  r.push_back({43, {}, "F11", VK_F11, PaceCycles, 0, "pace: game speed"});
  return r;
}

// A case's name: the row, its modifiers and its key, as "Row17_alt_p".
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name = "Row" + std::to_string(info.param.row);
  for (const std::string& m : info.param.modifiers) name += "_" + m;
  return name + "_" + info.param.key;
}

void PrintTo(const Row& r, std::ostream* out) {
  *out << "row " << r.row;
  for (const std::string& m : r.modifiers) *out << " " << m;
  *out << " " << r.key;
}

TEST(HotkeyTable, HasTheLibrarysFortyFourRows) { EXPECT_EQ(rows().size(), 44u); }

// Each row of the table is a case of its own: a row that fails says which, and the rows after it still run.
class HotkeyRow : public Hotkeys, public ::testing::WithParamInterface<Row> {
 protected:
  void TearDown() override {
    // Leave the hooks as they were.
    if (overlay && !portValue(overlay, PortHooksInstalled)) {
      EXPECT_TRUE(pressKey("h", {"ctrl"}));
    }
  }
};

TEST_P(HotkeyRow, RunsItsActionAndPaintsAtOnce) {
  const Row& r = GetParam();
  const std::uint32_t frame = portValue(overlay, PortFrameIndex);
  const std::uint32_t paused = portValue(overlay, PortPaused);
  const std::uint32_t delay = portValue(overlay, PortFrameDelay);
  const std::uint32_t hooks = portValue(overlay, PortHooksInstalled);
  if (r.effect == PlayingStops) {
    port(overlay, PortNewMovie);
    port(overlay, PortSetMode, 1);
  }
  ASSERT_TRUE(pressKey(r.key, r.modifiers));
  if (r.effect == DialogOpens) {
    // The dialog's own loop runs inside the dispatch: the key-down is logged once it is closed.
    std::vector<HWND> dialogs;
    ASSERT_TRUE(
        waitFor([&] { return !(dialogs = windowsOf(game->pid, "#32770", r.text.c_str())).empty(); }, 5000))
        << "no dialog '" << r.text << "'";
    PostMessageA(dialogs[0], WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(dialogs[0]); }, 5000));
    ASSERT_TRUE(focusWithPort(overlay));
  }
  ASSERT_TRUE(waitFor([&] { return !downsOf(r.vk).empty(); }, 3000))
      << "the overlay got no key-down; log:" << describeLog();
  const std::vector<std::uint32_t> downs = downsOf(r.vk);
  ASSERT_EQ(downs.size(), 1u);
  // Alt combinations and F10 arrive as system keys and are dispatched like the rest.
  const bool system = (r.modifiers.size() == 1 && r.modifiers[0] == "alt") || r.vk == VK_F10;
  EXPECT_EQ(PORT_KEY_MESSAGE(downs[0]), system ? WM_SYSKEYDOWN : WM_KEYDOWN);
  EXPECT_EQ(PORT_KEY_PAINTED(downs[0]), 1u) << "a row that ran paints the overlay at once";
  switch (r.effect) {
    case LiveButtonHold: {
      EXPECT_EQ(portValue(overlay, PortLivePad), 1u << (2 * r.button));
      break;
    }
    case LiveButtonPress: {
      EXPECT_EQ(portValue(overlay, PortLivePad), 3u << (2 * r.button));
      break;
    }
    case OneFrameStaysPaused:
      EXPECT_EQ(portValue(overlay, PortFrameIndex), frame + 1);
      EXPECT_EQ(portValue(overlay, PortPaused), 1u);
      break;
    case PauseFlips:
      EXPECT_EQ(portValue(overlay, PortPaused), paused ? 0u : 1u);
      port(overlay, PortSetPaused, 1);
      break;
    case TurboToggles: {
      EXPECT_EQ(portValue(overlay, PortFrameDelay), delay == 16 ? 5u : 16u);
      break;
    }
    case HooksFlip: {
      EXPECT_EQ(portValue(overlay, PortHooksInstalled), hooks ? 0u : 1u);
      break;
    }
    case DialogOpens: break;
    case StatusReads: {
      std::string why;
      EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 318, 300, r.text, why); }, 2000)) << why;
      break;
    }
    case PlayingStops: {
      EXPECT_EQ(portValue(overlay, PortRunMode), 0u);
      break;
    }
    case EditorToggles: {
      std::vector<HWND> editors;
      ASSERT_TRUE(waitFor(
          [&] { return !(editors = windowsOf(game->pid, "QZV_MIRELUND_INPUTS", r.text.c_str())).empty(); },
          3000));
      EXPECT_EQ(GetWindow(editors[0], GW_OWNER), overlay);
      ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == editors[0]; }, 3000))
          << "the editor has no keyboard";
      ASSERT_TRUE(pressKey(r.key, r.modifiers));
      EXPECT_TRUE(waitFor([&] { return !IsWindow(editors[0]); }, 3000))
          << "the key in the editor did not close it";
      ASSERT_TRUE(focusWithPort(overlay));
      break;
    }
    case PaceCycles: {
      const std::string turbo = delay == 16 ? ", turbo off" : ", turbo on";
      std::string why;
      EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 264, 300, r.text + turbo, why); }, 2000)) << why;
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(pressKey(r.key, r.modifiers));
      EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 264, 300, "pace: fast" + turbo, why); }, 2000))
          << why;
      break;
    }
  }
  if (r.effect != LiveButtonHold && r.effect != LiveButtonPress) {
    EXPECT_EQ(portValue(overlay, PortLivePad), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HotkeyRow, ::testing::ValuesIn(rows()), rowName);

TEST_F(Hotkeys, PlainTabIsTurboWhileHeldWithoutPainting) {
  ASSERT_TRUE(runXdotool("keydown Tab"));
  ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortFrameDelay) == 5; }, 3000));
  ASSERT_TRUE(runXdotool("keyup Tab"));
  ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortFrameDelay) == 16; }, 3000));
  const std::vector<std::uint32_t> log = keyLog(overlay);
  ASSERT_GE(log.size(), 2u);
  for (std::uint32_t e : log) {
    SCOPED_TRACE(e);
    EXPECT_EQ(PORT_KEY_VK(e), static_cast<std::uint32_t>(VK_TAB));
    EXPECT_EQ(PORT_KEY_PAINTED(e), 0u) << "plain Tab does not paint";
  }
}

TEST_F(Hotkeys, ShiftTabTogglesAndAPlainTabReleaseEndsTurbo) {
  ASSERT_TRUE(pressKey("Tab", {"shift"}));
  EXPECT_EQ(portValue(overlay, PortFrameDelay), 5u);
  ASSERT_TRUE(pressKey("Tab", {"shift"}));
  EXPECT_EQ(portValue(overlay, PortFrameDelay), 16u);
  // Shift let go before Tab: the Tab release counts as plain and turns turbo off. Each key change waits for the
  // overlay to have taken the one before, so that Shift is still down when the Tab-down is judged.
  port(overlay, PortLogKeys, 1);
  auto logged = [&](std::uint32_t vk, UINT message) {
    return waitFor(
        [&] {
          for (std::uint32_t e : keyLog(overlay))
            if (PORT_KEY_VK(e) == vk && PORT_KEY_MESSAGE(e) == message) return true;
          return false;
        },
        3000);
  };
  ASSERT_TRUE(runXdotool("keydown shift"));
  ASSERT_TRUE(logged(VK_SHIFT, WM_KEYDOWN)) << describeLog();
  ASSERT_TRUE(runXdotool("keydown Tab"));
  ASSERT_TRUE(logged(VK_TAB, WM_KEYDOWN)) << describeLog();
  ASSERT_TRUE(waitFor([&] { return portValue(overlay, PortFrameDelay) == 5; }, 3000));
  ASSERT_TRUE(runXdotool("keyup shift"));
  ASSERT_TRUE(logged(VK_SHIFT, WM_KEYUP)) << describeLog();
  ASSERT_TRUE(runXdotool("keyup Tab"));
  EXPECT_TRUE(waitFor([&] { return portValue(overlay, PortFrameDelay) == 16; }, 3000));
}

TEST_F(Hotkeys, UnmatchedMasksGoToTheDefaultProcedure) {
  const struct {
    std::vector<std::string> modifiers;
    std::string key;
    std::uint32_t vk;
    UINT message;
  } cases[] = {{{"ctrl", "shift"}, "a", 'A', WM_KEYDOWN},
               {{"alt", "shift"}, "q", 'Q', WM_SYSKEYDOWN},
               {{"ctrl"}, "a", 'A', WM_KEYDOWN},
               {{}, "p", 'P', WM_KEYDOWN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " with " + std::to_string(c.modifiers.size()) + " modifiers");
    port(overlay, PortLogKeys, 1);
    ASSERT_TRUE(pressKey(c.key, c.modifiers));
    ASSERT_TRUE(waitFor([&] { return !downsOf(c.vk).empty(); }, 3000));
    const std::vector<std::uint32_t> downs = downsOf(c.vk);
    EXPECT_EQ(PORT_KEY_MESSAGE(downs[0]), c.message);
    EXPECT_EQ(PORT_KEY_PAINTED(downs[0]), 0u) << "no row ran";
    EXPECT_EQ(portValue(overlay, PortLivePad), 0u);
  }
}

TEST_F(Hotkeys, AutoRepeatedKeyDownsToggleEachTime) {
  // Held until the X server has repeated it twice (its repeat delay is real time), or given up on.
  ASSERT_TRUE(runXdotool("keydown a"));
  waitFor([&] { return downsOf('A').size() >= 3; }, 3000);
  ASSERT_TRUE(runXdotool("keyup a"));
  // The key-up comes last: once the port logged it, every key-down before it is in the log.
  ASSERT_TRUE(waitFor(
      [&] {
        for (std::uint32_t e : keyLog(overlay))
          if (PORT_KEY_VK(e) == 'A' && PORT_KEY_MESSAGE(e) == WM_KEYUP) return true;
        return false;
      },
      2000));
  const std::size_t downs = downsOf('A').size();
  if (downs < 2) GTEST_SKIP() << "the X server sent no auto-repeat";
  EXPECT_EQ(portValue(overlay, PortLivePad), downs % 2 ? 1u : 0u) << downs << " key-downs";
}

TEST_F(Hotkeys, CtrlHTogglesTheHooksAndSaysSoOnTheStatusLine) {
  ASSERT_EQ(portValue(overlay, PortHooksInstalled), 1u);
  std::string why;
  ASSERT_TRUE(pressKey("h", {"ctrl"}));
  EXPECT_EQ(portValue(overlay, PortHooksInstalled), 0u);
  EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 318, 240, "unsetHook() OK", why); }, 2000)) << why;
  ASSERT_TRUE(pressKey("h", {"ctrl"}));
  EXPECT_EQ(portValue(overlay, PortHooksInstalled), 1u);
  EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 318, 240, "setHook() OK", why); }, 2000)) << why;
}

TEST_F(Hotkeys, NoRequestToCloseTakesTheOverlayAway) {
  const struct {
    const char* name;
    bool altF4;  // pressed as X keys; otherwise the message is posted by another program
    UINT message;
    WPARAM wParam;
  } rows[] = {
      {"Alt+F4", true, 0, 0},
      {"WM_CLOSE", false, WM_CLOSE, 0},
      {"system menu close", false, WM_SYSCOMMAND, SC_CLOSE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    port(overlay, PortLogKeys, 1);
    port(overlay, PortSetLivePad, 0);
    if (row.altF4) {
      ASSERT_TRUE(pressKey("F4", {"alt"}));
    } else {
      ASSERT_TRUE(PostMessageA(overlay, row.message, row.wParam, 0));
    }
    // A hotkey after it still reaches the tool: the overlay is there and keeps the focus. (The window is
    // looked at first: a port call to a destroyed overlay may wait out its whole timeout under Wine.)
    ASSERT_TRUE(pressKey("a", {}));
    ASSERT_TRUE(waitFor(
        [&] { return IsWindow(overlay) && port(overlay, PortQuery, PortLivePad, 0, 500) == 1; }, 3000))
        << (IsWindow(overlay) ? "the A key did nothing" : "the overlay is gone");
    EXPECT_TRUE(IsWindowVisible(overlay));
    if (row.altF4) {
      EXPECT_FALSE(downsOf(VK_F4).empty()) << "the overlay got no F4; log:" << describeLog();
    }
    std::string why;
    EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 300, 60, "<", why); }, 2000)) << why;
  }
}

TEST_F(Hotkeys, ARepaintLostToAValidationWithoutPaintIsMadeAgain) {
  std::string why;
  // The overlay's last paint had no button; the next request is merged into one that never paints.
  ASSERT_TRUE(waitFor([&] { return bandShows(overlay, 0, 300, 60, "", why); }, 2000)) << why;
  ASSERT_EQ(port(overlay, PortLoseRepaint), 1);
  // Not a key: the port's key log invalidates the window around each key message itself.
  port(overlay, PortSetLivePad, 1);
  EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 300, 60, "<", why); }, 2000)) << why;
  // And requests after it are not merged into nothing either.
  port(overlay, PortSetLivePad, 0);
  EXPECT_TRUE(waitFor([&] { return bandShows(overlay, 0, 300, 60, "", why); }, 2000)) << why;
}

}  // namespace

namespace {

// A chord typed while the overlay's thread takes no message, its modifier let go before the thread handles it.
enum class Busy {
  Load,   // a long state load (slot 9), abandoned by Escape after the chord
  Sleep,  // the thread sleeps 1500 ms
};

enum class Shows {
  Dialog,      // a dialog with that title opens
  StatusFrom,  // the status line begins with that text
  LivePad,     // the live pad holds that word
};

struct BusyChord {
  const char* name;
  Busy busy;
  std::vector<std::string> modifiers;
  std::string key;  // X key name
  Shows shows;
  std::string text;   // Dialog, StatusFrom
  std::uint32_t pad;  // LivePad
};

void PrintTo(const BusyChord& c, std::ostream* out) { *out << c.name; }

// Without their modifier each would run another row or none: F1 loads slot 0, R and P have no row, A toggles.
const BusyChord busyChords[] = {
    {"ShiftF1DuringALoad", Busy::Load, {"shift"}, "F1", Shows::StatusFrom, "State 0 save", 0},
    {"AltR", Busy::Sleep, {"alt"}, "r", Shows::Dialog, "Record movie", 0},
    {"CtrlP", Busy::Sleep, {"ctrl"}, "p", Shows::Dialog, "mirelund preferences", 0},
    {"ShiftA", Busy::Sleep, {"shift"}, "a", Shows::LivePad, "", 3},
};

class BusyChordRow : public Hotkeys, public ::testing::WithParamInterface<BusyChord> {
 protected:
  void TearDown() override {
    if (!slot.empty()) DeleteFileA(slot.c_str());
  }
  std::string slot;
};

// The replay folder of the game: that of the directory it was started in, this test's own.
std::string replayFolder() {
  char here[MAX_PATH];
  const DWORD n = GetCurrentDirectoryA(sizeof here, here);
  return std::string(here, n) + "\\replay";
}

TEST_P(BusyChordRow, RunsAsTyped) {
  const BusyChord& c = GetParam();
  port(overlay, PortClearStatus);
  const std::uint32_t resets = game->shared->resets;
  DWORD typedBy = 0;
  if (c.busy == Busy::Load) {
    // A state of the game's stage, far longer than the chord takes to type.
    Movie state(game->shared->stage, 0);
    for (int i = 0; i < 200000; ++i) state.appendFrame(PadWord(0));
    CreateDirectoryA(replayFolder().c_str(), nullptr);
    slot = replayFolder() + "\\mirelund-9.kvx";
    ASSERT_TRUE(writeMovie(state, slot));
    ASSERT_TRUE(PostMessageA(overlay, PORT_BASE + PortLoadSlot, 9, 0));
    ASSERT_TRUE(waitFor([&] { return game->shared->resets > resets; }, 5000)) << "the load did not start";
    ASSERT_TRUE(pressKey(c.key, c.modifiers));
    ASSERT_TRUE(runXdotool("key Escape"));
    // The load was still running when Escape came: it was abandoned, which resets the stage once more.
    ASSERT_TRUE(waitFor([&] { return game->shared->resets >= resets + 2; }, 20000))
        << "the load was not abandoned";
  } else {
    const DWORD start = GetTickCount();
    ASSERT_TRUE(PostMessageA(overlay, PORT_BASE + PortBusy, 1500, 0));
    Sleep(100);
    ASSERT_TRUE(pressKey(c.key, c.modifiers));
    typedBy = GetTickCount() - start;
    ASSERT_LT(typedBy, 1400u) << "the chord was not typed while the thread was busy";
  }
  switch (c.shows) {
    case Shows::Dialog: {
      std::vector<HWND> dialogs;
      ASSERT_TRUE(
          waitFor([&] { return !(dialogs = windowsOf(game->pid, "#32770", c.text.c_str())).empty(); }, 5000))
          << "no dialog '" << c.text << "'; log:" << describeLog();
      PostMessageA(dialogs[0], WM_COMMAND, IDCANCEL, 0);
      ASSERT_TRUE(waitFor([&] { return !IsWindow(dialogs[0]); }, 5000));
      ASSERT_TRUE(focusWithPort(overlay));
      break;
    }
    case Shows::StatusFrom: {
      std::string why;
      EXPECT_TRUE(waitFor([&] { return bandBegins(overlay, 318, c.text, 4, why); }, 5000)) << why;
      break;
    }
    case Shows::LivePad:
      EXPECT_TRUE(waitFor([&] { return portValue(overlay, PortLivePad) == c.pad; }, 5000))
          << "live pad " << portValue(overlay, PortLivePad) << "; log:" << describeLog();
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BusyChordRow, ::testing::ValuesIn(busyChords),
                         [](const ::testing::TestParamInfo<BusyChord>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
