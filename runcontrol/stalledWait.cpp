/*
 * Turns the repeated calls of a standing wait into a status message and, where allowed, lets one
 * Escape give the waits up until they are taken back.
 */
#include "runcontrol/stalledWait.h"

#include <string>

#include "overlay/numberText.h"
#include "overlay/progress.h"
#include "overlay/statusLine.h"
#include "timing/frameClock.h"

namespace {

bool escapeEnds = false;
bool escaped = false;
// The status line before the wait stood, given back when it ends unless something else was said meanwhile.
bool showing = false;
std::string before;
std::string shown;

void takeWaitsBack() {
  if (!escaped) return;
  escaped = false;
  giveUpWaits(false);
}

}  // namespace

void watchStalledWait(std::uint32_t waitedMs) {
  if (waitedMs == 0) {
    if (showing && statusLine() == shown) showProgress(before);
    showing = false;
    return;
  }
  // Only the first call of a wait saves the line; a later one would save the wait's own message.
  if (!showing) before = statusLine();
  showing = true;
  shown =
      "Waiting for the game's clock: " + toDec(waitedMs / 1000) + " s" + (escapeEnds ? ", Esc abandons" : "");
  showProgress(shown);
  // Once escaped is set, Escape is not asked for again until takeWaitsBack clears it.
  if (escapeEnds && !escaped && escapePressed()) {
    escaped = true;
    giveUpWaits(true);
  }
}

void letEscapeEndWaits(bool on) {
  escapeEnds = on;
  if (!on) takeWaitsBack();
}

bool escapedWhileWaiting() {
  if (!escaped) return false;
  takeWaitsBack();
  return true;
}
