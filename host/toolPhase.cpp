/*
 * Keeps the tool's phase in one atomic word that threads change by compare-and-exchange, so that
 * no lock is needed. Start-up goes through enterStartUp and then leaveStartUp; a stop or unload
 * asked between the two is parked in the word's second byte and becomes the phase when
 * leaveStartUp runs. The failed step is kept in a separate atomic.
 */
#include "host/toolPhase.h"

#include <atomic>

namespace {

// One word, so that a stop and the start of start-up can never pass each other: the phase in the low byte,
// and in the next byte the phase a stop asked for while start-up ran (0 when none).
std::atomic<int> word{static_cast<int>(ToolPhase::Loaded)};
std::atomic<int> failedStep{static_cast<int>(StartUpStep::None)};

constexpr int phaseOf(int w) { return w & 0xff; }
constexpr int pendingOf(int w) { return (w >> 8) & 0xff; }
// Starting (1) with a pending Stopping (4) gives 0x401; with nothing pending the word equals the
// phase itself.
constexpr int wordOf(ToolPhase phase, int pending) { return static_cast<int>(phase) | pending << 8; }
constexpr int stopping = static_cast<int>(ToolPhase::Stopping);
constexpr int unloaded = static_cast<int>(ToolPhase::Unloaded);

// Raises the phase and never lowers it: Stopping asked after Unloaded changes nothing. During
// Starting the larger request is kept as pending instead.
void askFor(ToolPhase to) {
  const int wanted = static_cast<int>(to);
  int w = word.load();
  for (;;) {
    int next;
    if (phaseOf(w) == static_cast<int>(ToolPhase::Starting))
      next = wordOf(ToolPhase::Starting, pendingOf(w) > wanted ? pendingOf(w) : wanted);
    else if (phaseOf(w) < wanted)
      next = wanted;
    else
      return;
    // A failed exchange reloads w, so the next round decides afresh from the current word.
    if (word.compare_exchange_weak(w, next)) return;
  }
}

}  // namespace

ToolPhase toolPhase() { return static_cast<ToolPhase>(phaseOf(word.load())); }

bool toolStopping() {
  const int w = word.load();
  return phaseOf(w) >= stopping || pendingOf(w) >= stopping;
}

bool toolUnloading() {
  const int w = word.load();
  return phaseOf(w) == unloaded || pendingOf(w) == unloaded;
}

void askToolToStop() { askFor(ToolPhase::Stopping); }

void beginUnload() { askFor(ToolPhase::Unloaded); }

bool enterStartUp() {
  int loaded = static_cast<int>(ToolPhase::Loaded);
  // Succeeds just when the word is exactly Loaded with nothing pending. The strong form matters
  // because there is no retry: a spurious failure would skip start-up.
  return word.compare_exchange_strong(loaded, static_cast<int>(ToolPhase::Starting));
}

void leaveStartUp(StartUpStep failed) {
  // Stored before the phase changes, so a thread that sees Failed also finds its step.
  failedStep.store(static_cast<int>(failed));
  const ToolPhase ended = failed == StartUpStep::None ? ToolPhase::Running : ToolPhase::Failed;
  int w = word.load();
  while (phaseOf(w) == static_cast<int>(ToolPhase::Starting)) {
    // A pending request wins over the outcome: 0x401 becomes Stopping (4) even if start-up
    // succeeded.
    const int next = pendingOf(w) ? pendingOf(w) : static_cast<int>(ended);
    if (word.compare_exchange_weak(w, next)) return;
  }
}

StartUpStep failedStartUpStep() { return static_cast<StartUpStep>(failedStep.load()); }

const char* startUpStepText(StartUpStep step) {
  switch (step) {
    case StartUpStep::None: return "";
    case StartUpStep::DebugHelp: return "loading dbghelp.dll";
    case StartUpStep::Imports: return "replacing the game's timeGetTime and BitBlt imports";
    case StartUpStep::GameWindow: return "finding the game's window";
    case StartUpStep::ReplayDirectory: return "finding the replay folder";
    case StartUpStep::Overlay: return "creating the overlay window";
  }
  return "";
}
