#include "runcontrol/stateLoad.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "gamelink/gameMemory.h"
#include "host/toolPhase.h"
#include "movie/movie.h"
#include "overlay/numberText.h"
#include "overlay/progress.h"
#include "overlay/statusLine.h"
#include "runcontrol/frameReplay.h"
#include "runcontrol/gameReset.h"
#include "runcontrol/loadSpeed.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "runcontrol/stalledWait.h"
#include "runcontrol/traceCheck.h"
#include "timing/frameClock.h"

namespace {

// How often a replay looks for Escape, and how often it shows how far it is, once it has run a while.
constexpr DWORD escapeLookMs = 30;
constexpr DWORD progressFirstMs = 300;
constexpr DWORD progressEveryMs = 250;

// A replay's looks at the user: the progress of a long one, and Escape.
struct ReplayWatch {
  DWORD start = GetTickCount();
  DWORD looked = start;
  DWORD shown = 0;
};

// True when the user asks to stop the replay.
bool stopAsked(ReplayWatch& watch, std::uint32_t done, std::uint32_t total) {
  if (escapedWhileWaiting()) return true;
  const DWORD now = GetTickCount();
  if (now - watch.looked < escapeLookMs) return false;
  watch.looked = now;
  if (now - watch.start >= progressFirstMs && (watch.shown == 0 || now - watch.shown >= progressEveryMs)) {
    watch.shown = now;
    showProgress("Loading frame " + toDec(done) + " of " + toDec(total) + ", Esc abandons");
  }
  return escapePressed();
}

SeekOutcome interrupted(RunMode mode, const GameSnapshot& recordingEnd) {
  if (mode == RunMode::Recording) keepRecordingEnd(recordingEnd);
  return SeekOutcome::Interrupted;
}

// Back to the stage's start after Escape. A movie in use keeps its frames; the game starts its stage with
// the movie's random value, as a playback does. A recording's frames no longer follow the game's from
// here, so it is played from its start instead: Alt+R takes it over again at any frame.
SeekOutcome abandonLoad(RunMode mode, const GameSnapshot& recordingEnd) {
  letEscapeEndWaits(false);
  setRenderGate(true);
  resetGame();
  if (toolStopping()) return interrupted(mode, recordingEnd);
  if (mode != RunMode::Free) writeRand(currentMovie().rand());
  if (mode == RunMode::Recording) setRunMode(RunMode::Playing);
  requestRepaint();
  return SeekOutcome::Abandoned;
}

constexpr std::uint32_t noFrame = 0xFFFFFFFFu;

// A batched replay compares the game with the trace where it has settled anyway (before a frame that sends
// keys) and every this many frames, so a divergence is found within that many frames; the frames from the
// last match on are then replayed again one settled frame at a time to name the first that differs.
constexpr std::uint32_t traceCheckEvery = 64;

// One run of frames through the replay, and what it saw of the trace.
struct ReplayPass {
  const Movie& m;
  FrameWaits waits;
  bool check;          // compare the game with m's trace
  MovieTrace* extend;  // frames past m's trace run settled and go on this trace (null: not)
  ReplayWatch& watch;
  std::uint32_t lastGood = noFrame;  // the last frame seen equal to the trace
  std::uint32_t diverged = noFrame;  // the frame seen to differ
  std::string why;                   // the status line's text for it
  // Frames handed the game at one read where they send no keys (1: one per read), and a number above it on
  // trial (0: none), whose every group is compared with the trace until probeGroups of them held.
  std::uint32_t perRead = 1;
  std::uint32_t probe = 0;
  std::uint32_t probeHeld = 0;
  bool raised = false;                             // the trial number held and became perRead
  bool groupedSince = false;                       // frames after lastGood went several at a read
  std::uint32_t groupedAt = 0;                     // the number they went at
  std::uint32_t shortAtGood = shortSettleCount();  // the short settles (frameReplay.h) up to lastGood
  bool shortSettles = true;                        // settles may be short where the trace is compared
};

// Whether frames after the pass's last match were settled short.
bool shortSince(const ReplayPass& pass) { return shortSettleCount() != pass.shortAtGood; }

enum class PassEnd { Done, Diverged, Escape, Cancelled };

// Settles and compares the game after frame f with the trace; false (with the pass's diverged and why set)
// when they differ.
bool matchesAfter(ReplayPass& pass, std::uint32_t f) {
  setSettleChecked(pass.shortSettles && pass.check);
  settleFrames();
  if (toolStopping()) return true;
  if (!frameMatchesTrace(pass.m.trace(), f, &pass.why)) {
    pass.diverged = f;
    return false;
  }
  pass.lastGood = f;
  pass.groupedSince = false;
  pass.shortAtGood = shortSettleCount();
  return true;
}

// Whether frame f may go to the game in a group of frames at one read: inside the trace, no keys to send, no
// extra wait, no compare due before it (a multiple of traceCheckEvery) and not the last frame, before which
// the render gate opens.
bool quietFrame(const ReplayPass& pass, std::uint32_t f, bool first) {
  const Movie& m = pass.m;
  return f < m.trace().frameCount() && f + 1 < m.frameCount() && m.extraWait(f) == 0 &&
         !padSendsKeys(m.frame(f)) && (first || f % traceCheckEvery != 0);
}

// How many frames from i on go to the game at the next read: 1, or a group of up to the pass's number.
std::uint32_t groupAt(const ReplayPass& pass, std::uint32_t i, std::uint32_t to) {
  const std::uint32_t k = pass.probe ? pass.probe : pass.perRead;
  if (k < 2 || !pass.check || pass.waits != FrameWaits::Batched || !quietFrame(pass, i, true)) return 1;
  std::uint32_t g = 1;
  while (g < k && i + g < to && quietFrame(pass, i + g, false)) ++g;
  return g;
}

PassEnd replayFrames(ReplayPass& pass, std::uint32_t from, std::uint32_t to) {
  const Movie& m = pass.m;
  const std::uint32_t traced = m.trace().frameCount(), n = m.frameCount();
  for (std::uint32_t i = from; i < to; ++i) {
    if (toolStopping()) return PassEnd::Cancelled;
    if (stopAsked(pass.watch, i, n)) return PassEnd::Escape;
    const PadWord w = m.frame(i);
    const bool past = pass.extend && i >= traced;
    if (pass.check && i > 0 && i - 1 < traced &&
        (pass.waits == FrameWaits::Settled || padSendsKeys(w) || i % traceCheckEvery == 0 || past) &&
        !matchesAfter(pass, i - 1))
      return PassEnd::Diverged;
    const std::uint32_t g = past ? 1 : groupAt(pass, i, to);
    if (g > 1) {
      replayQuietFrames(&m.frames()[i], g);
      for (std::uint32_t f = 0; f < g; ++f) countFrame();
      pass.groupedSince = true;
      pass.groupedAt = pass.probe ? pass.probe : pass.perRead;
      i += g - 1;
      if (pass.probe == 0) continue;
      // A number on trial is compared with the trace after every group.
      if (!matchesAfter(pass, i)) return PassEnd::Diverged;
      if (g == pass.probe && ++pass.probeHeld >= probeGroups) {
        pass.perRead = pass.probe;
        pass.probe = 0;
        pass.raised = true;
      }
      continue;
    }
    if (i + 1 == n) setRenderGate(true);
    // Settles may be short only where the trace will be compared with what they let through.
    setSettleChecked(pass.shortSettles && pass.check && i < traced);
    replayFrame(w, m.extraWait(i), past ? FrameWaits::Settled : pass.waits);
    countFrame();
    if (past && !toolStopping()) extendTraceTo(*pass.extend, i);
  }
  if (pass.check && to > 0 && to - 1 < traced && !matchesAfter(pass, to - 1)) return PassEnd::Diverged;
  return toolStopping() ? PassEnd::Cancelled : PassEnd::Done;
}

// The game again from the stage's start, with m's random value; false once the unload stops it.
bool restart(const Movie& m) {
  resetGame();
  if (toolStopping()) return false;
  writeRand(m.rand());
  return true;
}

// After a batched pass met a frame that differs from the trace: the frames after the last match replay one
// settled frame at a time, so that the run stops just after the first frame that differs.
PassEnd findFirstDifference(ReplayPass& found) {
  const std::uint32_t first = found.lastGood == noFrame ? 0 : found.lastGood + 1;
  if (found.diverged == first) return PassEnd::Diverged;
  if (!restart(found.m)) return PassEnd::Cancelled;
  if (found.m.frameCount() > 1) setRenderGate(false);
  ReplayPass quick{found.m, FrameWaits::Batched, false, nullptr, found.watch, noFrame, noFrame, {}};
  PassEnd end = replayFrames(quick, 0, first);
  if (end != PassEnd::Done) return end;
  ReplayPass exact{found.m, FrameWaits::Settled, true, nullptr, found.watch, noFrame, noFrame, {}};
  // The frame that differs is named with six reads a settle, whatever the settles before it were.
  exact.shortSettles = false;
  end = replayFrames(exact, first, found.diverged + 1);
  // A game that does not repeat itself may not differ again where it did: the batched pass's frame stands.
  if (end == PassEnd::Diverged) {
    found.diverged = exact.diverged;
    found.why = exact.why;
  }
  return end == PassEnd::Done ? PassEnd::Diverged : end;
}

// The movie in use takes the trace that a replay of its first frames made longer.
void keepExtendedTrace(const Movie& m, MovieTrace&& extended, RunMode mode) {
  Movie& inUse = currentMovie();
  if (extended.frameCount() <= m.trace().frameCount()) return;
  if (mode == RunMode::Recording) {
    inUse.trace() = std::move(extended);
    return;
  }
  const bool samePrefix = inUse.frameCount() >= m.frameCount() &&
                          std::equal(m.frames().begin(), m.frames().end(), inUse.frames().begin());
  if (mode == RunMode::Playing && samePrefix && inUse.trace().frameCount() == m.trace().frameCount())
    inUse.trace() = std::move(extended);
}

// Escape also ends a wait for a game that has stopped reading its clock, for as long as the load runs.
struct EscapeEndsWaits {
  EscapeEndsWaits() { letEscapeEndWaits(true); }
  ~EscapeEndsWaits() { letEscapeEndWaits(false); }
  EscapeEndsWaits(const EscapeEndsWaits&) = delete;
  EscapeEndsWaits& operator=(const EscapeEndsWaits&) = delete;
};

}  // namespace

SeekRefusal seekRefusal(const Movie& m) {
  const RunMode mode = runMode();
  if (m.stage() != readStage()) return SeekRefusal::OtherStage;
  if (mode != RunMode::Free && m.rand() != currentMovie().rand()) return SeekRefusal::OtherRun;
  if (mode == RunMode::Playing && m.frameCount() > currentMovie().frameCount()) return SeekRefusal::Longer;
  return SeekRefusal::None;
}

SeekOutcome seekMovie(const Movie& m, EndCheck endCheck) {
  const RunMode mode = runMode();
  if (seekRefusal(m) != SeekRefusal::None) return SeekOutcome::Refused;
  const EscapeEndsWaits escapeEndsWaits;
  // A recording stays as it was when the unload stops the load, while the game is left somewhere in it.
  const GameSnapshot recordingEnd = mode == RunMode::Recording ? takeSnapshot() : GameSnapshot();

  forgetEscape();
  if (!restart(m)) return interrupted(mode, recordingEnd);

  // Drawing is suppressed while the frames replay: nobody sees those frames, and the blit to the display
  // is the larger part of a replayed pass (the stand-in game replays about twice as fast without it). The gate opens
  // again before the last frame, so the picture of the state's end is drawn and stays on screen even
  // when the game draws only after a tick and the run stays paused.
  const std::uint32_t n = m.frameCount();
  if (n > 1) setRenderGate(false);

  // A traced movie whose trace ends before its last frame (an edit cut it) gets the rest of its trace from
  // this replay; a movie without a trace replays as it always did.
  MovieTrace extended;
  const bool extending = mode != RunMode::Free && !m.trace().empty() && m.trace().frameCount() < n;
  if (extending) extended = m.trace();
  ReplayWatch watch;
  ReplayPass pass{m, FrameWaits::Batched, true, extending ? &extended : nullptr, watch, noFrame, noFrame, {}};
  // Where the trace can prove it, quiet frames go several at a read, as many as this game was seen to take.
  const LoadSpeed known = m.trace().empty() ? LoadSpeed() : readLoadSpeed(loadSpeedFile());
  LoadSpeed learned = known;
  if (!m.trace().empty() && known.on) {
    pass.perRead = known.framesPerRead;
    pass.probe = probedFramesPerRead(known);
  }
  PassEnd end = replayFrames(pass, 0, n);
  if (pass.raised) learned = confirmedAt(learned, pass.perRead);
  if (end == PassEnd::Diverged && (pass.groupedSince || shortSince(pass))) {
    // The frames that went several at a read may have been too many for the game, a short settle too short
    // for it, or the movie goes another way there: the whole load again at one frame per read, with six reads
    // a settle, tells. Where frames went several at a read, they take the blame (a game's number is tried one
    // too high as it is learned); the short settles only where nothing else was different.
    const std::uint32_t groupedAt = pass.groupedSince ? pass.groupedAt : 0, seen = pass.diverged;
    const bool shortOnly = !pass.groupedSince;
    if (!restart(m)) end = PassEnd::Cancelled;
    if (end != PassEnd::Cancelled) {
      if (n > 1) setRenderGate(false);
      if (extending) extended = m.trace();
      ReplayPass again{m, FrameWaits::Batched, true, extending ? &extended : nullptr, watch, noFrame, noFrame,
                       {}};
      again.shortSettles = false;
      end = replayFrames(again, 0, n);
      if (end == PassEnd::Diverged) end = findFirstDifference(again);
      // Past the frame that differed at one frame per read: the game, not the movie, went another way.
      if (end == PassEnd::Done || (end == PassEnd::Diverged && again.diverged > seen)) {
        if (groupedAt > 1) learned = failedAtFrames(learned, groupedAt);
        if (shortOnly) settleShortFailed();
      }
      pass.why = again.why;
    }
  } else if (end == PassEnd::Diverged) {
    end = findFirstDifference(pass);
  }
  // Not while the tool lets go of the game: what was learned is lost, the next load learns it again.
  if (end != PassEnd::Cancelled && !(learned == known)) writeLoadSpeed(loadSpeedFile(), learned);
  setRenderGate(true);
  // The end settle below comes after the last frame's compare, if any: six reads.
  setSettleChecked(false);
  if (end == PassEnd::Cancelled) return interrupted(mode, recordingEnd);
  if (end == PassEnd::Escape) return abandonLoad(mode, recordingEnd);

  // The end snapshot must follow the last frame's ticks; with no frame, three reads as the reset's let the
  // game handle what the reset sent.
  if (n == 0)
    waitTicks(3);
  else
    settleFrames();
  if (toolStopping()) return interrupted(mode, recordingEnd);
  // Escape in the last waits: the game may not have run the end, which is then not compared.
  if (escapedWhileWaiting()) return abandonLoad(mode, recordingEnd);
  const std::uint32_t ran = frameIndex();
  if (end == PassEnd::Diverged) {
    // Stopped just after the frame that differs, as a load that ended there: a recording goes on from it
    // with the game's own values for that frame.
    setTraceDivergedAt(ran - 1);
    setStatus(pass.why);
    if (mode == RunMode::Recording) {
      Movie cut = m;
      cut.resizeFrames(ran);
      cut.trace().cut(ran - 1);
      extendTrace(cut, ran - 1);
      currentMovie().setEndSnapshot(recordingEnd);
      replaceRecording(std::move(cut), true);
    }
    if (mode != RunMode::Playing && ran > 0) setLivePad(m.frame(ran - 1));
    requestRepaint();
    return SeekOutcome::Diverged;
  }
  if (endCheck == EndCheck::Compare) checkDesync(m.endSnapshot());
  if (mode != RunMode::Playing) setLivePad(n > 0 ? m.frame(n - 1) : PadWord());
  if (mode == RunMode::Recording) {
    // What the load replaces ended where the game stood before it: undone, it plays to that end.
    currentMovie().setEndSnapshot(recordingEnd);
    replaceRecording(Movie(m), true);
  }
  if (extending) keepExtendedTrace(m, std::move(extended), mode);
  requestRepaint();
  return SeekOutcome::Loaded;
}

void replaceRecording(Movie&& next, bool replayed) {
  if (!noticeRecordingReplaced(next, replayed)) {
    adoptMovie(std::move(next));
    return;
  }
  // The editor took next in as an edit of the frames, which cuts the trace where they differ; the trace is
  // next's, as its end is.
  currentMovie().trace() = std::move(next.trace());
}

void adoptMovie(const Movie& m) {
  currentMovie() = m;
  noticeMovieReplaced();
}

void adoptMovie(Movie&& m) {
  currentMovie() = std::move(m);
  noticeMovieReplaced();
}
