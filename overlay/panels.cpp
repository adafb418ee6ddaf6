#include "overlay/panels.h"

#include <string>

#include "gamelink/gameMemory.h"
#include "movie/movie.h"
#include "overlay/numberText.h"
#include "overlay/statusLine.h"
#include "runcontrol/desyncText.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "timing/frameClock.h"

namespace {

const COLORREF black = RGB(0, 0, 0);
const COLORREF red = RGB(255, 0, 0);
constexpr int statusY = 318;
// Where the pause bars begin: the left edge of the marks.
constexpr int marksX = 404;

const char* const buttonLabels[padButtonCount] = {"<", ">", "^", "v", "1", "2", "3"};

void setShapeColour(HDC dc, COLORREF colour) {
  SetDCPenColor(dc, colour);
  SetDCBrushColor(dc, colour);
}

std::string pair(double a, double b) { return "(" + toFixed(a, 4) + ", " + toFixed(b, 4) + ")"; }

void drawUptimePanel(HDC dc) { drawText(dc, 0, 0, "uptime: " + toDec(peekVirtualTime()), black); }

void drawRandPanel(HDC dc) { drawText(dc, 0, 18, "rand: " + toDec(readRand()), black); }

void drawStagePanel(HDC dc) { drawText(dc, 0, 36, "stage: " + toDec(readStage()), black); }

void drawPlayerPanel(HDC dc, const PlayerRecord& player) {
  drawText(dc, 0, 72, "pos: " + pair(player.x, player.y), black);
  drawText(dc, 0, 90, "vel: " + pair(player.vx, player.vy), black);
}

std::string timerLimitText(const ShikiState& shiki) {
  std::uint32_t limit = 0;
  if (shiki.mode == 2)
    limit = 16;
  else if (shiki.mode != 3 && shiki.timerExtra > 0)
    limit = static_cast<std::uint32_t>(shiki.timerExtra) + 48u;
  return limit != 0 ? "/" + toDec(limit) : std::string();
}

void drawShikiPanel(HDC dc, std::uint32_t object) {
  // If the game dropped the object since its address was read, these starting values are what shows.
  ShikiState shiki;
  readShikiAt(object, shiki);
  drawText(dc, 0, 126, "shiki pos: " + pair(shiki.x, shiki.y), black);
  drawText(dc, 0, 144, "shiki vel: " + pair(shiki.vx, shiki.vy), black);
  drawText(dc, 0, 162,
           "shiki mode: " + toDec(shiki.mode) + ", timer=" + toDec(shiki.timer) + timerLimitText(shiki) +
               ", ob=" + toDec(shiki.ob) + "/30",
           black);
}

// The state loads into the movie in use while it was recorded: the figure a published run states.
void drawRerecordPanel(HDC dc) { drawText(dc, 0, 246, "rerecords: " + toDec(rerecordCount()), black); }

// Pace applies to Playing and Recording, turbo to every mode.
void drawPacePanel(HDC dc) {
  drawText(dc, 0, 264,
           std::string("pace: ") + paceName(syncedPace()) + (turboActive() ? ", turbo on" : ", turbo off"),
           black);
}

void drawFramePanel(HDC dc) {
  std::string text = toDec(frameIndex());
  if (runMode() == RunMode::Playing) text += " / " + toDec(currentMovie().frameCount());
  drawText(dc, 0, 282, text, black);
}

void drawPauseMark(HDC dc) {
  fillRect(dc, marksX, 300, 8, 32, red);
  fillRect(dc, 420, 300, 8, 32, red);
}

void drawPlayMark(HDC dc) {
  const POINT triangle[3] = {{436, 302}, {436, 330}, {462, 316}};
  fillPolygon(dc, triangle, 3, red);
}

void drawRecordMark(HDC dc) { fillEllipse(dc, 434, 302, 28, 28, red); }

void drawInputDisplay(HDC dc) {
  const PadWord w = padInEffect();
  for (int i = 0; i < padButtonCount; ++i) {
    const ButtonState s = w.buttonState(i);
    if (s == ButtonState::Release) continue;
    drawText(dc, 8 * i, 300, buttonLabels[i], s == ButtonState::Press ? red : black);
  }
}

}  // namespace

void drawText(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
}

void drawStatusLine(HDC dc) {
  // The first line stops short of the run's marks; the lines below them have the window's width, down to
  // its bottom. The font has a fixed pitch, so characters count for pixels.
  SIZE cell = {};
  RECT client = {};
  if (!GetTextExtentPoint32A(dc, "0", 1, &cell) || cell.cx <= 0 || !GetClientRect(overlayWindow(), &client)) {
    drawText(dc, 0, statusY, statusLine(), black);
    return;
  }
  const int lineHeight = 18;
  const int firstWidth = (marksX - 4) / cell.cx, width = client.right / cell.cx;
  const int lines =
      client.bottom >= statusY + cell.cy ? (client.bottom - statusY - cell.cy) / lineHeight + 1 : 1;
  int y = statusY;
  for (const std::string& line :
       statusLines(statusLine(), std::size_t(firstWidth), std::size_t(width), std::size_t(lines))) {
    drawText(dc, 0, y, line, black);
    y += lineHeight;
  }
}

void fillRect(HDC dc, int x, int y, int width, int height, COLORREF colour) {
  setShapeColour(dc, colour);
  Rectangle(dc, x, y, x + width, y + height);
}

void fillEllipse(HDC dc, int x, int y, int width, int height, COLORREF colour) {
  setShapeColour(dc, colour);
  Ellipse(dc, x, y, x + width, y + height);
}

void fillPolygon(HDC dc, const POINT* points, int count, COLORREF colour) {
  setShapeColour(dc, colour);
  Polygon(dc, points, count);
}

void drawPanels(HDC dc) {
  drawUptimePanel(dc);
  drawRandPanel(dc);
  drawStagePanel(dc);
  if (playerAddress() != 0) {
    // Every read of the game's memory costs a server round trip under Wine: the record is read once.
    const PlayerRecord player = readPlayerRecord();
    drawPlayerPanel(dc, player);
    const std::uint32_t shiki = shikiObjectOf(player);
    if (shiki != 0) drawShikiPanel(dc, shiki);
  }
  if (runMode() != RunMode::Free) drawRerecordPanel(dc);
  drawPacePanel(dc);
  drawFramePanel(dc);
  if (isPaused()) drawPauseMark(dc);
  if (runMode() == RunMode::Playing)
    drawPlayMark(dc);
  else if (runMode() == RunMode::Recording)
    drawRecordMark(dc);
  drawInputDisplay(dc);
  drawStatusLine(dc);
}
