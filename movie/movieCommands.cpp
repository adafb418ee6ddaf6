#include "movie/movieCommands.h"

#include <windows.h>
#include <commdlg.h>

#include <cstddef>
#include <utility>

#include "gamelink/gameMemory.h"
#include "movie/autosaveName.h"
#include "movie/fileSystem.h"
#include "movie/movie.h"
#include "movie/movieFile.h"
#include "overlay/numberText.h"
#include "overlay/statusLine.h"
#include "runcontrol/gameReset.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "runcontrol/stateLoad.h"

namespace {

// The autosave of the movie in use: one file, chosen at its first save and rewritten by each save after it
// (every interval while recording, and as the tool stops), until another movie is chosen (Alt+R from Free,
// Alt+P). Empty before its first save.
std::string autosavePath;
DWORD autosaveEveryMs = 60000;
// When the periodic save last wrote the recording, or the recording began; valid while recordingSeen.
bool recordingSeen = false;
DWORD lastAutosave = 0;
// A periodic save that failed says so once, not every interval.
bool autosaveFailureShown = false;

// The dialogs take the record of the first common-dialog version (OPENFILENAME_SIZE_VERSION_400A: up to
// lpTemplateName), 76 bytes in a 32-bit process, whatever size the headers' full record has.
constexpr DWORD fileDialogRecordSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR);
static_assert(sizeof(void*) != 4 || fileDialogRecordSize == 76, "the 32-bit dialog record is 76 bytes");

const char movieFilter[] = "kvx files(*.kvx)\0*.kvx\0all files(*.*)\0*.*\0";
const DWORD nameBufferSize = 1030;

// One of the two file dialogs; the buffer lives only for the call.
bool askMovieName(HWND owner, std::string& name, bool save) {
  char buffer[nameBufferSize] = {};
  OPENFILENAMEA dialog;
  ZeroMemory(&dialog, sizeof dialog);
  dialog.lStructSize = fileDialogRecordSize;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = movieFilter;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = nameBufferSize;
  dialog.lpstrInitialDir = replayDirectory().c_str();
  dialog.lpstrTitle = save ? "Record movie" : "Play movie";
  // OFN_NOCHANGEDIR: a game that opens its files by relative paths still finds them afterwards.
  dialog.Flags = (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST) | OFN_NOCHANGEDIR;
  dialog.lpstrDefExt = save ? "kvx" : nullptr;
  const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
  if (!chosen) return false;
  buffer[nameBufferSize - 1] = '\0';
  name = buffer;
  return true;
}

void showStop(HWND owner, const char* text) { MessageBoxA(owner, text, "mirelund", MB_OK | MB_ICONHAND); }

// The recording with the game's state now as its end (or the end it has, when the game's is not the one its rows
// lead to), written to the movie file; false (with the reason) when it cannot be, also for want of memory.
bool writeRecording(bool endFromGame, std::string* reason) {
  try {
    Movie finished = currentMovie();
    if (endFromGame) finished.setEndSnapshot(takeSnapshot());
    return saveRunMovie(finished, movieFileName(), reason);
  } catch (...) {
    *reason = "out of memory";
    return false;
  }
}

// The file's name without its folder, for the status line.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void say(const std::string& text) {
  setStatus(text);
  requestRepaint();
}

// Whether a movie's files, or anything else, are at the path.
bool movieThere(const std::string& path) {
  return fileInfo(path).kind != FileKind::Missing || fileInfo(sideFilePath(path)).kind != FileKind::Missing ||
         fileInfo(infoFilePath(path)).kind != FileKind::Missing;
}

// The buttons down after a played frame, held on: a take-over goes on from there without the game seeing
// a key let go or pressed again.
PadWord heldButtonsAfter(PadWord played) {
  PadWord held;
  for (int i = 0; i < padButtonCount; ++i) {
    if (played.buttonState(i) != ButtonState::Release) held.setButtonState(i, ButtonState::Hold);
  }
  return held;
}

// Without the player address the recording's end snapshot holds zeros for the player.
void warnWithoutPlayer() {
  if (playerAddress() != 0) return;
  setStatus("recording without player address: Ctrl+P sets it");
  requestRepaint();
}

}  // namespace

bool initReplayDirectory() {
  char buffer[1030];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (length == 0) return false;
  std::string directory;
  if (length < sizeof buffer) {
    directory.assign(buffer, length);
  } else {
    // Too long for the buffer: the call filled nothing and gave the size it needs.
    directory.resize(length);
    const DWORD again = GetCurrentDirectoryA(length, &directory[0]);
    if (again == 0 || again >= length) return false;
    directory.resize(again);
  }
  setReplayDirectory(directory + "\\replay");
  // The slots, the dialogs and the autosave all expect the folder. One that cannot be made is no reason not
  // to start: each save then says why it failed.
  CreateDirectoryA(replayDirectory().c_str(), nullptr);
  return true;
}

bool askSaveMovieName(HWND owner, std::string& name) { return askMovieName(owner, name, true); }

bool askOpenMovieName(HWND owner, std::string& name) { return askMovieName(owner, name, false); }

bool saveRunMovie(const Movie& movie, const std::string& path, std::string* reason) {
  const bool ownFile = path == movieFileName();
  const bool written = movieNotesUnread() && ownFile ? writeMovieReporting(movie, path, reason)
                                                     : writeMovieWithInfo(movie, movieNotes(), path, reason);
  if (written && ownFile) setRecordingUnsaved(false);
  return written;
}

RowsRunAgain runRowsAgain() {
  const RunMode mode = runMode();
  if (mode == RunMode::Free || firstRowNotRunAgain() == allRowsRunAsTheyAre) return RowsRunAgain::AsTheyAre;
  SeekOutcome outcome = SeekOutcome::Refused;
  try {
    Movie cut = currentMovie();
    if (mode == RunMode::Playing) cut.resizeFrames(frameIndex());
    // The end the load leaves on a recording is the game's state before it: the same, so that the replay leaves
    // the input editor no edit to undo.
    if (mode == RunMode::Recording) cut.setEndSnapshot(takeSnapshot());
    outcome = seekMovie(cut, EndCheck::Skip);
  } catch (...) {
    // No room for the copy: nothing was replayed.
  }
  // Escape played the recording from its start: it is still to be saved.
  if (mode == RunMode::Recording && runMode() == RunMode::Playing) setRecordingUnsaved(true);
  switch (outcome) {
    case SeekOutcome::Loaded: noticeRowsRunAgain(); return RowsRunAgain::Done;
    case SeekOutcome::Diverged:
      noticeRowsRunAgain();
      setPaused(true);
      return RowsRunAgain::Diverged;
    default: return RowsRunAgain::NotRun;
  }
}

std::string endUnchangedText(std::uint32_t row) {
  return ", end state unchanged: rows from " + toDec(row) + " not run again";
}

bool recordingToKeep() { return runMode() == RunMode::Recording || recordingUnsaved(); }

// Writes the recording with its end state (the game's now, or the one kept when the unload cut a step short) to
// the movie's autosave file, choosing the file at the first save.
bool writeAutosave(std::string* reason) {
  try {
    if (autosavePath.empty()) {
      SYSTEMTIME now;
      GetLocalTime(&now);
      const AutosaveTime at{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
      const std::string name = autosaveName(autosaveMovieName(movieFileName()), at, [](const std::string& n) {
        return movieThere(replayDirectory() + "\\" + n);
      });
      if (name.empty()) {
        if (reason) *reason = "every autosave name is taken";
        return false;
      }
      autosavePath = replayDirectory() + "\\" + name;
    }
    Movie finished = currentMovie();
    // A playback that a jump made of the recording has the end the recording had. Rows not run again are not run
    // here: the unload has cancelled the waits, and a periodic save must not replay under the user.
    const std::uint32_t notRun = firstRowNotRunAgain();
    if (runMode() == RunMode::Recording && notRun == allRowsRunAsTheyAre)
      finished.setEndSnapshot(recordingEndState());
    if (!saveRunMovie(finished, autosavePath, reason)) return false;
    // The autosave's own name would leave no room on the line for why.
    if (notRun != allRowsRunAsTheyAre) say("autosaved" + endUnchangedText(notRun));
    return true;
  } catch (...) {
    if (reason) *reason = "out of memory";
    return false;
  }
}

bool autosaveRecording(std::string* savedPath) {
  if (!recordingToKeep() || currentMovie().frameCount() == 0) return false;
  if (!writeAutosave(nullptr)) return false;
  if (savedPath) *savedPath = autosavePath;
  return true;
}

void autosaveIfDue() {
  const DWORD now = GetTickCount();
  if (!recordingToKeep()) {
    recordingSeen = false;
    return;
  }
  if (!recordingSeen) {
    recordingSeen = true;
    lastAutosave = now;
    return;
  }
  if (autosaveEveryMs == 0 || now - lastAutosave < autosaveEveryMs || currentMovie().frameCount() == 0)
    return;
  lastAutosave = now;
  std::string reason;
  if (writeAutosave(&reason)) {
    autosaveFailureShown = false;
  } else if (!autosaveFailureShown) {
    autosaveFailureShown = true;
    say("autosave failed: " + reason);
  }
}

void setAutosaveInterval(DWORD ms) { autosaveEveryMs = ms; }

void recordMovie(HWND overlay) {
  switch (runMode()) {
    case RunMode::Recording: say("already recording into " + baseName(movieFileName())); return;
    case RunMode::Playing: {
      // The playback so far becomes the recording; the file name stays, so Alt+Q writes over the played movie.
      // The rerecord count goes on from the played movie's.
      const std::uint32_t at = frameIndex();
      const PadWord last =
          at > 0 && at <= currentMovie().frameCount() ? currentMovie().frame(at - 1) : PadWord();
      Movie cut = currentMovie();
      cut.resizeFrames(at);
      cut.trace().cut(traceDivergedAt());
      // The frames after it stay in the input editor's undo.
      replaceRecording(std::move(cut), false);
      setRunMode(RunMode::Recording);
      setRecordingUnsaved(false);
      // The game holds the last played frame's keys; the recording goes on holding them until changed.
      setLivePad(heldButtonsAfter(last));
      say("recording into " + baseName(movieFileName()));
      warnWithoutPlayer();
      return;
    }
    case RunMode::Free: break;
  }
  std::string name;
  if (!askSaveMovieName(overlay, name)) {
    say("no movie chosen");
    return;
  }
  setPaused(true);
  // With no player address the reset searches for the player and says what it found: that stays on the line.
  const bool resetReports = playerAddress() == 0;
  resetGame();
  // Read after the reset: that is the value a playback writes back after its own reset.
  const std::uint32_t rand = readRand();
  const std::uint32_t stage = readStage();
  setMovieFileName(name);
  adoptMovie(Movie(stage, rand));
  // A new movie: the notes of one it replaces go with it (its rerecord count 0), and its autosave file.
  setMovieNotes(MovieInfo(), false);
  autosavePath.clear();
  setRecordingUnsaved(false);
  setRunMode(RunMode::Recording);
  if (!resetReports) say("recording into " + baseName(name));
  warnWithoutPlayer();
}

void playMovie(HWND overlay) {
  if (runMode() == RunMode::Recording) {
    say("cannot play while recording: Alt+Q stops it");
    return;
  }
  std::string name;
  if (!askOpenMovieName(overlay, name)) {
    say("no movie chosen");
    return;
  }
  Movie movie(0, 0);
  MovieReadFailure failure;
  if (!readMovieReporting(movie, name, &failure)) {
    say("cannot play " + baseName(name) + ": " + readFailureReason(failure));
    return;
  }
  if (movie.stage() != readStage()) {
    say("cannot play " + baseName(name) + ": another stage");
    showStop(overlay, "Stage mismatch");
    return;
  }
  // The notes are no part of what plays: a movie whose info file cannot be read plays all the same.
  MovieInfo notes;
  MovieInfoFailure notesFailure;
  const bool notesRead = readMovieInfo(name, notes, &notesFailure);
  setMovieFileName(name);
  // Moved, not copied: a copy could fail half made, with the run's movie changed under a playback.
  adoptMovie(std::move(movie));
  // The rerecord count goes on from the played movie's.
  setMovieNotes(notesRead ? std::move(notes) : MovieInfo(), !notesRead);
  autosavePath.clear();
  setRecordingUnsaved(false);
  setRunMode(RunMode::Playing);
  setPaused(true);
  // With no player address the reset searches for the player and says what it found: that stays on the line.
  const bool resetReports = playerAddress() == 0;
  resetGame();
  writeRand(currentMovie().rand());
  if (resetReports) return;
  if (notesRead)
    say("playing " + baseName(name));
  else
    say("playing " + baseName(name) + ", " + infoFailureReason(notesFailure));
}

void stopMovie(HWND overlay) {
  switch (runMode()) {
    case RunMode::Free: say("no movie to stop"); return;
    case RunMode::Playing:
      if (recordingUnsaved()) break;
      setRunMode(RunMode::Free);
      say("stopped");
      return;
    case RunMode::Recording: break;
  }
  // The game's state is the recording's end only once the game has run every row as it is.
  const std::uint32_t notRun = firstRowNotRunAgain();
  bool endFromGame = true;
  if (runMode() == RunMode::Recording) {
    const RowsRunAgain ran = runRowsAgain();
    // The status line says where the game went another way; the recording goes on from there.
    if (ran == RowsRunAgain::Diverged) return;
    endFromGame = ran != RowsRunAgain::NotRun;
  }
  // A playback that a jump (or Escape) made of the recording is written with the end the recording had.
  const bool recording = runMode() == RunMode::Recording;
  const bool endUnchanged = notRun != allRowsRunAsTheyAre && (!recording || !endFromGame);
  std::string reason;
  if (recording ? writeRecording(endFromGame, &reason)
                : saveRunMovie(currentMovie(), movieFileName(), &reason)) {
    setRunMode(RunMode::Free);
    say("saved " + baseName(movieFileName()) + " (" + toDec(currentMovie().frameCount()) + " frames)" +
        (endUnchanged ? endUnchangedText(notRun) : ""));
  } else {
    say("Can't save movie: " + reason);
    showStop(overlay, "Can't save movie");
  }
}
