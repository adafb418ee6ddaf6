// The test port of the test build of the library: messages a test sends to the overlay window of a game into
// which the test build of mirelund.dll was loaded. They run on the controller thread, where the run state
// lives, and answer in the message result; a command the port does not know answers -1. No Windows header:
// both sides include it.
#pragma once
#include <stdint.h>

// Message numbers: PORT_BASE + a PortCommand.
#define PORT_BASE 0x8100u

// The notice of the test build: a manual-reset event "Local\mirelund-test-port-<pid>" (the game's pid in
// decimal), set once the port is on the overlay window and answers.
#define PORT_NOTICE_PREFIX "Local\\mirelund-test-port-"

enum PortCommand {
  PortQuery = 0,         // wParam a PortValue; result the value
  PortMovieFrame = 1,    // wParam frame index; result the raw word of currentMovie's frame (0 past the end)
  PortKeyLogEntry = 2,   // wParam index; result a key-log entry (PORT_KEY_* below), 0 past the end
  PortSetMode = 3,       // wParam RunMode value; setRunMode
  PortSetPaused = 4,     // wParam 0/1; setPaused
  PortStep = 5,          // wParam n; stepFrame n times
  PortNewMovie = 6,      // adoptMovie of an empty movie with the game's stage and random value now, repainted
  PortAppendFrame = 7,   // wParam raw word; appended to currentMovie
  PortSetExtraWait = 8,  // wParam frame, lParam ticks; setExtraWait on currentMovie
  PortTakeEndSnapshot = 9,    // currentMovie's end snapshot = takeSnapshot of the game now
  PortSetLivePad = 10,        // wParam raw word; setLivePad
  PortResetRun = 11,          // restartRun, as the tool's own reset does (the test reset the game by clicks)
  PortSetPlayerAddress = 12,  // wParam address; setPlayerAddress, repainted
  PortSetFrameDelay = 13,     // wParam ms; setFrameDelay
  PortWriteRand = 14,         // wParam value; writeRand
  PortLogKeys = 15,           // wParam 1: from now on every key message is logged (the log cleared) and the
  // overlay invalidated before it, to see whether its dispatch painted; 0: no more
  // sent directly (no pad model, no run state); result the microseconds they took
  PortFocus = 17,        // SetForegroundWindow and SetFocus from the overlay's own thread: on the window of
                         // the thread in wParam (0: the overlay)
  PortLoseRepaint = 18,  // requestRepaint, then ValidateRect on the overlay: the requested paint never comes
  PortApplyPad = 19,     // wParam raw word; applyPad, result the normalised word
  PortResetGame = 20,    // resetGame
  PortLoadSlot = 21,     // wParam slot; readMovie of its file, then seekMovie: a PortLoadResult
  PortAdoptSlot = 22,    // wParam slot; readMovie of its file, then adoptMovie: 1, or 0 when unreadable
  PortTimedLoad = 23,    // as PortLoadSlot, result the microseconds the seekMovie call took (0 on failure)
  PortClearStatus = 24,  // an empty status line, repainted
  PortBareKeys = 25,     // wParam n: what the seek sends for n frames that keep Right held and press Z again
                         // in each (the same key messages and clock reads, the render gate closed) sent
                         // bare, with none of the tool's logic; result the microseconds they took
  PortClearPaints = 26,  // forgets the overlay's paints seen so far; their times count from now
  PortPaintAt = 27,      // wParam index; result microseconds from the clear to that paint's WM_PAINT, -1 past
                         // the end
  PortBusy = 28,         // wParam ms: the overlay's thread takes no message for that long
  PortSaveSlot = 29,  // wParam slot; writeMovie of currentMovie, its trace included, to the slot's file: 1,
                      // or 0 when it could not be written
  PortSetAutosaveInterval = 30,  // wParam ms; setAutosaveInterval (0: no periodic autosave)
  PortJumpToFrame = 31,  // wParam frame; the input editor's jumpToFrame (its rows as run): a JumpOutcome
  PortLastCommand = PortJumpToFrame
};

enum PortValue {
  PortRunMode = 0,
  PortFrameIndex = 1,
  PortPaused = 2,
  PortFrameDelay = 3,
  PortLivePad = 4,
  PortHeldKeys = 5,  // bit i: heldKey(i)
  PortHooksInstalled = 6,
  PortFrameCount = 7,  // currentMovie's frames
  PortKeyLogCount = 8,
  PortMicrosPerStep = 9,   // mean microseconds of the stepFrame calls of the last PortStep
  PortMovieRand = 10,      // currentMovie's rand
  PortRenderGate = 11,     // renderGateOpen
  PortMovieFrame0 = 12,    // first frame of currentMovie (0 when empty)
  PortRandNow = 13,        // readRand of the game
  PortKeyDowns = 14,       // key-downs of keys other than Shift, Ctrl and Alt the overlay's procedure got
  PortPaintCount = 15,     // WM_PAINT messages the overlay's procedure got since PortClearPaints
  PortPaintMicros = 16,    // microseconds the overlay's procedure spent in them
  PortKeyDownTicks = 17,   // low 32 bits of QueryPerformanceCounter when the last counted key-down arrived
  PortTraceFrames = 18,    // frames of currentMovie's trace
  PortTraceDiverged = 19,  // traceDiverged
  PortFirstRowNotRun = 20  // firstRowNotRunAgain
};

enum PortLoadResult {
  PortLoadUnreadable = 0,
  PortLoadRefused = 1,
  PortLoadDone = 2,
  PortLoadAbandoned = 3,
  PortLoadInterrupted = 4,
  PortLoadDiverged = 5  // stopped just after the first frame that differs from the state's trace
};

// A key-log entry: a key message as the overlay window procedure got it. "Painted" says the dispatch painted
// the window inside it (the port invalidated it just before).
#define PORT_KEY_VK(e) ((e)&0xFFu)
#define PORT_KEY_MESSAGE(e) (0x100u + (((e) >> 8) & 0xFu))  // WM_KEYDOWN .. WM_SYSKEYUP
#define PORT_KEY_PAINTED(e) (((e) >> 12) & 1u)
#define PORT_KEY_VALID 0x80000000u
