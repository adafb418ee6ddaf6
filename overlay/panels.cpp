#include "overlay/panels.h"

#include "overlay/numberText.h"
#include "overlay/overlayWindow.h"
#include "runcontrol/runState.h"
#include "timing/frameClock.h"

namespace {

const COLORREF black = RGB(0, 0, 0);

void drawUptimePanel(HDC dc) { drawText(dc, 0, 0, "uptime: " + toDec(peekVirtualTime()), black); }

void drawFramePanel(HDC dc) { drawText(dc, 0, 282, toDec(frameIndex()), black); }

}  // namespace

void drawPanels(HDC dc) {
  drawUptimePanel(dc);
  drawFramePanel(dc);
  drawStatusLine(dc);
}
