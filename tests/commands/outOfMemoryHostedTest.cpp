// Commands that run out of memory in the game, for real: the test reserves the game's address space in 2 MiB
// blocks until none is left, so that the command's own allocation for a movie of a million frames (4 MiB, far
// below any limit a reader sets) fails there; and a state file that claims and holds more frames than a
// 32-bit process can address. The game must live, the command must fail as it
// fails otherwise, and once the space is given back the same command works. The test build of the
// library sets up run modes; the commands are X keys and the "Play movie" dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "movie/movieFile.h"
#include "runcontrol/runState.h"
#include "tests/commands/commandsRig.h"
#include "tests/host/hostRig.h"
#include "tests/seek/seekRig.h"
#include "tests/support/overlayText.h"
#include "tests/support/xinput.h"

namespace {

const std::uint32_t gameStage = 1;
const std::uint32_t movieRand = 777;
const std::uint32_t bigFrames = 1u << 20;        // 4 MiB of frames
const SIZE_T heldAbove = 2u << 20;               // no free stretch of 2 MiB or more is left to the game
const std::uint32_t sparseFrames = 0x30000000u;  // 3 GiB of frames, more than the process can address

// Reserves, in the game, blocks of `least` bytes wherever the game's own allocator would place them (the
// call runs in the game's process, and Wine keeps pools there that the memory map shows as reserved) until
// none is left: afterwards no allocation of that size or more can succeed, while smaller ones still find
// room in the gaps and the heaps. What was reserved.
std::vector<void*> holdAddressSpace(HANDLE process, SIZE_T least) {
  std::vector<void*> held;
  while (void* p = VirtualAllocEx(process, nullptr, least, MEM_RESERVE, PAGE_NOACCESS)) held.push_back(p);
  return held;
}

void giveBack(HANDLE process, std::vector<void*>& held) {
  for (void* p : held) VirtualFreeEx(process, p, 0, MEM_RELEASE);
  held.clear();
}

// A movie file that claims n frames and holds them (zeros, in a file the file system keeps sparse), with a
// side file as writeMovie writes it.
bool writeSparseMovie(const std::string& path, std::uint32_t n) {
  if (!writeMovie(Movie(gameStage, movieRand), path)) return false;
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::uint32_t header[3] = {gameStage, movieRand, n};
  DWORD written = 0;
  LARGE_INTEGER end;
  end.QuadPart = 12 + 4LL * n;
  const bool ok = WriteFile(file, header, sizeof header, &written, nullptr) && written == sizeof header &&
                  SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(startInFreshFolder("memory", "", false, folder, game, overlay, why)) << why;
    port(overlay, PortSetPaused, 1);
    ASSERT_TRUE(focusOverlay(overlay, true));
  }
  void TearDown() override {
    if (game.process) giveBack(game.process, held);
    dismissBoxes(game);
    closeStandin(game);
    if (!folder.empty()) {
      char temp[MAX_PATH];
      GetTempPathA(sizeof temp, temp);
      SetCurrentDirectoryA(temp);
      removeTree(folder);
    }
  }

  void hold() {
    held = holdAddressSpace(game.process, heldAbove);
    ASSERT_FALSE(held.empty()) << "nothing could be reserved in the game";
  }
  void release() { giveBack(game.process, held); }

  // The game runs its loop: its process is there and its passes go on.
  void expectAlive() {
    ASSERT_EQ(WaitForSingleObject(game.process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the game ended";
    const std::uint32_t passes = game.shared->loopPasses;
    EXPECT_TRUE(waitFor([&] { return game.shared->loopPasses > passes + 10; }, 3000))
        << "the game's loop stopped";
  }
  void expectStatus(const std::string& text) {
    std::string why;
    EXPECT_TRUE(waitForStatus(overlay, text, why, 10000)) << why;
  }
  // Alt+P, the dialog, the name; while holding, the space is taken once the name is in the dialog, so that
  // the dialog itself has what it needs (without room the game's X input drops typed characters) and only
  // the reading of the movie fails.
  void play(const std::string& name, bool holding) {
    ASSERT_TRUE(pressKey("p", {"alt"}));
    HWND dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
          std::vector<HWND> found = windowsOf(game.pid, "#32770", "Play movie");
          dialog = found.empty() ? nullptr : found.front();
          return dialog && IsWindowVisible(dialog);
        },
        5000))
        << "no Play movie dialog";
    ASSERT_TRUE(typeIntoDialog(dialog, name));
    if (holding) {
      hold();
      if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(enterDialog(dialog));
    ASSERT_TRUE(focusOverlay(overlay, true));
  }
  std::uint32_t value(PortValue what) { return portValue(overlay, what); }
  bool modeIs(RunMode mode) { return value(PortRunMode) == static_cast<std::uint32_t>(mode); }

  // The files a case plays and loads: a movie of a million frames under its own name and in the slots given,
  // a short one whose end the game reaches in slot 1, one larger than the address space in slot 3.
  void writeBig(std::initializer_list<int> slots) {
    Movie big(gameStage, movieRand);
    for (std::uint32_t i = 0; i < bigFrames; ++i) big.appendFrame(PadWord(i % 5 == 0 ? 1u : 0u));
    ASSERT_TRUE(writeMovie(big, bigName()));
    for (int slot : slots) ASSERT_TRUE(writeMovie(big, slotFile(folder, slot)));
  }
  void writeSmall() {
    small = Movie(gameStage, movieRand);
    for (std::uint32_t w : sparseWords(30, 9)) small.appendFrame(PadWord(w));
    // The end the game reaches, the player included (the reset finds the player): no "DESYNC!!!" box to answer.
    small.setEndSnapshot(snapshotAfter(small, simulateTicks(small), true));
    ASSERT_TRUE(writeMovie(small, slotFile(folder, 1)));
  }
  void writeSparse() { ASSERT_TRUE(writeSparseMovie(slotFile(folder, 3), sparseFrames)); }
  std::string bigName() const { return folder + "\\replay\\big.kvx"; }

  // The big movie played with room to spare, paused at its frame 0.
  void playBig() {
    play("big.kvx", false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(value(PortRunMode), static_cast<std::uint32_t>(RunMode::Playing));
    EXPECT_EQ(value(PortFrameCount), bigFrames);
    EXPECT_EQ(value(PortFrameIndex), 0u);
  }
  // Alt+R over the playback: a recording into big.kvx, then as long as the movie, its frames filling all the
  // room it has, so that the next frame needs more.
  void takeOver() {
    ASSERT_TRUE(pressKey("r", {"alt"}));
    EXPECT_TRUE(waitFor([&] { return modeIs(RunMode::Recording); }, 5000));
    ASSERT_EQ(port(overlay, PortAdoptSlot, 8), 1);
    EXPECT_EQ(value(PortFrameCount), bigFrames);
  }
  // One frame more in that recording.
  void recordAFrame() {
    ASSERT_TRUE(pressKey("backslash", {}));
    EXPECT_TRUE(waitFor([&] { return value(PortFrameCount) == bigFrames + 1; }, 5000));
    EXPECT_EQ(value(PortFrameIndex), 1u);
  }

  // The command with the game's address space held (or not), what it left, the game alive, then with the
  // space given back the same command, or the next one, working (when again is given).
  void failsThenWorks(bool holding, const std::function<void()>& command, const std::function<void()>& failed,
                      const std::function<void()>& again) {
    ASSERT_FALSE(HasFatalFailure()) << "the case's setup failed";
    resets = game.shared->resets;
    // Several commands fail with the same text: each starts from an empty status line.
    ASSERT_EQ(port(overlay, PortClearStatus), 1);
    if (holding) {
      hold();
      ASSERT_FALSE(HasFatalFailure());
    }
    command();
    ASSERT_FALSE(HasFatalFailure());
    failed();
    expectAlive();
    release();
    ASSERT_FALSE(HasFatalFailure());
    if (again) again();
  }
  std::function<void()> pressed(std::vector<std::string> modifiers, const char* key) {
    return [=] { ASSERT_TRUE(pressKey(key, modifiers)) << key; };
  }

  std::string folder;
  StandinProcess game;
  HWND overlay = nullptr;
  std::vector<void*> held;
  std::uint32_t resets = 0;  // the game's resets before the command
  Movie small{0, 0};
};

TEST_F(OutOfMemory, AStateLoadSaysSoAndResetsNothingThenTheNextLoadWorks) {
  writeBig({0});
  writeSmall();
  failsThenWorks(
      true, pressed({}, "F1"),
      [&] {
        expectStatus("State 0 load error: out of memory");
        EXPECT_EQ(game.shared->resets, resets);
      },
      [&] {
        ASSERT_TRUE(pressKey("F2", {}));
        expectStatus("State 1 loaded");
        EXPECT_EQ(game.shared->resets, resets + 1);
        EXPECT_EQ(value(PortFrameIndex), small.frameCount());
      });
}

TEST_F(OutOfMemory, AStateLoadOfAFileLargerThanTheAddressSpaceIsRefused) {
  writeSparse();
  failsThenWorks(
      false, pressed({}, "F4"),
      [&] {
        // The size limits refuse it before anything is allocated for it.
        expectStatus("State 3 load error: file too large");
        EXPECT_EQ(game.shared->resets, resets);
      },
      nullptr);
}

TEST_F(OutOfMemory, APlayOfAFileLargerThanTheAddressSpaceIsRefused) {
  writeSparse();
  failsThenWorks(
      false, [&] { play("mirelund-3.kvx", false); },
      [&] {
        expectStatus("cannot play mirelund-3.kvx: file too large");
        EXPECT_EQ(value(PortRunMode), static_cast<std::uint32_t>(RunMode::Free));
        EXPECT_EQ(game.shared->resets, resets);
      },
      nullptr);
}

TEST_F(OutOfMemory, APlayStopsTheRunAndSaysWhyThenPlaysWithRoom) {
  writeBig({});
  failsThenWorks(
      false, [&] { play("big.kvx", true); },
      [&] {
        // The play command has no failure of its own for this: the dispatch stops the run and says why.
        expectStatus("Out of memory: paused");
        EXPECT_EQ(value(PortRunMode), static_cast<std::uint32_t>(RunMode::Free));
        EXPECT_EQ(game.shared->resets, resets);
      },
      [&] { playBig(); });
}

TEST_F(OutOfMemory, AStateSaveWhilePlayingWritesNothingThenSaves) {
  writeBig({});
  playBig();
  failsThenWorks(
      true, pressed({"shift"}, "F3"),
      [&] {
        expectStatus("State 2 save error: out of memory");
        EXPECT_FALSE(fileExists(slotFile(folder, 2)));
      },
      [&] {
        ASSERT_TRUE(pressKey("F3", {"shift"}));
        expectStatus("State 2 saved");
      });
}

TEST_F(OutOfMemory, TakingOverAPlaybackKeepsPlayingThenTakesOver) {
  writeBig({8});
  playBig();
  failsThenWorks(
      true, pressed({"alt"}, "r"),
      [&] {
        expectStatus("Out of memory: paused");
        EXPECT_EQ(value(PortRunMode), static_cast<std::uint32_t>(RunMode::Playing));
        EXPECT_EQ(value(PortFrameCount), bigFrames);
      },
      [&] { takeOver(); });
}

TEST_F(OutOfMemory, AFrameOfALongRecordingPausesUncountedThenIsRecorded) {
  writeBig({8});
  playBig();
  if (!HasFatalFailure()) takeOver();
  failsThenWorks(
      true, pressed({}, "backslash"),
      [&] {
        expectStatus("Out of memory: paused");
        EXPECT_EQ(value(PortPaused), 1u);
        EXPECT_EQ(value(PortFrameIndex), 0u);
        EXPECT_EQ(value(PortFrameCount), bigFrames);
      },
      [&] { recordAFrame(); });
}

TEST_F(OutOfMemory, StoppingALongRecordingSaysItCannotSaveThenWritesItAll) {
  writeBig({8});
  playBig();
  if (!HasFatalFailure()) takeOver();
  if (!HasFatalFailure()) recordAFrame();
  failsThenWorks(
      true, pressed({"alt"}, "q"),
      [&] {
        std::vector<HWND> boxes;
        ASSERT_TRUE(waitFor([&] { return !(boxes = messageBoxes(game.pid, "mirelund")).empty(); }, 10000))
            << "no box";
        EXPECT_EQ(staticTexts(boxes[0]), "Can't save movie");
        EXPECT_EQ(dismissBoxes(game), 1);
        ASSERT_TRUE(focusOverlay(overlay, true));
        EXPECT_EQ(value(PortRunMode), static_cast<std::uint32_t>(RunMode::Recording));
      },
      [&] {
        ASSERT_TRUE(pressKey("q", {"alt"}));
        EXPECT_TRUE(waitFor([&] { return modeIs(RunMode::Free); }, 10000));
        Movie written;
        ASSERT_TRUE(readMovie(written, bigName()));
        EXPECT_EQ(written.frameCount(), bigFrames + 1);
      });
}

}  // namespace

// As in commandsHostedTest: under Wine this process's standard output can stop taking text once the game's file
// dialogs have been used, so the report goes to standard error; the list of tests stays on standard output.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) _dup2(_fileno(stderr), _fileno(stdout));
  return RUN_ALL_TESTS();
}
