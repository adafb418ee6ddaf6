// What the tool has seen of the game's loop, and the settle wait it allows: whether the loop reads its clock
// once a pass and draws after that pass's ticks, learned from the settles (runcontrol/frameReplay.cpp says
// why that shape lets a settle end two reads after an advance). Portable: the caller hands in what the
// clock saw. Controller thread.
// Layer row mirelund_runcontrol_speed.
#pragma once
#include <cstdint>

// Settles in a row that must each see the loop's first draw after an advance follow exactly one read of it
// before the shape counts as one read a pass.
constexpr std::uint32_t oneReadEvidence = 16;

// Clock reads after an advance that settle a frame in a loop of one read a pass, whatever its order (its draw
// after the first of them settles it sooner).
constexpr std::int32_t oneReadSettleReads = 2;

// What the settles showed.
struct LoopShape {
  std::uint32_t oneReadSettles = 0;  // settles in a row that looked like one read a pass
  bool failed = false;               // the trace differed after a short settle: never again in this run
};

// s after a settle of one advance whose loop drew first after readsBeforeDraw of its reads (0: it did not
// draw before the settle ended).
LoopShape afterSettle(LoopShape s, std::uint32_t readsBeforeDraw);

// Whether the settles showed a loop of one read a pass (and no short settle went wrong).
bool oneReadLoop(const LoopShape& s);

// s once the trace differed after a short settle: the short settles end for the run.
LoopShape afterShortSettleFailed(LoopShape s);
