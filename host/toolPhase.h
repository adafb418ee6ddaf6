// The tool's life in this process as one value, from the load to the unload, and the one question every wait,
// loop and command asks: is the tool stopping? Any thread; each call is one atomic step.
// Layer row mirelund_phase.
#pragma once

// In order: a phase only ever moves to a later one, but Running and Failed, which both follow Starting.
enum class ToolPhase : int {
  Loaded,    // the controller thread was started (or the copy does not run the tool)
  Starting,  // the controller thread runs the start-up steps
  Running,   // start-up succeeded: the hooks, the overlay and its loop
  Failed,    // a start-up step failed (failedStartUpStep says which); the library stays loaded
  Stopping,  // asked to stop (an unload, the launcher, the game's end): waits give up, the thread tears down
  Unloaded,  // the library's unload has begun, with the loader's lock held: nothing may wait for that lock
};

// The start-up steps in their order, as the tool's record names the one that failed.
enum class StartUpStep : int {
  None,             // no step failed (yet)
  DebugHelp,        // loading dbghelp.dll
  Imports,          // replacing the game's imports
  GameWindow,       // finding the game's window
  ReplayDirectory,  // the replay folder
  Overlay,          // creating the overlay
};

// Where the tool is. A stop asked during start-up takes effect when start-up ends: until then it is Starting.
ToolPhase toolPhase();

// Whether the tool is stopping (or its unload has begun): what waited may not have happened, so callers stop
// what they were doing. True for good once asked, also while start-up still runs.
bool toolStopping();

// Whether the library's unload has begun under the loader's lock.
bool toolUnloading();

// From now on the tool is stopping, for good (Loaded, Running, Failed become Stopping).
void askToolToStop();

// The unload has begun under the loader's lock: as askToolToStop, and the phase becomes Unloaded.
void beginUnload();

// Loaded becomes Starting; false (and nothing changes) once a stop was asked or start-up has run before.
bool enterStartUp();

// Start-up has ended: Running when no step failed, else Failed with the step kept; a stop asked meanwhile
// takes effect now.
void leaveStartUp(StartUpStep failed);

// The step at which start-up failed; None while it has not, or has not run.
StartUpStep failedStartUpStep();

// The step in a few plain words ("finding the game's window"); "" for None.
const char* startUpStepText(StartUpStep step);
