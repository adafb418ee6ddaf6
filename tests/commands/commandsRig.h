// Test rig for the movie commands: the stand-in game started in a folder of its own (so the replay folder
// is the test's), the real library loaded by the launcher, and a user's hands on the overlay: X key events
// with held modifiers, the file dialogs filled in by typing, and what the overlay shows read off the screen.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "movie/movie.h"
#include "tests/support/gameFolder.h"
#include "tests/support/padModel.h"
#include "tests/support/standinProcess.h"
#include "tests/support/xinput.h"

// A game with the library in it, as one test holds it.
struct Session {
  StandinProcess game;     // the stand-in game
  HWND overlay = nullptr;  // the library's overlay window
  std::string folder;      // the game's current directory, a fresh one per session
  std::string replay;      // folder + "\replay", made before the game starts
};

// Starts the game (that build of it) with the arguments in a fresh folder that holds an empty replay folder,
// loads the real library, puts the overlay at the top left of the screen beside the game and gives it the focus.
bool startSession(const std::string& args, Session& session, std::string& why,
                  StandinBuild build = StandinBuild::Plain);

// startSession with the test build of the library instead of the plain one (for its port), the game started
// with the arguments in a fresh folder named after tag.
bool startPortSession(const std::string& tag, const std::string& args, Session& session, std::string& why);

// Stops the game and removes the folder with everything in it.
void endSession(Session& session);

// The top-level dialog of the game's process with that title, waited for up to timeoutMs; null if none.
HWND waitForDialog(const Session& session, const char* title, DWORD timeoutMs = 5000);

// Waits until the dialog Wine opened has the focus, in Windows and in X, on one of its controls. A key that
// closes it before X has moved the focus there leaves the X focus on the owner and the desktop in front.
bool focusDialog(HWND dialog);

// Types text into the dialog once it has the focus; true once the focused box shows it.
bool typeIntoDialog(HWND dialog, const std::string& text);

// Presses Return in the dialog; true once it has closed.
bool enterDialog(HWND dialog);

// typeIntoDialog, then enterDialog.
bool answerDialog(HWND dialog, const std::string& text);

// Whether the box shows the stop icon (the system's hand icon).
bool hasStopIcon(HWND box);

// What the overlay's marks show.
struct Marks {
  bool paused = false;     // the two pause bars
  bool playing = false;    // the play triangle
  bool recording = false;  // the record circle
};

// Reads the marks off the screen; false when the overlay could not be captured.
bool readMarks(const Session& session, Marks& marks);

// Waits until the marks read so; false (with what was shown in why) after timeoutMs.
bool waitForMarks(const Session& session, bool paused, bool playing, bool recording, std::string& why,
                  DWORD timeoutMs = 30000);

// Waits until the left 320 pixels of the overlay's 16-pixel band at y are exactly the text as the overlay's
// font draws it in black from x = 0 on white; false with the count of differing pixels in why after timeoutMs.
bool waitForText(const Session& session, int y, const std::string& text, std::string& why,
                 DWORD timeoutMs = 30000);

// A hotkey that changes nothing visible has been handled once a key sent after it shows its effect:
// toggles the Left button on and off again and waits until the input display has shown both. Requires
// the Left button released in the live pad and the run paused outside Playing.
bool flushKeys(const Session& session);

// Sets the movie's end snapshot to where the stand-in game's own simulation of its frames ends, from the
// start of its stage with its random value: the player included (the reset before a playback finds it).
void setSimulatedEnd(Movie& movie);

// A movie of stage 1 and that random value: Right, Z and X held and pressed in a fixed pattern, its end
// snapshot set as setSimulatedEnd sets it.
Movie knownMovie(std::uint32_t frames, std::uint32_t rand);

// Waits until the game has run that many more passes of its loop (it runs them paused too); false after
// timeoutMs. What the library has not done by then, in that many passes of the game, counts as not done.
bool gameRunsOn(const Session& session, std::uint32_t passes, DWORD timeoutMs = 10000);

// Passes enough for a box or a step the library was about to make to have come.
constexpr std::uint32_t quietPasses = 3000;

// Path of a file in the session's replay folder.
std::string replayFile(const Session& session, const std::string& name);
