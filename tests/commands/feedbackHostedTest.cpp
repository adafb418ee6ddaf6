// What the user sees and keeps while running movies, in the stand-in game with the real library, driven by
// X key events: the player found by the reset, the desync's detail on the status line, the pace of
// playbacks and recordings, and a take-over that keeps the held buttons.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "movie/movieFile.h"
#include "overlay/numberText.h"
#include "standin/standinWorld.h"
#include "tests/commands/commandsRig.h"
#include "tests/commands/sessionFixture.h"
#include "tests/host/hostRig.h"
#include "tests/support/overlayText.h"
#include "tests/support/xinput.h"

namespace {

constexpr std::uint32_t hold(int button) { return 1u << (2 * button); }
constexpr std::uint32_t pressed(int button) { return 3u << (2 * button); }
enum { Left, Right, Up, Down, Z, X, C };

const int paceY = 264, frameY = 282, statusY = 318;
// The address dialog's controls.
const int playerBox = 100, searchButton = 105;

// xdotool commands for the focused window, one call each.
std::function<void(HWND)> keys(const std::vector<std::string>& commands) {
  return [=](HWND) {
    for (const std::string& command : commands) EXPECT_TRUE(runXdotool(command)) << command;
  };
}

std::string hex8(std::uint32_t value) { return toHex(value, 8, true); }

// With MIRELUND_OVERLAY_SHOTS set to a folder, the overlay as it is now goes there as NAME.bmp: pictures for
// a person to look at, no part of any check.
void keepPicture(const Session& session, const std::string& name) {
  const char* folder = std::getenv("MIRELUND_OVERLAY_SHOTS");
  if (!folder || !*folder) return;
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  if (!captureClient(session.overlay, width, height, pixels)) return;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = -height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  const DWORD bytes = static_cast<DWORD>(pixels.size() * 4);
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + bytes;
  FILE* out = std::fopen((std::string(folder) + "\\" + name + ".bmp").c_str(), "wb");
  if (!out) return;
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&info, sizeof info, 1, out);
  std::fwrite(pixels.data(), 1, bytes, out);
  std::fclose(out);
}

class Feedback : public SessionTest<> {
 protected:
  void shows(int y, const std::string& text, DWORD timeoutMs = 30000) {
    std::string why;
    EXPECT_TRUE(waitForText(session, y, text, why, timeoutMs)) << why;
  }
  // The address dialog: the player box's text as it opened, then what the user does in it, which must end
  // with the dialog closed.
  std::string addressDialog(const std::function<void(HWND)>& act) {
    EXPECT_TRUE(pressKey("p", {"ctrl"}));
    HWND dialog = waitForDialog(session, "mirelund preferences");
    if (!dialog) return "(no dialog)";
    EXPECT_TRUE(focusDialog(dialog));
    char text[64] = "";
    GetDlgItemTextA(dialog, playerBox, text, sizeof text);
    act(dialog);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(dialog); }, 10000)) << "the dialog stayed open";
    EXPECT_TRUE(focusThroughX(session.overlay));
    return text;
  }
  void copyDemo() {
    for (const char* name : {"standin-demo.kvx", "standin-demo.kvx.st"}) {
      ASSERT_TRUE(CopyFileA((std::string(MIRELUND_DEMO_DIR) + "\\" + name).c_str(),
                            replayFile(session, name).c_str(), FALSE));
    }
  }
};

// Waits until the input display shows the word's buttons: each button's label drawn from x = 8 * button in
// the overlay's font (black for held), nothing for a released one. The labels are narrower than their
// 8 pixels, so what the display shows is the ink of each label drawn alone.
bool waitForButtons(const Session& session, std::uint32_t word, std::string& why) {
  const char* labels[7] = {"<", ">", "^", "v", "1", "2", "3"};
  const int band = 16, span = 72;
  const std::uint32_t white = 0xFFFFFF;
  int differing = 0;
  const bool ok = waitFor(
      [&] {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        if (!captureClient(session.overlay, width, height, pixels) || width < span || height < 300 + band)
          return false;
        std::vector<std::uint32_t> expected(static_cast<std::size_t>(width) * band, white);
        for (int b = 0; b < 7; ++b) {
          if (((word >> (2 * b)) & 3u) == 0) continue;
          const std::vector<std::uint32_t> label = renderOverlayText(labels[b], 8 * b, 0, width, band);
          for (std::size_t i = 0; i < expected.size(); ++i) {
            if ((label[i] & white) != white) expected[i] = label[i];
          }
        }
        differing = 0;
        for (int row = 0; row < band; ++row) {
          for (int x = 0; x < span; ++x) {
            const std::size_t at = static_cast<std::size_t>(row) * width + x;
            differing +=
                (pixels[static_cast<std::size_t>(300 + row) * width + x] & white) != (expected[at] & white);
          }
        }
        return differing == 0;
      },
      10000);
  why = std::to_string(differing) + " pixels of the input display differ from the buttons of " +
        std::to_string(word);
  return ok;
}

std::string posLine(const StandinTick& t) {
  char text[96];
  std::snprintf(text, sizeof text, "pos: (%.4f, %.4f)", t.x, t.y);
  return text;
}

TEST_F(Feedback, TheResetFindsThePlayerSoTheDemoPlaysToItsEndWithoutDesync) {
  copyDemo();
  const Movie demo = readBack("standin-demo.kvx");
  // No Ctrl+P: Alt+P, the name, Pause, as the README's path goes.
  choosePlay("standin-demo.kvx");
  shows(statusY, "player found at " + hex8(game().playerAddress));
  ASSERT_TRUE(pressKey("Pause"));
  const std::string end = std::to_string(demo.frameCount());
  shows(frameY, end + " / " + end);
  marks(true, true, false);
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, demo.frameCount(), ticks));
  shows(72, posLine(ticks.back()));
  ASSERT_TRUE(gameRunsOn(session, quietPasses));
  expectNoBox();
  EXPECT_EQ(addressDialog(keys({"key Escape"})), hex8(game().playerAddress));
}

TEST_F(Feedback, AnAddressSetInTheDialogIsKept) {
  // The random value's address as the player's: wrong, but the user's choice, and a reset leaves it.
  EXPECT_EQ(addressDialog(keys({"type 00b31ea4", "key Return"})), "00000000");
  startRecording("mine.kvx");
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);
  EXPECT_EQ(addressDialog(keys({"key Escape"})), "00b31ea4");
}

// A second 2880.0 in the game's memory, 8-aligned below 80 MiB in a whole readable 64 KiB block (the search
// skips a block it cannot read whole): the search cannot tell which is the player.
struct Decoy {
  HANDLE process = nullptr;
  void* page = nullptr;
  bool place(DWORD pid) {
    process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return false;
    for (std::uintptr_t at = 0x04F00000; at >= 0x02000000 && !page; at -= 0x00100000) {
      page = VirtualAllocEx(process, reinterpret_cast<void*>(at), 0x10000, MEM_RESERVE | MEM_COMMIT,
                            PAGE_READWRITE);
    }
    const double x = 2880.0;
    SIZE_T written = 0;
    return page && WriteProcessMemory(process, static_cast<char*>(page) + 64, &x, sizeof x, &written) &&
           written == sizeof x;
  }
  ~Decoy() {
    if (page) VirtualFreeEx(process, page, 0, MEM_RELEASE);
    if (process) CloseHandle(process);
  }
};

TEST_F(Feedback, APlayerTheSearchCannotFindIsSaidAndTheRecordingWarns) {
  Decoy decoy;
  ASSERT_TRUE(decoy.place(session.game.pid));
  // The reset's own search finds two, and the recording starts without the player.
  startRecording("blind.kvx");
  shows(statusY, "recording without player address: Ctrl+P sets it");
  // Still at the stage's start, where the player's x is the one searched for. Another text first, so that
  // the dialog's search is seen to set its own.
  ASSERT_TRUE(pressKey("h", {"ctrl"}));
  shows(statusY, "unsetHook() OK");
  // The button pressed by its handle: the click message returns once the search is done, then Escape.
  EXPECT_EQ(addressDialog([](HWND dialog) {
              DWORD_PTR result = 0;
              EXPECT_TRUE(SendMessageTimeoutA(GetDlgItem(dialog, searchButton), BM_CLICK, 0, 0, SMTO_NORMAL,
                                              10000, &result));
              EXPECT_TRUE(runXdotool("key Escape"));
            }),
            "00000000");
  shows(statusY, "player not found: search at the start of a stage");
  ASSERT_TRUE(pressKey("h", {"ctrl"}));
  shows(statusY, "setHook() OK");
  advance();
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);
  const GameSnapshot end = readBack("blind.kvx").endSnapshot();
  EXPECT_EQ(end.x, 0.0) << "no player address: the snapshot holds zeros";

  // A take-over of a playback without the address warns too: the reset before the playback still finds two.
  choosePlay("blind.kvx");
  marks(true, true, false);
  ASSERT_TRUE(pressKey("r", {"alt"}));
  marks(true, false, true);
  shows(statusY, "recording without player address: Ctrl+P sets it");
}

TEST_F(Feedback, ADesyncSaysWhichValuesDifferBesideItsBox) {
  copyDemo();
  const Movie demo = readBack("standin-demo.kvx");
  const GameSnapshot right = demo.endSnapshot();
  struct Case {
    const char* name;
    GameSnapshot movieEnd;
    std::string status;
  } cases[] = {
      {"x", GameSnapshot(right.rand, right.x + 1.0, right.y, right.vx, right.vy),
       "desync: x " + toFixed(right.x + 1.0, 4) + " expected, " + toFixed(right.x, 4) + " found"},
      // Two in full would run into the marks: the line wraps below them.
      {"vx and vy", GameSnapshot(right.rand, right.x, right.y, right.vx + 1.0, 2.5),
       "desync: vx " + toFixed(right.vx + 1.0, 4) + " expected, " + toFixed(right.vx, 4) +
           " found; vy 2.5000 " + "expected, " + toFixed(right.vy, 4) + " found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Movie edited = demo;
    edited.setEndSnapshot(c.movieEnd);
    ASSERT_TRUE(writeMovie(edited, replayFile(session, "edited.kvx")));
    choosePlay("edited.kvx");
    ASSERT_TRUE(pressKey("Pause"));
    std::vector<HWND> boxes;
    ASSERT_TRUE(
        waitFor([&] { return !(boxes = messageBoxes(session.game.pid, "mirelund")).empty(); }, 30000));
    EXPECT_EQ(staticTexts(boxes[0]), "DESYNC!!!");
    const std::vector<std::string> lines = overlayStatusLines(session.overlay, c.status);
    ASSERT_FALSE(lines.empty());
    if (std::string(c.name) == "vx and vy") {
      EXPECT_GT(lines.size(), 1u) << "two in full do not fit one line";
    }
    // The status line says it while the box is still open, every line in full and none under the marks.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string why;
      // The first line beside the marks up to them, the others to the window's edge.
      EXPECT_TRUE(
          waitForBand(session.overlay, 0, statusY + 18 * int(i), i == 0 ? 400 : 0, lines[i], why, 10000))
          << lines[i] << ": " << why;
    }
    keepPicture(session, std::string("desync-") + (c.movieEnd.vy != right.vy ? "two" : "one"));
    ASSERT_TRUE(dismiss(boxes[0]));
    ASSERT_TRUE(focusThroughX(session.overlay));
    shows(statusY, lines[0]);
    // The run going on leaves the account of its end behind.
    ASSERT_TRUE(pressKey("Pause"));
    shows(statusY, "");
    shows(statusY + 18, "");
    ASSERT_TRUE(pressKey("Pause"));
  }
  // The unedited demo ends with no box and leaves the status line alone.
  choosePlay("standin-demo.kvx");
  ASSERT_TRUE(pressKey("Pause"));
  const std::string end = std::to_string(demo.frameCount());
  shows(frameY, end + " / " + end);
  ASSERT_TRUE(gameRunsOn(session, quietPasses));
  expectNoBox();
}

// Frames a second the game runs, from the intervals between its ticks over about that many milliseconds of
// the run going: the ticks after the first one seen over the time from it to the last one seen (0 with fewer
// than two ticks). The pace is frames per second of real time: this one measures it.
double framesPerSecond(const StandinShared& game, DWORD ms) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  const auto seconds = [&] {
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
  };
  const volatile std::uint32_t& stageTick = game.stageTick;
  const double end = seconds() + ms / 1000.0;
  std::uint32_t tick = stageTick, firstTick = 0, lastTick = 0;
  double firstAt = 0, lastAt = 0;
  bool seen = false;
  for (double t = seconds(); t < end; t = seconds()) {
    const std::uint32_t current = stageTick;
    if (current != tick) {
      if (!seen) {
        firstTick = current;
        firstAt = t;
        seen = true;
      }
      lastTick = current;
      lastAt = t;
      tick = current;
    }
    Sleep(0);
  }
  return seen && lastTick != firstTick ? (lastTick - firstTick) / (lastAt - firstAt) : 0;
}

// A pace's rate may be off by a quarter at most: a pace that ran at half its rate would fail.
constexpr double paceMost = 1.25, paceLeast = 0.75;

TEST_F(Feedback, ThePaceKeySpacesAPlaybackInRealTime) {
  const Movie movie = knownMovie(4000, 777);
  ASSERT_TRUE(writeMovie(movie, replayFile(session, "long.kvx")));
  choosePlay("long.kvx");
  marks(true, true, false);
  shows(paceY, "pace: fast, turbo off");

  // Slowest first: the movie has frames enough for every pace's second.
  struct Step {
    int presses;  // F11 presses from the pace before
    const char* line;
    const char* shot;
    double most;   // frames a second at most
    double least;  // at least
    DWORD ms;      // how long it is measured
  } steps[] = {
      {3, "pace: 1/4 speed, turbo off", "pace-quarter", paceMost * 1000 / 64, paceLeast * 1000 / 64, 1000},
      {3, "pace: 1/2 speed, turbo off", "pace-half", paceMost * 1000 / 32, paceLeast * 1000 / 32, 1000},
      {3, "pace: game speed, turbo off", "pace-game", paceMost * 1000 / 16, paceLeast * 1000 / 16, 1000},
      {3, "pace: fast, turbo off", "pace-fast", 1e9, 150, 300},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    for (int i = 0; i < step.presses; ++i) ASSERT_TRUE(pressKey("F11"));
    shows(paceY, step.line);
    ASSERT_TRUE(pressKey("Pause"));
    marks(false, true, false);
    const double rate = framesPerSecond(game(), step.ms);
    ASSERT_TRUE(pressKey("Pause"));
    marks(true, true, false);
    keepPicture(session, step.shot);
    EXPECT_LE(rate, step.most);
    EXPECT_GE(rate, step.least);
  }
  ASSERT_LT(game().stageTick, movie.frameCount()) << "the movie ran out before the fast pace was measured";
}

// Lets go of a key held through X however the test ends, so that the next test's keys are not modified.
struct HeldKey {
  const char* key;
  ~HeldKey() { runXdotool(std::string("keyup ") + key); }
};

TEST_F(Feedback, HeldTabRunsAPacedPlaybackFastAndChangesNoFrame) {
  // Within the game's history ring, so that every tick can be compared at the end.
  const Movie movie = knownMovie(4000, 777);
  ASSERT_TRUE(writeMovie(movie, replayFile(session, "long.kvx")));
  choosePlay("long.kvx");
  marks(true, true, false);
  shows(paceY, "pace: fast, turbo off");

  // Held Tab is turbo in every mode, shown on the overlay; at a pace it runs the movie unpaced.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(pressKey("F11"));
  shows(paceY, "pace: 1/2 speed, turbo off");
  HeldKey tab{"Tab"};
  ASSERT_TRUE(runXdotool("keydown Tab"));
  shows(paceY, "pace: 1/2 speed, turbo on");
  keepPicture(session, "pace-half-turbo");
  ASSERT_TRUE(pressKey("Pause"));
  const double turbo = framesPerSecond(game(), 300);
  EXPECT_GE(turbo, 150) << "turbo runs a paced playback fast";
  // The rest of the movie at 1/2 speed would take a minute: Tab stays down to its end.
  const std::string end = std::to_string(movie.frameCount());
  shows(frameY, end + " / " + end);
  ASSERT_TRUE(runXdotool("keyup Tab"));
  marks(true, true, false);
  ASSERT_TRUE(gameRunsOn(session, quietPasses));
  expectNoBox();
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, movie.frameCount(), ticks));
  for (std::uint32_t i = 0; i < movie.frameCount(); ++i) {
    ASSERT_EQ(ticks[i].keys, keysOfWord(movie.frame(i).raw())) << "tick " << i + 1;
  }
  shows(paceY, "pace: 1/2 speed, turbo off");
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);
}

TEST_F(Feedback, ARecordingAtGameSpeedHoldsWhatTheGameRanOneTickAFrame) {
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(pressKey("F11"));
  shows(paceY, "pace: 1/2 speed, turbo off");
  ASSERT_TRUE(pressKey("F11"));
  shows(paceY, "pace: 1/4 speed, turbo off");
  ASSERT_TRUE(pressKey("F11"));
  ASSERT_TRUE(pressKey("F11"));
  shows(paceY, "pace: game speed, turbo off");
  startRecording("paced.kvx");
  ASSERT_TRUE(pressKey("d"));
  ASSERT_TRUE(pressKey("Pause"));
  const double recordRate = framesPerSecond(game(), 1000);
  ASSERT_TRUE(pressKey("x"));
  // Some frames recorded with X held.
  ASSERT_TRUE(waitFor([&] { return (game().keysHeld & (1u << StandinX)) != 0; }, 5000)) << "X never held";
  const std::uint32_t withX = game().stageTick;
  ASSERT_TRUE(waitFor([&] { return game().stageTick >= withX + 5; }, 5000));
  ASSERT_TRUE(pressKey("Pause"));
  marks(true, false, true);
  EXPECT_LE(recordRate, paceMost * 1000 / 16);
  EXPECT_GE(recordRate, paceLeast * 1000 / 16);
  ASSERT_TRUE(pressKey("q", {"alt"}));
  marks(true, false, false);
  const Movie recorded = readBack("paced.kvx");
  ASSERT_EQ(recorded.frameCount(), game().stageTick);
  std::vector<StandinTick> ticks;
  ASSERT_TRUE(stageTicks(session.game.shared, 1, recorded.frameCount(), ticks));
  bool xSeen = false;
  for (std::uint32_t i = 0; i < recorded.frameCount(); ++i) {
    ASSERT_EQ(ticks[i].keys, keysOfWord(recorded.frame(i).raw())) << "tick " << i + 1;
    ASSERT_NE(recorded.frame(i).raw() & pressed(Right), 0u) << "frame " << i;
    xSeen = xSeen || (recorded.frame(i).raw() & pressed(X)) != 0;
  }
  EXPECT_TRUE(xSeen);
  EXPECT_EQ(recorded.endSnapshot().x, ticks.back().x);
}

TEST_F(Feedback, TakingOverAPlaybackKeepsTheButtonsItHeld) {
  const Movie original = knownMovie(40, 4242);
  struct Case {
    const char* file;
    std::uint32_t at;        // the frame counter at Alt+R
    std::uint32_t liveWord;  // the live pad after it: the buttons the frame before held, held on
  } cases[] = {
      // Frame 12 holds Right and X, as frame 13 does: the new recording repeats the old one there.
      {"held.kvx", 13, hold(Right) | hold(X)},
      // Frame 4 pressed Z: after it Z is down, and it stays held rather than being pressed again.
      {"pressed.kvx", 5, hold(Right) | hold(Z)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(writeMovie(original, replayFile(session, c.file)));
    choosePlay(c.file);
    for (std::uint32_t i = 0; i < c.at; ++i) advance();
    shows(frameY, std::to_string(c.at) + " / 40");
    ASSERT_TRUE(pressKey("r", {"alt"}));
    marks(true, false, true);
    shows(frameY, std::to_string(c.at));
    std::string why;
    EXPECT_TRUE(waitForButtons(session, c.liveWord, why)) << why;
    keepPicture(session, std::string("takeover-") + c.file);
    advance();
    advance();
    ASSERT_TRUE(pressKey("q", {"alt"}));
    marks(true, false, false);

    const Movie taken = readBack(c.file);
    ASSERT_EQ(taken.frameCount(), c.at + 2);
    for (std::uint32_t i = 0; i < c.at; ++i)
      ASSERT_EQ(taken.frame(i).raw(), original.frame(i).raw()) << "frame " << i;
    EXPECT_EQ(taken.frame(c.at).raw(), c.liveWord);
    EXPECT_EQ(taken.frame(c.at + 1).raw(), c.liveWord);
    if (c.at == 13) {
      EXPECT_EQ(taken.frame(c.at).raw(), original.frame(c.at).raw());
    }
    std::vector<StandinTick> ticks;
    ASSERT_TRUE(stageTicks(session.game.shared, 1, c.at + 2, ticks));
    for (std::uint32_t i = c.at - 1; i < c.at + 2; ++i) {
      EXPECT_EQ(ticks[i].keys, keysOfWord(c.liveWord)) << "the game let go of a key at tick " << i + 1;
    }
  }
}

}  // namespace

// Standard output stops under Wine after the file dialogs (see commandsHostedTest): the report goes to
// standard error; the list of tests stays on standard output, where ctest reads it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) _dup2(_fileno(stderr), _fileno(stdout));
  return RUN_ALL_TESTS();
}
