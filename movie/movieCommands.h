// The movie commands: the saves of the movie in use and the autosave of a recording, with the autosave's own
// state. The replay folder, the movie's file name and its notes are the run's (runcontrol/runState.h).
// Everything here runs on the controller thread.
// Layer row mirelund_movie_commands.
#pragma once
#include <windows.h>

#include <string>

class Movie;

// Sets the replay folder (setReplayDirectory) to the current directory followed by "\replay" and makes that
// folder when it is missing; false if the directory cannot be read.
bool initReplayDirectory();

// Shows the "Record movie" save dialog in the replay folder; true with the chosen path in name, false
// (name untouched) when cancelled or failed.
bool askSaveMovieName(HWND owner, std::string& name);

// Shows the "Play movie" open dialog in the replay folder; true with the chosen path in name, false
// (name untouched) when cancelled or failed.
bool askOpenMovieName(HWND owner, std::string& name);

// Writes a movie of the run (a recording stopped, the autosave, the input editor's save) to path with its
// notes (movieNotes: the played movie's author, comment and other keys, and the run's rerecord count;
// writeMovieWithInfo). Over the played movie whose info file could not be read, that file is left as it is
// (writeMovieReporting).
bool saveRunMovie(const Movie& movie, const std::string& path, std::string* reason);

// What became of runRowsAgain.
enum class RowsRunAgain {
  AsTheyAre,  // every row behind the frame counter was run as it is: nothing replayed
  Done,       // the game ran the movie in use again up to the frame counter, in the mode it was in
  Diverged,   // the replay stopped, paused, just after a frame that differs from the trace (the status line
              // says which); a recording is cut there, the rest in the input editor's undo
  NotRun,  // not run again (Escape, the unload, no memory): the game's state is not the one the rows lead to
};

// For a save that takes the game's state as the movie's end: when rows behind the frame counter were run with
// other inputs than they hold now (firstRowNotRunAgain), the game runs the movie in use again from the stage's
// start, as a state load of it cut at the frame counter (a recording whole), without the end check, and stays in
// its mode; the input editor learns that the rows were run. A recording that Escape turned into a playback stays
// one to keep (recordingUnsaved).
RowsRunAgain runRowsAgain();

// The status line's words for a save that kept the movie's end state since rows from row on were not run again:
// ", end state unchanged: rows from R not run again".
std::string endUnchangedText(std::uint32_t row);

// Whether the movie in use holds a recording not yet in its file: Recording, or a playback that a jump made of
// the recording (recordingUnsaved). Any thread may ask.
bool recordingToKeep();

// While recordingToKeep with at least one frame recorded: writes the recording, with the game's state after its
// last frame as its end (kept as it was when rows behind the frame counter were not run again, as the status line
// then says: nothing replays here), to the autosave file of the movie in use, "autosave-NAME-YYYYMMDD-HHMMSS.kvx"
// in the replay folder (NAME the movie's file name without folder and ".kvx"): the file its earlier autosaves
// wrote, or a new one that names no file there (a counter added while it does), never another movie's. True with
// the path in *savedPath (when given) once it is written; false when there was nothing to save or it could not
// be written.
bool autosaveRecording(std::string* savedPath = nullptr);

// While recordingToKeep, once the autosave interval has passed since the recording began or was last saved so:
// autosaveRecording, and "autosave failed: " and why on the status line for the first failure in a row. For a
// timer of the controller thread, as a command of its own.
void autosaveIfDue();

// The interval of autosaveIfDue, 60000 ms at load; 0 saves no more. For tests.
void setAutosaveInterval(DWORD ms);

// Hotkey action (Alt+R): from Free, a new recording into a file chosen in the "Record movie" dialog, from
// the reset game, paused, its rerecord count 0; while Playing, the movie cut at the frame counter becomes the
// recording, its rerecord count going on, and the live pad holds the buttons the last played frame had down.
// Says "recording into NAME" on the status line, or why nothing began; without a player address it warns.
void recordMovie(HWND overlay);

// Hotkey action (Alt+P): plays a movie chosen in the "Play movie" dialog from the reset game, paused, its
// rerecord count and notes taken from its info file, and says "playing NAME" (with why when that file cannot
// be read); "cannot play NAME: " and why for a file that cannot be read or a movie of another
// stage (which also shows "Stage mismatch"). Nothing but a status while Recording.
void playMovie(HWND overlay);

// Hotkey action (Alt+Q): a playback ends ("stopped"); a recording, or a playback that a jump made of one, is
// written to movieFileName and ends ("saved NAME (N frames)"), or stays on with "Can't save movie" when the
// write fails. A recording with rows not run again is run again first (runRowsAgain), so that its end state is
// the one its rows lead to; when they cannot be, its end state is kept as it was (endUnchangedText), and when
// the replay diverged nothing is written and the recording goes on from there.
void stopMovie(HWND overlay);
