#include "runcontrol/frameReplay.h"

#include <algorithm>

#include "host/toolPhase.h"
#include "runcontrol/loopShape.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "timing/frameClock.h"

// Why settleReads clock reads after an advance are enough.
//
// The games covered run a loop whose passes each take the time with at most maxReadsPerPass (K) reads
// of the clock on the loop's thread, pump the waiting messages and run the ticks due, in any order
// (read, tick, pump; read, pump, tick; pump, read, tick), judging the ticks due on the first or the
// last read of the pass, and run the ticks that a read saw due in the same pass as that read. The loop's
// thread is the window's, or one of its own whose passes only read and tick while the window's thread
// pumps (then the pump of the argument below is wherever the window's thread is: the keys are handled
// when applyPad returns, and the ticks of a pass see them or not as a whole). Other threads may read the
// clock as they like: only the loop thread's reads are counted (setGateWindow), one thread decided once.
//
// A frame is right when the game runs its tick with exactly its keys: the keys are handled before the
// tick, and the next frame's keys only after it. The keys go in as one batch of sent messages: all but the
// last notified (queued, not waited for), the last by SendMessage. The game's thread handles the messages
// sent to it in the order they were sent, so when the last one's SendMessage returns it has handled every
// key of the frame; applyPad returns only then, and the clock is advanced only after that: the keys are in
// before the frame's tick. For the other half, let n be the first pass that reads the clock after the advance.
// If the advance fell before pass n began, every read of pass n sees the new time and its ticks run in
// pass n. If it fell after read j of pass n (1 <= j < K), the judged read of pass n may still be the
// old time, but every read of pass n+1 sees the new time, so the ticks run in pass n+1 at the latest.
// Either way they have run before the first read of the pass after that, and that read is at most read
// (K - j) + K + 1 <= 2K after the advance. So once 2K reads have followed the advance, the frame's
// ticks have run, and keys sent from then on are handled after them: the next frame is right too.
// Three reads were the old margin. They are not enough for read, pump, tick with three reads judged on
// the first: after the third read the pump of the very pass that runs the tick is still to come, and
// the next frame's keys would reach it first. The order of a batch holds whatever else waits in the game
// thread's queue: posted messages wait behind sent ones, and what its other threads sent before the batch
// is handled before any key of it.
//
// Frames without key changes need not wait for the tick: the keys the game holds are the same for
// them. One read before each advance keeps the game from seeing more than a pass's reads of frames at
// once, which games run as a catch-up of that many ticks.
//
// Why a read of the loop's thread never sees more than one advance that the read before it did not see.
// Each advance is made by waitTicks(1) and advanceFrame: clear the gate, wait until a read opens it, add the
// frame. virtualTime takes the time and opens the gate in one step under the gate's lock, which the clearing
// also takes. Let a read r return frame F. The advance to F + 1 needs an opening after its clearing; an
// opening that comes after a clearing comes from a read that took its time after that clearing, so after
// every earlier advance: it returns exactly the frame count of its moment. The advance to F + 2 therefore
// needs a read that returned F + 1 to open the gate after the clearing that followed the advance to F + 1.
// Only the loop's thread opens the gate (before it is known nothing opens it, and once known it stays), and
// reads of one thread come one after another, so that read lies between r and any later read of the thread
// that returns F + 2: the next read after r sees F or F + 1. (Waits that end unopened, cancelled or given up
// by the user, let an advance through with no read: whatever they were for is abandoned.) A game that runs at most one tick per read and
// drops the time it is late (a guard against a catch-up spiral), and reads its clock once a pass, therefore
// runs every frame of a state load.
// With the time taken after the opening, the read that opens the gate may or may not see the advance that
// its opening allowed; one read that did not, followed by one that saw the next advance too, moved the
// game's clock by two frames between two of its reads.
//
// When several frames at one read are right too (replayQuietFrames). Frames that send no keys and have no
// extra waits may reach the game k at a time: one read, then k advances. The keys half above holds for them
// as it is (the keys the game holds are theirs, and the next keys wait for the settle); what is left is
// whether the game runs all k ticks before those keys. A game that runs every tick a read saw due, up to at
// least k a pass, does: the read after the k advances sees them all, and the argument above places their
// ticks before the settle ends. A game that catches up fewer either drops the rest, or runs them in later
// passes and may still owe some when the settle ends; with several reads a pass, one pass sees k per read.
// Nothing the tool sees from outside tells these apart, so the state load hands k frames per read only
// where the game's trace proves the outcome: a number above the one the game confirmed is compared with the
// trace at every k-th frame until it has held for a while, a load at k is compared where it settles and
// every 64 frames, and at a mismatch the load runs again one frame per read and the game's number falls
// below k for good (runcontrol/stateLoad.cpp, runcontrol/loadSpeed.h).
// In a loop not seen to read once a pass, a group that follows a group goes once the loop has drawn after a
// read that saw the one before (readBeforeGroup), and without a read of its own: a read before each group
// would hand one pass of several reads several groups. A game draws after the ticks of its pass, so the draw
// says the last group's ticks have run and the next pass's reads see the new group alone; where it drew
// without them (its judged read came before the advance), its next pass sees both groups, more than k, and the
// trace shows that as it shows any number too high for the game: what holds is only ever what the trace proved.

// When two reads settle a frame (oneReadSettleReads). In a loop that reads its clock once a pass, that read
// is the judged one and its ticks run in its pass, so the first read after the advance (of pass n) runs the
// frame's ticks in pass n, and the second read, of pass n + 1 or later, comes after them, whatever the order
// of read, tick and pump. Keys sent from then on are handled by a pump after that second read, so after the
// ticks of pass n as well (in read, pump, tick the pump of pass n + 1 comes before its tick, but no tick is
// due there: the next frame's time comes with the next advance, after those keys are in).
// The game does not say how many reads a pass makes; its draws show it, as a game draws after the ticks of
// its pass. After an advance, a loop of one read draws after exactly one of the reads that follow (read,
// ticks, draw). A loop of r > 1 reads makes at least the rest of its pass's reads first, so exactly one only
// where the advance fell just after the pass's second-to-last read, and the advance follows some read at once
// (loopSinceAdvance counts them). So a settle is short only after oneReadEvidence settles in a row saw one
// read before the draw, only after a single advance (a group of frames at one read may still owe ticks after
// two reads), and only where the trace is compared with what it let through (setSettleChecked). Each short
// settle looks again after its two reads: a draw after other than one read (the loop changed, or never was
// one read a pass) makes it wait the rest of the six, which hold for every shape above. What the draws
// cannot tell apart (a loop of more reads whose advances all fell just after the same read, or one that
// draws before its ticks) the trace does: a frame that differs after short settles ends them for the run
// (settleShortFailed), and a state load then runs again with six reads.
//
// The settle of a loop seen to read once a pass ends at the loop's first draw after the read that saw the
// advance, where that comes before the second read (waitLoopDraw). That read, of pass n, is the judged one, and
// the draw after it is pass n's, after its ticks: the trace compared then sees the frame's outcome. Keys sent
// from then on are handled by a pump after that draw: in read, tick, pump the pump of pass n, after its ticks;
// in pump, read, tick and read, pump, tick the pump of pass n + 1, whose own tick has nothing due (its read came
// before the keys were in, and so before the next advance). The look after the wait is the same: a draw after
// other than one read makes the settle wait the rest of the six, counted from the advance.
//
// In a loop seen to read once a pass, the read before an advance needs only to follow the last advance
// (readBeforeAdvance): that read is judged, and the game sees one advance per read, as the argument above
// wants. After a settle such a read has come already, so the frame's advance follows its keys at once.

namespace {

// Whether a group of frames at one read went since the last settle (the game may still owe some of its ticks,
// whatever came after it); whether an advance is unsettled at all is the run's (framesUnsettled).
bool unsettledGroup = false;
// The caller compares the outcome with the trace; what the settles showed; the short settles so far.
bool checked = false;
LoopShape shape;
std::uint32_t shortSettles = 0;

// A read before each advance: in a loop seen to read once a pass, one after the last advance is enough (the
// argument above needs no more); in others a new one, as the loads that learned their frames per read had.
void readBeforeAdvance() {
  if (!oneReadLoop(shape) || loopSinceAdvance().reads == 0) waitTicks(1);
}

// Before a group of frames: in a loop of more reads a pass, a group that follows another goes once the loop has
// drawn after a read that saw the one before (or made the six reads of a settle), so that one pass sees one group.
void readBeforeGroup() {
  if (oneReadLoop(shape) || !unsettledGroup) {
    readBeforeAdvance();
    return;
  }
  waitLoopDraw(settleReads);
}

}  // namespace

void setSettleChecked(bool on) { checked = on; }

void settleShortFailed() { shape = afterShortSettleFailed(shape); }

std::uint32_t shortSettleCount() { return shortSettles; }

void settleFrames() {
  if (!framesUnsettled()) return;
  setFramesUnsettled(false);
  if (unsettledGroup) {
    unsettledGroup = false;
    waitTicks(settleReads);
    return;
  }
  if (checked && oneReadLoop(shape)) {
    waitLoopDraw(oneReadSettleReads);
    const LoopSinceAdvance seen = loopSinceAdvance();
    shape = afterSettle(shape, seen.readsBeforeDraw);
    if (oneReadLoop(shape)) {
      ++shortSettles;
      return;
    }
    waitTicks(settleReads - static_cast<std::int32_t>(std::min<std::uint32_t>(seen.reads, settleReads)));
    return;
  }
  waitTicks(settleReads);
  if (!toolStopping()) shape = afterSettle(shape, loopSinceAdvance().readsBeforeDraw);
}

void replayQuietFrames(const PadWord* words, std::uint32_t count) {
  for (std::uint32_t f = 0; f < count; ++f) applyPad(words[f]);
  readBeforeGroup();
  for (std::uint32_t f = 0; f < count; ++f) advanceFrame();
  setFramesUnsettled(true);
  if (count > 1) unsettledGroup = true;
}

PadWord replayFrame(PadWord w, std::uint32_t extraWait, FrameWaits waits) {
  if (waits == FrameWaits::Settled || padSendsKeys(w)) settleFrames();
  const PadWord sent = applyPad(w);
  if (extraWait != 0) {
    waitTicks(static_cast<std::int32_t>(extraWait));
    waitTicks(1);
  } else {
    readBeforeAdvance();
  }
  advanceFrame();
  setFramesUnsettled(true);
  if (waits == FrameWaits::Settled) settleFrames();
  return sent;
}
