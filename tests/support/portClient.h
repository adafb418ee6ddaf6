// Test side of the test build of the library (portProtocol.h): loading it into the stand-in game, waiting
// for its notice, and its commands. Windows only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/portProtocol.h"
#include "tests/support/standinProcess.h"

// Loads the test build into the running game with the launcher; the overlay window once the port's notice
// came, else null (with the launcher's output and what did not come in launcherOutput).
HWND loadTestLibrary(const StandinProcess& game, std::string& launcherOutput, DWORD timeoutMs = 20000);

// Whether a load that failed with that output was Wine hanging the game before the library was in it: the
// launcher says the game did not carry out its remote thread, no copy of the library is loaded, and the game's
// loop has stood still for two seconds. (Wine has the game's thread start that thread from a signal handler;
// a thread interrupted inside malloc deadlocks there on malloc's own lock. No code of the tool has run.)
bool wineHungTheLoad(const StandinProcess& game, const std::string& launcherOutput);

// When the load into game failed as wineHungTheLoad says: says so and ends that game, for the caller to start a
// new one and load once more, as the soak does. False (the game left as it is) for any other failure.
bool endWineHungGame(StandinProcess& game, const std::string& launcherOutput);

// Starts a game with start and loads the library into it with load (true once it is in, else why in the
// output); a game that Wine hung before the library was in it (endWineHungGame) is started and loaded once
// more. False, with why in output, when the game did not start or the load failed otherwise.
bool startAndLoad(StandinProcess& game, const std::function<bool()>& start,
                  const std::function<bool(std::string& output)>& load, std::string& output);

// startAndLoad of the stand-in with args and the test build: the overlay, or null with why in launcherOutput.
HWND startWithTestLibrary(const std::string& args, StandinProcess& game, std::string& launcherOutput);

// Sends a port command and returns its result; -1 when it did not finish within timeoutMs.
LRESULT port(HWND overlay, PortCommand command, WPARAM wParam = 0, LPARAM lParam = 0,
             DWORD timeoutMs = 120000);

// A PortQuery.
std::uint32_t portValue(HWND overlay, PortValue what);

// The frames of the run's movie.
std::vector<std::uint32_t> movieFrames(HWND overlay);

// The key messages the overlay got since PortLogKeys started the log.
std::vector<std::uint32_t> keyLog(HWND overlay);

// Puts the keyboard focus on the window of the overlay's thread (null: the overlay itself): from that thread
// through the port, then through X; true once it is the foreground window (within timeoutMs).
bool focusWithPort(HWND overlay, HWND target = nullptr, DWORD timeoutMs = 3000);
