// The input editor's model, apart from any window: edits of a movie's frames (a button of a range of rows,
// rows inserted, deleted or pasted over), each of them undone and redone exactly; which rows the game has run
// with other inputs than the movie now holds; whether there are edits not saved. The movie is the caller's:
// each operation is given it and the frame counter (rows below the counter are the ones the game has run),
// changes only it and the history, and refuses what does not fit with false, changing nothing.
// Layer row mirelund_editor_edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "movie/movie.h"

// No row: staleFrom while every row the game has run holds what it ran with.
constexpr std::uint32_t noRow = 0xFFFFFFFFu;

// One edit as undo and redo need it: the rows [first, first + removed.size()) were replaced by inserted,
// and, when the edit moved rows (inserted or deleted), the extra waits went from waitsBefore to waitsAfter.
struct FrameEdit {
  std::uint32_t first = 0;
  std::vector<PadWord> removed;
  std::vector<PadWord> inserted;
  bool movesWaits = false;
  std::map<std::uint32_t, std::uint32_t> waitsBefore;
  std::map<std::uint32_t, std::uint32_t> waitsAfter;
  bool movesEnd = false;  // the edit also changed the end snapshot from endBefore to endAfter
  GameSnapshot endBefore;
  GameSnapshot endAfter;
};

// The edits of the movie in use and what follows from them.
struct EditHistory {
  std::vector<FrameEdit> edits;  // edits[0, done) are applied; edits[done, end) were undone, ready to redo
  std::size_t done = 0;
  std::size_t savedAt = 0;          // done at the last save, or when the movie came from its file
  bool savedLost = false;           // the saved rows are out of reach of undo and redo
  std::uint32_t staleFrom = noRow;  // the first row the game ran with other inputs than it holds now
  // While a row is stale: the rows [0, ranRows.size()) and their extra waits as the game ran them (up to the
  // frame counter). Empty otherwise: then the game ran every row before the counter as the movie holds it.
  std::vector<PadWord> ranRows;
  std::map<std::uint32_t, std::uint32_t> ranWaits;
  std::size_t wordLimit = 16u << 20;  // frame words kept for undo at most; the oldest edits go first
};

// Sets button (0..6) of the count rows from first on to s; false when the range leaves the movie or no row
// changes.
bool setButton(EditHistory& history, Movie& movie, std::uint32_t first, std::uint32_t count, int button,
               ButtonState s, std::uint32_t frameCounter);

// Inserts the words as rows before row at (at most frameCount: at the end); the extra waits of the rows
// from at on move with their rows. False when at is past the end or there are no words.
bool insertRows(EditHistory& history, Movie& movie, std::uint32_t at, const std::vector<PadWord>& words,
                std::uint32_t frameCounter);

// Deletes the count rows from first on; their extra waits go, those of the rows after move with their rows.
// False when the range leaves the movie or is empty.
bool deleteRows(EditHistory& history, Movie& movie, std::uint32_t first, std::uint32_t count,
                std::uint32_t frameCounter);

// Writes the words over the rows from at on, growing the movie where they go past its end (at at most
// frameCount); extra waits stay. False when at is past the end or no row changes.
bool pasteRows(EditHistory& history, Movie& movie, std::uint32_t at, const std::vector<PadWord>& words,
               std::uint32_t frameCounter);

// The movie's frames, extra waits and end snapshot become next's (a take-over's cut, a state load's movie while
// recording) as one edit, so that undo brings back what they replaced. False when next has another stage or
// random value, or nothing changes.
bool replaceMovie(EditHistory& history, Movie& movie, const Movie& next, std::uint32_t frameCounter);

// The recording appended the movie's last frame: when the last edit done is a replaceMovie whose rows reach up
// to that frame, it takes the frame in, so that its undo also takes back what was recorded after it (and its
// redo brings it again). Nothing otherwise.
void takeInRecordedFrame(EditHistory& history, const Movie& movie);

// The words of the count rows from first on, cut at the movie's end.
std::vector<PadWord> copyRows(const Movie& movie, std::uint32_t first, std::uint32_t count);

// Takes back the last edit done; false when there is none. A movie that no longer holds what the edit left
// (it changed outside the editor's edits without forgetEdits) is not touched: the history is forgotten.
bool undoEdit(EditHistory& history, Movie& movie, std::uint32_t frameCounter);

// Does again the last edit undone; false when there is none (the same check as undoEdit).
bool redoEdit(EditHistory& history, Movie& movie, std::uint32_t frameCounter);

// Whether undoEdit and redoEdit have something to do.
bool canUndo(const EditHistory& history);
bool canRedo(const EditHistory& history);

// The game is at frameCounter now, having run the movie's rows as they are since the last call. A counter at or
// before the first stale row can only come from a reset, after which the game has run none of the rows that
// changed: nothing is stale any more.
void followFrameCounter(EditHistory& history, const Movie& movie, std::uint32_t frameCounter);

// The game ran the movie as it is now from its start up to the frame counter (a jump): nothing is stale.
void replayedFromStart(EditHistory& history);

// The movie as it is now is the one in its file.
void markSaved(EditHistory& history);

// The movie was replaced as a whole: no undo reaches back over it and nothing is stale; its edits count as
// unsaved afterwards only when keepUnsaved says the new movie carries them and they were unsaved.
void forgetEdits(EditHistory& history, bool keepUnsaved);

// Whether the movie differs from the one last saved or read by edits made here.
bool hasUnsavedEdits(const EditHistory& history);

// Whether the game ran the row with other buttons or another extra wait than it holds now (a row it ran that
// was deleted since: the rows from the movie's end on).
bool rowStale(const EditHistory& history, const Movie& movie, std::uint32_t row);

// The button's mark as the editor and the movie text show it: '.' release, the lower-case letter of
// L R U D Z X C hold, the capital press, '*' repress.
char buttonMark(PadWord w, int button);

// The button of a capital letter L R U D Z X C, or -1.
int buttonOfLetter(char letter);
