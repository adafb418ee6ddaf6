/*
 * Drives the probe from the test process by window messages, each of which blocks until the
 * overlay's thread answers or a timeout passes. loadProbe comes first, since it yields the window
 * handle the other calls need. Queries and log reads all go through probe, one message per value.
 * The stage helpers combine those commands with clicks and the game's shared record, while the
 * display check compares captured pixels with a rendered reference.
 */
#include "tests/runcontrol/probeClient.h"

#include "tests/host/hostRig.h"
#include "tests/support/xinput.h"

HWND loadProbe(const StandinProcess& game, std::string& launcherOutput) {
  if (runLauncher("--dll \"" + windowsPathOf(MIRELUND_PROBE_DLL) + "\" --attach " + std::to_string(game.pid),
                  launcherOutput) != 0)
    return nullptr;
  HWND overlay = nullptr;
  // The window can be there before the probe's procedure is on it, so finding it is not enough:
  // the wait goes on until a query returns the expected frame delay.
  waitFor(
      [&] {
        std::vector<HWND> found = windowsOf(game.pid, "QZV_MIRELUND_UI", "mirelund");
        overlay = found.empty() ? nullptr : found.front();
        return overlay && probeValue(overlay, ProbeFrameDelay) == 16;
      },
      20000);
  // Asked again because a timed-out wait can leave a window in overlay that did not answer.
  return overlay && probeValue(overlay, ProbeFrameDelay) == 16 ? overlay : nullptr;
}

LRESULT probe(HWND overlay, ProbeCommand command, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  DWORD_PTR result = 0;
  // A timeout gives -1, the same value the probe returns for an unknown command or a paint index
  // past the end.
  if (!SendMessageTimeoutA(overlay, PROBE_BASE + command, wParam, lParam, SMTO_NORMAL, timeoutMs, &result)) return -1;
  return static_cast<LRESULT>(result);
}

std::uint32_t probeValue(HWND overlay, ProbeValue what) {
  // The narrowing turns a failed query's -1 into 0xFFFFFFFF.
  return static_cast<std::uint32_t>(probe(overlay, ProbeQuery, what));
}

std::vector<std::uint32_t> movieFrames(HWND overlay) {
  std::vector<std::uint32_t> frames;
  const std::uint32_t n = probeValue(overlay, ProbeFrameCount);
  for (std::uint32_t i = 0; i < n; ++i) frames.push_back(static_cast<std::uint32_t>(probe(overlay, ProbeMovieFrame, i)));
  return frames;
}

std::vector<std::uint32_t> keyLog(HWND overlay) {
  std::vector<std::uint32_t> log;
  const std::uint32_t n = probeValue(overlay, ProbeKeyLogCount);
  for (std::uint32_t i = 0; i < n; ++i) log.push_back(static_cast<std::uint32_t>(probe(overlay, ProbeKeyLogEntry, i)));
  return log;
}

bool resetStage(StandinProcess& game, HWND overlay, std::uint32_t rand) {
  // Read before the clicks, because the wait below looks for exactly one reset more: from 4 it
  // accepts 5 and not 6.
  const std::uint32_t resets = game.shared->resets;
  // The tool's own reset clicks: nothing, menu, confirm, restart, ready, start.
  sendGameClick(game.window, false, 270, 255);
  sendGameClick(game.window, true, 550, 260);
  sendGameClick(game.window, false, 550, 260);
  for (int i = 0; i < 3; ++i) sendGameClick(game.window, false, 270, 255);
  probe(overlay, ProbeWriteRand, rand);
  probe(overlay, ProbeResetRun);
  // The record shows the written value from the game's next pass on.
  return waitFor([&] {
    return game.shared->resets == resets + 1 && game.shared->screen == StandinScreenPlaying && game.shared->rand == rand;
  }, 5000);
}

bool stageTicks(const StandinProcess& game, std::uint32_t count, std::vector<StandinTick>& out) {
  out.clear();
  const std::uint32_t last = game.shared->tick;
  const std::uint32_t stageTick = game.shared->stageTick;
  // The stage has not run long enough yet; out stays empty.
  if (stageTick < count) return false;
  // The stage's tick s is the game's tick last - (stageTick - s).
  for (std::uint32_t s = 1; s <= count; ++s) {
    StandinTick t;
    // With last = 500 and stageTick = 120, stage tick 1 is game tick 381. Comparing the stored
    // stageTick rejects an entry that belongs to another stage or moment. On failure out keeps the
    // ticks gathered so far.
    if (!historyTick(game.shared, last - (stageTick - s), t) || t.stageTick != s) return false;
    out.push_back(t);
  }
  return true;
}

bool overlayShows(HWND overlay, int x, int y, int width, const std::string& text, std::string& why) {
  int w = 0, h = 0;
  std::vector<std::uint32_t> shown;
  if (!captureClient(overlay, w, h, shown) || x + width > w || y + 16 > h) {
    why = "no capture";
    return false;
  }
  // The reference holds only the 16-row band, as wide as the capture, so its rows start at 0 where
  // those of shown start at y.
  const std::vector<std::uint32_t> expected = renderOverlayText(text, x, 0, w, 16);
  int differing = 0, inked = 0;
  for (int row = 0; row < 16; ++row) {
    for (int col = x; col < x + width; ++col) {
      inked += expected[row * w + col] != 0xFFFFFF;
      differing += shown[(y + row) * w + col] != expected[row * w + col];
    }
  }
  why = std::to_string(differing) + " pixels differ, " + std::to_string(inked) + " inked in the reference of '" + text + "'";
  // A reference without ink would match a blank overlay, so non-empty text must have drawn
  // something; empty text rightly expects a blank band.
  return differing == 0 && (text.empty() || inked > 0);
}

bool focusOverlay(HWND overlay) {
  probe(overlay, ProbeFocus);
  if (!runXdotool("windowfocus --sync " + xWindowOf(overlay))) return false;
  // The focus change may arrive late, so the foreground window is polled for up to three seconds.
  return waitFor([&] { return GetForegroundWindow() == overlay; }, 3000);
}
