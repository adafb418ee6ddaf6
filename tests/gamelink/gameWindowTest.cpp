// The game window, the hooks and the injected messages, against a real window: a thread of this test
// owns it and pumps messages as a game would, and the real keyboard and mouse events come from X
// (xdotool under Wine's X11 driver), not from messages the test posts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xinput.h"
#include "gamelink/gameWindow.h"

namespace {

// One message as the game's window procedure (or the game loop's peek) saw it.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool sent;    // sent from another thread (waited for or notified), not taken from the queue
  bool peeked;  // seen by the loop's PeekMessage(PM_NOREMOVE), not by the window procedure
};

const UINT runOnGameThread = WM_APP + 1;

// The stand-in for the game's thread: a hidden window, the visible game window, another hidden window,
// all created before findGameWindow runs; a loop that first peeks at keys without taking them, then
// takes and dispatches everything, as a game's PeekMessage loop does.
struct GameThread {
  std::thread thread;
  HWND hiddenBefore = nullptr, game = nullptr, hiddenAfter = nullptr, other = nullptr;
  bool hiddenPrecedesGame = false;  // a hidden window of this process came first in EnumWindows
  bool found = false;               // findGameWindow's result
  std::atomic<unsigned> passes{0};
  std::mutex lock;
  std::vector<Seen> seen;

  void record(const Seen& s) {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(s);
  }
  std::vector<Seen> since(std::size_t from) {
    std::lock_guard<std::mutex> hold(lock);
    return std::vector<Seen>(seen.begin() + std::min(from, seen.size()), seen.end());
  }
  std::size_t mark() {
    std::lock_guard<std::mutex> hold(lock);
    return seen.size();
  }
  void run(const std::function<void()>& what) {
    SendMessageA(game, runOnGameThread, 0, reinterpret_cast<LPARAM>(&what));
  }
};

GameThread* gameThread = nullptr;

bool recorded(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_ACTIVATE ||
         message == WM_MOUSEACTIVATE;
}

LRESULT CALLBACK gameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == runOnGameThread) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
  }
  if (gameThread && window == gameThread->game && recorded(message))
    gameThread->record(
        {message, wParam, lParam, (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY)) != 0, false});
  return DefWindowProcA(window, message, wParam, lParam);
}

BOOL CALLBACK noteOrder(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  if (window == gameThread->game) return FALSE;
  if (!IsWindowVisible(window)) gameThread->hiddenPrecedesGame = true;
  return TRUE;
}

void gameLoop(GameThread* g, HANDLE ready) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = gameProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "mirelundTestGame";
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassA(&windowClass);
  const std::string title = "mirelund gamelink test " + std::to_string(GetCurrentProcessId());
  g->hiddenBefore = CreateWindowA("mirelundTestGame", "hidden before", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
  g->game = CreateWindowA("mirelundTestGame", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400,
                          340, nullptr, nullptr, windowClass.hInstance, nullptr);
  g->hiddenAfter = CreateWindowA("mirelundTestGame", "hidden after", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, windowClass.hInstance, nullptr);
  SetEvent(ready);
  for (;;) {
    MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG m;
    if (PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE))
      g->record({m.message, m.wParam, m.lParam, false, true});
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) return;
      DispatchMessageA(&m);
    }
    ++g->passes;
  }
}

// Starts the game thread once per process and lets findGameWindow look at its windows.
GameThread& theGame() {
  if (gameThread) return *gameThread;
  gameThread = new GameThread;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  gameThread->thread = std::thread(gameLoop, gameThread, ready);
  gameThread->thread.detach();
  WaitForSingleObject(ready, 10000);
  CloseHandle(ready);
  EnumWindows(noteOrder, 0);
  gameThread->found = findGameWindow();
  return *gameThread;
}

template <typename Pred>
bool waitFor(Pred pred, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    Sleep(10);
  }
  return pred();
}

// Lets the game loop run a few more passes, so that anything already queued has been taken.
void settle(GameThread& g) {
  const unsigned start = g.passes.load();
  waitFor([&] { return g.passes.load() >= start + 5; });
}

bool hasQueued(const std::vector<Seen>& seen, UINT message, WPARAM wParam) {
  for (const Seen& s : seen)
    if (!s.peeked && !s.sent && s.message == message && (wParam == 0 || s.wParam == wParam)) return true;
  return false;
}

bool hasPeeked(const std::vector<Seen>& seen, UINT message, WPARAM wParam) {
  for (const Seen& s : seen)
    if (s.peeked && s.message == message && s.wParam == wParam) return true;
  return false;
}

std::string describe(const std::vector<Seen>& seen) {
  std::string text = "seen:";
  char line[96];
  for (const Seen& s : seen) {
    std::snprintf(line, sizeof line, " [msg 0x%x wParam 0x%x lParam 0x%lx%s%s]", s.message,
                  unsigned(s.wParam), static_cast<unsigned long>(s.lParam), s.sent ? " sent" : "",
                  s.peeked ? " peeked" : "");
    text += line;
  }
  return text;
}

class RealInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    GameThread& g = theGame();
    ASSERT_TRUE(g.found);
    xid = xWindowOf(g.game);
    ASSERT_NE(xid, "0") << "no X window behind the game window";
  }
  void TearDown() override { EXPECT_TRUE(unsetHook()); }

  void focusGame() {
    GameThread& g = theGame();
    g.run([&] {
      SetForegroundWindow(g.game);
      SetFocus(g.game);
    });
    ASSERT_TRUE(runXdotool("windowfocus --sync " + xid));
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == g.game; }));
  }

  std::string xid;
};

TEST(FindGameWindow, takesTheFirstVisibleWindowOfTheProcessAndKeepsIt) {
  GameThread& g = theGame();
  ASSERT_TRUE(g.hiddenPrecedesGame) << "no hidden window came first: the case shows nothing";
  EXPECT_TRUE(g.found);
  EXPECT_EQ(gameWindow(), g.game);
  // A visible window made later, and so first in the enumeration now, does not replace it.
  HWND later = CreateWindowA("STATIC", "later", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(findGameWindow());
  EXPECT_EQ(gameWindow(), g.game);
  DestroyWindow(later);
}

TEST(Hooks, unsetWithNothingSetIsTrueAndSetThenUnsetPairs) {
  GameThread& g = theGame();
  ASSERT_TRUE(g.found);
  EXPECT_FALSE(hooksInstalled());
  EXPECT_TRUE(unsetHook());
  EXPECT_FALSE(hooksInstalled());
  ASSERT_TRUE(setHook());
  EXPECT_TRUE(hooksInstalled());
  EXPECT_TRUE(unsetHook());
  EXPECT_FALSE(hooksInstalled());
  EXPECT_TRUE(unsetHook());
}

// A hook taken away behind the tool's back (by another program, or by the system with its thread), so
// that the tool's own removal of it fails for real.
class HookGoneAlready : public ::testing::TestWithParam<bool> {};

TEST_P(HookGoneAlready, aRemovalThatFailsForgetsTheHookThatWentAndKeepsTheOther) {
  const bool keyboardGone = GetParam();
  GameThread& g = theGame();
  ASSERT_TRUE(g.found);
  ASSERT_TRUE(setHook());
  const HookHandles set = recordedHooks();
  ASSERT_TRUE(set.keyboard && set.activation);
  ASSERT_TRUE(UnhookWindowsHookEx(keyboardGone ? set.keyboard : set.activation));

  EXPECT_FALSE(unsetHook());
  const HookHandles left = recordedHooks();
  if (keyboardGone) {
    // The first removal failed: nothing was removed, both stay recorded.
    EXPECT_EQ(left.keyboard, set.keyboard);
    EXPECT_EQ(left.activation, set.activation);
    EXPECT_TRUE(UnhookWindowsHookEx(set.activation)) << "the activation hook was still in";
  } else {
    EXPECT_EQ(left.keyboard, nullptr) << "the keyboard hook went and is forgotten";
    EXPECT_FALSE(hooksInstalled());
    EXPECT_FALSE(UnhookWindowsHookEx(set.keyboard)) << "the keyboard hook is really gone";
    EXPECT_EQ(left.activation, set.activation) << "the hook whose removal failed stays recorded";
  }
  // A recorded hook that cannot be removed is never dropped for a new pair.
  EXPECT_FALSE(setHook());
  EXPECT_EQ(recordedHooks().activation, set.activation);
}

INSTANTIATE_TEST_SUITE_P(Hooks, HookGoneAlready, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "keyboardHook" : "activationHook");
                         });

struct ClickCase {
  bool left;
  std::uint32_t x, y;
  std::uint32_t packed;
};

TEST(Messages, clicksSendMoveDownUpWithThePackedPoint) {
  GameThread& g = theGame();
  ASSERT_TRUE(g.found);
  const ClickCase cases[] = {
      {true, 270, 255, (255u << 16) | 270u}, {false, 270, 255, (255u << 16) | 270u}, {true, 0, 0, 0},
      {false, 65535, 65535, 0xFFFFFFFFu},    {true, 1, 65535, 0xFFFF0001u},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(std::string(c.left ? "left" : "right") + " " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    const std::size_t from = g.mark();
    if (c.left)
      clickLeft(c.x, c.y);
    else
      clickRight(c.x, c.y);
    std::vector<Seen> got;
    for (const Seen& s : g.since(from))
      if (s.sent) got.push_back(s);
    const UINT expected[3] = {WM_MOUSEMOVE, UINT(c.left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN),
                              UINT(c.left ? WM_LBUTTONUP : WM_RBUTTONUP)};
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(got[i].message, expected[i]);
      EXPECT_EQ(got[i].wParam, 0u);
      EXPECT_EQ(static_cast<std::uint32_t>(got[i].lParam), c.packed);
    }
  }
}

// The seven buttons' keys as a keyboard (set 1 scan codes) sends them.
struct KeyCase {
  std::uint32_t virtualKey;
  std::uint32_t down, up;  // the lParam of its WM_KEYDOWN and WM_KEYUP
};

const KeyCase keyboardKeys[] = {
    {VK_LEFT, 0x014B0001u, 0xC14B0001u}, {VK_RIGHT, 0x014D0001u, 0xC14D0001u},
    {VK_UP, 0x01480001u, 0xC1480001u},   {VK_DOWN, 0x01500001u, 0xC1500001u},
    {'Z', 0x002C0001u, 0xC02C0001u},     {'X', 0x002D0001u, 0xC02D0001u},
    {'C', 0x002E0001u, 0xC02E0001u},
};

// Many games take the key from lParam's scan code and extended bit: every key message carries a keyboard's,
// whether sent alone or in a batch.
TEST(Messages, keysCarryTheLParamOfAKeyboardsKeys) {
  GameThread& g = theGame();
  ASSERT_TRUE(g.found);
  for (const KeyCase& c : keyboardKeys) {
    SCOPED_TRACE("key " + std::to_string(c.virtualKey));
    const std::size_t from = g.mark();
    sendKeyDown(c.virtualKey);
    sendKeyUp(c.virtualKey);
    const KeyMessage batch[2] = {{true, c.virtualKey}, {false, c.virtualKey}};
    sendKeys(batch, 2);
    const std::vector<Seen> keys = g.since(from);
    ASSERT_EQ(keys.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const bool down = i % 2 == 0;
      EXPECT_TRUE(keys[i].sent);
      EXPECT_EQ(keys[i].message, static_cast<UINT>(down ? WM_KEYDOWN : WM_KEYUP));
      EXPECT_EQ(keys[i].wParam, c.virtualKey);
      EXPECT_EQ(static_cast<std::uint32_t>(keys[i].lParam), down ? c.down : c.up) << "message " << i;
    }
  }
}

// A frame's keys go as one batch, all but the last notified: the game's thread must handle them in the order
// sent, every one before the last send returns, also when its queue already holds messages posted to it and
// messages sent to it by another of its threads.
TEST(Messages, aKeyBatchIsHandledInTheOrderSentBeforeItsLastSendReturnsWhateverWaitsInTheQueue) {
  GameThread& g = theGame();
  ASSERT_TRUE(g.found);
  const KeyMessage batch[] = {{false, VK_LEFT}, {true, VK_LEFT},  {true, VK_RIGHT}, {false, 'Z'},
                              {true, 'Z'},      {false, VK_DOWN}, {true, 'X'},      {false, 'C'}};
  const int count = sizeof batch / sizeof batch[0];
  const std::size_t from = g.mark();
  // The game's thread is held inside a sent message while the others pile up behind it.
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    g.run([&] {
      SetEvent(held);
      WaitForSingleObject(release, 10000);
    });
  });
  ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
  for (LPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(PostMessageA(g.game, WM_KEYDOWN, 'P', i));
  std::thread otherGameThread([&] {
    for (LPARAM i = 1; i <= 3; ++i) SendNotifyMessageA(g.game, WM_KEYUP, 'N', i);
  });
  otherGameThread.join();
  std::size_t seenAtReturn = 0;
  std::atomic<bool> returned{false};
  std::thread tool([&] {
    sendKeys(batch, count);
    seenAtReturn = g.mark();
    returned = true;
  });
  // The batch cannot be handled while the thread is held: it has not returned.
  Sleep(200);
  EXPECT_FALSE(returned.load()) << "the last send returned before the game's thread took the batch";
  SetEvent(release);
  tool.join();
  holder.join();
  CloseHandle(release);
  CloseHandle(held);
  settle(g);

  const std::vector<Seen> seen = g.since(from);
  std::vector<std::size_t> batchAt, otherAt, postedAt;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    if (s.peeked) continue;
    if (s.wParam == 'P') {
      postedAt.push_back(i);
    } else if (s.wParam == 'N') {
      otherAt.push_back(i);
    } else if (s.sent) {
      batchAt.push_back(i);
    }
  }
  ASSERT_EQ(batchAt.size(), static_cast<std::size_t>(count)) << describe(seen);
  for (int k = 0; k < count; ++k) {
    const Seen& s = seen[batchAt[k]];
    EXPECT_EQ(s.message, static_cast<UINT>(batch[k].down ? WM_KEYDOWN : WM_KEYUP)) << "batch key " << k;
    EXPECT_EQ(s.wParam, batch[k].virtualKey) << "batch key " << k;
    // A keyboard's lParam (the exact bits are checked on their own above): its repeat count and scan code.
    EXPECT_EQ(s.lParam & 0xFFFF, 1) << "batch key " << k;
    EXPECT_EQ((s.lParam >> 16) & 0xFF,
              static_cast<LPARAM>(MapVirtualKeyA(batch[k].virtualKey, MAPVK_VK_TO_VSC) & 0xFF))
        << "batch key " << k;
  }
  EXPECT_GT(seenAtReturn, from + batchAt.back()) << "the last send returned before every key was handled";
  EXPECT_EQ(otherAt.size(), 3u) << describe(seen);
  EXPECT_EQ(postedAt.size(), 3u) << describe(seen);
  for (std::size_t at : otherAt) EXPECT_LT(at, batchAt.front()) << "sent earlier, handled earlier";
}

TEST_F(RealInputTest, hookedGameSeesNoRealKeysButEverySentKeyAndPeeksStillSeeThem) {
  GameThread& g = theGame();
  focusGame();
  if (HasFatalFailure()) return;

  // Unhooked, a real key reaches the window: the route the hooked case relies on works.
  std::size_t from = g.mark();
  ASSERT_TRUE(runXdotool("key q"));
  ASSERT_TRUE(waitFor([&] { return hasQueued(g.since(from), WM_KEYUP, 'Q'); }))
      << "a real key did not arrive";

  ASSERT_TRUE(setHook());
  ASSERT_TRUE(hooksInstalled());
  from = g.mark();
  ASSERT_TRUE(runXdotool("key w"));
  // The peek that leaves the key queued sees it, so it arrived; taking it throws it away.
  EXPECT_TRUE(waitFor([&] {
    return hasPeeked(g.since(from), WM_KEYDOWN, 'W') && hasPeeked(g.since(from), WM_KEYUP, 'W');
  })) << describe(g.since(from));
  settle(g);
  EXPECT_FALSE(hasQueued(g.since(from), WM_KEYDOWN, 'W')) << describe(g.since(from));
  EXPECT_FALSE(hasQueued(g.since(from), WM_KEYUP, 'W')) << describe(g.since(from));

  from = g.mark();
  sendKeyDown('X');
  sendKeyUp('X');
  std::vector<Seen> sent;
  for (const Seen& s : g.since(from))
    if (s.sent) sent.push_back(s);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(sent[1].message, static_cast<UINT>(WM_KEYUP));

  // Unhooked again, real keys come through again.
  ASSERT_TRUE(unsetHook());
  from = g.mark();
  ASSERT_TRUE(runXdotool("key e"));
  EXPECT_TRUE(waitFor([&] { return hasQueued(g.since(from), WM_KEYUP, 'E'); }));
}

TEST_F(RealInputTest, hookedGameWindowIsNotActivatedByARealClick) {
  GameThread& g = theGame();
  g.run([&] {
    if (!g.other)
      g.other = CreateWindowA("mirelundTestGame", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 200,
                              200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  });
  ASSERT_NE(g.other, nullptr);
  ASSERT_EQ(gameWindow(), g.game);
  auto activateOther = [&] {
    g.run([&] { SetForegroundWindow(g.other); });
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == g.other; }));
  };
  const std::string click = "mousemove --window " + xid + " 60 60 click 1";

  // Unhooked, the click activates the game window.
  activateOther();
  if (HasFatalFailure()) return;
  std::size_t from = g.mark();
  ASSERT_TRUE(runXdotool(click));
  ASSERT_TRUE(waitFor([&] { return hasQueued(g.since(from), WM_LBUTTONUP, 0); }))
      << "a real click did not arrive";
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == g.game; }))
      << "an unhooked click did not activate";

  activateOther();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(setHook());
  from = g.mark();
  ASSERT_TRUE(runXdotool(click));
  ASSERT_TRUE(waitFor([&] { return hasQueued(g.since(from), WM_LBUTTONUP, 0); }))
      << "a real click did not arrive";
  settle(g);
  EXPECT_EQ(GetForegroundWindow(), g.other);
  for (const Seen& s : g.since(from))
    EXPECT_FALSE(s.message == WM_ACTIVATE && LOWORD(s.wParam) != WA_INACTIVE)
        << "the game window was activated";
}

}  // namespace
