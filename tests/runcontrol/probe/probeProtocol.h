// The test port of the probe library: messages a test sends to the overlay window of a game into which the
// probe build of mirelund.dll was loaded. The probe handles them on the controller thread, where the run
// state lives, and answers in the message result. No Windows header: both sides include it.
#pragma once
#include <stdint.h>

// Message numbers: probeBase + a ProbeCommand.
#define PROBE_BASE 0x8100u

enum ProbeCommand {
  ProbeQuery = 0,          // wParam a ProbeValue; result the value
  ProbeMovieFrame = 1,     // wParam frame index; result the raw word of currentMovie's frame (0 past the end)
  ProbeKeyLogEntry = 2,    // wParam index; result a key-log entry (probeKey* below), 0 past the end
  ProbeSetMode = 3,        // wParam RunMode value; setRunMode
  ProbeSetPaused = 4,      // wParam 0/1; setPaused
  ProbeStep = 5,           // wParam n; stepFrame n times
  ProbeNewMovie = 6,       // currentMovie = an empty movie with the game's stage and random value now
  ProbeAppendFrame = 7,    // wParam raw word; appended to currentMovie
  ProbeSetExtraWait = 8,   // wParam frame, lParam ticks; setExtraWait on currentMovie
  ProbeTakeEndSnapshot = 9,// currentMovie's end snapshot = takeSnapshot of the game now
  ProbeSetLivePad = 10,    // wParam raw word; setLivePad
  ProbeResetRun = 11,      // frame counter 0 and held keys forgotten (the test reset the game by clicks)
  ProbeSetPlayerAddress = 12, // wParam address; setPlayerAddress
  ProbeSetFrameDelay = 13, // wParam ms; setFrameDelay
  ProbeWriteRand = 14,     // wParam value; writeRand
  ProbeClearKeyLog = 15,   // forgets the key log
  ProbeBareSteps = 16,     // wParam n, lParam ProbeBareKind: the messages and clock passes of n Playing steps
                           // sent directly (no pad model, no run state); result the microseconds they took
  ProbeFocus = 17,         // SetForegroundWindow and SetFocus on the overlay, from its own thread
  ProbeLoseRepaint = 18,   // requestRepaint, then ValidateRect on the overlay: the requested paint never comes
  ProbeClearPaints = 19,   // forgets the overlay's paints seen so far; their times count from now
  ProbePaintAt = 20        // wParam index; result microseconds from the clear to that paint's WM_PAINT, -1 past the end
};

enum ProbeValue {
  ProbeRunMode = 0,
  ProbeFrameIndex = 1,
  ProbePaused = 2,
  ProbeFrameDelay = 3,
  ProbeLivePad = 4,
  ProbeHeldKeys = 5,       // bit i: heldKey(i)
  ProbeHooksInstalled = 6,
  ProbeFrameCount = 7,     // currentMovie's frames
  ProbeKeyLogCount = 8,
  ProbeMicrosPerStep = 9,  // mean microseconds of the stepFrame calls of the last ProbeStep
  ProbePaintCount = 10,    // WM_PAINT messages the overlay's procedure got since ProbeClearPaints
  ProbePaintMicros = 11    // microseconds the overlay's procedure spent in them
};

// What a bare step sends, in the messages a Playing step of such a movie sends.
enum ProbeBareKind {
  ProbeBareNone = 0,       // no messages (a movie that keeps every key held)
  ProbeBareAlternate = 1,  // seven key-downs, then seven key-ups in the next step, and so on
  ProbeBareRepress = 2     // seven key-up/key-down pairs
};

// A key-log entry: a key message as the overlay window procedure got it. The probe invalidates the window
// before the message and looks afterwards: "painted" says the dispatch painted the window inside it.
#define PROBE_KEY_VK(e) ((e) & 0xFFu)
#define PROBE_KEY_MESSAGE(e) (0x100u + (((e) >> 8) & 0xFu))  // WM_KEYDOWN .. WM_SYSKEYUP
#define PROBE_KEY_PAINTED(e) (((e) >> 12) & 1u)
#define PROBE_KEY_VALID 0x80000000u
