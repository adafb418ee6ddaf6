// The movie commands' process-wide state: the replay folder the dialogs open in and the slots live in.
#pragma once
#include <string>

// Records the current directory followed by "\replay"; false if the directory cannot be read.
bool initReplayDirectory();

// The replay folder, empty before start-up set it.
const std::string& replayDirectory();
