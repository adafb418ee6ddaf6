/*
 * Compares what a window shows on the screen with the same text drawn into a memory bitmap. Both
 * sides pass through readPixels, so they share one format and can be compared pixel by pixel.
 * matchBand counts the differences in a band, bandShows turns the counts into a verdict and
 * waitForBand repeats that until it holds, while bandBegins compares just the start of a line.
 * Each comparison takes a new capture, so a window lying over the overlay shows up as differing
 * pixels.
 */
#include "tests/support/overlayText.h"

#include "runcontrol/desyncText.h"

#include "tests/support/standinProcess.h"

namespace {

// The bitmap must not be selected into a device context here, as GetDIBits requires; both callers
// put the previous bitmap back first.
std::vector<std::uint32_t> readPixels(HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height asks for the top row first, so pixel (x, y) is at y * width + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  // The top byte of a 32-bit BI_RGB pixel carries no colour and may differ between two sources, so
  // it is cleared before anything is compared.
  for (std::uint32_t& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

}  // namespace

HFONT overlayFont() {
  LOGFONTA description = {};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
  // Only the character set of the stock font is kept; the other fields go back to zero, so that
  // its weight or width cannot leak into the new font.
  const BYTE charSet = description.lfCharSet;
  description = LOGFONTA{};
  description.lfCharSet = charSet;
  lstrcpyA(description.lfFaceName, "FixedSys");
  HDC screen = GetDC(nullptr);
  // Turns 12 points into pixels: at 96 dpi, 12 * 96 / 72 = 16. The minus sign asks for character
  // height rather than cell height.
  description.lfHeight = -MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontIndirectA(&description);
}

bool captureClient(HWND window, int& width, int& height, std::vector<std::uint32_t>& pixels) {
  RECT client;
  if (!GetClientRect(window, &client)) return false;
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  width = client.right;
  height = client.bottom;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's context, because a new memory context holds a monochrome bitmap and
  // would yield one without colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  SelectObject(memory, previous);
  pixels = readPixels(memory, bitmap, width, height);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied != 0;
}

std::vector<std::uint32_t> renderOverlayText(const std::string& text, int x, int y, int width, int height) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  RECT all = {0, 0, width, height};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT font = overlayFont();
  HGDIOBJ previousFont = SelectObject(memory, font);
  SetTextColor(memory, RGB(0, 0, 0));
  TextOutA(memory, x, y, text.data(), static_cast<int>(text.size()));
  SelectObject(memory, previousFont);
  DeleteObject(font);
  SelectObject(memory, previous);
  std::vector<std::uint32_t> pixels = readPixels(memory, bitmap, width, height);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return pixels;
}

BandMatch matchBand(HWND overlay, int x, int y, int width, const std::string& text) {
  BandMatch match;
  int w = 0, h = 0;
  std::vector<std::uint32_t> shown;
  const int rows = 16;
  if (!captureClient(overlay, w, h, shown)) return match;
  // Width 0 takes what is right of x: in a client area 640 wide with x 320, it becomes 320.
  if (width <= 0) width = w - x;
  if (x < 0 || width <= 0 || x + width > w || y + rows > h) return match;
  match.captured = true;
  // The reference is as wide as the client area, so one column index serves both images. Its rows
  // start at 0, while the capture's start at y.
  const std::vector<std::uint32_t> expected = renderOverlayText(text, x, 0, w, rows);
  for (int row = 0; row < rows; ++row) {
    for (int col = x; col < x + width; ++col) {
      const std::uint32_t want = expected[static_cast<std::size_t>(row) * w + col];
      match.inked += want != 0xFFFFFFu;
      match.differing += shown[static_cast<std::size_t>(y + row) * w + col] != want;
    }
  }
  return match;
}

std::string describeMatch(const BandMatch& match, const std::string& text) {
  if (!match.captured) return "no capture";
  return std::to_string(match.differing) + " pixels differ from '" + text + "' (" +
         std::to_string(match.inked) + " inked in the reference)";
}

bool bandShows(HWND overlay, int x, int y, int width, const std::string& text, std::string& why) {
  const BandMatch match = matchBand(overlay, x, y, width, text);
  why = describeMatch(match, text);
  // A blank reference would match a blank band, so text that is not empty must also have left ink.
  // Empty text passes when the band is entirely white.
  return match.captured && match.differing == 0 && (text.empty() || match.inked > 0);
}

bool waitForBand(HWND overlay, int x, int y, int width, const std::string& text, std::string& why,
                 DWORD timeoutMs) {
  return waitFor([&] { return bandShows(overlay, x, y, width, text, why); }, timeoutMs);
}

bool bandBegins(HWND overlay, int y, const std::string& text, int gapColumns, std::string& why) {
  int w = 0, h = 0;
  std::vector<std::uint32_t> shown;
  const int rows = 16;
  if (!captureClient(overlay, w, h, shown) || y + rows > h) {
    why = "no capture";
    return false;
  }
  const std::vector<std::uint32_t> expected = renderOverlayText(text, 0, 0, w, rows);
  // Stays -1 when the text leaves no ink, which makes the result false at the end.
  int lastInked = -1;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < w; ++col)
      if (expected[static_cast<std::size_t>(row) * w + col] != 0xFFFFFFu && col > lastInked) lastInked = col;
  int differing = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col <= lastInked + gapColumns && col < w; ++col)
      differing += shown[static_cast<std::size_t>(y + row) * w + col] !=
                   expected[static_cast<std::size_t>(row) * w + col];
  why = std::to_string(differing) + " pixels differ from the start '" + text + "'";
  return lastInked >= 0 && differing == 0;
}

std::vector<std::string> overlayStatusLines(HWND overlay, const std::string& text) {
  HFONT font = overlayFont();
  HDC dc = GetDC(overlay);
  SIZE cell = {};
  if (dc) {
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32A(dc, "0", 1, &cell);
    SelectObject(dc, old);
    ReleaseDC(overlay, dc);
  }
  DeleteObject(font);
  RECT client = {};
  if (cell.cx <= 0 || !GetClientRect(overlay, &client)) return {text};
  const int statusY = 318, lineHeight = 18, marksX = 404;
  // With a cell 8 wide and 16 high and a client area of 640 x 400, this gives 50 characters left
  // of the marks, 80 across the window and (400 - 318 - 16) / 18 + 1 = 4 lines.
  return statusLines(text, std::size_t((marksX - 4) / cell.cx), std::size_t(client.right / cell.cx),
                     std::size_t((client.bottom - statusY - cell.cy) / lineHeight + 1));
}
