// The test port of the seek probe library: messages a test sends to the overlay window of a game into which
// the probe build of mirelund.dll was loaded. They run on the controller thread, where the run state lives,
// and answer in the message result. No Windows header: both sides include it.
#pragma once
#include <stdint.h>

// Message numbers: SEEK_PORT_BASE + a SeekCommand.
#define SEEK_PORT_BASE 0x8200u

enum SeekCommand {
  SeekQuery = 0,            // wParam a SeekValue; result the value
  SeekSetMode = 1,          // wParam RunMode value; setRunMode
  SeekSetPaused = 2,        // wParam 0/1; setPaused
  SeekSetLivePad = 3,       // wParam raw word; setLivePad
  SeekApplyPad = 4,         // wParam raw word; applyPad, result the normalised word
  SeekStep = 5,             // wParam n; stepFrame n times
  SeekNewMovie = 6,         // currentMovie = an empty movie with the game's stage and random value now
  SeekResetGame = 7,        // resetGame
  SeekLoadSlot = 8,         // wParam slot; readMovie of its file, then seekMovie: SeekLoad* result
  SeekAdoptSlot = 9,        // wParam slot; readMovie of its file, then adoptMovie: 1, or 0 when unreadable
  SeekSetPlayerAddress = 10,// wParam address; setPlayerAddress
  SeekFocus = 11,           // SetForegroundWindow and SetFocus from the overlay's own thread: on the window of the
                            // thread in wParam (0: the overlay)
  SeekTimedLoad = 12,       // as SeekLoadSlot, result the microseconds the seekMovie call took (0 on failure)
  SeekClearStatus = 13,     // an empty status line, repainted
  SeekBareKeys = 14         // wParam n: what the seek sends for n frames that keep Right held and press Z again
                            // in each (the same key messages and clock reads, the render gate closed) sent
                            // bare, with none of the tool's logic; result the microseconds they took
};

enum SeekValue {
  SeekRunMode = 0,
  SeekFrameIndex = 1,
  SeekPaused = 2,
  SeekLivePad = 3,
  SeekHeldKeys = 4,      // bit i: heldKey(i)
  SeekFrameCount = 5,    // currentMovie's frames
  SeekMovieRand = 6,     // currentMovie's rand
  SeekRenderGate = 7,    // renderGateOpen
  SeekMovieFrame0 = 8,   // first frame of currentMovie (0 when empty)
  SeekRandNow = 9,       // readRand of the game
  SeekKeyDowns = 10      // key-downs of keys other than Shift, Ctrl and Alt the overlay's procedure got
};

enum SeekLoadResult { SeekLoadUnreadable = 0, SeekLoadRefused = 1, SeekLoadDone = 2, SeekLoadAbandoned = 3, SeekLoadInterrupted = 4 };
