#include "runcontrol/loopShape.h"

LoopShape afterSettle(LoopShape s, std::uint32_t readsBeforeDraw) {
  // Anything else (no draw, or a draw only after more reads) may be a loop of more reads a pass, or one that
  // changed: the evidence starts again.
  if (readsBeforeDraw != 1) {
    s.oneReadSettles = 0;
    return s;
  }
  if (s.oneReadSettles < oneReadEvidence) ++s.oneReadSettles;
  return s;
}

bool oneReadLoop(const LoopShape& s) { return !s.failed && s.oneReadSettles >= oneReadEvidence; }

LoopShape afterShortSettleFailed(LoopShape s) {
  s.failed = true;
  s.oneReadSettles = 0;
  return s;
}
