#include "overlay/overlayWindow.h"

#include <cstring>

#include "host/libraryModule.h"
#include "overlay/panels.h"
#include "runcontrol/desyncText.h"
#include "runcontrol/frameStep.h"
#include "runcontrol/hotkeys.h"
#include "runcontrol/runState.h"

namespace {

// The class name, prefix and all, is one of the fixed names the README lists: kept on purpose.
const char* const className = "QZV_MIRELUND_UI";
const char* const windowTitle = "mirelund";
constexpr int windowWidth = 480;
// Room below the panels for a status line of nine lines: a desync of many values names them all.
constexpr int windowHeight = 512;

// Whether the class is registered (in libraryModule), from createOverlay to destroyOverlay.
bool classRegistered = false;
HFONT font = nullptr;

// A paint costs more than a frame step, and nobody reads the overlay at hundreds of frames a second: while
// the loop steps a running game, the steps' requests wait until this long after the last paint.
constexpr double paintIntervalSeconds = 0.016;
// Set while the loop runs a frame step of a run that is not paused.
bool stepping = false;
double lastPaint = 0;
// Looking at an empty queue costs about as much as a wineserver request, a good part of a frame step. So
// while a run plays fast (the fast pace, or turbo), the loop looks this long after it last found the queue
// empty, and at once after asking for a paint; at the other paces, and in Free runs, it looks before every
// step, as a step then lasts a frame of real time anyway. How late a key can be handled, counted in the
// frames stepped after it arrived that a look before every step would not have stepped:
// - game speed, 1/2 and 1/4 speed, and Free runs (16 ms a frame, 5 in turbo): none;
// - fast pace or turbo, a step of S ms: the steps that fit in 2 ms after the last look, at most ceil(2 / S),
//   about 4 frames at the 2000 frames a second of a game that runs light; 2 ms of real time either way,
//   far below what a user notices.
constexpr double queueLookSeconds = 0.002;
double lastEmptyLook = 0;
bool paintAsked = false;

// The panels are drawn into a bitmap of the process's own and copied to the window in one transfer: a
// capture or the screen never shows the white of a half-drawn paint. Made at the first paint, kept until
// the window goes.
HDC backDc = nullptr;
HBITMAP backBitmap = nullptr;
HGDIOBJ backDcBitmap = nullptr;
int backWidth = 0, backHeight = 0;

void freeBackBuffer() {
  if (backDc) {
    SelectObject(backDc, backDcBitmap);
    DeleteDC(backDc);
  }
  if (backBitmap) DeleteObject(backBitmap);
  backDc = nullptr;
  backBitmap = nullptr;
  backWidth = backHeight = 0;
}

// False when there is no memory for it: the paint then draws straight to the window.
bool haveBackBuffer(HDC windowDc, int width, int height) {
  if (backDc && backWidth == width && backHeight == height) return true;
  freeBackBuffer();
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  backBitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  backDc = backBitmap ? CreateCompatibleDC(windowDc) : nullptr;
  if (!backDc) {
    freeBackBuffer();
    return false;
  }
  backDcBitmap = SelectObject(backDc, backBitmap);
  SelectObject(backDc, GetStockObject(DC_PEN));
  SelectObject(backDc, GetStockObject(DC_BRUSH));
  backWidth = width;
  backHeight = height;
  return true;
}

double secondsNow() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / frequency;
}

// Whether steps follow one another as fast as they go: only then is a look before each one worth saving.
bool runningFast() { return runMode() != RunMode::Free && (syncedPace() == Pace::Fast || turboActive()); }

bool queueLookDue() {
  return paintAsked || !runningFast() || secondsNow() - lastEmptyLook >= queueLookSeconds;
}

// Once a step has paused the run its requests go through at once: the pause shows without waiting.
bool holdStepRepaints() { return stepping && !isPaused(); }

bool createFont(HWND target) {
  LOGFONTA description = {};
  if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description) == 0) return false;
  const BYTE charSet = description.lfCharSet;
  description = LOGFONTA{};
  description.lfCharSet = charSet;
  std::strncpy(description.lfFaceName, "FixedSys", LF_FACESIZE - 1);
  HDC dc = GetDC(target);
  if (!dc) return false;
  description.lfHeight = -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(target, dc);
  font = CreateFontIndirectA(&description);
  return font != nullptr;
}

void paint(HWND target) {
  PAINTSTRUCT ps;
  noteOverlayPainted();
  lastPaint = secondsNow();
  HDC windowDc = BeginPaint(target, &ps);
  RECT client = {};
  GetClientRect(target, &client);
  const bool buffered = haveBackBuffer(windowDc, client.right, client.bottom);
  HDC dc = buffered ? backDc : windowDc;
  if (!buffered) {
    SelectObject(dc, GetStockObject(DC_PEN));
    SelectObject(dc, GetStockObject(DC_BRUSH));
  }
  // The background the class's brush would have given: WM_ERASEBKGND leaves it to the paint.
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ previousFont = SelectObject(dc, font);
  try {
    drawPanels(dc);
  } catch (...) {
    // The panels build their lines in strings; without room for them this paint stays partial.
  }
  SelectObject(dc, previousFont);
  if (buffered) BitBlt(windowDc, 0, 0, client.right, client.bottom, backDc, 0, 0, SRCCOPY);
  EndPaint(target, &ps);
}

void stepAsCommand(const CommandContext&) { stepFrame(); }

// A running game's step; its repaint is asked for once its time has come, or at once when the step paused.
void stepRunning() {
  stepping = true;
  runCommand(CommandContext{overlayWindow()}, stepAsCommand);
  stepping = false;
  if (repaintDue() && secondsNow() - lastPaint >= paintIntervalSeconds) {
    requestRepaint();
    paintAsked = true;
  }
}

LRESULT handleMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return createFont(target) ? 0 : -1;
    case WM_DESTROY:
      freeBackBuffer();
      DeleteObject(font);
      font = nullptr;
      return 0;
    case WM_CLOSE:
      // Alt+F4 and the like would destroy the window and leave the tool without its hotkeys while it
      // still drives the game: the overlay goes only when the library is unloaded.
      return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills the whole client area itself
    case WM_PAINT: paint(target); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // lParam is not looked at: auto-repeated key-downs act like fresh ones.
      if (dispatchKeyDown(target, static_cast<std::uint32_t>(wParam))) return 0;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (dispatchKeyUp(target, static_cast<std::uint32_t>(wParam))) return 0;
      break;
    default: break;
  }
  return DefWindowProcA(target, message, wParam, lParam);
}

}  // namespace

bool createOverlay(const std::string& statusText) {
  setStatus(statusText);
  const HINSTANCE instance = libraryModule();
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = overlayWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = className;
  if (!RegisterClassExA(&windowClass)) return false;
  classRegistered = true;
  HWND window = CreateWindowExA(0, className, windowTitle, WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                                windowWidth, windowHeight, nullptr, nullptr, instance, nullptr);
  setOverlayWindow(window);
  holdRepaintsWhile(holdStepRepaints);
  if (!window) {
    // Left registered, the class would make every later load of the library fail.
    UnregisterClassA(className, instance);
    classRegistered = false;
    return false;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return true;
}

void destroyOverlay() {
  if (overlayWindow()) DestroyWindow(overlayWindow());
  setOverlayWindow(nullptr);
  if (classRegistered) UnregisterClassA(className, libraryModule());
  classRegistered = false;
}

LRESULT CALLBACK overlayWindowProc(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  // An exception cannot pass through the system's code that called us: it would end the game.
  try {
    return handleMessage(target, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

namespace UI {

int loop() {
  MSG message;
  bool wasPaused = isPaused();
  for (;;) {
    // A desync's account is of the run it stopped: the run going on clears it.
    if (wasPaused && !isPaused() && isDesyncText(statusLine())) {
      setStatus("");
      requestRepaint();
    }
    wasPaused = isPaused();
    if (!isPaused() && !queueLookDue()) {
      stepRunning();
      continue;
    }
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      lastEmptyLook = secondsNow();
      paintAsked = false;
      // An empty queue: no paint is waiting either.
      renewLostRepaint();
      // Every message waiting at the look is handled before the next frame.
      if (!isPaused()) {
        stepRunning();
      } else if (repaintDue()) {
        requestRepaint();
      } else {
        // Paused with nothing to do: nothing shown changes until a message comes (a key, a paint, a command,
        // the quit), so the thread sleeps until one does instead of polling the queue.
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      }
      continue;
    }
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == -1) return 1;
    if (got == 0) return static_cast<int>(message.wParam);
    DispatchMessageA(&message);
  }
}

}  // namespace UI
