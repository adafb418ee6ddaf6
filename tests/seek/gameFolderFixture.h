// The fixture of the hosted tests that start the stand-in game in a fresh folder with a library in it
// (startInFreshFolder) in the test itself: the game is ended in TearDown, with any box it left open.
// Base is the googletest fixture it builds on (::testing::TestWithParam<...> for a table of cases).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/seek/seekRig.h"
#include "tests/support/standinProcess.h"

template <typename Base = ::testing::Test>
class GameInFolderTest : public Base {
 protected:
  void TearDown() override {
    dismissBoxes(game);
    closeStandin(game);
  }

  std::string folder;
  StandinProcess game;
  HWND overlay = nullptr;
};
