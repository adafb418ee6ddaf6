// Test support: start the stand-in game, read its shared record, drive it with the same
// messages the tool sends, look through its memory, stop it. Windows only.
#pragma once
#include <windows.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "standin/standinShared.h"

// A running (or finished) stand-in game as a test holds it.
struct StandinProcess {
  HANDLE process = nullptr;               // process handle, owned; closed by stopStandin
  uint32_t pid = 0;                       // process id
  HANDLE mapping = nullptr;               // the shared record's mapping, owned
  const StandinShared* shared = nullptr;  // the record; stays readable after the game exits
  HWND window = nullptr;                  // the game's main window
};

// The builds of the game: as linked, with OriginalFirstThunk 0 in every import descriptor, and as a Windows
// GUI program (the system waits for it to go idle).
enum class StandinBuild { Plain, NoNameTables, Windowed };

// Windows path of the built mirelund-standin.exe (or mirelund-standin-nonames.exe, -windowed.exe).
std::string standinExePath(StandinBuild build = StandinBuild::Plain);

// Starts the game with the given command-line arguments and waits (up to timeoutMs) until its
// record is published; false (and nothing left running) when it exits or times out first.
bool startStandin(const std::string& args, StandinProcess& out, uint32_t timeoutMs = 20000,
                  StandinBuild build = StandinBuild::Plain);

// Opens the record of the game with that process id, read-only; null when there is none.
// The mapping handle is returned in mapping and must be closed by the caller.
const StandinShared* openShared(uint32_t pid, HANDLE& mapping);

// Polls the predicate every millisecond until it holds (true) or timeoutMs passes (false).
bool waitFor(const std::function<bool()>& predicate, uint32_t timeoutMs);

// Closes the game's window, waits for it to exit (terminating it after timeoutMs) and returns
// its exit code. The record stays mapped; closeStandin releases it.
uint32_t stopStandin(StandinProcess& game, uint32_t timeoutMs = 10000);

// Releases the record and any handle still held (stops the game first if it still runs).
void closeStandin(StandinProcess& game);

// Runs the game to its end (terminated after timeoutMs) with the arguments; returns the exit
// code and what it wrote to stderr.
uint32_t runStandinToExit(const std::string& args, std::string& stderrText, uint32_t timeoutMs = 20000);

// A key message with the virtual key and lParam 0, which a game that reads wParam takes (the tool sends a
// keyboard's lParam).
void sendGameKey(HWND window, uint32_t virtualKey, bool down);

// The click the tool sends: WM_MOUSEMOVE, button down, button up, wParam 0, point y << 16 | x.
void sendGameClick(HWND window, bool right, uint32_t x, uint32_t y);

// The tick with that tick number from the record's history ring; false when it is not (or no
// longer) there.
bool historyTick(const StandinShared* shared, uint32_t tick, StandinTick& out);

// The game's ticks of the current stage with stageTick first..last, in order, from its history ring; false if
// one is missing (the stage is not that far yet, or the ring has moved past it).
bool stageTicks(const StandinShared* shared, std::uint32_t first, std::uint32_t last,
                std::vector<StandinTick>& out);

// Whether the clock values the game read, sampled eight times 23 ms apart, moved in whole frames of 16 ms
// from the first (the tool's virtual clock) rather than with real time.
bool clockVirtual(const StandinShared* shared);

// Addresses of every 8-byte-aligned double equal to value in the committed, readable memory
// of the process below limit (found with VirtualQuery and ReadProcessMemory).
std::vector<uint32_t> findAlignedDoubles(HANDLE process, double value, uint32_t limit);

// Holds the loop's thread of a --loop-thread game at the top of its pass, or lets it go on (the record's
// holdLoop, through a view of its own that may write); false if the record cannot be written.
bool holdLoop(const StandinProcess& game, bool hold);

// Waits until the game has run passes more main-loop passes than when called: how a test lets the game go on
// for a while before it checks that something did not happen. False when it stopped looping (timeoutMs).
bool waitForPasses(const StandinShared* shared, uint32_t passes, uint32_t timeoutMs = 10000);
