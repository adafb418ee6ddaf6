// The stand-in game: one window, a loop that reads the clock through timeGetTime, runs a 16 ms tick,
// draws with BitBlt and pumps its messages (in the order and with the reads per pass asked for), or
// with --loop-thread a loop of read, tick and draw on a thread of its own while the window's thread only
// pumps; keys only from WM_KEYDOWN/UP (their wParam, or their lParam's scan code); optionally a second
// thread that reads the clock on its own, as a game's timer or sound thread does. It publishes what it
// does in a StandinShared record for the tests.
#include <windows.h>

#include <float.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "standin/standinArgs.h"
#include "standin/standinClock.h"
#include "standin/standinFixedData.h"
#include "standin/standinImports.h"
#include "standin/standinMenu.h"
#include "standin/standinShared.h"
#include "standin/standinWorld.h"

namespace {

const int clientWidth = 640;
const int clientHeight = 480;

StandinOptions options;
alignas(8) StandinWorld world;
TickClock tickClock;
uint32_t screen = StandinScreenPlaying;
uint32_t keysHeld = 0;

StandinShared* shared = nullptr;
uint32_t loopPasses = 0, clockReads = 0, lastClock = 0;
std::atomic<uint32_t> blits{0}, blitFailures{0};  // the window's thread paints too
uint32_t tickCount = 0, resets = 0, activations = 0, eventCount = 0, exitReason = 0, clockJumps = 0;
bool anyClockRead = false;
std::atomic<uint32_t> threadClockReads{0};  // written by the second thread
std::atomic<uint32_t> threadBlitCount{0};
bool dirty = true;
// With --loop-thread the window's thread and the loop's share the world, the keys and the record: one lock
// (taken again by the thread that holds it) keeps each change whole.
CRITICAL_SECTION worldLock;
std::atomic<bool> windowGone{false};
// The main thread's floating-point control word (the runtime sets its precision): the loop's thread works the
// world out with the same, as does the tests' re-simulation, where a new thread would start with the system's.
unsigned int mainFpuControl = 0;

struct WorldHeld {
  WorldHeld() { EnterCriticalSection(&worldLock); }
  ~WorldHeld() { LeaveCriticalSection(&worldLock); }
  WorldHeld(const WorldHeld&) = delete;
  WorldHeld& operator=(const WorldHeld&) = delete;
};

HWND window = nullptr;
HDC windowDc = nullptr;
HDC memDc = nullptr;
HFONT font = nullptr;
HFONT bigFont = nullptr;

uint32_t addressOf(const volatile void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void logEvent(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
  WorldHeld held;
  StandinEvent& e = shared->events[eventCount % STANDIN_EVENTS];
  e.seq = eventCount + 1;
  e.kind = kind;
  e.a = a;
  e.b = b;
  e.c = c;
  e.pass = loopPasses + 1;
  std::atomic_thread_fence(std::memory_order_release);
  ++eventCount;
  shared->eventCount = eventCount;
}

void publish() {
  WorldHeld held;
  StandinShared& s = *shared;
  s.loopPasses = loopPasses;
  s.clockReads = clockReads;
  s.lastClock = lastClock;
  s.blits = blits.load(std::memory_order_relaxed);
  s.blitFailures = blitFailures.load(std::memory_order_relaxed);
  s.tick = tickCount;
  s.stageTick = world.stageTick;
  s.resets = resets;
  s.keysHeld = keysHeld;
  s.stage = *stageCell();
  s.rand = *randCell();
  s.x = world.player.x;
  s.y = world.player.y;
  s.vx = world.player.vx;
  s.vy = world.player.vy;
  s.screen = screen;
  s.shikiMode = world.shiki.mode;
  s.shikiTimer = world.shiki.timer;
  s.activations = activations;
  s.clockBackwards = tickClock.backwards;
  s.ticksDropped = tickClock.dropped;
  s.exitReason = exitReason;
  s.threadClockReads = threadClockReads.load(std::memory_order_relaxed);
  s.threadBlits = threadBlitCount.load(std::memory_order_relaxed);
  s.clockJumps = clockJumps;
}

// Maps the record above 80 MiB: its copy of the player's x must not be a second aligned 2880.0
// in the range the tool's player search scans.
bool createShared() {
  char name[64];
  snprintf(name, sizeof name, "Local\\mirelund-standin-%lu",
           static_cast<unsigned long>(GetCurrentProcessId()));
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(StandinShared), name);
  if (!mapping) return false;
  static const uintptr_t bases[] = {0x30000000, 0x38000000, 0x40000000, 0x48000000, 0x50000000, 0x60000000};
  void* view = nullptr;
  for (uintptr_t base : bases) {
    view =
        MapViewOfFileEx(mapping, FILE_MAP_WRITE, 0, 0, sizeof(StandinShared), reinterpret_cast<void*>(base));
    if (view) break;
  }
  if (!view) {
    view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(StandinShared));
    if (view && reinterpret_cast<uintptr_t>(view) < 0x05000000) {
      UnmapViewOfFile(view);
      view = nullptr;
    }
  }
  if (!view) return false;
  shared = static_cast<StandinShared*>(view);
  memset(shared, 0, sizeof *shared);
  shared->version = STANDIN_VERSION;
  shared->pid = GetCurrentProcessId();
  shared->stageAddress = addressOf(stageCell());
  shared->randAddress = addressOf(randCell());
  shared->playerAddress = addressOf(&world.player);
  shared->shikiAddress = addressOf(&world.shiki);
  shared->readsPerPass = options.reads;
  shared->pumpFirst = options.order == StandinPumpReadTick ? 1 : 0;
  shared->loopOrder = options.order;
  shared->judgeFirst = options.judgeFirst ? 1 : 0;
  shared->workUs = options.workUs;
  shared->noCatchUp = options.noCatchUp ? 1 : 0;
  shared->keysFromScanCode = options.keysFromScanCode ? 1 : 0;
  shared->loopThread = options.loopThread ? 1 : 0;
  shared->neverIdle = options.neverIdle ? 1 : 0;
  shared->nondeterministic = options.nondeterministic ? 1 : 0;
  shared->viewAddress = addressOf(view);
  return true;  // the mapping handle stays open for the life of the process
}

// The loop's shape of this pass: the one asked for, or from --then-after's tick on the later one.
bool laterShape() { return options.shapeChanges && world.stageTick >= options.thenAfter; }
StandinLoopOrder loopOrder() { return laterShape() ? options.thenOrder : options.order; }
uint32_t readsPerPass() { return laterShape() ? options.thenReads : options.reads; }

// Reads the clock --reads times; the first or the last reading decides the ticks due (--judge).
uint32_t readClock() {
  uint32_t judged = 0;
  const uint32_t reads = readsPerPass();
  for (uint32_t i = 0; i < reads; ++i) {
    const uint32_t now = callTimeGetTime();
    ++clockReads;
    if (anyClockRead && static_cast<int32_t>(now - lastClock) > static_cast<int32_t>(tickMs)) ++clockJumps;
    if (!anyClockRead || now != lastClock) logEvent(StandinEventClock, now, 0, 0);
    anyClockRead = true;
    lastClock = now;
    if (i == 0 || !options.judgeFirst) judged = now;
  }
  return judged;
}

// Real games do other work between taking the time and going on (input polling, audio, logic).
void otherWork() {
  if (options.workUs == 0) return;
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const LONGLONG ticks = frequency.QuadPart * options.workUs / 1000000;
  do QueryPerformanceCounter(&now);
  while (now.QuadPart - start.QuadPart < ticks);
}

// The second thread: reads the clock (and blits between two bitmaps of its own) on its own schedule.
DWORD WINAPI secondThread(void*) {
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  HBITMAP a = CreateBitmap(16, 16, 1, 32, nullptr);
  HBITMAP b = CreateBitmap(16, 16, 1, 32, nullptr);
  SelectObject(from, a);
  SelectObject(to, b);
  for (;;) {
    callTimeGetTime();
    threadClockReads.fetch_add(1, std::memory_order_relaxed);
    if (options.threadBlits) {
      callBitBlt(to, 0, 0, 16, 16, from, 0, 0, SRCCOPY);
      threadBlitCount.fetch_add(1, std::memory_order_relaxed);
    }
    Sleep(options.clockThreadMs);
  }
}

uint32_t realTimeNoise() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<uint32_t>(t.LowPart) | 1u;
}

void recordTick(uint32_t keys) {
  StandinTick& t = shared->history[(tickCount - 1) % STANDIN_HISTORY];
  t.tick = tickCount;
  t.stageTick = world.stageTick;
  t.keys = keys;
  t.rand = *randCell();
  t.x = world.player.x;
  t.y = world.player.y;
  t.vx = world.player.vx;
  t.vy = world.player.vy;
  std::atomic_thread_fence(std::memory_order_release);
  shared->historyCount = tickCount;
  logEvent(StandinEventTick, tickCount, world.stageTick, 0);
}

void runDueTicks(uint32_t now) {
  if (screen != StandinScreenPlaying) return;
  // A loop whose catch-up changes mid-run: the cap from the stage's given tick on.
  tickClock.catchUp = world.stageTick >= options.catchUpAfter ? options.catchUp : 0;
  uint32_t n = dueTicks(tickClock, now);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t noise = options.nondeterministic ? realTimeNoise() : 0;
    uint32_t keys = keysHeld;
    *randCell() = tickWorld(world, *stageCell(), *randCell(), keys, noise);
    ++tickCount;
    recordTick(keys);
    dirty = true;
  }
}

void fill(int l, int t, int r, int b, COLORREF c) {
  RECT rc = {l, t, r, b};
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(memDc, &rc, brush);
  DeleteObject(brush);
}

void text(int x, int y, const char* s, COLORREF c) {
  SetTextColor(memDc, c);
  TextOutA(memDc, x, y, s, static_cast<int>(strlen(s)));
}

void drawMenu() {
  static const char* titles[] = {"", "PAUSED", "Retry this stage?", "", "READY"};
  fill(120, 150, 640 - 10, 380, RGB(30, 30, 60));
  char line[64];
  const char* title = screen < 5 ? titles[screen] : "";
  if (screen == StandinScreenTitle) {
    snprintf(line, sizeof line, "STAGE %lu", static_cast<unsigned long>(*stageCell()));
    title = line;
  }
  SelectObject(memDc, bigFont);
  text(200, 170, title, RGB(255, 255, 255));
  SelectObject(memDc, font);
  MenuRect rects[2];
  const char* labels[2];
  int n = menuItems(screen, rects, labels);
  for (int i = 0; i < n; ++i) {
    const MenuRect& r = rects[i];
    fill(r.left, r.top, r.right + 1, r.bottom + 1, RGB(90, 90, 160));
    text(r.left + 12, r.top + 14, labels[i], RGB(255, 255, 0));
  }
}

void render() {
  const StandinPlayer& p = world.player;
  const StandinShiki& s = world.shiki;
  int camera = static_cast<int>(p.x) - clientWidth / 2;
  fill(0, 0, clientWidth, clientHeight, RGB(120, 170, 230));
  fill(0, 400, clientWidth, clientHeight, RGB(90, 60, 30));
  for (int k = (camera / 64) - 1; k <= (camera + clientWidth) / 64 + 1; ++k) {
    int sx = k * 64 - camera;
    fill(sx, 400, sx + 32, 410, RGB(60, 140, 60));
  }
  int py = static_cast<int>(p.y);
  fill(clientWidth / 2 - 12, py - 36, clientWidth / 2 + 12, py,
       keysHeld ? RGB(220, 40, 40) : RGB(200, 80, 80));
  int sx = static_cast<int>(s.x) - camera;
  int sy = static_cast<int>(s.y);
  static const COLORREF modeColours[4] = {RGB(255, 255, 255), RGB(255, 220, 0), RGB(0, 220, 255),
                                          RGB(255, 0, 255)};
  HBRUSH brush = CreateSolidBrush(modeColours[s.mode & 3]);
  HGDIOBJ old = SelectObject(memDc, brush);
  Ellipse(memDc, sx - 8, sy - 8, sx + 8, sy + 8);
  SelectObject(memDc, old);
  DeleteObject(brush);
  // The gust, as a bar left or right of the middle.
  int windLen = static_cast<int>(p.wind * 1000.0);
  if (windLen > 150) windLen = 150;
  if (windLen < -150) windLen = -150;
  fill(320 + (windLen < 0 ? windLen : 0), 66, 321 + (windLen > 0 ? windLen : 0), 72, RGB(255, 255, 255));

  SelectObject(memDc, font);
  char line[128];
  snprintf(line, sizeof line, "stage %lu   tick %lu   rand %08lX", static_cast<unsigned long>(*stageCell()),
           static_cast<unsigned long>(world.stageTick), static_cast<unsigned long>(*randCell()));
  text(10, 8, line, RGB(0, 0, 0));
  static const char names[] = "LRUDZXC";
  char keys[8];
  for (int i = 0; i < 7; ++i) keys[i] = (keysHeld >> i) & 1 ? names[i] : '.';
  keys[7] = '\0';
  snprintf(line, sizeof line, "keys %s   x %d  y %d   shiki mode %lu timer %lu", keys,
           camera + clientWidth / 2, py, static_cast<unsigned long>(s.mode),
           static_cast<unsigned long>(s.timer));
  text(10, 32, line, RGB(0, 0, 0));
  if (screen != StandinScreenPlaying) drawMenu();
}

void blitToWindow(HDC dest) {
  ++blits;
  if (!callBitBlt(dest, 0, 0, clientWidth, clientHeight, memDc, 0, 0, SRCCOPY)) ++blitFailures;
}

void onClick(MenuButton button, LPARAM lParam) {
  int x = static_cast<short>(LOWORD(lParam));
  int y = static_cast<short>(HIWORD(lParam));
  uint32_t before = screen;
  MenuAction action = clickMenu(screen, button, x, y);
  if (action == MenuNone) return;
  if (action == MenuRestart) {
    // The tool sends no key-ups when it resets the game: a restart lets go of every key.
    startStage(world, *stageCell());
    keysHeld = 0;
    ++resets;
    logEvent(StandinEventReset, *stageCell(), 0, 0);
  }
  if (action == MenuBegin) restartTicks(tickClock);
  logEvent(StandinEventScreen, screen, before, 0);
  dirty = true;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
      WorldHeld held;
      const uint32_t bits = static_cast<uint32_t>(lParam);
      uint32_t bit = options.keysFromScanCode ? buttonBitOfScanCode((bits >> 16) & 0xFFu, (bits >> 24) & 1u)
                                              : buttonBitOfKey(static_cast<uint32_t>(wParam));
      if (msg == WM_KEYDOWN)
        keysHeld |= bit;
      else
        keysHeld &= ~bit;
      // Sent (the tool's) or taken from the queue (the keyboard's).
      const uint32_t sent = (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY)) != 0 ? 1 : 0;
      logEvent(msg == WM_KEYDOWN ? StandinEventKeyDown : StandinEventKeyUp, static_cast<uint32_t>(wParam),
               bits, sent);
      // Like a game's, the picture changes with the ticks: a key shows once a tick has used it.
      publish();
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      WorldHeld held;
      logEvent(StandinEventMouse, msg, static_cast<uint32_t>(lParam), static_cast<uint32_t>(wParam));
      if (msg == WM_LBUTTONDOWN) onClick(MenuLeft, lParam);
      if (msg == WM_RBUTTONDOWN) onClick(MenuRight, lParam);
      publish();
      return 0;
    }
    case WM_ACTIVATE:
    case WM_MOUSEACTIVATE:
    case WM_NCACTIVATE:
      ++activations;
      logEvent(StandinEventActivate, msg, static_cast<uint32_t>(wParam), 0);
      publish();
      break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      blitToWindow(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      if (exitReason == 0) exitReason = 1;
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      windowGone = true;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool createWindow() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "MirelundStandin";
  if (!RegisterClassA(&wc)) return false;
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r = {0, 0, clientWidth, clientHeight};
  AdjustWindowRect(&r, style, FALSE);
  int x = options.hasPos ? options.posX : CW_USEDEFAULT;
  int y = options.hasPos ? options.posY : CW_USEDEFAULT;
  window = CreateWindowExA(0, wc.lpszClassName, "mirelund stand-in game", style, x, y, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (!window) return false;
  windowDc = GetDC(window);
  memDc = CreateCompatibleDC(windowDc);
  HBITMAP bitmap = CreateCompatibleBitmap(windowDc, clientWidth, clientHeight);
  if (!memDc || !bitmap) return false;
  SelectObject(memDc, bitmap);
  SetBkMode(memDc, TRANSPARENT);
  font = CreateFontA(20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH, "Courier New");
  bigFont = CreateFontA(36, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return true;
}

// Takes every waiting message; returns false once WM_QUIT arrives. With --never-idle it asks only when the
// queue says a message waits, so it never finds the queue empty: the system never sees the game idle.
bool pumpMessages() {
  MSG msg;
  for (;;) {
    if (options.neverIdle && HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) return true;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return true;
    if (msg.message == WM_QUIT) return false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void drawIfDirty() {
  if (!dirty) return;
  render();
  blitToWindow(windowDc);
  dirty = false;
}

bool timeIsUp(DWORD startedAt) {
  return options.maxSeconds && GetTickCount() - startedAt >= options.maxSeconds * 1000u && exitReason == 0;
}

// --loop-thread: the game's loop, on a thread that owns no window and takes no message.
// How often the loop's thread draws a picture that has not changed.
constexpr DWORD redrawMs = 50;

DWORD WINAPI loopThreadMain(void*) {
  DWORD drawnAt = 0;
  shared->loopThreadId = GetCurrentThreadId();
  _control87(mainFpuControl, _MCW_PC | _MCW_RC | _MCW_EM);
  const DWORD startedAt = GetTickCount();
  while (!windowGone) {
    while (shared->holdLoop && !windowGone) Sleep(1);
    const uint32_t now = readClock();
    otherWork();
    bool draw = false;
    {
      // Only the ticks and the picture: a lock held for the whole pass would keep the window's thread, and
      // the keys it is sent, waiting for as long as the loop runs.
      WorldHeld held;
      runDueTicks(now);
      draw = dirty || GetTickCount() - drawnAt >= redrawMs;
      if (dirty) render();
      dirty = false;
    }
    // Like most games' loops, this one draws its picture also when nothing changed, a few times a second.
    if (draw) {
      blitToWindow(windowDc);
      drawnAt = GetTickCount();
    }
    if (options.sleepMs) Sleep(options.sleepMs);
    ++loopPasses;
    if (timeIsUp(startedAt)) {
      exitReason = 2;
      PostMessageA(window, WM_CLOSE, 0, 0);
    }
    publish();
  }
  return 0;
}

// --loop-thread: the window's thread waits for its messages and handles them, and reads no clock.
int pumpWhileTheLoopRuns() {
  mainFpuControl = _control87(0, 0);
  HANDLE loop = CreateThread(nullptr, 0, loopThreadMain, nullptr, 0, nullptr);
  if (!loop) {
    fprintf(stderr, "mirelund-standin: cannot start the loop thread (error %lu)\n", GetLastError());
    return 1;
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  windowGone = true;
  WaitForSingleObject(loop, INFINITE);
  CloseHandle(loop);
  publish();
  return 0;
}

int runLoop() {
  if (options.loopThread) return pumpWhileTheLoopRuns();
  shared->loopThreadId = GetCurrentThreadId();
  DWORD startedAt = GetTickCount();
  for (;;) {
    const StandinLoopOrder order = loopOrder();
    if (order == StandinPumpReadTick) {
      if (!pumpMessages()) break;
      const uint32_t now = readClock();
      otherWork();
      runDueTicks(now);
      drawIfDirty();
    } else if (order == StandinReadPumpTick) {
      const uint32_t now = readClock();
      otherWork();
      if (!pumpMessages()) break;
      runDueTicks(now);
      drawIfDirty();
    } else {
      const uint32_t now = readClock();
      otherWork();
      runDueTicks(now);
      drawIfDirty();
      if (!pumpMessages()) break;
    }
    if (options.sleepMs) Sleep(options.sleepMs);
    ++loopPasses;
    if (timeIsUp(startedAt)) {
      exitReason = 2;
      DestroyWindow(window);
    }
    publish();
  }
  publish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  if (!parseStandinArgs(args, options, error)) {
    fprintf(stderr, "mirelund-standin: %s\n%s", error.c_str(), standinUsage().c_str());
    return 2;
  }
  if (options.help) {
    fputs(standinUsage().c_str(), stdout);
    return 0;
  }
  InitializeCriticalSection(&worldLock);
  *stageCell() = options.stage;
  *randCell() = options.rand;
  startStage(world, options.stage);
  tickClock.noCatchUp = options.noCatchUp ? 1 : 0;
  if (!createShared()) {
    fprintf(stderr, "mirelund-standin: cannot create the shared record (error %lu)\n", GetLastError());
    return 1;
  }
  if (!createWindow()) {
    fprintf(stderr, "mirelund-standin: cannot create the window (error %lu)\n", GetLastError());
    return 1;
  }
  shared->hwnd = addressOf(window);
  if (options.clockThread && !CreateThread(nullptr, 0, secondThread, nullptr, 0, nullptr)) {
    fprintf(stderr, "mirelund-standin: cannot start the second thread (error %lu)\n", GetLastError());
    return 1;
  }
  publish();
  std::atomic_thread_fence(std::memory_order_release);
  shared->magic = STANDIN_MAGIC;
  return runLoop();
}
