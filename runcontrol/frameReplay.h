// Letting the game run one frame in step with its clock reads: the frame's keys, its extra clock reads,
// the advance, and the waits that make sure the game has run a frame's ticks before anything depends
// on them. The frame step and the state load both replay their frames through here. Controller thread.
// Layer row mirelund_runcontrol.
#pragma once
#include <cstdint>

#include "runcontrol/padWord.h"

// The most clock reads a pass of the game's loop may make, on the loop's thread, for the
// waits below to be right (see frameReplay.cpp).
constexpr std::int32_t maxReadsPerPass = 3;

// Clock reads of the game after an advance by which the game has run the ticks of the new time.
constexpr std::int32_t settleReads = 2 * maxReadsPerPass;

// How much a replayed frame waits.
enum class FrameWaits {
  Settled,  // returns once the game has run the frame's ticks (the frame step: the overlay and the end
            // snapshot see the frame's outcome)
  Batched,  // waits for the frames before it only when its keys change (the state load: frames without
            // key changes may reach the game several at a time)
};

// Sends w's key changes (applyPad), waits extraWait more clock reads and one (without extra waits, a read
// after the last advance that has come already counts), then advances the clock one frame, waiting as asked; returns the normalised word that applyPad returned.
PadWord replayFrame(PadWord w, std::uint32_t extraWait, FrameWaits waits);

// Frames that send no keys (padSendsKeys false for each) and have no extra waits, handed to the game count
// at once: their words applied, one clock read, then the clock advanced count frames. The game sees one late
// read and runs them as a catch-up, so only a caller that checks the outcome against the trace uses it.
void replayQuietFrames(const PadWord* words, std::uint32_t count);

// Waits until the game has run the ticks of every frame advanced by replayFrame so far: six reads, or in a loop
// seen to read once a pass while the caller checks the trace, until the loop's draw after the read that saw
// the advance or a second read (frameReplay.cpp says when that holds).
void settleFrames();

// Whether the caller compares the outcome of the frames from now on with a trace, which lets the settles be
// short where the loop's shape allows (off: six reads always).
void setSettleChecked(bool on);

// The trace differed after short settles: six reads for the rest of the run.
void settleShortFailed();

// Short settles so far; a caller tells from it whether a frame that differs followed any.
std::uint32_t shortSettleCount();
