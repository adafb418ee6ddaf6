// The movie commands and their process-wide state: the replay folder the dialogs open in and the slots
// live in, and the name of the movie in use. Everything here runs on the controller thread.
#pragma once
#include <windows.h>

#include <string>

// Records the current directory followed by "\replay"; false if the directory cannot be read.
bool initReplayDirectory();

// The replay folder, empty before start-up set it.
const std::string& replayDirectory();

// The file a recording is written to by stopMovie; empty at load.
const std::string& movieFileName();

// Replaces the movie file name.
void setMovieFileName(const std::string& name);

// Shows the "Record movie" save dialog in the replay folder; true with the chosen path in name, false
// (name untouched) when cancelled or failed.
bool askSaveMovieName(HWND owner, std::string& name);

// Shows the "Play movie" open dialog in the replay folder; true with the chosen path in name, false
// (name untouched) when cancelled or failed.
bool askOpenMovieName(HWND owner, std::string& name);

// Hotkey action (Alt+R): from Free, a new recording into a file chosen in the "Record movie" dialog, from
// the reset game, paused; while Playing, the movie cut at the frame counter becomes the recording and the
// live pad holds the buttons the last played frame had down. Without a player address the status line warns.
void recordMovie(HWND overlay);

// Hotkey action (Alt+P): plays a movie chosen in the "Play movie" dialog from the reset game, paused;
// "Stage mismatch" for a movie of another stage; an unreadable file is ignored. Nothing while Recording.
void playMovie(HWND overlay);

// Hotkey action (Alt+Q): a playback ends; a recording is written to movieFileName and ends, or stays on
// with "Can't save movie" when the write fails.
void stopMovie(HWND overlay);
