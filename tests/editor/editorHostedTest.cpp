// The input editor of the real library (test build) in the stand-in game, used by a user's hands: X keys
// and clicks into "mirelund inputs". What it did is read from the movie file after a save, from the game's own
// record of its ticks, from the run state (the test port) and from what the list shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "editor/inputEdits.h"
#include "movie/movieFile.h"
#include "runcontrol/runState.h"
#include "tests/editor/editorRig.h"
#include "tests/host/hostRig.h"
#include "tests/seek/seekRig.h"
#include "tests/support/xinput.h"

namespace {

using Waits = std::map<std::uint32_t, std::uint32_t>;

const std::uint32_t gameStage = 1;
enum Column { FrameColumn = 0, LColumn, RColumn, UColumn, DColumn, ZColumn, XColumn, CColumn };

PadWord wordOf(const std::string& marks) {
  PadWord w;
  for (int i = 0; i < padButtonCount; ++i) {
    const char c = marks[i];
    if (c != '.')
      w.setButtonState(i, c == '*'   ? ButtonState::Repress
                          : c >= 'a' ? ButtonState::Hold
                                     : ButtonState::Press);
  }
  return w;
}

std::vector<std::string> rowsOf(const Movie& m) {
  std::vector<std::string> rows;
  for (PadWord w : m.frames()) {
    std::string s;
    for (int i = 0; i < padButtonCount; ++i) s += buttonMark(w, i);
    rows.push_back(s);
  }
  return rows;
}

Movie withEnd(Movie m) {
  m.setEndSnapshot(snapshotAfter(m, simulateTicks(m), true));
  return m;
}

Movie movieOfWords(std::uint32_t rand, const std::vector<std::uint32_t>& words) {
  Movie m(gameStage, rand);
  for (std::uint32_t w : words) m.appendFrame(PadWord(w));
  return withEnd(m);
}

class EditorGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    std::string why;
    ASSERT_TRUE(startEditorSession("", s, why)) << why;
  }
  void TearDown() override { endEditorSession(s); }

  std::string replayPath(const std::string& name) const { return s.folder + "\\replay\\" + name; }

  // Puts the run into the mode with m as its movie, from the game reset with m's random value, without stepping
  // (as the seek tests do: an empty state loaded, then m adopted).
  void enterMode(RunMode mode, const Movie& m) {
    ASSERT_TRUE(writeMovie(withEnd(Movie(m.stage(), m.rand())), slotFile(s.folder, 9)));
    ASSERT_TRUE(writeMovie(m, slotFile(s.folder, 8)));
    ASSERT_EQ(port(s.overlay, PortSetMode, 0), 1);
    ASSERT_EQ(port(s.overlay, PortLoadSlot, 9), PortLoadDone);
    ASSERT_EQ(port(s.overlay, PortAdoptSlot, 8), 1);
    ASSERT_EQ(port(s.overlay, PortSetMode, static_cast<WPARAM>(mode)), 1);
  }

  void open() {
    std::string why;
    ASSERT_TRUE(openEditor(s, why)) << why;
  }

  // Plays start from the file, holds Left on row 4 in the editor and jumps to the end: the edit makes the game
  // end elsewhere, so the jump's "DESYNC!!!" box opens; boxes holds it.
  void jumpToTheEndPastAnEdit(const Movie& start, const std::string& file, std::vector<HWND>& boxes);

  // From Free, Alt+R on the overlay records replay\take.kvx: eight frames by steps, Right pressed for the
  // first four.
  void recordTake() {
    ASSERT_EQ(portValue(s.overlay, PortRunMode), 0u);
    ASSERT_TRUE(focusOverlay(s.overlay, true));
    ASSERT_TRUE(pressKey("r", {"alt"}));
    std::vector<HWND> dialogs;
    ASSERT_TRUE(
        waitFor([&] { return !(dialogs = windowsOf(s.game.pid, "#32770", "Record movie")).empty(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == dialogs[0]; }, 5000));
    ASSERT_TRUE(waitForFocusInside(dialogs[0]));
    ASSERT_TRUE(runXdotool("type --delay 30 take") && runXdotool("key Return"));
    ASSERT_TRUE(waitFor([&] { return portValue(s.overlay, PortRunMode) == 2; }, 10000));
    for (std::uint32_t f = 0; f < 8; ++f) {
      port(s.overlay, PortSetLivePad, f < 4 ? 0x4u : 0u);
      port(s.overlay, PortStep, 1);
    }
  }

  EditorSession s;
};

// One thing the user does in the editor.
struct Step {
  enum Kind { Key, Row, Click } kind;
  std::string name;                    // X key name
  std::vector<std::string> modifiers;  // held around it
  std::uint32_t row = 0;               // typed, or the clicked cell's
  int column = 0;
  int button = 1;  // X mouse button
};

Step press(const std::string& name, const std::vector<std::string>& modifiers = {}) {
  return {Step::Key, name, modifiers};
}
Step at(std::uint32_t row) { return {Step::Row, "", {}, row}; }
Step click(std::uint32_t row, int column, int button) { return {Step::Click, "", {}, row, column, button}; }

bool perform(const EditorSession& s, const Step& step) {
  switch (step.kind) {
    case Step::Key: return pressKey(step.name, step.modifiers);
    case Step::Row: {
      // The editor says the row once it has every digit: the keys after them go to that row.
      std::string why;
      return typeRow(step.row) && waitForText(s.message, "row " + std::to_string(step.row), why, 10000);
    }
    case Step::Click: return clickCell(s, static_cast<int>(step.row), step.column, step.button);
  }
  return false;
}

// From any cursor column to L.
const std::vector<Step> toColumnL(6, press("Left"));

std::vector<Step> join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct EditCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> rows;
  Waits waits;
};

const std::vector<std::string> startRows = {".......", "l......", "l...z..", ".r.....", ".......", "......c"};
const Waits startWaits = {{4, 3}};

std::vector<EditCase> editCases() {
  const std::vector<std::string> down = {"shift"};
  return {
      {"a letter holds its button",
       {at(2), press("u")},
       {".......", "l......", "l.u.z..", ".r.....", ".......", "......c"},
       startWaits},
      {"a row typed after a letter starts anew",
       {at(4), press("u"), at(2), press("d")},
       {".......", "l......", "l..dz..", ".r.....", "..u....", "......c"},
       startWaits},
      {"Shift and a letter press it over a range",
       {at(1), press("Down", down), press("Down", down), press("x", down)},
       {".......", "l....X.", "l...zX.", ".r...X.", ".......", "......c"},
       startWaits},
      {"Delete releases the cursor's button over a range",
       join({{at(1), press("Down", down)}, toColumnL, {press("Delete")}}),
       {".......", ".......", "....z..", ".r.....", ".......", "......c"},
       startWaits},
      {"Space toggles the cursor's button",
       join({{at(3)}, toColumnL, {press("Right"), press("space"), press("Up"), press("space")}}),
       {".......", "l......", "lr..z..", ".......", ".......", "......c"},
       startWaits},
      {"Insert adds a row and the later waits move with their rows",
       {at(3), press("Insert")},
       {".......", "l......", "l...z..", ".......", ".r.....", ".......", "......c"},
       {{5, 3}}},
      {"Ctrl+Delete deletes the selected rows",
       {at(1), press("Down", down), press("Delete", {"ctrl"})},
       {".......", ".r.....", ".......", "......c"},
       {{2, 3}}},
      {"copy and paste over later rows",
       {at(1), press("Down", down), press("c", {"ctrl"}), at(4), press("v", {"ctrl"})},
       {".......", "l......", "l...z..", ".r.....", "l......", "l...z.."},
       startWaits},
      {"copy and insert before a row",
       {at(2), press("c", {"ctrl"}), at(0), press("v", {"ctrl", "shift"})},
       {"l...z..", ".......", "l......", "l...z..", ".r.....", ".......", "......c"},
       {{5, 3}}},
      {"a paste past the end grows the movie",
       {at(0), press("Down", down), press("Down", down), press("c", {"ctrl"}), at(5), press("v", {"ctrl"})},
       {".......", "l......", "l...z..", ".r.....", ".......", ".......", "l......", "l...z.."},
       startWaits},
      {"cut and paste",
       {at(1), press("Down", down), press("x", {"ctrl"}), at(2), press("v", {"ctrl"})},
       {".......", ".r.....", "l......", "l...z.."},
       {{2, 3}}},
      {"undo takes back the last edit",
       {at(0), press("z"), at(5), press("l"), press("z", {"ctrl"})},
       {"....z..", "l......", "l...z..", ".r.....", ".......", "......c"},
       startWaits},
      {"redo does an undone edit again",
       {at(3), press("d"), press("u"), press("z", {"ctrl"}), press("z", {"ctrl"}), press("y", {"ctrl"})},
       {".......", "l......", "l...z..", ".r.d...", ".......", "......c"},
       startWaits},
      {"undo of a delete puts the rows and their wait back",
       {at(3), press("Down", down), press("Delete", {"ctrl"}), press("z", {"ctrl"}), at(0), press("c")},
       {"......c", "l......", "l...z..", ".r.....", ".......", "......c"},
       startWaits},
      {"a click toggles hold and a right click presses",
       {at(0), click(1, RColumn, 1), click(1, LColumn, 1), click(4, ZColumn, 3), click(5, CColumn, 3)},
       {".......", ".r.....", "l...z..", ".r.....", "....Z..", "......C"},
       startWaits},
  };
}

// The movie every edit case starts from, in replay\edit.kvx.
Movie startMovie() {
  Movie start(gameStage, 4321);
  for (const std::string& r : startRows) start.appendFrame(wordOf(r));
  for (const auto& [frame, ticks] : startWaits) start.setExtraWait(frame, ticks);
  return withEnd(start);
}

void EditorGame::jumpToTheEndPastAnEdit(const Movie& start, const std::string& file,
                                        std::vector<HWND>& boxes) {
  open();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(writeMovie(start, file));
  ASSERT_TRUE(playFile(s, "edit.kvx"));
  ASSERT_TRUE(focusEditor(s));
  for (const Step& step : {at(4), press("l"), press("End"), press("Return")}) ASSERT_TRUE(perform(s, step));
  ASSERT_TRUE(waitFor([&] { return !(boxes = messageBoxes(s.game.pid, "mirelund")).empty(); }, 30000))
      << "no desync box";
}

// One case's name as a test name: its words run together, each capitalised.
std::string caseName(const char* text) {
  std::string name;
  bool upper = true;
  for (const char* c = text; *c; ++c) {
    if (*c == '\'') continue;
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditorEdit : public EditorGame, public ::testing::WithParamInterface<EditCase> {};

INSTANTIATE_TEST_SUITE_P(Edits, EditorEdit, ::testing::ValuesIn(editCases()),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                           return caseName(info.param.name);
                         });

// The edit made by keys and clicks while the movie plays paused at its start; a save writes it, keeping the
// movie's stage, random value and end state.
TEST_P(EditorEdit, ReachesTheFileOnSave) {
  const EditCase& c = GetParam();
  const Movie start = startMovie();
  const std::string file = replayPath("edit.kvx");
  open();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(writeMovie(start, file));
  ASSERT_TRUE(playFile(s, "edit.kvx"));
  std::string why;
  // A movie taken up anew clears the last outcome and has nothing unsaved.
  ASSERT_TRUE(waitForText(s.message, "", why)) << why;
  ASSERT_TRUE(
      waitFor([&] { return contains(textOf(s.status), "Playing | edit.kvx | no unsaved edits"); }, 5000))
      << textOf(s.status);
  ASSERT_TRUE(focusEditor(s));
  for (const Step& step : c.steps) ASSERT_TRUE(perform(s, step));
  ASSERT_TRUE(pressKey("s", {"ctrl"}));
  const std::string saved =
      "saved edit.kvx (" + std::to_string(c.rows.size()) + " frames), end state unchanged";
  ASSERT_TRUE(waitForText(s.message, saved, why)) << why;
  // The outcome is said before the status line follows.
  EXPECT_TRUE(waitFor([&] { return contains(textOf(s.status), "| no unsaved edits"); }, 5000))
      << textOf(s.status);
  Movie back;
  ASSERT_TRUE(readMovie(back, file));
  EXPECT_EQ(rowsOf(back), c.rows);
  EXPECT_EQ(back.extraWaits(), c.waits);
  EXPECT_EQ(back.stage(), start.stage());
  EXPECT_EQ(back.rand(), start.rand());
  EXPECT_EQ(back.endSnapshot(), start.endSnapshot())
      << "the game is not at the movie's end: the end state stays";
  EXPECT_EQ(portValue(s.overlay, PortFrameCount), c.rows.size()) << "the movie in use is the one saved";
}

// At the movie's end, with every row run as it is, a save takes the game's state as the end state: after an
// edit the old one no longer holds (the jump there says so), the saved one does.
TEST_F(EditorGame, ASaveAtTheEndAfterAnEditTakesTheEndStateFromTheGame) {
  const Movie start = startMovie();
  const std::string file = replayPath("edit.kvx");
  std::vector<HWND> boxes;
  jumpToTheEndPastAnEdit(start, file, boxes);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(dismiss(boxes[0]));
  std::string why;
  ASSERT_TRUE(waitForText(s.message, "at frame 6", why)) << why;
  ASSERT_TRUE(focusEditor(s));
  ASSERT_TRUE(pressKey("s", {"ctrl"}));
  ASSERT_TRUE(waitForText(s.message, "saved edit.kvx (6 frames), end state taken from the game", why)) << why;
  Movie edited = start;
  edited.replaceFrames(4, 1, {wordOf("l......")});
  Movie back;
  ASSERT_TRUE(readMovie(back, file));
  EXPECT_EQ(rowsOf(back), rowsOf(edited));
  EXPECT_EQ(back.endSnapshot(), withEnd(edited).endSnapshot());
  EXPECT_NE(back.endSnapshot(), start.endSnapshot()) << "the edit changes where the movie ends";
}

// A recording edited in the editor and stopped with Alt+Q, as always: the file holds the edits.
TEST_F(EditorGame, ARecordingEditedAndStoppedHoldsTheEditsInItsFile) {
  open();
  if (HasFatalFailure()) return;
  recordTake();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(focusEditor(s));
  for (const Step& step : {at(6), press("z", {"shift"})}) ASSERT_TRUE(perform(s, step));
  ASSERT_TRUE(
      waitFor([&] { return contains(textOf(s.status), "Recording | take.kvx | unsaved edits"); }, 5000))
      << textOf(s.status);
  ASSERT_TRUE(pressKey("q", {"alt"}));
  ASSERT_TRUE(waitFor([&] { return contains(textOf(s.status), "Free | take.kvx | no unsaved edits"); }, 5000))
      << textOf(s.status);
  Movie take;
  ASSERT_TRUE(readMovie(take, replayPath("take.kvx")));
  EXPECT_EQ(rowsOf(take), (std::vector<std::string>{".R.....", ".r.....", ".r.....", ".r.....", ".......",
                                                    ".......", "....Z..", "......."}));
}

// With no movie in use (a recording stopped) nothing is edited and nothing jumps.
TEST_F(EditorGame, WithNoMovieInUseNothingIsEditedAndNothingJumps) {
  open();
  if (HasFatalFailure()) return;
  recordTake();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(focusEditor(s));
  ASSERT_TRUE(pressKey("q", {"alt"}));
  ASSERT_TRUE(waitFor([&] { return contains(textOf(s.status), "Free | take.kvx | no unsaved edits"); }, 5000))
      << textOf(s.status);
  ASSERT_TRUE(waitFor([&] { return portValue(s.overlay, PortRunMode) == 0; }, 5000));
  ASSERT_TRUE(typeRow(0));
  ASSERT_TRUE(pressKey("z"));
  std::string why;
  EXPECT_TRUE(waitForText(s.message, "no movie in use: edits need Playing or Recording", why)) << why;
  const std::uint32_t resets = s.game.shared->resets;
  ASSERT_TRUE(pressKey("Return"));
  EXPECT_TRUE(waitForText(s.message, "no movie in use: a jump needs Playing or Recording", why)) << why;
  EXPECT_EQ(s.game.shared->resets, resets);
  EXPECT_EQ(portValue(s.overlay, PortMovieFrame0), 0xCu) << "the recording's first frame";
  EXPECT_EQ(portValue(s.overlay, PortFrameCount), 8u);
  EXPECT_TRUE(contains(textOf(s.status), "Free | take.kvx | no unsaved edits")) << textOf(s.status);
}

// The list's colours for a row's frame number: plain, and the edited rows the game ran otherwise.
const COLORREF plainRow = RGB(255, 255, 255), rowNotRunAgain = RGB(255, 200, 200);

// The frame numbers' colours of rows [0, count), by rows: '.' plain, 's' not run again, '?' another.
std::string rowColours(const EditorSession& s, int count) {
  std::string marks;
  for (int row = 0; row < count; ++row) {
    const COLORREF c = cellColour(s, row, FrameColumn);
    marks += c == plainRow ? '.' : c == rowNotRunAgain ? 's' : '?';
  }
  return marks;
}

// A row edited behind the frame counter is marked alone, not the rows after it; the mark goes when the row
// holds again what the game ran (undo) and when no movie is in use (Alt+Q). The top line shows all of its
// text, however long it grows.
TEST_F(EditorGame, OnlyTheRowsNotRunAgainAreMarkedAndTheTopLineShowsThemWhole) {
  const std::string file = replayPath("standin-demo-second-try.kvx");
  open();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(writeMovie(startMovie(), file));
  ASSERT_TRUE(playFile(s, "standin-demo-second-try.kvx"));
  ASSERT_TRUE(focusEditor(s));
  for (const Step& step : {press("End"), press("Return")}) ASSERT_TRUE(perform(s, step));
  std::string why;
  ASSERT_TRUE(waitForText(s.message, "at frame 6", why)) << why;
  // Row 2 edited; the cursor then on row 5, whose selection colour would hide the mark.
  for (const Step& step : {at(2), press("u"), at(5)}) ASSERT_TRUE(perform(s, step));
  const std::string status =
      "Playing | standin-demo-second-try.kvx | unsaved edits | frame 6 of 6 | paused | not run again from 2";
  ASSERT_TRUE(waitForText(s.status, status, why)) << why;
  ASSERT_GT(oneLineWidth(s.status), lineWidth(s.status)) << "the text fits on one line: nothing to wrap";
  EXPECT_TRUE(lineShowsAll(s.status)) << "the top line is cut off";
  std::string colours;
  EXPECT_TRUE(waitFor([&] { return (colours = rowColours(s, 5)) == "..s.."; }, 5000)) << colours;
  ASSERT_TRUE(pressKey("z", {"ctrl"}));
  EXPECT_TRUE(waitFor([&] { return (colours = rowColours(s, 5)) == "....."; }, 5000))
      << "undone, row 2 holds what the game ran: " << colours;
  EXPECT_TRUE(waitFor([&] { return !contains(textOf(s.status), "not run again"); }, 5000))
      << textOf(s.status);
  ASSERT_TRUE(pressKey("y", {"ctrl"}));
  EXPECT_TRUE(waitFor([&] { return (colours = rowColours(s, 5)) == "..s.."; }, 5000)) << colours;
  ASSERT_TRUE(pressKey("q", {"alt"}));
  ASSERT_TRUE(waitFor([&] { return portValue(s.overlay, PortRunMode) == 0; }, 5000));
  EXPECT_TRUE(waitFor([&] { return (colours = rowColours(s, 5)) == "....."; }, 5000))
      << "in Free: " << colours;
  EXPECT_TRUE(waitFor(
      [&] {
        return contains(textOf(s.status), "Free | standin-demo-second-try.kvx | unsaved edits | frame");
      },
      5000))
      << textOf(s.status);
  EXPECT_FALSE(contains(textOf(s.status), "not run again")) << textOf(s.status);
}

// A dialog opened from the editor (Alt+P's "Play movie") gives the keyboard back to the editor when it closes:
// the next keys edit, with no click.
TEST_F(EditorGame, AfterADialogOpenedFromTheEditorTheKeysGoToTheEditor) {
  open();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(writeMovie(startMovie(), replayPath("edit.kvx")));
  ASSERT_TRUE(focusEditor(s));
  ASSERT_TRUE(pressKey("p", {"alt"}));
  std::vector<HWND> dialogs;
  ASSERT_TRUE(
      waitFor([&] { return !(dialogs = windowsOf(s.game.pid, "#32770", "Play movie")).empty(); }, 10000));
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == dialogs[0]; }, 5000));
  ASSERT_TRUE(waitForFocusInside(dialogs[0]));
  ASSERT_TRUE(runXdotool("type --delay 30 edit.kvx") && runXdotool("key Return"));
  ASSERT_TRUE(waitFor([&] { return !IsWindow(dialogs[0]); }, 10000));
  ASSERT_TRUE(waitFor([&] { return portValue(s.overlay, PortRunMode) == 1; }, 10000));
  EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == s.editor; }, 5000))
      << "the foreground window is " << GetForegroundWindow() << ", the overlay " << s.overlay;
  ASSERT_TRUE(typeRow(3));
  std::string why;
  EXPECT_TRUE(waitForText(s.message, "row 3", why)) << why;
}

// Ctrl+S while a jump's "DESYNC!!!" box is open saves nothing and says why; once the box is closed it saves.
TEST_F(EditorGame, CtrlSWhileTheDesyncBoxIsOpenSaysWhyAndSavesOnceItIsClosed) {
  const Movie start = startMovie();
  const std::string file = replayPath("edit.kvx");
  std::vector<HWND> boxes;
  jumpToTheEndPastAnEdit(start, file, boxes);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(contains(staticTexts(boxes[0]), "DESYNC!!!"));
  ASSERT_TRUE(focusEditor(s));
  ASSERT_TRUE(pressKey("s", {"ctrl"}));
  std::string why;
  EXPECT_TRUE(
      waitForText(s.message, "busy: close the open box (or wait for the jump to end), then try again", why))
      << why;
  Movie back;
  ASSERT_TRUE(readMovie(back, file));
  EXPECT_TRUE(identicalMovies(back, start)) << "saved while the box was open";
  EXPECT_TRUE(dismiss(boxes[0]));
  ASSERT_TRUE(waitForText(s.message, "at frame 6", why)) << why;
  // The box gave the keyboard back to the editor.
  EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == s.editor; }, 5000));
  ASSERT_TRUE(pressKey("s", {"ctrl"}));
  EXPECT_TRUE(waitForText(s.message, "saved edit.kvx (6 frames), end state taken from the game", why)) << why;
}

// The edit the jump tests make: Right held on rows 10 to 14, by keys.
const std::uint32_t editFirst = 10, editRows = 5;

Movie editedCopy(const Movie& m) {
  Movie edited = m;
  std::vector<PadWord> rows = copyRows(m, editFirst, editRows);
  for (PadWord& w : rows) w.setButtonState(1, ButtonState::Hold);
  edited.replaceFrames(editFirst, editRows, rows);
  return edited;
}

void editByKeys(const EditorSession& s) {
  ASSERT_TRUE(perform(s, at(editFirst)));
  for (std::uint32_t i = 1; i < editRows; ++i) ASSERT_TRUE(pressKey("Down", {"shift"}));
  ASSERT_TRUE(pressKey("r"));
}

struct JumpMode {
  RunMode mode;
  const char* name;
};

void PrintTo(const JumpMode& m, std::ostream* os) { *os << m.name; }

class EditorJump : public EditorGame, public ::testing::WithParamInterface<JumpMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, EditorJump,
                         ::testing::Values(JumpMode{RunMode::Playing, "Playing"},
                                           JumpMode{RunMode::Recording, "Recording"}),
                         [](const ::testing::TestParamInfo<JumpMode>& info) {
                           return std::string(info.param.name);
                         });

// Jumps by Enter (and one by a double click) to frames 0, 1, a middle one, the last and the end, after an edit
// of rows the game had run: each time the game's ticks up to the frame are those of the edited movie played
// straight from the stage's start. Both keep the whole movie: the first jump of a recording makes it a playback.
// Playing checks the end state only at its end; a recording whose rows the game did not run as they are now
// has no end state known, and is not checked (its jumps go from the end down).
TEST_P(EditorJump, JumpsReplayTheEditedMovieTickForTick) {
  const RunMode mode = GetParam().mode;
  const std::uint32_t n = 120, middle = 60;
  const Movie original = movieOfWords(700, sparseWords(n, 9));
  if (mode == RunMode::Playing) {
    enterMode(RunMode::Playing, original);
  } else {
    // Recorded by steps from the game's reset, as a user records.
    port(s.overlay, PortSetMode, 0);
    ASSERT_EQ(port(s.overlay, PortResetGame), 1);
    ASSERT_EQ(port(s.overlay, PortNewMovie), 1);
    port(s.overlay, PortSetMode, 2);
  }
  if (HasFatalFailure()) return;
  open();
  if (HasFatalFailure()) return;
  Movie played = original;
  if (mode == RunMode::Recording) {
    played = Movie(gameStage, portValue(s.overlay, PortMovieRand));
    for (std::uint32_t f = 0; f < n; ++f) {
      port(s.overlay, PortSetLivePad, original.frame(f).raw());
      port(s.overlay, PortStep, 1);
      played.appendFrame(original.frame(f));
    }
    // The list grows while recording.
    EXPECT_TRUE(waitFor([&] { return listRows(s.list) == static_cast<int>(n + 1); }, 5000))
        << listRows(s.list);
  } else {
    // The game at the middle first, so that the edit is of rows it has run.
    ASSERT_TRUE(perform(s, at(90)));
    ASSERT_TRUE(pressKey("Return"));
    std::string why;
    ASSERT_TRUE(waitForText(s.message, "at frame 90", why)) << why;
  }
  editByKeys(s);
  if (HasFatalFailure()) return;
  const Movie edited = editedCopy(played);
  ASSERT_TRUE(waitFor([&] { return contains(textOf(s.status), "| not run again from 10"); }, 5000))
      << textOf(s.status);
  ASSERT_TRUE(contains(textOf(s.status), "| unsaved edits")) << textOf(s.status);

  const std::vector<std::uint32_t> frames = mode == RunMode::Playing
                                                ? std::vector<std::uint32_t>{0, 1, middle, n - 1, n}
                                                : std::vector<std::uint32_t>{n, n - 1, middle, 1, 0};
  for (std::uint32_t k : frames) {
    SCOPED_TRACE("jump to " + std::to_string(k));
    const std::uint32_t resets = s.game.shared->resets;
    ASSERT_TRUE(focusEditor(s));
    ASSERT_TRUE(perform(s, at(k)));
    if (k == 1) {
      ASSERT_TRUE(clickCell(s, 1, FrameColumn, 1, true));
    } else {
      ASSERT_TRUE(pressKey("Return"));
    }
    // Only the whole of a played movie has a known end; the edit changed where it ends.
    const bool boxWanted = mode == RunMode::Playing && k == n;
    if (boxWanted) {
      std::vector<HWND> boxes;
      ASSERT_TRUE(waitFor([&] { return !(boxes = messageBoxes(s.game.pid, "mirelund")).empty(); }, 30000));
      EXPECT_TRUE(contains(staticTexts(boxes[0]), "DESYNC!!!"));
      EXPECT_TRUE(dismiss(boxes[0]));
    }
    std::string why;
    ASSERT_TRUE(waitForText(s.message, "at frame " + std::to_string(k), why, 30000)) << why;
    EXPECT_EQ(dismissBoxes(s.game), 0) << "a desync box";
    EXPECT_EQ(s.game.shared->resets, resets + 1);
    EXPECT_EQ(s.game.shared->stageTick, k);
    Movie cut = edited;
    cut.resizeFrames(k);
    std::vector<StandinTick> ticks;
    ASSERT_TRUE(stageTicks(s.game.shared, 1, k, ticks));
    std::string what;
    EXPECT_EQ(firstDifference(ticks, simulateTicks(cut), what), -1) << what;
    EXPECT_EQ(portValue(s.overlay, PortFrameIndex), k);
    EXPECT_EQ(portValue(s.overlay, PortPaused), 1u);
    EXPECT_EQ(portValue(s.overlay, PortRunMode), static_cast<std::uint32_t>(RunMode::Playing));
    EXPECT_EQ(portValue(s.overlay, PortFrameCount), n);
    EXPECT_TRUE(waitFor([&] { return !contains(textOf(s.status), "not run again"); }, 5000))
        << textOf(s.status);
    EXPECT_TRUE(waitFor([&] { return listRows(s.list) == static_cast<int>(n + 1); }, 5000));
    const int top = listTop(s.list);
    EXPECT_TRUE(static_cast<int>(k) >= top && static_cast<int>(k) < top + listPage(s.list))
        << "the counter's row is out of view";
  }
}

// A million frames, played, with the editor open on them.
class EditorMillion : public EditorGame {
 protected:
  void SetUp() override {
    EditorGame::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    big = Movie(gameStage, 12);
    big.reserveFrames(n);
    for (std::uint32_t f = 0; f < n; ++f)
      big.appendFrame(PadWord((f / 7) % 2 ? 1u << 2 : 0u | (f % 100 == 0 ? 3u << 8 : 0u)));
    enterMode(RunMode::Playing, big);
    if (HasFatalFailure()) return;
    open();
  }

  static constexpr std::uint32_t n = 1000000;
  Movie big;
};

// The list holds them all and scrolls to the end.
TEST_F(EditorMillion, TheListScrollsToTheEnd) {
  EXPECT_EQ(listRows(s.list), static_cast<int>(n + 1));
  ASSERT_TRUE(pressKey("End", {"ctrl"}));
  ASSERT_TRUE(waitFor([&] { return listTop(s.list) + listPage(s.list) >= static_cast<int>(n + 1); }, 10000))
      << "top " << listTop(s.list);
  EXPECT_EQ(cellText(s, n - 1, FrameColumn), std::to_string(n - 1));
  for (std::uint32_t row : {n - 1, n - 700, n - 701}) {
    SCOPED_TRACE(row);
    for (int b = 0; b < padButtonCount; ++b)
      EXPECT_EQ(cellText(s, static_cast<int>(row), LColumn + b),
                std::string(1, buttonMark(big.frame(row), b)));
  }
  EXPECT_EQ(cellText(s, n, FrameColumn), std::to_string(n)) << "the end row";
  EXPECT_EQ(cellText(s, n, LColumn), "");
}

// Played on by the Pause key in the editor: while the game runs the editor follows it (the row of the frame
// counter stays in view) and takes keys; the Pause key pauses again.
TEST_F(EditorMillion, WhileTheGamePlaysTheListFollowsItAndTakesKeys) {
  // From the list's end, far from the frame counter.
  ASSERT_TRUE(pressKey("End", {"ctrl"}));
  ASSERT_TRUE(waitFor([&] { return listTop(s.list) + listPage(s.list) >= static_cast<int>(n + 1); }, 10000))
      << "top " << listTop(s.list);
  ASSERT_TRUE(pressKey("Pause"));
  ASSERT_TRUE(waitFor([&] { return s.game.shared->stageTick > 300; }, 20000));
  EXPECT_TRUE(waitFor(
      [&] {
        const int counter = static_cast<int>(portValue(s.overlay, PortFrameIndex)), top = listTop(s.list);
        return counter > 300 && top > 100 && top <= counter && counter < top + listPage(s.list);
      },
      5000))
      << "the list does not follow the run: top " << listTop(s.list);
  ASSERT_TRUE(typeRow(n - 1));
  std::string why;
  ASSERT_TRUE(waitForText(s.message, "row " + std::to_string(n - 1), why)) << why;
  ASSERT_TRUE(pressKey("x"));
  ASSERT_TRUE(pressKey("Pause"));
  ASSERT_TRUE(waitFor([&] { return portValue(s.overlay, PortPaused) == 1; }, 5000));
  const std::uint32_t stopped = s.game.shared->stageTick;
  // A running game ticks many times in this many passes of its loop.
  ASSERT_TRUE(waitForPasses(s.game.shared, 2000)) << "the game stopped looping";
  EXPECT_EQ(s.game.shared->stageTick, stopped) << "the Pause key in the editor did not pause";
  EXPECT_EQ(cellText(s, n - 1, XColumn), "x");
  EXPECT_TRUE(waitFor([&] { return contains(textOf(s.status), "| unsaved edits"); }, 5000))
      << textOf(s.status);
  EXPECT_FALSE(contains(textOf(s.status), "not run again")) << "the edit is of a row the game has not run";
}

}  // namespace

namespace {

// The plain library: unloaded with the editor open, it leaves no window of its behind, and a later load opens
// the editor again (its window class is the new library's).
TEST(EditorUnload, UnloadWithTheEditorOpenLeavesNoWindowAndALaterLoadOpensItAgain) {
  if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
  EditorSession s;
  s.folder = enterFreshGameFolder("unload");
  ASSERT_FALSE(s.folder.empty());
  ASSERT_TRUE(startStandin("--pos 520,0", s.game));
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load + 1));
    std::string output, why;
    s.overlay = loadLibraryInto(s.game, true, output);
    ASSERT_NE(s.overlay, nullptr) << output;
    ASSERT_TRUE(openEditor(s, why)) << why;
    ASSERT_TRUE(pressKey("Down"));
    ASSERT_EQ(runLauncher("--unload " + std::to_string(s.game.pid), output), 0u) << output;
    EXPECT_TRUE(windowsOf(s.game.pid, "QZV_MIRELUND_INPUTS", nullptr).empty()) << output;
    EXPECT_TRUE(windowsOf(s.game.pid, "QZV_MIRELUND_UI", nullptr).empty());
    EXPECT_FALSE(moduleLoaded(s.game.pid, "mirelund.dll"));
    const std::uint32_t ticks = s.game.shared->tick;
    EXPECT_TRUE(waitFor([&] { return s.game.shared->tick > ticks + 5; }, 5000)) << "the game stopped";
    EXPECT_EQ(WaitForSingleObject(s.game.process, 0), WAIT_TIMEOUT) << "the game died";
  }
  endEditorSession(s);
}

}  // namespace
