#include "editor/inputEdits.h"

#include <algorithm>

namespace {

const char buttonLetters[padButtonCount + 1] = "LRUDZXC";

// First index where the two runs of rows differ; the shorter length when one starts the other; noRow
// when they are the same.
std::uint32_t firstDifference(const std::vector<PadWord>& a, const std::vector<PadWord>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<std::uint32_t>(i);
  }
  return a.size() == b.size() ? noRow : static_cast<std::uint32_t>(n);
}

void markStale(EditHistory& history, std::uint32_t row, std::uint32_t frameCounter) {
  if (row < frameCounter && row < history.staleFrom) history.staleFrom = row;
}

std::size_t wordsOf(const FrameEdit& edit) { return edit.removed.size() + edit.inserted.size(); }

// Rows [first, first + count) become words in the movie.
void apply(Movie& movie, std::uint32_t first, std::size_t count, const std::vector<PadWord>& words) {
  movie.replaceFrames(first, static_cast<std::uint32_t>(count), words);
}

// Records an edit already applied to the movie: the redo branch goes, the oldest edits go past the limit.
void record(EditHistory& history, FrameEdit&& edit, std::uint32_t frameCounter) {
  const std::uint32_t changed = firstDifference(edit.removed, edit.inserted);
  markStale(history, changed == noRow ? edit.first : edit.first + changed, frameCounter);
  if (history.savedAt > history.done) history.savedLost = true;
  history.edits.resize(history.done);
  history.edits.push_back(std::move(edit));
  history.done = history.edits.size();
  std::size_t words = 0;
  for (const FrameEdit& e : history.edits) words += wordsOf(e);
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
  return first <= movie.frameCount() && count <= movie.frameCount() - first;
}

// Whether the movie holds the words at first.
bool holds(const Movie& movie, std::uint32_t first, const std::vector<PadWord>& words) {
  if (!rangeInside(movie, first, static_cast<std::uint32_t>(words.size()))) return false;
  return std::equal(words.begin(), words.end(), movie.frames().begin() + first);
}

// Replaces `from` by `to` at first (undo: from inserted to removed; redo the other way).
bool replay(EditHistory& history, Movie& movie, const FrameEdit& edit, bool forward,
            std::uint32_t frameCounter) {
  const std::vector<PadWord>& from = forward ? edit.removed : edit.inserted;
  const std::vector<PadWord>& to = forward ? edit.inserted : edit.removed;
  if (!holds(movie, edit.first, from)) {
    forgetEdits(history, true);
    return false;
  }
  apply(movie, edit.first, from.size(), to);
  if (edit.movesWaits) movie.replaceExtraWaits(forward ? edit.waitsAfter : edit.waitsBefore);
  if (edit.movesEnd) movie.setEndSnapshot(forward ? edit.endAfter : edit.endBefore);
  const std::uint32_t changed = firstDifference(from, to);
  markStale(history, changed == noRow ? edit.first : edit.first + changed, frameCounter);
  return true;
}

}  // namespace

bool setButton(EditHistory& history, Movie& movie, std::uint32_t first, std::uint32_t count, int button,
               ButtonState s, std::uint32_t frameCounter) {
  if (count == 0 || button < 0 || button >= padButtonCount || !rangeInside(movie, first, count)) return false;
  FrameEdit edit;
  edit.first = first;
  edit.removed = copyRows(movie, first, count);
  edit.inserted = edit.removed;
  for (PadWord& w : edit.inserted) w.setButtonState(button, s);
  if (edit.inserted == edit.removed) return false;
  apply(movie, first, count, edit.inserted);
  record(history, std::move(edit), frameCounter);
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
  for (const auto& [frame, ticks] : edit.waitsBefore) {
    edit.waitsAfter[frame >= at ? frame + static_cast<std::uint32_t>(words.size()) : frame] = ticks;
  }
  apply(movie, at, 0, words);
  movie.replaceExtraWaits(edit.waitsAfter);
  record(history, std::move(edit), frameCounter);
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
  for (const auto& [frame, ticks] : edit.waitsBefore) {
    if (frame < first)
      edit.waitsAfter[frame] = ticks;
    else if (frame - first >= count)
      edit.waitsAfter[frame - count] = ticks;
  }
  apply(movie, first, count, {});
  movie.replaceExtraWaits(edit.waitsAfter);
  record(history, std::move(edit), frameCounter);
  return true;
}

bool replaceMovie(EditHistory& history, Movie& movie, const Movie& next, std::uint32_t frameCounter) {
  if (next.stage() != movie.stage() || next.rand() != movie.rand()) return false;
  const bool sameEnd = sameBits(next.endSnapshot(), movie.endSnapshot());
  const std::uint32_t differs = firstDifference(movie.frames(), next.frames());
  if (differs == noRow && sameEnd && next.extraWaits() == movie.extraWaits()) return false;
  // Only the rows from the first that differs are kept: a cut keeps none of the rows before it.
  FrameEdit edit;
  edit.first = differs == noRow ? movie.frameCount() : differs;
  edit.removed = copyRows(movie, edit.first, movie.frameCount() - edit.first);
  edit.inserted = copyRows(next, edit.first, next.frameCount() - edit.first);
  edit.movesWaits = true;
  edit.waitsBefore = movie.extraWaits();
  edit.waitsAfter = next.extraWaits();
  edit.movesEnd = true;
  edit.endBefore = movie.endSnapshot();
  edit.endAfter = next.endSnapshot();
  apply(movie, edit.first, edit.removed.size(), edit.inserted);
  movie.replaceExtraWaits(edit.waitsAfter);
  movie.setEndSnapshot(edit.endAfter);
  record(history, std::move(edit), frameCounter);
  return true;
}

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
  edit.removed = copyRows(movie, at, static_cast<std::uint32_t>(words.size()));
  edit.inserted = words;
  if (edit.removed == edit.inserted) return false;
  apply(movie, at, edit.removed.size(), words);
  record(history, std::move(edit), frameCounter);
  return true;
}

std::vector<PadWord> copyRows(const Movie& movie, std::uint32_t first, std::uint32_t count) {
  if (first >= movie.frameCount()) return {};
  const std::uint32_t n = std::min(count, movie.frameCount() - first);
  return std::vector<PadWord>(movie.frames().begin() + first, movie.frames().begin() + first + n);
}

bool undoEdit(EditHistory& history, Movie& movie, std::uint32_t frameCounter) {
  if (!canUndo(history)) return false;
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

void followFrameCounter(EditHistory& history, std::uint32_t frameCounter) {
  if (history.staleFrom != noRow && frameCounter <= history.staleFrom) history.staleFrom = noRow;
}

void replayedFromStart(EditHistory& history) { history.staleFrom = noRow; }

void markSaved(EditHistory& history) {
  history.savedAt = history.done;
  history.savedLost = false;
}

void forgetEdits(EditHistory& history, bool keepUnsaved) {
  const bool unsaved = keepUnsaved && hasUnsavedEdits(history);
  history.edits.clear();
  history.done = 0;
  history.savedAt = 0;
  history.savedLost = unsaved;
  history.staleFrom = noRow;
}

bool hasUnsavedEdits(const EditHistory& history) {
  return history.savedLost || history.done != history.savedAt;
}

bool rowStale(const EditHistory& history, std::uint32_t row) {
  return history.staleFrom != noRow && row >= history.staleFrom;
}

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

int buttonOfLetter(char letter) {
  for (int i = 0; i < padButtonCount; ++i) {
    if (buttonLetters[i] == letter) return i;
  }
  return -1;
}
