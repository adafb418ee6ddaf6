// Test support: what the overlay shows, read off the screen, against text drawn here the way the overlay
// draws it (its font recipe, black on white). Windows only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The font the overlay draws with, made the way it makes it; the caller deletes it.
HFONT overlayFont();

// The client area of a window of any process as 0x00RRGGBB pixels, row by row, read off the screen.
bool captureClient(HWND window, int& width, int& height, std::vector<std::uint32_t>& pixels);

// Text drawn the way the overlay draws it at (x, y) of a white width x height area.
std::vector<std::uint32_t> renderOverlayText(const std::string& text, int x, int y, int width, int height);

// How the overlay's 16-pixel band from y, over the columns x .. x + width - 1 (width 0: to the right edge),
// compares with the text drawn at x in it. The font is smoothed: the reference's grey edges count as ink and must match too.
struct BandMatch {
  bool captured = false;  // false: no capture, or the band lies outside the client area
  int differing = 0;      // pixels that differ from the reference
  int inked = 0;          // pixels of the reference that are not white
};
BandMatch matchBand(HWND overlay, int x, int y, int width, const std::string& text);

// The match said in words, for a failed expectation.
std::string describeMatch(const BandMatch& match, const std::string& text);

// Whether the band shows exactly the text (and, for text that is not empty, some ink); why says how far off.
bool bandShows(HWND overlay, int x, int y, int width, const std::string& text, std::string& why);

// Whether the band at y begins with the text drawn from x 0: the columns up to its last inked one and gapColumns
// after it match, what follows is not looked at; false for text with no ink.
bool bandBegins(HWND overlay, int y, const std::string& text, int gapColumns, std::string& why);

// The lines the overlay lays a status text out in (runcontrol/desyncText.h's statusLines at the overlay's
// measures: the characters of its font left of the marks, then the window's width, down to its bottom).
std::vector<std::string> overlayStatusLines(HWND overlay, const std::string& text);

// Polls bandShows until it holds (true) or timeoutMs passes (false, with why).
bool waitForBand(HWND overlay, int x, int y, int width, const std::string& text, std::string& why,
                 DWORD timeoutMs);
