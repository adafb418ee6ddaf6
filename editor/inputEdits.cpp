/*
 * Edits the rows of a movie in place and keeps each change as the words removed and inserted at
 * one row, with the extra waits and end snapshot where they change too, so that it can be undone
 * and redone. An edit is built from the movie as it stands, the rows the game has run are kept,
 * the movie is changed, and only then is the edit recorded. Beside the undo list the history holds
 * the rows and waits the game ran with, from which it tells which rows are stale. The frame
 * counter passed in says how far the game has run.
 */
#include "editor/inputEdits.h"

#include <algorithm>

namespace {

// Indexed by button number, L being 0 and C 6; both the marks drawn and the lookup by letter use
// this order. The extra element holds the terminating null.
const char buttonLetters[padButtonCount + 1] = "LRUDZXC";

// First index where the two runs of rows differ; the shorter length when one starts the other; noRow
// when they are the same.
std::uint32_t firstDifference(const std::vector<PadWord>& a, const std::vector<PadWord>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<std::uint32_t>(i);
  }
  // With 5 rows against the same 5 and 3 more, the answer is 5, the first row only one of them
  // has.
  return a.size() == b.size() ? noRow : static_cast<std::uint32_t>(n);
}

using Waits = std::map<std::uint32_t, std::uint32_t>;

std::uint32_t waitOf(const Waits& waits, std::uint32_t row) {
  const auto at = waits.find(row);
  return at == waits.end() ? 0 : at->second;
}

// The first row below limit whose extra wait differs (a wait of 0 is no wait), or noRow.
std::uint32_t firstWaitDifference(const Waits& a, const Waits& b, std::uint32_t limit) {
  // Walks both ordered maps at once, taking the lower key each time; a side without that key
  // counts as 0. With {5:2} and {5:2, 9:1}, row 5 agrees and both advance, then 9 gives 0 against
  // 1. An exhausted side yields noRow, which has to compare above every row for the walk to end.
  auto i = a.begin();
  auto j = b.begin();
  for (;;) {
    const std::uint32_t ka = i != a.end() ? i->first : noRow;
    const std::uint32_t kb = j != b.end() ? j->first : noRow;
    const std::uint32_t k = std::min(ka, kb);
    if (k >= limit) return noRow;
    const std::uint32_t va = ka == k ? (i++)->second : 0;
    const std::uint32_t vb = kb == k ? (j++)->second : 0;
    if (va != vb) return k;
  }
}

// Before an edit from row first on. While nothing is stale the game ran its rows as the movie holds them now:
// an edit that reaches them keeps them first, to tell later which rows no longer hold what the game ran.
void keepRowsRun(EditHistory& history, const Movie& movie, std::uint32_t first, std::uint32_t frameCounter) {
  // Has to come first: it brings the kept rows up to the frame counter while the movie still holds
  // what the game ran, and may clear staleFrom, which the next line tests.
  followFrameCounter(history, movie, frameCounter);
  // Once something is stale the movie no longer shows what ran, so the rows kept earlier must not
  // be overwritten from it.
  if (history.staleFrom != noRow || first >= frameCounter) return;
  // The frame counter can lie beyond the movie's last row; only rows that exist can be kept.
  const std::uint32_t ran = std::min(frameCounter, movie.frameCount());
  history.ranRows = copyRows(movie, 0, ran);
  history.ranWaits.clear();
  for (const auto& [frame, ticks] : movie.extraWaits()) {
    if (frame >= ran) break;
    history.ranWaits[frame] = ticks;
  }
}

// After an edit: the first row that no longer holds what the game ran with; once none, the kept rows go.
void findStale(EditHistory& history, const Movie& movie) {
  const std::uint32_t ran = static_cast<std::uint32_t>(history.ranRows.size());
  // Rows that ran but were cut off count as stale: with 100 run and 80 left, the search starts
  // from 80 and can only go lower.
  std::uint32_t stale = movie.frameCount() < ran ? movie.frameCount() : noRow;
  const std::uint32_t both = std::min(ran, movie.frameCount());
  for (std::uint32_t r = 0; r < both; ++r) {
    if (movie.frame(r) != history.ranRows[r]) {
      stale = std::min(stale, r);
      break;
    }
  }
  // Waits matter only for rows that ran and lie before the stale row already found, hence the
  // limit. With no rows kept the limit is 0 and nothing is stale.
  stale = std::min(stale, firstWaitDifference(history.ranWaits, movie.extraWaits(), std::min(stale, ran)));
  history.staleFrom = stale;
  if (stale == noRow) replayedFromStart(history);
}

// An edit's weight against wordLimit; its waits are not counted.
std::size_t wordsOf(const FrameEdit& edit) { return edit.removed.size() + edit.inserted.size(); }

// Rows [first, first + count) become words in the movie.
void apply(Movie& movie, std::uint32_t first, std::size_t count, const std::vector<PadWord>& words) {
  movie.replaceFrames(first, static_cast<std::uint32_t>(count), words);
}

// Records an edit already applied to the movie: the redo branch goes, the oldest edits go past the limit.
void record(EditHistory& history, const Movie& movie, FrameEdit&& edit) {
  // Compares the movie's rows and waits with the kept ones, so the caller must have put both in
  // place before recording.
  findStale(history, movie);
  // The saved state lies in the redo branch about to be dropped, so no undo or redo can reach it
  // again.
  if (history.savedAt > history.done) history.savedLost = true;
  history.edits.resize(history.done);
  history.edits.push_back(std::move(edit));
  history.done = history.edits.size();
  std::size_t words = 0;
  for (const FrameEdit& e : history.edits) words += wordsOf(e);
  // The newest edit stays even if it alone exceeds the limit. With a limit of 100 and three edits
  // of 40 words, the oldest goes and 80 remain; done and savedAt each drop by one to keep pointing
  // at the same states. A savedAt of 0 was the state before the dropped edit, which can no longer
  // be reached.
  while (words > history.wordLimit && history.edits.size() > 1) {
    words -= wordsOf(history.edits.front());
    history.edits.erase(history.edits.begin());
    --history.done;
    if (history.savedAt == 0)
      history.savedLost = true;
    else
      --history.savedAt;
  }
}

bool rangeInside(const Movie& movie, std::uint32_t first, std::uint32_t count) {
  // Subtracting rather than adding keeps a huge count from wrapping: first 5 with count 0xFFFFFFFF
  // would add up to 4.
  return first <= movie.frameCount() && count <= movie.frameCount() - first;
}

// Whether the movie holds the words at first.
bool holds(const Movie& movie, std::uint32_t first, const std::vector<PadWord>& words) {
  // The range check comes before the comparison, which reads as many rows from the movie as there
  // are words.
  if (!rangeInside(movie, first, static_cast<std::uint32_t>(words.size()))) return false;
  return std::equal(words.begin(), words.end(), movie.frames().begin() + first);
}

// Replaces `from` by `to` at first (undo: from inserted to removed; redo the other way).
bool replay(EditHistory& history, Movie& movie, const FrameEdit& edit, bool forward,
            std::uint32_t frameCounter) {
  const std::vector<PadWord>& from = forward ? edit.removed : edit.inserted;
  const std::vector<PadWord>& to = forward ? edit.inserted : edit.removed;
  if (!holds(movie, edit.first, from)) {
    // The movie no longer matches the history, so none of its edits can be relied on. This
    // destroys the edit referred to here, which must not be used afterwards; unsaved changes stay
    // marked as such.
    forgetEdits(history, true);
    return false;
  }
  keepRowsRun(history, movie, edit.first, frameCounter);
  apply(movie, edit.first, from.size(), to);
  if (edit.movesWaits) movie.replaceExtraWaits(forward ? edit.waitsAfter : edit.waitsBefore);
  if (edit.movesEnd) movie.setEndSnapshot(forward ? edit.endAfter : edit.endBefore);
  findStale(history, movie);
  return true;
}

}  // namespace

// Returns false, with movie and history untouched, for a bad range or button and when every row
// already has that state, so an edit without effect adds no undo step.
bool setButton(EditHistory& history, Movie& movie, std::uint32_t first, std::uint32_t count, int button,
               ButtonState s, std::uint32_t frameCounter) {
  if (count == 0 || button < 0 || button >= padButtonCount || !rangeInside(movie, first, count)) return false;
  FrameEdit edit;
  edit.first = first;
  edit.removed = copyRows(movie, first, count);
  edit.inserted = edit.removed;
  for (PadWord& w : edit.inserted) w.setButtonState(button, s);
  if (edit.inserted == edit.removed) return false;
  keepRowsRun(history, movie, first, frameCounter);
  apply(movie, first, count, edit.inserted);
  record(history, movie, std::move(edit));
  return true;
}

bool insertRows(EditHistory& history, Movie& movie, std::uint32_t at, const std::vector<PadWord>& words,
                std::uint32_t frameCounter) {
  if (words.empty() || at > movie.frameCount()) return false;
  FrameEdit edit;
  edit.first = at;
  edit.inserted = words;
  edit.movesWaits = true;
  edit.waitsBefore = movie.extraWaits();
  // Waits at or after the insertion move with their rows: 3 rows put in at 10 take a wait from 12
  // to 15, while one at 9 stays.
  for (const auto& [frame, ticks] : edit.waitsBefore) {
    edit.waitsAfter[frame >= at ? frame + static_cast<std::uint32_t>(words.size()) : frame] = ticks;
  }
  keepRowsRun(history, movie, at, frameCounter);
  apply(movie, at, 0, words);
  movie.replaceExtraWaits(edit.waitsAfter);
  record(history, movie, std::move(edit));
  return true;
}

bool deleteRows(EditHistory& history, Movie& movie, std::uint32_t first, std::uint32_t count,
                std::uint32_t frameCounter) {
  if (count == 0 || !rangeInside(movie, first, count)) return false;
  FrameEdit edit;
  edit.first = first;
  edit.removed = copyRows(movie, first, count);
  edit.movesWaits = true;
  edit.waitsBefore = movie.extraWaits();
  // Deleting 3 rows from 10 drops the waits of 10 to 12 and moves one at 15 to 12. The first test
  // also keeps the subtraction in the second from wrapping.
  for (const auto& [frame, ticks] : edit.waitsBefore) {
    if (frame < first)
      edit.waitsAfter[frame] = ticks;
    else if (frame - first >= count)
      edit.waitsAfter[frame - count] = ticks;
  }
  keepRowsRun(history, movie, first, frameCounter);
  apply(movie, first, count, {});
  movie.replaceExtraWaits(edit.waitsAfter);
  record(history, movie, std::move(edit));
  return true;
}

bool replaceMovie(EditHistory& history, Movie& movie, const Movie& next, std::uint32_t frameCounter) {
  // An edit carries rows, waits and the end snapshot but neither stage nor rand, so a movie
  // differing in those could not be undone back.
  if (next.stage() != movie.stage() || next.rand() != movie.rand()) return false;
  const bool sameEnd = sameBits(next.endSnapshot(), movie.endSnapshot());
  const std::uint32_t differs = firstDifference(movie.frames(), next.frames());
  if (differs == noRow && sameEnd && next.extraWaits() == movie.extraWaits()) return false;
  // Only the rows from the first that differs are kept: a cut keeps none of the rows before it.
  FrameEdit edit;
  // Cutting 100 rows to their first 60 gives first 60, 40 removed and none inserted. When the rows
  // are all equal, the edit starts at the end with no rows and carries just the waits and end
  // snapshot.
  edit.first = differs == noRow ? movie.frameCount() : differs;
  edit.removed = copyRows(movie, edit.first, movie.frameCount() - edit.first);
  edit.inserted = copyRows(next, edit.first, next.frameCount() - edit.first);
  edit.movesWaits = true;
  edit.waitsBefore = movie.extraWaits();
  edit.waitsAfter = next.extraWaits();
  edit.movesEnd = true;
  edit.endBefore = movie.endSnapshot();
  edit.endAfter = next.endSnapshot();
  keepRowsRun(history, movie, edit.first, frameCounter);
  apply(movie, edit.first, edit.removed.size(), edit.inserted);
  movie.replaceExtraWaits(edit.waitsAfter);
  movie.setEndSnapshot(edit.endAfter);
  record(history, movie, std::move(edit));
  return true;
}

// Adds a row just appended to the movie to the newest edit, so that undoing it takes the recorded
// rows away too. It applies only if that edit is in effect, moves the end, and its rows stop
// exactly one short of the movie's end: after a cut to 60, the 61st row is taken in. It has to be
// called for each appended row, since two at once no longer match.
void takeInRecordedFrame(EditHistory& history, const Movie& movie) {
  if (history.done == 0 || history.done != history.edits.size() || movie.frameCount() == 0) return;
  FrameEdit& last = history.edits.back();
  if (!last.movesEnd || last.first + last.inserted.size() + 1 != movie.frameCount()) return;
  last.inserted.push_back(movie.frame(movie.frameCount() - 1));
}

bool pasteRows(EditHistory& history, Movie& movie, std::uint32_t at, const std::vector<PadWord>& words,
               std::uint32_t frameCounter) {
  if (at > movie.frameCount()) return false;
  FrameEdit edit;
  edit.first = at;
  // Paste overwrites and may run past the end, where fewer rows are removed than inserted: 5 rows
  // at 8 in a movie of 10 remove 2 and leave 13. No existing row shifts, so the waits stay put.
  edit.removed = copyRows(movie, at, static_cast<std::uint32_t>(words.size()));
  edit.inserted = words;
  if (edit.removed == edit.inserted) return false;
  keepRowsRun(history, movie, at, frameCounter);
  apply(movie, at, edit.removed.size(), words);
  record(history, movie, std::move(edit));
  return true;
}

// Clamps to the movie's end: a first row past it gives an empty result, and a count too large
// gives the rows that are left.
std::vector<PadWord> copyRows(const Movie& movie, std::uint32_t first, std::uint32_t count) {
  if (first >= movie.frameCount()) return {};
  const std::uint32_t n = std::min(count, movie.frameCount() - first);
  return std::vector<PadWord>(movie.frames().begin() + first, movie.frames().begin() + first + n);
}

bool undoEdit(EditHistory& history, Movie& movie, std::uint32_t frameCounter) {
  if (!canUndo(history)) return false;
  // When replay fails it has already emptied the history and set done to 0, so done may be stepped
  // only after success.
  if (!replay(history, movie, history.edits[history.done - 1], false, frameCounter)) return false;
  --history.done;
  return true;
}

bool redoEdit(EditHistory& history, Movie& movie, std::uint32_t frameCounter) {
  if (!canRedo(history)) return false;
  if (!replay(history, movie, history.edits[history.done], true, frameCounter)) return false;
  ++history.done;
  return true;
}

bool canUndo(const EditHistory& history) { return history.done > 0; }

bool canRedo(const EditHistory& history) { return history.done < history.edits.size(); }

void followFrameCounter(EditHistory& history, const Movie& movie, std::uint32_t frameCounter) {
  if (history.staleFrom == noRow) return;
  // The game is back at or before the first stale row, so it will run every stale row anew from
  // the movie.
  if (frameCounter <= history.staleFrom) {
    replayedFromStart(history);
    return;
  }
  const std::uint32_t ran = static_cast<std::uint32_t>(history.ranRows.size());
  if (frameCounter < ran) {
    // Back to a row after the first stale one: the rows from there on are to be run again.
    history.ranRows.resize(frameCounter);
    history.ranWaits.erase(history.ranWaits.lower_bound(frameCounter), history.ranWaits.end());
  } else if (frameCounter > ran && ran < movie.frameCount()) {
    // The game has gone on through rows as the movie holds them.
    const std::uint32_t to = std::min(frameCounter, movie.frameCount());
    // With 50 rows kept and the counter at 60, rows 50 to 59 are added from the movie, along with
    // their waits below. This holds only if the movie has not changed since they ran, which is why
    // edits call this function before touching it.
    const std::vector<PadWord> more = copyRows(movie, ran, to - ran);
    history.ranRows.insert(history.ranRows.end(), more.begin(), more.end());
    for (auto at = movie.extraWaits().lower_bound(ran); at != movie.extraWaits().end() && at->first < to;
         ++at)
      history.ranWaits[at->first] = at->second;
  }
}

void replayedFromStart(EditHistory& history) {
  history.staleFrom = noRow;
  history.ranRows.clear();
  // Clearing alone would keep the memory of what may be a long run.
  history.ranRows.shrink_to_fit();
  history.ranWaits.clear();
}

void markSaved(EditHistory& history) {
  // The saved state is a position in the undo list: saved at 3, an undo to 2 counts as unsaved and
  // a redo to 3 as saved again.
  history.savedAt = history.done;
  history.savedLost = false;
}

void forgetEdits(EditHistory& history, bool keepUnsaved) {
  // Has to be worked out before the positions are reset, as they would then be equal and hide the
  // unsaved edits.
  const bool unsaved = keepUnsaved && hasUnsavedEdits(history);
  history.edits.clear();
  history.done = 0;
  history.savedAt = 0;
  history.savedLost = unsaved;
  replayedFromStart(history);
}

bool hasUnsavedEdits(const EditHistory& history) {
  return history.savedLost || history.done != history.savedAt;
}

bool rowStale(const EditHistory& history, const Movie& movie, std::uint32_t row) {
  // Rows after staleFrom may still match what ran, so being past it is not enough; each is
  // compared by itself below.
  if (history.staleFrom == noRow || row < history.staleFrom || row >= history.ranRows.size()) return false;
  // The row ran but has since been cut from the movie.
  if (row >= movie.frameCount()) return true;
  return movie.frame(row) != history.ranRows[row] || movie.extraWait(row) != waitOf(history.ranWaits, row);
}

// The button must be from 0 to padButtonCount - 1, as the index is not checked here.
char buttonMark(PadWord w, int button) {
  const char letter = buttonLetters[button];
  switch (w.buttonState(button)) {
    case ButtonState::Release: return '.';
    case ButtonState::Hold: return static_cast<char>(letter - 'A' + 'a');
    case ButtonState::Press: return letter;
    case ButtonState::Repress: return '*';
  }
  return '?';
}

// Matches capitals only; any other character gives -1, which setButton refuses.
int buttonOfLetter(char letter) {
  for (int i = 0; i < padButtonCount; ++i) {
    if (buttonLetters[i] == letter) return i;
  }
  return -1;
}
