// The fixture of the hosted tests that drive one session through the overlay: the stand-in game started with
// the library in SetUp (skipped without xdotool), ended in TearDown, and the steps those tests share.
// Base is the googletest fixture it builds on (::testing::TestWithParam<...> for a table of cases).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "movie/movie.h"
#include "movie/movieFile.h"
#include "tests/commands/commandsRig.h"
#include "tests/host/hostRig.h"
#include "tests/support/xinput.h"

template <typename Base = ::testing::Test>
class SessionTest : public Base {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(startSession(args(), session, why, build())) << why;
  }
  void TearDown() override { endSession(session); }
  virtual std::string args() const { return "--reads 1"; }
  virtual StandinBuild build() const { return StandinBuild::Plain; }
  // Whether the file dialogs must be owned by the overlay, checked as they open.
  virtual bool checksDialogOwner() const { return false; }

  const StandinShared& game() const { return *session.game.shared; }

  void marks(bool paused, bool playing, bool recording) {
    std::string why;
    EXPECT_TRUE(waitForMarks(session, paused, playing, recording, why)) << why;
  }
  // One single-frame advance while paused, seen in the game's stage ticks.
  void advance() {
    const std::uint32_t before = game().stageTick;
    ASSERT_TRUE(pressKey("backslash"));
    ASSERT_TRUE(waitFor([&] { return game().stageTick == before + 1; }, 5000)) << "no frame after " << before;
  }
  // Alt+R from Free: the dialog, the name typed; true once the recording has started.
  void startRecording(const std::string& name) {
    ASSERT_TRUE(pressKey("r", {"alt"}));
    HWND dialog = waitForDialog(session, "Record movie");
    ASSERT_NE(dialog, nullptr) << "no Record movie dialog";
    if (checksDialogOwner()) {
      EXPECT_EQ(GetWindow(dialog, GW_OWNER), session.overlay);
    }
    ASSERT_TRUE(answerDialog(dialog, name));
    marks(true, false, true);
    ASSERT_TRUE(focusThroughX(session.overlay));
  }
  // Alt+P: the dialog, the name typed; the focus back on the overlay unless a box is to take it.
  void choosePlay(const std::string& name, bool boxFollows = false) {
    ASSERT_TRUE(pressKey("p", {"alt"}));
    HWND dialog = waitForDialog(session, "Play movie");
    ASSERT_NE(dialog, nullptr) << "no Play movie dialog";
    if (checksDialogOwner()) {
      EXPECT_EQ(GetWindow(dialog, GW_OWNER), session.overlay);
    }
    ASSERT_TRUE(answerDialog(dialog, name));
    if (!boxFollows) {
      ASSERT_TRUE(focusThroughX(session.overlay));
    }
  }
  void expectNoBox() { EXPECT_TRUE(messageBoxes(session.game.pid, "mirelund").empty()); }
  Movie readBack(const std::string& name) {
    Movie movie(0, 0);
    EXPECT_TRUE(readMovie(movie, replayFile(session, name))) << name;
    return movie;
  }

  Session session;
};
