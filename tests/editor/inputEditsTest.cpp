// The input editor's model: every edit on small movies, its undo and redo, the rows marked as run with other
// inputs, the unsaved flag. Natively with sanitizers, and under Wine.
#include "editor/inputEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Waits = std::map<std::uint32_t, std::uint32_t>;

// Rows written as the editor shows them: one mark per button, L R U D Z X C.
PadWord row(const char* marks) {
  PadWord w;
  for (int i = 0; i < padButtonCount; ++i) {
    const char c = marks[i];
    if (c == '.') continue;
    w.setButtonState(i,
                     c == '*' ? ButtonState::Repress : (c >= 'a' ? ButtonState::Hold : ButtonState::Press));
  }
  return w;
}

std::string marksOf(PadWord w) {
  std::string s;
  for (int i = 0; i < padButtonCount; ++i) s += buttonMark(w, i);
  return s;
}

std::vector<std::string> rowsOf(const Movie& m) {
  std::vector<std::string> rows;
  for (PadWord w : m.frames()) rows.push_back(marksOf(w));
  return rows;
}

Movie movieOf(const std::vector<std::string>& rows, const Waits& waits) {
  Movie m(2, 99);
  for (const std::string& r : rows) m.appendFrame(row(r.c_str()));
  for (const auto& [frame, ticks] : waits) m.setExtraWait(frame, ticks);
  return m;
}

using Edit = std::function<bool(EditHistory&, Movie&, std::uint32_t)>;

Edit set(std::uint32_t first, std::uint32_t count, int button, ButtonState s) {
  return
      [=](EditHistory& h, Movie& m, std::uint32_t c) { return setButton(h, m, first, count, button, s, c); };
}
Edit insert(std::uint32_t at, const std::vector<std::string>& rows) {
  return [=](EditHistory& h, Movie& m, std::uint32_t c) {
    std::vector<PadWord> words;
    for (const std::string& r : rows) words.push_back(row(r.c_str()));
    return insertRows(h, m, at, words, c);
  };
}
Edit erase(std::uint32_t first, std::uint32_t count) {
  return [=](EditHistory& h, Movie& m, std::uint32_t c) { return deleteRows(h, m, first, count, c); };
}
// Copies count rows from `from` and pastes them over the rows from `at` on.
Edit copyPaste(std::uint32_t from, std::uint32_t count, std::uint32_t at) {
  return [=](EditHistory& h, Movie& m, std::uint32_t c) {
    return pasteRows(h, m, at, copyRows(m, from, count), c);
  };
}

const ButtonState release = ButtonState::Release, hold = ButtonState::Hold, press = ButtonState::Press;
enum { L, R, U, D, Z, X, C };

struct Case {
  const char* name;
  std::vector<std::string> rows;
  Waits waits;
  std::uint32_t counter;  // the frame the game is at
  Edit edit;
  bool changes;
  std::vector<std::string> after;
  Waits waitsAfter;
  std::uint32_t staleFrom;
};

const std::vector<std::string> four = {"l......", "lr.....", ".r..z..", "......c"};

std::vector<Case> cases() {
  return {
      {"hold one button of one row",
       four,
       {},
       0,
       set(1, 1, Z, hold),
       true,
       {"l......", "lr..z..", ".r..z..", "......c"},
       {},
       noRow},
      {"press a range",
       four,
       {},
       0,
       set(0, 3, X, press),
       true,
       {"l....X.", "lr...X.", ".r..zX.", "......c"},
       {},
       noRow},
      {"release in a range, upper bits kept",
       four,
       {},
       0,
       set(0, 4, R, release),
       true,
       {"l......", "l......", "....z..", "......c"},
       {},
       noRow},
      {"a row the game ran is marked",
       four,
       {},
       3,
       set(1, 1, U, hold),
       true,
       {"l......", "lru....", ".r..z..", "......c"},
       {},
       1},
      {"the row at the counter has not run",
       four,
       {},
       2,
       set(2, 1, U, hold),
       true,
       {"l......", "lr.....", ".ru.z..", "......c"},
       {},
       noRow},
      {"only the first row that really changes counts",
       four,
       {},
       4,
       set(0, 3, R, hold),
       true,
       {"lr.....", "lr.....", ".r..z..", "......c"},
       {},
       0},
      {"a range whose rows already hold it changes nothing",
       four,
       {},
       4,
       set(1, 2, R, hold),
       false,
       four,
       {},
       noRow},
      {"a range past the end is refused", four, {}, 0, set(3, 2, L, hold), false, four, {}, noRow},
      {"an empty range is refused", four, {}, 0, set(1, 0, L, hold), false, four, {}, noRow},
      {"insert before a row moves its wait along",
       four,
       {{1, 5}, {3, 7}, {9, 2}},
       0,
       insert(1, {".......", "...D..."}),
       true,
       {"l......", ".......", "...D...", "lr.....", ".r..z..", "......c"},
       {{3, 5}, {5, 7}, {11, 2}},
       noRow},
      {"insert at the end",
       four,
       {{0, 1}},
       4,
       insert(4, {"L......"}),
       true,
       {"l......", "lr.....", ".r..z..", "......c", "L......"},
       {{0, 1}},
       noRow},
      {"insert past the end is refused", four, {}, 0, insert(5, {"L......"}), false, four, {}, noRow},
      {"insert into rows the game ran",
       four,
       {},
       4,
       insert(2, {"......."}),
       true,
       {"l......", "lr.....", ".......", ".r..z..", "......c"},
       {},
       2},
      {"delete drops the rows' waits and moves the later ones",
       four,
       {{1, 5}, {2, 6}, {3, 7}},
       0,
       erase(1, 2),
       true,
       {"l......", "......c"},
       {{1, 7}},
       noRow},
      {"delete the last row", four, {}, 1, erase(3, 1), true, {"l......", "lr.....", ".r..z.."}, {}, noRow},
      {"delete everything", four, {{0, 3}}, 4, erase(0, 4), true, {}, {}, 0},
      {"delete past the end is refused", four, {}, 0, erase(2, 3), false, four, {}, noRow},
      {"paste over later rows",
       four,
       {{2, 4}},
       0,
       copyPaste(0, 2, 2),
       true,
       {"l......", "lr.....", "l......", "lr....."},
       {{2, 4}},
       noRow},
      {"paste past the end grows the movie",
       four,
       {},
       4,
       copyPaste(1, 2, 3),
       true,
       {"l......", "lr.....", ".r..z..", "lr.....", ".r..z.."},
       {},
       3},
      {"paste at the end appends",
       four,
       {},
       4,
       copyPaste(0, 1, 4),
       true,
       {"l......", "lr.....", ".r..z..", "......c", "l......"},
       {},
       noRow},
      {"paste of the same rows changes nothing", four, {}, 4, copyPaste(1, 2, 1), false, four, {}, noRow},
      {"paste past the end is refused", four, {}, 0, copyPaste(0, 1, 5), false, four, {}, noRow},
  };
}

TEST(InputEdits, EachEditChangesWhatItSaysAndUndoRedoRestoreBothSidesExactly) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Movie movie = movieOf(c.rows, c.waits);
    const Movie before = movie;
    EditHistory history;
    ASSERT_EQ(c.edit(history, movie, c.counter), c.changes);
    EXPECT_EQ(rowsOf(movie), c.after);
    EXPECT_EQ(movie.extraWaits(), c.changes ? c.waitsAfter : c.waits);
    EXPECT_EQ(history.staleFrom, c.staleFrom);
    EXPECT_EQ(hasUnsavedEdits(history), c.changes);
    EXPECT_EQ(canUndo(history), c.changes);
    if (!c.changes) {
      EXPECT_TRUE(identicalMovies(movie, before)) << "a refused edit changed the movie";
      continue;
    }
    const Movie edited = movie;
    ASSERT_TRUE(undoEdit(history, movie, c.counter));
    EXPECT_TRUE(identicalMovies(movie, before));
    EXPECT_FALSE(hasUnsavedEdits(history)) << "back at the movie as read";
    EXPECT_FALSE(undoEdit(history, movie, c.counter));
    ASSERT_TRUE(redoEdit(history, movie, c.counter));
    EXPECT_TRUE(identicalMovies(movie, edited));
    EXPECT_FALSE(redoEdit(history, movie, c.counter));
    EXPECT_TRUE(hasUnsavedEdits(history));
  }
}

TEST(InputEdits, UndoAndRedoWalkASequenceBothWaysAndAnEditCutsTheRedoBranch) {
  Movie movie = movieOf(four, {{2, 9}});
  EditHistory history;
  std::vector<Movie> states = {movie};
  const std::vector<Edit> edits = {set(0, 4, C, press), insert(2, {"...d..."}), copyPaste(0, 2, 3),
                                   erase(0, 1), set(1, 2, L, hold)};
  for (const Edit& e : edits) {
    ASSERT_TRUE(e(history, movie, 0));
    states.push_back(movie);
  }
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(undoEdit(history, movie, 0));
    EXPECT_TRUE(identicalMovies(movie, states[i - 1])) << "after undoing edit " << i;
  }
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(redoEdit(history, movie, 0));
    EXPECT_TRUE(identicalMovies(movie, states[i])) << "after redoing edit " << i;
  }
  // Two back, then a new edit: the two undone edits can no longer be redone.
  ASSERT_TRUE(undoEdit(history, movie, 0));
  ASSERT_TRUE(undoEdit(history, movie, 0));
  ASSERT_TRUE(set(0, 1, D, hold)(history, movie, 0));
  EXPECT_FALSE(canRedo(history));
  ASSERT_TRUE(undoEdit(history, movie, 0));
  EXPECT_TRUE(identicalMovies(movie, states[3]));
}

TEST(InputEdits, UnsavedFollowsTheSavedPlaceInTheHistory) {
  Movie movie = movieOf(four, {});
  EditHistory history;
  EXPECT_FALSE(hasUnsavedEdits(history));
  ASSERT_TRUE(set(0, 1, Z, hold)(history, movie, 0));
  ASSERT_TRUE(set(1, 1, Z, hold)(history, movie, 0));
  markSaved(history);
  EXPECT_FALSE(hasUnsavedEdits(history));
  ASSERT_TRUE(undoEdit(history, movie, 0));
  EXPECT_TRUE(hasUnsavedEdits(history)) << "one edit before the save";
  ASSERT_TRUE(redoEdit(history, movie, 0));
  EXPECT_FALSE(hasUnsavedEdits(history)) << "redone to exactly the saved rows";
  // Undone past the save and edited anew: the saved rows are out of reach for good.
  ASSERT_TRUE(undoEdit(history, movie, 0));
  ASSERT_TRUE(set(2, 1, X, hold)(history, movie, 0));
  ASSERT_TRUE(undoEdit(history, movie, 0));
  EXPECT_TRUE(hasUnsavedEdits(history));
  ASSERT_TRUE(redoEdit(history, movie, 0));
  EXPECT_TRUE(hasUnsavedEdits(history));

  // A movie replaced as a whole: read from a file it is saved; carried on with the edits (a jump while
  // recording) it is not; either way nothing is left to undo.
  forgetEdits(history, true);
  EXPECT_TRUE(hasUnsavedEdits(history));
  EXPECT_FALSE(canUndo(history));
  forgetEdits(history, false);
  EXPECT_FALSE(hasUnsavedEdits(history));
}

// The rows marked, of rows [0, movie's end]: 's' stale, '.' not.
std::string staleMarks(const EditHistory& history, const Movie& movie) {
  std::string marks;
  for (std::uint32_t r = 0; r <= movie.frameCount(); ++r) marks += rowStale(history, movie, r) ? 's' : '.';
  return marks;
}

TEST(InputEdits, StaleRowsLastUntilTheGameRunsThemAgainOrTheyHoldWhatItRan) {
  Movie movie =
      movieOf({".......", ".......", ".......", ".......", ".......", ".......", ".......", "......."}, {});
  EditHistory history;
  // An edit ahead of the game marks nothing; the game runs past it with the edited row.
  ASSERT_TRUE(set(6, 1, L, hold)(history, movie, 2));
  EXPECT_EQ(history.staleFrom, noRow);
  // Behind the game: that row alone; a later row behind the game keeps the earlier first one.
  ASSERT_TRUE(set(4, 1, L, hold)(history, movie, 7));
  ASSERT_TRUE(set(5, 1, L, hold)(history, movie, 7));
  EXPECT_EQ(history.staleFrom, 4u);
  EXPECT_EQ(staleMarks(history, movie), "....ss...") << "row 6 holds what the game ran, row 7 it has not run";
  // Undone, a row holds what the game ran again: its mark goes, and with the last one the first stale row.
  ASSERT_TRUE(undoEdit(history, movie, 7));
  EXPECT_EQ(history.staleFrom, 4u);
  EXPECT_EQ(staleMarks(history, movie), "....s....");
  ASSERT_TRUE(undoEdit(history, movie, 7));
  EXPECT_EQ(history.staleFrom, noRow);
  EXPECT_EQ(staleMarks(history, movie), ".........");
  // Undoing a row the game ran is an edit of it too: the edit at 6 was made ahead, the game ran it since.
  ASSERT_TRUE(undoEdit(history, movie, 7));
  EXPECT_EQ(history.staleFrom, 6u);
  // The counter going on runs rows as they are; back to a row after the mark leaves it; back to the mark or
  // before clears it.
  followFrameCounter(history, movie, 8);
  EXPECT_EQ(staleMarks(history, movie), "......s..");
  followFrameCounter(history, movie, 7);
  EXPECT_EQ(history.staleFrom, 6u);
  followFrameCounter(history, movie, 6);
  EXPECT_EQ(history.staleFrom, noRow);
  EXPECT_EQ(staleMarks(history, movie), ".........");
  ASSERT_TRUE(set(0, 1, R, hold)(history, movie, 1));
  EXPECT_EQ(history.staleFrom, 0u);
  replayedFromStart(history);
  EXPECT_FALSE(rowStale(history, movie, 0));
  // A movie replaced as a whole has no rows the game ran otherwise.
  ASSERT_TRUE(set(2, 1, R, hold)(history, movie, 4));
  forgetEdits(history, false);
  EXPECT_EQ(staleMarks(history, movie), ".........");
}

// Which rows an edit behind the frame counter leaves marked: those that now hold other buttons or another
// extra wait than the game ran them with, and the rows it ran that are gone (from the movie's end on).
TEST(InputEdits, OnlyRowsThatNoLongerHoldWhatTheGameRanAreMarked) {
  const std::vector<std::string> empty4 = {".......", ".......", ".......", "......."};
  const struct {
    const char* name;
    std::vector<std::string> rows;
    Waits waits;
    std::uint32_t counter;
    Edit edit;
    std::uint32_t staleFrom;
    const char* marks;
  } cases[] = {
      {"one row of a range changes", four, {}, 4, set(0, 3, R, hold), 0, "s...."},
      {"rows after the edited one keep what they ran with", four, {}, 4, set(1, 1, U, hold), 1, ".s..."},
      {"rows past the counter are not marked", four, {}, 2, set(0, 4, X, hold), 0, "ss..."},
      {"an insert shifts the rows that differ from their neighbours",
       four,
       {},
       4,
       insert(1, {"lr....."}),
       2,
       "..ss.."},
      {"an insert of a like row moves only a wait", empty4, {{2, 5}}, 4, insert(1, {"......."}), 2, "..ss.."},
      {"a wait of 0 is no wait", empty4, {{1, 0}}, 4, insert(1, {"......."}), noRow, "......"},
      {"a delete at the end leaves the rows the game ran past it", four, {}, 4, erase(2, 2), 2, "..s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Movie movie = movieOf(c.rows, c.waits);
    EditHistory history;
    ASSERT_TRUE(c.edit(history, movie, c.counter));
    EXPECT_EQ(history.staleFrom, c.staleFrom);
    EXPECT_EQ(staleMarks(history, movie), c.marks);
    // Undone, every row holds what the game ran.
    ASSERT_TRUE(undoEdit(history, movie, c.counter));
    EXPECT_EQ(history.staleFrom, noRow);
  }
}

TEST(InputEdits, TheOldestEditsGoPastTheWordLimitAndTheSavedPlaceWithThem) {
  Movie movie = movieOf(four, {});
  EditHistory history;
  history.wordLimit = 6;  // three one-row edits (two words each)
  ASSERT_TRUE(set(0, 1, D, hold)(history, movie, 0));
  markSaved(history);
  ASSERT_TRUE(set(1, 1, D, hold)(history, movie, 0));
  ASSERT_TRUE(set(2, 1, D, hold)(history, movie, 0));
  EXPECT_EQ(history.edits.size(), 3u);
  ASSERT_TRUE(set(3, 1, D, hold)(history, movie, 0));
  EXPECT_EQ(history.edits.size(), 3u);
  ASSERT_TRUE(undoEdit(history, movie, 0));
  ASSERT_TRUE(undoEdit(history, movie, 0));
  EXPECT_TRUE(hasUnsavedEdits(history));
  ASSERT_TRUE(undoEdit(history, movie, 0));
  EXPECT_FALSE(hasUnsavedEdits(history)) << "the saved place moved with the history";
  EXPECT_FALSE(undoEdit(history, movie, 0)) << "the first edit is gone";
  EXPECT_EQ(rowsOf(movie), (std::vector<std::string>{"l..d...", "lr.....", ".r..z..", "......c"}));
  for (std::uint32_t r = 0; r < 4; ++r) ASSERT_TRUE(set(r, 1, X, hold)(history, movie, 0));
  // The save's place has been dropped: nothing reaches the saved rows now.
  while (undoEdit(history, movie, 0)) {}
  EXPECT_TRUE(hasUnsavedEdits(history));
  // One edit larger than the limit is still kept, alone.
  ASSERT_TRUE(set(0, 4, C, hold)(history, movie, 0));
  EXPECT_EQ(history.edits.size(), 1u);
}

TEST(InputEdits, AMovieChangedBehindTheHistoryIsNotTouchedByUndo) {
  Movie movie = movieOf(four, {});
  EditHistory history;
  ASSERT_TRUE(deleteRows(history, movie, 2, 2, 0));
  Movie other = movieOf({"l......"}, {});
  const Movie before = other;
  EXPECT_FALSE(undoEdit(history, other, 0)) << "the rows the delete left are not there";
  EXPECT_TRUE(identicalMovies(other, before));
  EXPECT_FALSE(canUndo(history));
  EXPECT_TRUE(hasUnsavedEdits(history));
}

// A take-over's cut and a state load's movie while recording, as edits: undo brings back the rows, waits and end
// of the movie they replaced, with the frames recorded after them taken back too; redo brings those again.
TEST(InputEdits, AReplacedRecordingComesBackWithUndoAndTakesInWhatIsRecordedAfter) {
  const GameSnapshot oldEnd(7, 1.5, 2.5, 3.5, 4.5), newEnd(8, -1.0, 0.0, 0.0, 1.0);
  const struct {
    const char* name;
    std::vector<std::string> next;  // the replacing movie's rows
    Waits nextWaits;
  } cases[] = {
      {"TakeOverCut", {"l......", ".r.....", "..u...."}, {{1, 2}}},
      {"CutToNothing", {}, {}},
      // A state of an earlier branch: it differs from row 1 on and is longer.
      {"StateOfAnotherBranch", {"l......", "...d...", "...d...", "...d...", "...d...", "...d..."}, {{4, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Movie movie = movieOf({"l......", ".r.....", "..u....", "...d...", "....z.."}, {{1, 2}, {3, 5}});
    movie.setEndSnapshot(oldEnd);
    const Movie before = movie;
    Movie next = movieOf(c.next, c.nextWaits);
    next.setEndSnapshot(newEnd);
    EditHistory history;
    ASSERT_TRUE(replaceMovie(history, movie, next, 0));
    EXPECT_TRUE(identicalMovies(movie, next));
    EXPECT_EQ(history.staleFrom, noRow);
    // Two frames recorded after it.
    movie.appendFrame(row("......c"));
    takeInRecordedFrame(history, movie);
    movie.appendFrame(row(".....x."));
    takeInRecordedFrame(history, movie);
    Movie recorded = movie;
    ASSERT_TRUE(undoEdit(history, movie, static_cast<std::uint32_t>(next.frameCount() + 2)));
    EXPECT_TRUE(identicalMovies(movie, before)) << "undo brings the replaced movie back whole";
    EXPECT_TRUE(sameBits(movie.endSnapshot(), oldEnd));
    ASSERT_TRUE(redoEdit(history, movie, 0));
    EXPECT_TRUE(identicalMovies(movie, recorded)) << "redo brings the recording after the replacement again";
    EXPECT_TRUE(sameBits(movie.endSnapshot(), newEnd));
  }
}

TEST(InputEdits, AReplacementTakesInOnlyFramesRecordedRightAfterIt) {
  Movie movie = movieOf(four, {});
  Movie next = movieOf({four[0], four[1]}, {});
  EditHistory history;
  // Another run, or nothing to change: no edit.
  Movie otherRun(2, 100);
  EXPECT_FALSE(replaceMovie(history, movie, otherRun, 0));
  EXPECT_FALSE(replaceMovie(history, movie, movie, 0));
  EXPECT_FALSE(canUndo(history));
  ASSERT_TRUE(replaceMovie(history, movie, next, 0));
  // An edit after the replacement: a frame recorded now is no part of the replacement.
  ASSERT_TRUE(setButton(history, movie, 0, 1, 6, ButtonState::Hold, 0));
  movie.appendFrame(row("....z.."));
  takeInRecordedFrame(history, movie);
  ASSERT_TRUE(undoEdit(history, movie, 0));
  EXPECT_EQ(rowsOf(movie), (std::vector<std::string>{four[0], four[1], "....z.."}));
  // A plain edit is never grown by a recorded frame.
  Movie plain = movieOf(four, {});
  EditHistory edits;
  ASSERT_TRUE(setButton(edits, plain, 3, 1, 0, ButtonState::Hold, 0));
  plain.appendFrame(row("....z.."));
  takeInRecordedFrame(edits, plain);
  ASSERT_TRUE(undoEdit(edits, plain, 0));
  EXPECT_EQ(plain.frameCount(), 5u);
}

TEST(InputEdits, MarksAndLettersFollowTheButtonOrder) {
  const PadWord w = row("lR*.zXc");
  EXPECT_EQ(marksOf(w), "lR*.zXc");
  EXPECT_EQ(w.raw() & 0x3FFFu, 1u | 3u << 2 | 2u << 4 | 1u << 8 | 3u << 10 | 1u << 12);
  const char letters[] = "LRUDZXC";
  for (int i = 0; i < padButtonCount; ++i) EXPECT_EQ(buttonOfLetter(letters[i]), i);
  for (char c : {'A', 'W', 'S', 'l', '.', 'Q'}) EXPECT_EQ(buttonOfLetter(c), -1) << c;
  // Bits above the buttons pass through every edit.
  Movie movie(0, 0);
  movie.appendFrame(PadWord(0xABCD0000u));
  EditHistory history;
  ASSERT_TRUE(setButton(history, movie, 0, 1, 6, ButtonState::Press, 0));
  EXPECT_EQ(movie.frame(0).raw(), 0xABCD0000u | 3u << 12);
}

}  // namespace
