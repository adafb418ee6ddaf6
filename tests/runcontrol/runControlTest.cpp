// Pad input, frame step and panels of the library, linked into this test: a thread of the test owns a real
// game window that records the key messages it gets and reads the virtual clock in its loop, as the game
// does through its patched import; the overlay is the library's own window on the test's main thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gamelink/gameMemory.h"
#include "gamelink/gameWindow.h"
#include "host/libraryModule.h"
#include "movie/movie.h"
#include "overlay/overlayWindow.h"
#include "overlay/panels.h"
#include "overlay/statusLine.h"
#include "runcontrol/frameStep.h"
#include "runcontrol/hotkeys.h"
#include "runcontrol/padInput.h"
#include "runcontrol/runState.h"
#include "tests/support/overlayText.h"
#include "timing/frameClock.h"

namespace {

// One thing the game saw: a key message (down or up) or a clock read with its value.
struct Seen {
  enum Kind { KeyDown, KeyUp, Clock } kind;
  std::uint32_t value;  // the virtual key, or the time read
};

struct Game {
  std::thread thread;
  HWND window = nullptr;
  std::mutex lock;
  std::vector<Seen> seen;
  std::atomic<bool> stop{false};
  // While set, the game reads its clock only when the frame gate is closed, so that every read counted
  // ends exactly one pass of a wait (only the tool closes the gate, only a read opens it).
  std::atomic<bool> gatedReadsOnly{false};
  // Clock reads, counted under readLock together with the read itself: once a wait has seen a read end
  // its pass, the count holds it.
  std::mutex readLock;
  unsigned reads = 0;

  unsigned readsSoFar() {
    std::lock_guard<std::mutex> hold(readLock);
    return reads;
  }

  void note(Seen s) {
    std::lock_guard<std::mutex> hold(lock);
    // Clock reads are noted only when the time changed, as the stand-in game's record does.
    if (s.kind == Seen::Clock && !seen.empty()) {
      for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
        if (it->kind != Seen::Clock) continue;
        if (it->value == s.value) return;
        break;
      }
    }
    seen.push_back(s);
  }
  std::vector<Seen> take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<Seen> out;
    out.swap(seen);
    return out;
  }
  std::vector<Seen> keysOnly() {
    std::vector<Seen> keys;
    for (const Seen& s : take())
      if (s.kind != Seen::Clock) keys.push_back(s);
    return keys;
  }
};

Game* game = nullptr;

// The game values the tool reads, kept in this process: the end check of a played movie compares them.
std::uint32_t gameStage = 1;
std::uint32_t gameRand = 0;

LRESULT CALLBACK gameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (game && (message == WM_KEYDOWN || message == WM_KEYUP))
    game->note({message == WM_KEYDOWN ? Seen::KeyDown : Seen::KeyUp, static_cast<std::uint32_t>(wParam)});
  return DefWindowProcA(window, message, wParam, lParam);
}

void gameLoop(Game* g, HANDLE ready) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = gameProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "mirelundRunControlGame";
  RegisterClassA(&windowClass);
  g->window =
      CreateWindowA("mirelundRunControlGame", "run control test game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                    200, 150, nullptr, nullptr, windowClass.hInstance, nullptr);
  SetEvent(ready);
  while (!g->stop.load()) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (!g->gatedReadsOnly.load() || !frameGateOpen()) {
      std::uint32_t time;
      {
        std::lock_guard<std::mutex> hold(g->readLock);
        time = virtualTime();
        ++g->reads;
      }
      g->note({Seen::Clock, time});
    }
    Sleep(0);
  }
}

// The game thread, the overlay and the recorded game window, made once for the whole program.
class RunControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (game) return;
    game = new Game;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    game->thread = std::thread(gameLoop, game, ready);
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
    setStageAddress(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&gameStage)));
    setRandAddress(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&gameRand)));
    ASSERT_TRUE(findGameWindow());
    ASSERT_EQ(gameWindow(), game->window);
    // Made after the game window is recorded: a newer window comes first in the enumeration.
    ASSERT_TRUE(createOverlay("run control test"));
  }

  void SetUp() override {
    // A clean run: Free, not paused, nothing held, an empty movie.
    setRunMode(RunMode::Free);
    setPaused(false);
    setLivePad(PadWord());
    applyPad(PadWord());
    currentMovie() = Movie();
    restartRun();
    setFrameDelay(16);
    pump();
    game->take();
  }

  // Handles what waits in this thread's queue (the overlay's paints).
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }

  static bool repaintPending() { return GetUpdateRect(overlayWindow(), nullptr, FALSE) != FALSE; }
};

std::string describe(const std::vector<Seen>& seen) {
  std::string text;
  for (const Seen& s : seen)
    text += (s.kind == Seen::KeyDown ? " down "
             : s.kind == Seen::KeyUp ? " up "
                                     : " clock ") +
            std::to_string(s.value);
  return text;
}

std::vector<Seen> keys(std::initializer_list<std::pair<Seen::Kind, std::uint32_t>> list) {
  std::vector<Seen> out;
  for (const auto& p : list) out.push_back({p.first, p.second});
  return out;
}

bool same(const std::vector<Seen>& a, const std::vector<Seen>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].value != b[i].value) return false;
  return true;
}

PadWord oneButton(int i, ButtonState s) {
  PadWord w;
  w.setButtonState(i, s);
  return w;
}

TEST_F(RunControl, ApplyPadFollowsTheTableForEveryButton) {
  const struct {
    bool held;
    ButtonState state;
    int ups, downs;  // messages: ups first, then downs
    ButtonState result;
    bool heldAfter;
  } cases[] = {
      {false, ButtonState::Release, 0, 0, ButtonState::Release, false},
      {false, ButtonState::Hold, 0, 1, ButtonState::Press, true},
      {false, ButtonState::Repress, 0, 1, ButtonState::Press, true},
      {false, ButtonState::Press, 0, 1, ButtonState::Press, true},
      {true, ButtonState::Release, 1, 0, ButtonState::Release, false},
      {true, ButtonState::Hold, 0, 0, ButtonState::Hold, true},
      {true, ButtonState::Repress, 1, 1, ButtonState::Repress, true},
      {true, ButtonState::Press, 1, 1, ButtonState::Press, true},
  };
  for (int i = 0; i < padButtonCount; ++i) {
    for (const auto& c : cases) {
      SCOPED_TRACE("button " + std::to_string(i) + " held " + std::to_string(c.held) + " state " +
                   std::to_string(static_cast<int>(c.state)));
      applyPad(c.held ? oneButton(i, ButtonState::Hold) : PadWord());
      ASSERT_EQ(heldKey(i), c.held);
      game->take();
      const PadWord result = applyPad(oneButton(i, c.state));
      std::vector<Seen> expected;
      for (int n = 0; n < c.ups; ++n) expected.push_back({Seen::KeyUp, buttonKeys[i]});
      for (int n = 0; n < c.downs; ++n) expected.push_back({Seen::KeyDown, buttonKeys[i]});
      const std::vector<Seen> got = game->keysOnly();
      EXPECT_TRUE(same(got, expected)) << "sent:" << describe(got);
      EXPECT_EQ(result, oneButton(i, c.result));
      EXPECT_EQ(heldKey(i), c.heldAfter);
      applyPad(PadWord());
    }
  }
}

TEST_F(RunControl, ApplyPadSendsInButtonOrderAndKeepsUpperBits) {
  // Left and Up held, the rest up.
  PadWord before;
  before.setButtonState(0, ButtonState::Hold);
  before.setButtonState(2, ButtonState::Hold);
  applyPad(before);
  game->take();
  // Left re-pressed, Right pressed, Up released, Down and Z held from up, X repressed from up, C left up;
  // upper bits set. Right (0x27) goes before Up (0x26): button order, not key order.
  const std::uint32_t upper = 0xABCD0000u | 1u << 14;
  PadWord w(upper);
  w.setButtonState(0, ButtonState::Press);
  w.setButtonState(1, ButtonState::Press);
  w.setButtonState(2, ButtonState::Release);
  w.setButtonState(3, ButtonState::Hold);
  w.setButtonState(4, ButtonState::Hold);
  w.setButtonState(5, ButtonState::Repress);
  const PadWord result = applyPad(w);
  const std::vector<Seen> got = game->keysOnly();
  EXPECT_TRUE(same(got, keys({{Seen::KeyUp, VK_LEFT},
                              {Seen::KeyDown, VK_LEFT},
                              {Seen::KeyDown, VK_RIGHT},
                              {Seen::KeyUp, VK_UP},
                              {Seen::KeyDown, VK_DOWN},
                              {Seen::KeyDown, 'Z'},
                              {Seen::KeyDown, 'X'}})))
      << describe(got);
  PadWord expected(upper);
  expected.setButtonState(0, ButtonState::Press);
  expected.setButtonState(1, ButtonState::Press);
  expected.setButtonState(3, ButtonState::Press);
  expected.setButtonState(4, ButtonState::Press);
  expected.setButtonState(5, ButtonState::Press);
  EXPECT_EQ(result.raw(), expected.raw());
  // Upper bits alone send nothing and come back as they were.
  applyPad(PadWord());
  game->take();
  EXPECT_EQ(applyPad(PadWord(0xFFFFC000u)).raw(), 0xFFFFC000u);
  EXPECT_TRUE(game->keysOnly().empty());
}

TEST_F(RunControl, ButtonEditsChangeLivePadAndRepaintExceptWhilePlaying) {
  setLivePad(PadWord(3u | 1u << 2 | 2u << 4));  // Left Press, Right Hold, Up Repress
  pump();
  // Each edit says on the status line what it made of the button.
  const struct {
    void (*edit)(int);
    int button;
    const char* status;
  } edits[] = {{toggleButton, 0, "Left released"}, {toggleButton, 1, "Right released"},
               {toggleButton, 2, "Up released"},   {toggleButton, 3, "Down held"},
               {pressButton, 3, "Down pressed"},   {pressButton, 4, "Z pressed"},
               {toggleButton, 4, "Z released"},    {toggleButton, 6, "C held"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.status);
    pump();
    setStatus("");
    e.edit(e.button);
    EXPECT_EQ(statusLine(), e.status);
    EXPECT_TRUE(repaintPending());
  }
  EXPECT_EQ(livePad().raw(), 3u << 6 | 1u << 12)
      << "Press, Hold and Repress toggle to Release, Release to Hold";

  currentMovie().appendFrame(PadWord());
  setRunMode(RunMode::Playing);
  pump();
  const PadWord before = livePad();
  toggleButton(5);
  pressButton(6);
  setLiveButton(0, ButtonState::Hold);
  setLivePad(PadWord(0x3FFFu));
  for (const HotkeyBinding& row : hotkeyTable) {
    if (row.key == 'A' && row.mask == 0) row.action(CommandContext{overlayWindow()});
    if (row.key == 'A' && row.mask == modShift) row.action(CommandContext{overlayWindow()});
  }
  EXPECT_EQ(livePad(), before);
  EXPECT_FALSE(repaintPending()) << "a refused edit asks for no repaint";
  EXPECT_EQ(statusLine(), "C held") << "a refused edit says nothing";
}

TEST_F(RunControl, ToggleJudgesTheWordInEffect) {
  // While recording the word in effect is livePad, so a toggle of a Hold button releases it.
  setRunMode(RunMode::Recording);
  setLivePad(oneButton(2, ButtonState::Hold));
  toggleButton(2);
  EXPECT_EQ(livePad(), PadWord());
  toggleButton(2);
  EXPECT_EQ(livePad(), oneButton(2, ButtonState::Hold));
}

TEST_F(RunControl, RecordingStoresTheNormalisedWordOfEveryStep) {
  currentMovie() = Movie(1, 99);
  setRunMode(RunMode::Recording);
  // Z held three steps, then pressed twice, then released; Left pressed once from up.
  const PadWord live[] = {oneButton(4, ButtonState::Hold),
                          oneButton(4, ButtonState::Hold),
                          oneButton(4, ButtonState::Hold),
                          oneButton(4, ButtonState::Press),
                          oneButton(4, ButtonState::Press),
                          oneButton(0, ButtonState::Press),
                          PadWord()};
  const PadWord recorded[] = {oneButton(4, ButtonState::Press),
                              oneButton(4, ButtonState::Hold),
                              oneButton(4, ButtonState::Hold),
                              oneButton(4, ButtonState::Press),
                              oneButton(4, ButtonState::Press),
                              oneButton(0, ButtonState::Press),
                              PadWord()};
  const std::uint32_t framesBefore = advancedFrames();
  for (const PadWord& w : live) {
    setLivePad(w);
    stepFrame();
  }
  const std::uint32_t n = sizeof live / sizeof live[0];
  EXPECT_EQ(frameIndex(), n);
  EXPECT_EQ(advancedFrames() - framesBefore, n);
  ASSERT_EQ(currentMovie().frameCount(), n);
  for (std::uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(currentMovie().frame(i).raw(), recorded[i].raw());
  }
  EXPECT_EQ(livePad(), PadWord()) << "applyPad never writes livePad";
  EXPECT_EQ(runMode(), RunMode::Recording);
}

// In a synced step every key message of the frame reaches the game before it reads the new time.
TEST_F(RunControl, SyncedStepSendsTheKeysBeforeTheClockMoves) {
  for (std::uint32_t i = 0; i < 6; ++i) currentMovie().appendFrame(oneButton(i % 3, ButtonState::Press));
  setRunMode(RunMode::Playing);
  game->take();
  const std::uint32_t start = peekVirtualTime();
  for (int i = 0; i < 6; ++i) stepFrame();
  const std::vector<Seen> seen = game->take();
  // Each frame's key-up (if any) and key-down come before the first read of that frame's new time.
  std::uint32_t frame = 0;
  std::size_t at = 0;
  for (; frame < 6; ++frame) {
    const std::uint32_t key = buttonKeys[frame % 3];
    bool down = false;
    for (; at < seen.size(); ++at) {
      if (seen[at].kind == Seen::KeyDown && seen[at].value == key) down = true;
      if (seen[at].kind == Seen::Clock && seen[at].value == start + 16 * (frame + 1)) break;
    }
    ASSERT_TRUE(down) << "frame " << frame << ":" << describe(seen);
    ASSERT_LT(at, seen.size()) << "frame " << frame << " never read its time:" << describe(seen);
  }
  EXPECT_EQ(peekVirtualTime(), start + 6 * 16);
}

TEST_F(RunControl, PlayingToTheEndPausesThereAndTheNextStepRunsFree) {
  const PadWord frames[] = {oneButton(1, ButtonState::Hold), oneButton(1, ButtonState::Hold),
                            PadWord(0x40000u)};
  for (const PadWord& w : frames) currentMovie().appendFrame(w);
  setLivePad(oneButton(6, ButtonState::Hold));
  setRunMode(RunMode::Playing);
  EXPECT_EQ(padInEffect(), frames[0]);
  stepFrame();
  EXPECT_EQ(buttonInEffect(1), ButtonState::Hold);
  stepFrame();
  EXPECT_FALSE(isPaused());
  EXPECT_EQ(padInEffect().raw(), 0x40000u);
  stepFrame();
  // The end snapshot is all zeros, and so is the game here (rand 0, no player record): no box.
  EXPECT_TRUE(isPaused());
  EXPECT_EQ(frameIndex(), 3u);
  EXPECT_EQ(runMode(), RunMode::Playing);
  // No frame at the end: the word in effect is the livePad the next step applies.
  EXPECT_EQ(padInEffect(), livePad());
  game->take();
  stepFrame();
  EXPECT_EQ(runMode(), RunMode::Free);
  EXPECT_EQ(frameIndex(), 4u);
  EXPECT_TRUE(same(game->keysOnly(), keys({{Seen::KeyDown, 'C'}})));
  EXPECT_EQ(currentMovie().frameCount(), 3u) << "a Free step appends nothing";
}

TEST_F(RunControl, AnEmptyMovieSwitchesToFreeAtOnce) {
  setLivePad(oneButton(3, ButtonState::Hold));
  setRunMode(RunMode::Playing);
  EXPECT_EQ(padInEffect(), livePad());
  const std::uint32_t frames = advancedFrames();
  stepFrame();
  EXPECT_EQ(runMode(), RunMode::Free);
  EXPECT_FALSE(isPaused()) << "no end check for an empty movie";
  EXPECT_EQ(frameIndex(), 1u);
  EXPECT_EQ(advancedFrames() - frames, 1u);
  EXPECT_TRUE(same(game->keysOnly(), keys({{Seen::KeyDown, VK_DOWN}})));
}

TEST_F(RunControl, ExtraWaitsAddClockReadsToTheirFrame) {
  struct Case {
    std::uint32_t frame, extraWait;
  } cases[] = {{0, 0}, {1, 40}, {2, 1}, {3, 0}};
  for (int i = 0; i < 5; ++i) currentMovie().appendFrame(PadWord());
  for (const Case& c : cases)
    if (c.extraWait) currentMovie().setExtraWait(c.frame, c.extraWait);
  setRunMode(RunMode::Playing);
  game->gatedReadsOnly = true;
  for (const Case& c : cases) {
    const unsigned before = game->readsSoFar();
    stepFrame();
    const unsigned reads = game->readsSoFar() - before;
    EXPECT_EQ(reads, c.extraWait + 1 + 6u) << "frame " << c.frame << " waits its " << c.extraWait
                                           << " extra reads, 1 before its advance and 6 after";
  }
  game->gatedReadsOnly = false;
}

TEST_F(RunControl, FrameAdvancePausesThenStepsOneFrameAtATime) {
  frameAdvanceKey(overlayWindow());
  EXPECT_TRUE(isPaused());
  EXPECT_EQ(frameIndex(), 0u);
  frameAdvanceKey(overlayWindow());
  frameAdvanceKey(overlayWindow());
  EXPECT_TRUE(isPaused());
  EXPECT_EQ(frameIndex(), 2u);
  pauseKey(overlayWindow());
  EXPECT_FALSE(isPaused());
  pauseKey(overlayWindow());
  EXPECT_TRUE(isPaused());
}

TEST_F(RunControl, TurboSetsTheFreeDelay) {
  turboToggle(overlayWindow());
  EXPECT_EQ(frameDelay(), 5u);
  turboToggle(overlayWindow());
  EXPECT_EQ(frameDelay(), 16u);
  setFrameDelay(7);
  turboToggle(overlayWindow());
  EXPECT_EQ(frameDelay(), 16u) << "anything but 16 counts as turbo on";
  turboOn(overlayWindow());
  turboOff(overlayWindow());
  EXPECT_EQ(frameDelay(), 16u);
}

TEST_F(RunControl, TheTableMatchesExactMasksOnly) {
  EXPECT_EQ(findHotkey(0, 'A'), &hotkeyTable[0]);
  EXPECT_EQ(findHotkey(modShift, 'A'), &hotkeyTable[1]);
  EXPECT_EQ(findHotkey(modShift | modCtrl, 'A'), nullptr);
  EXPECT_EQ(findHotkey(modAlt | modShift, 'Q'), nullptr);
  EXPECT_EQ(findHotkey(0, VK_TAB), nullptr) << "plain Tab is not a row";
  EXPECT_EQ(findHotkey(modShift, VK_F10), &hotkeyTable[39]);
  EXPECT_EQ(findHotkey(modCtrl, 'H'), &hotkeyTable[41]);
}

// What the commands run inside another saw; set by the actions below.
bool innerDispatchHandled = false;
bool innerRunStarted = false;
bool innerRunRan = false;

void noteInnerRun(const CommandContext&) { innerRunRan = true; }

// A command during which the overlay gets a hotkey (as from a box it shows) and another command is asked for.
void commandWithNestedKey(const CommandContext& context) {
  innerDispatchHandled = dispatchKeyDown(context.overlay, 'A');
  innerRunStarted = runCommand(context, noteInnerRun);
}

TEST_F(RunControl, ACommandRunsAloneAndKeysMeanwhileAreSwallowed) {
  setPaused(true);
  EXPECT_TRUE(runCommand(CommandContext{overlayWindow()}, commandWithNestedKey));
  EXPECT_TRUE(innerDispatchHandled) << "the key is taken, not handed to the default procedure";
  EXPECT_EQ(livePad().raw(), 0u) << "the A row did not run";
  EXPECT_FALSE(innerRunStarted);
  EXPECT_FALSE(innerRunRan);
  // Once the command is over the same key runs its row again.
  EXPECT_TRUE(dispatchKeyDown(overlayWindow(), 'A'));
  EXPECT_EQ(livePad().raw(), 1u);
  EXPECT_TRUE(runCommand(CommandContext{overlayWindow()}, noteInnerRun));
  EXPECT_TRUE(innerRunRan);
}

// Allocations that fail for real in a 32-bit process: more than the address space holds in one piece, and
// more elements than a vector can count.
std::vector<char> hoard;
void allocateTooMuch(const CommandContext&) { hoard.resize(0x7FFF0000u); }
void reserveTooMany(const CommandContext&) {
  std::vector<std::uint32_t> words;
  words.reserve(0xFFFFFFFFu);
}
void readPastTheEnd(const CommandContext&) { std::string("abc").at(10); }

TEST_F(RunControl, ACommandThatThrowsPausesTheRunAndSaysSo) {
  const struct {
    const char* name;
    HotkeyAction action;
    const char* status;
  } rows[] = {
      {"allocation", allocateTooMuch, "Out of memory: paused"},
      {"length", reserveTooMany, "Out of memory: paused"},
      {"other", readPastTheEnd, "Command failed: paused"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    setPaused(false);
    setStatus("before");
    EXPECT_TRUE(runCommand(CommandContext{overlayWindow()}, row.action));
    EXPECT_TRUE(isPaused());
    EXPECT_EQ(statusLine(), row.status);
    innerRunRan = false;
    EXPECT_TRUE(runCommand(CommandContext{overlayWindow()}, noteInnerRun)) << "the failed command is over";
    EXPECT_TRUE(innerRunRan);
  }
}

// Counts the overlay's paints while it is subclassed.
WNDPROC overlayOwnProc = nullptr;
int overlayPaints = 0;

LRESULT CALLBACK countPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) ++overlayPaints;
  return CallWindowProcA(overlayOwnProc, window, message, wParam, lParam);
}

TEST_F(RunControl, ARepaintLostToAValidationWithoutPaintIsAskedForAgain) {
  pump();
  overlayOwnProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(overlayWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countPaints)));
  requestRepaint();
  ValidateRect(overlayWindow(), nullptr);
  ASSERT_FALSE(repaintPending()) << "the validation took the pending paint away";
  requestRepaint();  // merged into the one that is gone
  overlayPaints = 0;
  repaintNow();
  EXPECT_EQ(overlayPaints, 1) << "the dispatch's paint at once still paints";
  requestRepaint();
  EXPECT_TRUE(repaintPending()) << "later requests are not merged into nothing";
  pump();
  SetWindowLongPtrA(overlayWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(overlayOwnProc));
}

// The panels painted into a bitmap the way the overlay paints them.
struct Picture {
  int width = 480, height = 340;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture paintPanels(const std::function<void(HDC)>& draw) {
  Picture picture;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  RECT all = {0, 0, picture.width, picture.height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  HFONT font = overlayFont();
  HGDIOBJ previousFont = SelectObject(dc, font);
  draw(dc);
  SelectObject(dc, previousFont);
  DeleteObject(font);
  SelectObject(dc, previous);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  GetDIBits(dc, bitmap, 0, picture.height, picture.pixels.data(), &info, DIB_RGB_COLORS);
  for (std::uint32_t& p : picture.pixels) p &= 0xFFFFFF;
  DeleteObject(bitmap);
  DeleteDC(dc);
  return picture;
}

const std::uint32_t white = 0xFFFFFF, red = 0xFF0000, black = 0x000000;

// Colours found inside a box of the picture.
std::vector<std::uint32_t> coloursIn(const Picture& p, int x0, int y0, int x1, int y1) {
  std::vector<std::uint32_t> found;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (std::find(found.begin(), found.end(), p.at(x, y)) == found.end()) found.push_back(p.at(x, y));
  return found;
}

bool only(const std::vector<std::uint32_t>& colours, std::uint32_t c) {
  return colours.size() == 1 && colours[0] == c;
}

TEST_F(RunControl, MarksSitAtTheirPixels) {
  struct Mode {
    RunMode mode;
    bool paused;
  };
  for (const Mode m : {Mode{RunMode::Free, false}, Mode{RunMode::Free, true}, Mode{RunMode::Playing, true},
                       Mode{RunMode::Recording, false}, Mode{RunMode::Playing, false}}) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(m.mode)) + " paused " + std::to_string(m.paused));
    setRunMode(m.mode);
    setPaused(m.paused);
    const Picture p = paintPanels(drawPanels);
    // Pause bars: 8 x 32 at x 404 and 420, white between and around.
    const std::uint32_t bar = m.paused ? red : white;
    EXPECT_TRUE(only(coloursIn(p, 404, 300, 412, 332), bar));
    EXPECT_TRUE(only(coloursIn(p, 420, 300, 428, 332), bar));
    EXPECT_TRUE(only(coloursIn(p, 412, 300, 420, 332), white));
    EXPECT_TRUE(only(coloursIn(p, 400, 296, 404, 336), white));
    EXPECT_TRUE(only(coloursIn(p, 404, 332, 428, 336), white));
    // Triangle (436,302) (436,330) (462,316): solid near its base and centre, white past its tip and corners.
    const bool playing = m.mode == RunMode::Playing, recording = m.mode == RunMode::Recording;
    EXPECT_EQ(p.at(438, 304), playing ? red : white);
    EXPECT_EQ(p.at(445, 316), playing || recording ? red : white);
    EXPECT_EQ(p.at(460, 316), playing ? red : recording ? red : white);
    EXPECT_EQ(p.at(465, 316), white);
    // Circle in the box (434,302) 28 x 28: its corners stay white, its edge midpoints are red.
    EXPECT_EQ(p.at(436, 304), playing ? red : white) << "box corner: only the triangle reaches it";
    EXPECT_EQ(p.at(459, 304), white);
    EXPECT_EQ(p.at(459, 328), white);
    EXPECT_EQ(p.at(448, 304), recording ? red : playing ? white : white);
    EXPECT_EQ(p.at(448, 328), recording ? red : white);
    EXPECT_TRUE(only(coloursIn(p, 464, 296, 480, 336), white));
  }
}

TEST_F(RunControl, InputDisplayColoursPressRedHoldBlackReleaseNothing) {
  setRunMode(RunMode::Free);
  setPaused(false);
  // Left Press, Right Hold, Up Release, Down Repress, Z Press, X Release, C Hold.
  setLivePad(PadWord(3u | 1u << 2 | 0u << 4 | 2u << 6 | 3u << 8 | 0u << 10 | 1u << 12));
  const Picture p = paintPanels(drawPanels);
  const char* labels[padButtonCount] = {"<", ">", "^", "v", "1", "2", "3"};
  const COLORREF colours[padButtonCount] = {RGB(255, 0, 0), 0, 0, 0, RGB(255, 0, 0), 0, 0};
  const bool drawn[padButtonCount] = {true, true, false, true, true, false, true};
  // The labels drawn by hand in their colours at (8 i, 300), the Release ones (Up, X) left out: the row must match
  // pixel for pixel (glyphs may reach into their neighbours' boxes, so the row is compared whole).
  const Picture reference = paintPanels([&](HDC dc) {
    for (int i = 0; i < padButtonCount; ++i)
      if (drawn[i]) drawText(dc, 8 * i, 300, labels[i], colours[i]);
  });
  int differing = 0;
  for (int y = 298; y < 320; ++y) {  // below the frame line (282, 16 high)
    for (int x = 0; x < 120; ++x) differing += p.at(x, y) != reference.at(x, y);
  }
  EXPECT_EQ(differing, 0);
  // And the reference holds what it should: pure red ink around the Press labels, pure black around the
  // Hold and Repress ones, and no red there.
  for (int i = 0; i < padButtonCount; ++i) {
    SCOPED_TRACE(i);
    int redInk = 0, blackInk = 0;
    for (int y = 300; y < 316; ++y) {
      for (int x = 8 * i + 2; x < 8 * i + 6; ++x) {
        redInk += reference.at(x, y) == red;
        blackInk += reference.at(x, y) == black;
      }
    }
    if (colours[i] == RGB(255, 0, 0)) {
      EXPECT_GT(redInk, 0);
    }
    if (drawn[i] && colours[i] == 0) {
      EXPECT_GT(blackInk, 0);
      EXPECT_EQ(redInk, 0);
    }
  }
}

// Refuses the creation of the overlay's window, as another program's hook or a shortage of window handles can.
LRESULT CALLBACK refuseOverlayWindow(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    char name[64] = {};
    GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
    if (lstrcmpA(name, "QZV_MIRELUND_UI") == 0) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(OverlayStartUp, AWindowThatCannotBeMadeLeavesNoClassBehind) {
  HHOOK refuse = SetWindowsHookExA(WH_CBT, refuseOverlayWindow, nullptr, GetCurrentThreadId());
  ASSERT_NE(refuse, nullptr);
  EXPECT_FALSE(createOverlay("first try"));
  EXPECT_EQ(overlayWindow(), nullptr);
  UnhookWindowsHookEx(refuse);
  WNDCLASSEXA info = {};
  info.cbSize = sizeof info;
  EXPECT_FALSE(GetClassInfoExA(libraryModule(), "QZV_MIRELUND_UI", &info)) << "the class is still registered";
  // The next load of the library registers the class again and makes its window.
  ASSERT_TRUE(createOverlay("second try"));
  EXPECT_NE(overlayWindow(), nullptr);
  destroyOverlay();
}

}  // namespace
