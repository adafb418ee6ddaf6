// The movie commands' process-wide state: the replay folder the dialogs open in and the slots live in.
#pragma once
#include <windows.h>

#include <string>

// Records the current directory followed by "\replay"; false if the directory cannot be read.
bool initReplayDirectory();

// The replay folder, empty before start-up set it.
const std::string& replayDirectory();

// Hotkey action (Alt+R): record a movie into a file chosen in the "Record movie" dialog.
void recordMovie(HWND overlay);

// Hotkey action (Alt+P): play a movie chosen in the "Play movie" dialog.
void playMovie(HWND overlay);

// Hotkey action (Alt+Q): stop playing or recording; a recording is written to its file.
void stopMovie(HWND overlay);
