// What the overlay shows, drawn from scratch on every paint at fixed positions.
#pragma once
#include <windows.h>

// Draws every panel into dc, whose pen, brush and font the paint has selected.
void drawPanels(HDC dc);
