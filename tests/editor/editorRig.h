// Test rig for the input editor in the stand-in game: the test build of the library (its port sets up
// run modes), the editor opened and used by a user's hands (X keys and clicks), and what its list shows read
// from the game's process the way any program reads another's list view. Windows only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/standinProcess.h"
#include "tests/support/xinput.h"

// A game with the test build and, once opened, the editor.
struct EditorSession {
  std::string folder;  // the game's folder, with its replay folder
  StandinProcess game;
  HWND overlay = nullptr;
  HWND editor = nullptr;   // "mirelund inputs"
  HWND list = nullptr;     // its list of frames
  HWND status = nullptr;   // its line with mode, movie name, unsaved edits
  HWND message = nullptr;  // its line with the last action's outcome
};

// Starts the game (with the arguments) in a fresh folder and loads the test build; paused, with the
// player address set so that end snapshots compare the player too.
bool startEditorSession(const std::string& args, EditorSession& session, std::string& why);

// Stops the game (message boxes dismissed first) and removes its folder.
void endEditorSession(EditorSession& session);

// Ctrl+I in the overlay; true once the editor is open, owned by the overlay, and has the keyboard.
bool openEditor(EditorSession& session, std::string& why);

// Gives the editor the keyboard again (from its thread and through X); true once it is the foreground window.
bool focusEditor(const EditorSession& session);

// Types the digits of a row number into the editor (the cursor goes to that row).
bool typeRow(std::uint32_t row);

// The text of a window of the game's process.
std::string textOf(HWND window);

// Waits until the window's text is exactly text; false with the text seen in why.
bool waitForText(HWND window, const std::string& text, std::string& why, DWORD timeoutMs = 30000);

// Whether the text contains part.
bool contains(const std::string& text, const std::string& part);

// The list's rows, first visible row and rows a page (messages without pointers: any process may send them).
int listRows(HWND list);
int listTop(HWND list);
int listPage(HWND list);

// The text of a cell, asked of the list inside the game's process; "?" when it cannot be read.
std::string cellText(const EditorSession& session, int row, int column);

// Moves the mouse onto the middle of a cell (which must be in view) and clicks it with the X button
// (1 left, 3 right), twice for a double click.
bool clickCell(const EditorSession& session, int row, int column, int button, bool twice = false);

// The colour of a cell (which must be in view) at its left edge, where no text is, as the screen shows it;
// CLR_INVALID when it cannot be read.
COLORREF cellColour(const EditorSession& session, int row, int column);

// Whether the text of a line of the editor fits in it, wrapped at its width in the editor's font.
bool lineShowsAll(HWND line);

// The width of the line's text on one line, in the editor's font, beside the width of the line.
int oneLineWidth(HWND line);
int lineWidth(HWND line);

// Alt+P with the keyboard on the overlay, the file name typed into "Play movie"; true once the dialog closed.
bool playFile(const EditorSession& session, const std::string& fileName);
