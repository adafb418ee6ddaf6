// Test support: a game's own folder for one test, with the "replay" folder the library keeps its files in,
// and its removal. Windows only.
#pragma once
#include <string>

// Makes a fresh folder, named after the tag and this process, with an empty "replay" folder in it; its
// Windows path, or empty on failure.
std::string makeFreshGameFolder(const std::string& tag);

// As makeFreshGameFolder, and makes it the current directory, so that a game started next works in it.
std::string enterFreshGameFolder(const std::string& tag);

// The file of a state slot inside a game folder.
std::string slotFile(const std::string& gameFolder, int slot);

// Whether a file or folder exists.
bool fileExists(const std::string& path);

// Removes a folder and everything below it.
void removeTree(const std::string& folder);
