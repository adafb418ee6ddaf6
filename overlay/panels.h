// What the overlay shows, drawn from scratch on every paint at fixed positions: uptime, the game's
// values, the rerecord count of a movie in use, the pace and turbo, the frame counter, the marks of pause,
// play and record, the buttons in effect, the status line.
// Layer row mirelund_overlay.
#pragma once
#include <windows.h>

#include <string>

// Draws every panel into dc, whose DC pen, DC brush and font the paint has selected.
void drawPanels(HDC dc);

// Writes text at (x, y) of dc in the colour, with the device context's background settings.
void drawText(HDC dc, int x, int y, const std::string& text, COLORREF colour);

// The status line at (0, 318) in black.
void drawStatusLine(HDC dc);

// A rectangle from (x, y) to (x + width, y + height), outline and fill in the colour (DC pen and brush).
void fillRect(HDC dc, int x, int y, int width, int height, COLORREF colour);

// The ellipse in that box, outline and fill in the colour.
void fillEllipse(HDC dc, int x, int y, int width, int height, COLORREF colour);

// The polygon over the points, outline and fill in the colour.
void fillPolygon(HDC dc, const POINT* points, int count, COLORREF colour);
