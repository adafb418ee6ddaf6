// The game link of the real library inside the stand-in game. The launcher loads the built
// mirelund.dll (or the probe agent, on the same game-link code) into the game; real keys and clicks
// come from X through xdotool; what the game saw is read from its shared record.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "standin/standinWorld.h"
#include "tests/host/hostRig.h"
#include "tests/ingame/probeShared.h"
#include "tests/support/memoryPages.h"
#include "tests/support/standinProcess.h"
#include "tests/support/windowsPath.h"
#include "tests/support/xinput.h"

namespace {

// Waits like waitFor, but keeps this thread's own windows answering while it does.
bool waitPumping(const std::function<bool()>& predicate, DWORD timeoutMs = 5000) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (predicate()) return true;
    if (GetTickCount() - start >= timeoutMs) return predicate();
    Sleep(2);
  }
}

// Lets the game run 300 more loop passes, so that input already on its way to it has been taken: X input
// reaches the game only as its own thread takes its messages, so it is counted in the game's passes.
void settle(const StandinShared* s) {
  const uint32_t passes = s->loopPasses;
  if (!waitPumping([&] { return s->loopPasses >= passes + 300; }, 10000))
    ADD_FAILURE() << "the game ran " << s->loopPasses - passes << " loop passes in 10 s";
}

// Whether an event since the event number `from` matches.
bool anyEventSince(const StandinShared* s, uint32_t from,
                   const std::function<bool(const StandinEvent&)>& match) {
  const uint32_t count = s->eventCount;
  for (uint32_t i = from; i < count; ++i) {
    if (count - i > STANDIN_EVENTS) continue;
    if (match(s->events[i % STANDIN_EVENTS])) return true;
  }
  return false;
}

// A key message the game took from its queue, from the keyboard; the tool's are sent, with a keyboard's
// lParam too.
bool realKeySeen(const StandinShared* s, uint32_t from, uint32_t virtualKey, uint32_t kind) {
  return anyEventSince(
      s, from, [&](const StandinEvent& e) { return e.kind == kind && e.a == virtualKey && e.c == 0; });
}

bool sentKeySeen(const StandinShared* s, uint32_t from, uint32_t virtualKey, uint32_t kind) {
  return anyEventSince(
      s, from, [&](const StandinEvent& e) { return e.kind == kind && e.a == virtualKey && e.c == 1; });
}

// The game window turning active: WM_ACTIVATE other than WA_INACTIVE, or WM_NCACTIVATE drawing the active caption.
bool activationSince(const StandinShared* s, uint32_t from) {
  return anyEventSince(s, from, [](const StandinEvent& e) {
    if (e.kind != StandinEventActivate) return false;
    return (e.a == WM_ACTIVATE && LOWORD(e.b) != WA_INACTIVE) || (e.a == WM_NCACTIVATE && e.b != 0);
  });
}

std::string describeEvents(const StandinShared* s, uint32_t from) {
  std::string text;
  const uint32_t count = s->eventCount;
  if (count - from > STANDIN_EVENTS) from = count - STANDIN_EVENTS;
  for (uint32_t i = from; i < count && text.size() < 2000; ++i) {
    const StandinEvent& e = s->events[i % STANDIN_EVENTS];
    if (e.kind == StandinEventClock || e.kind == StandinEventTick) continue;
    char line[80];
    std::snprintf(line, sizeof line, " [kind %u a 0x%x b 0x%x c 0x%x]", e.kind, e.a, e.b, e.c);
    text += line;
  }
  return text.empty() ? " (none)" : text;
}

// The overlay, waited for with this process's own windows pumped.
HWND waitForOverlayPumping(DWORD pid) {
  HWND overlay = nullptr;
  waitPumping([&] { return (overlay = overlayOf(pid)) != nullptr; }, 10000);
  return overlay;
}

// A window of this test process that can take the activation away from the game.
struct OtherWindow {
  HWND window = nullptr;
  OtherWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "IngameOther";
    RegisterClassA(&windowClass);
    window = CreateWindowA("IngameOther", "ingame other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 1000, 760, 200,
                           160, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~OtherWindow() {
    if (window) DestroyWindow(window);
  }
  // Asks again until the activation holds: a window just shown elsewhere may take it back once.
  bool activate() {
    for (int i = 0; i < 20; ++i) {
      SetForegroundWindow(window);
      if (!waitPumping([&] { return GetForegroundWindow() == window; }, 250)) continue;
      // Whether it holds is a matter of real time: the window taking it back does so a moment later.
      const DWORD start = GetTickCount();
      waitPumping([&] { return GetTickCount() - start >= 150; });
      if (GetForegroundWindow() == window) return true;
    }
    return false;
  }
};

// The real library in a running stand-in game, loaded and unloaded by the launcher.
struct InGame : ::testing::Test {
  StandinProcess game;
  std::string xid;

  void SetUp() override {
    if (!haveXdotool()) GTEST_SKIP() << "needs Wine's X11 driver and /usr/bin/xdotool";
    ASSERT_TRUE(startStandin("--reads 1 --sleep 1 --pos 100,100", game));
    xid = xWindowOf(game.window);
    ASSERT_NE(xid, "0") << "no X window behind the game window";
  }
  void TearDown() override { closeStandin(game); }

  void load() {
    std::string output;
    ASSERT_EQ(runLauncher("--attach " + std::to_string(game.pid), output), 0u) << output;
    ASSERT_NE(waitForOverlayPumping(game.pid), nullptr);
    EXPECT_TRUE(messageBoxes(game.pid, nullptr).empty()) << "start-up reported a failure";
  }
  void unload() {
    std::string output;
    ASSERT_EQ(runLauncher("--unload " + std::to_string(game.pid), output), 0u) << output;
    ASSERT_FALSE(moduleLoaded(game.pid, "mirelund.dll"));
  }
  // Gives the X focus to a window; Wine turns it into the foreground window unless the activation is refused.
  void focus(HWND window) { ASSERT_TRUE(runXdotool("windowfocus --sync " + xWindowOf(window))); }
  void key(const char* name) { ASSERT_TRUE(runXdotool(std::string("key ") + name)); }
};

TEST_F(InGame, RealKeysDoNotReachTheHookedGameButTheKeysTheToolSendsDo) {
  const StandinShared* s = game.shared;

  // Unhooked, a real key reaches the game: the route works.
  focus(game.window);
  ASSERT_TRUE(waitPumping([&] { return GetForegroundWindow() == game.window; }))
      << "the X focus did not activate the game";
  uint32_t from = s->eventCount;
  key("q");
  ASSERT_TRUE(waitPumping([&] { return realKeySeen(s, from, 'Q', StandinEventKeyUp); }))
      << "a real key did not reach the unhooked game:" << describeEvents(s, from);

  load();
  if (HasFatalFailure()) return;
  HWND overlay = waitForOverlayPumping(game.pid);

  // Hooked: the X focus on the game window does not make it the foreground window, and the same real key goes nowhere in the game.
  focus(game.window);
  settle(s);
  EXPECT_NE(GetForegroundWindow(), game.window) << "the hooked game window became the foreground window";
  from = s->eventCount;
  key("q");
  settle(s);
  EXPECT_FALSE(realKeySeen(s, from, 'Q', StandinEventKeyDown)) << describeEvents(s, from);
  EXPECT_FALSE(realKeySeen(s, from, 'Q', StandinEventKeyUp)) << describeEvents(s, from);

  // A real Z typed into the overlay toggles the pad's Z: the game gets the tool's key-down, then its key-up, and no real key.
  focus(overlay);
  ASSERT_TRUE(waitPumping([&] { return GetForegroundWindow() == overlay; }))
      << "the overlay did not take the focus";
  from = s->eventCount;
  key("z");
  EXPECT_TRUE(waitPumping([&] { return sentKeySeen(s, from, 'Z', StandinEventKeyDown); }))
      << "the tool's key-down did not reach the game:" << describeEvents(s, from);
  EXPECT_TRUE(waitPumping([&] { return (s->keysHeld >> StandinZ) & 1u; }));
  key("z");
  EXPECT_TRUE(waitPumping([&] { return sentKeySeen(s, from, 'Z', StandinEventKeyUp); }))
      << "the tool's key-up did not reach the game:" << describeEvents(s, from);
  settle(s);
  EXPECT_EQ((s->keysHeld >> StandinZ) & 1u, 0u);
  EXPECT_FALSE(realKeySeen(s, from, 'Z', StandinEventKeyDown)) << describeEvents(s, from);
  EXPECT_FALSE(realKeySeen(s, from, 'Z', StandinEventKeyUp)) << describeEvents(s, from);

  // Unloaded (the hooks are removed), the same real key reaches the game again.
  unload();
  if (HasFatalFailure()) return;
  focus(game.window);
  ASSERT_TRUE(waitPumping([&] { return GetForegroundWindow() == game.window; }))
      << "the unhooked game was not activated";
  from = s->eventCount;
  key("q");
  EXPECT_TRUE(waitPumping([&] {
    return realKeySeen(s, from, 'Q', StandinEventKeyDown) && realKeySeen(s, from, 'Q', StandinEventKeyUp);
  })) << "a real key did not reach the game after the unload:"
      << describeEvents(s, from);
}

TEST_F(InGame, ARealClickReachesTheHookedGameWithoutActivatingIt) {
  const StandinShared* s = game.shared;
  OtherWindow other;
  ASSERT_NE(other.window, nullptr);
  const DWORD gameThread = GetWindowThreadProcessId(game.window, nullptr);

  // A point of the game's client area that the overlay does not cover; a left click there does nothing to the game's menu.
  auto clickPoint = [&](HWND overlay, POINT& client) {
    RECT covered = {0, 0, 0, 0};
    if (overlay) GetWindowRect(overlay, &covered);
    const POINT candidates[] = {{600, 440}, {60, 440}, {600, 60}, {60, 60}, {320, 240}};
    for (POINT p : candidates) {
      POINT screen = p;
      ClientToScreen(game.window, &screen);
      if (!PtInRect(&covered, screen)) {
        client = p;
        return true;
      }
    }
    return false;
  };
  // xdotool places the pointer relative to the X window, which covers the whole window, frame included.
  auto clickGame = [&](POINT p, uint32_t& from) {
    RECT outer;
    ASSERT_TRUE(GetWindowRect(game.window, &outer));
    POINT screen = p;
    ClientToScreen(game.window, &screen);
    from = s->eventCount;
    ASSERT_TRUE(runXdotool("mousemove --window " + xid + " " + std::to_string(screen.x - outer.left) + " " +
                           std::to_string(screen.y - outer.top) + " click 1"));
    const uint32_t point = static_cast<uint32_t>(p.y) << 16 | static_cast<uint32_t>(p.x);
    ASSERT_TRUE(waitPumping([&] {
      return anyEventSince(s, from, [&](const StandinEvent& e) {
        return e.kind == StandinEventMouse && e.a == WM_LBUTTONUP && e.b == point;
      });
    })) << "the real click did not reach the game at its client point:"
        << describeEvents(s, from);
  };

  // Unhooked, the click activates the game: the three signs of it show here first.
  POINT p;
  ASSERT_TRUE(clickPoint(nullptr, p));
  ASSERT_TRUE(other.activate());
  uint32_t from = 0;
  clickGame(p, from);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(waitPumping([&] { return GetForegroundWindow() == game.window; }))
      << "an unhooked click did not activate";
  EXPECT_TRUE(waitPumping([&] { return activationSince(s, from); })) << describeEvents(s, from);

  // The game's thread must let go of its activation before the hooks go on: it hears of losing the
  // foreground through its own queue, a while later, and once hooked it can change its active window no
  // more (the activation hook refuses a deactivation too).
  const auto gameThreadActive = [&] {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(gameThread, &info) ? info.hwndActive : nullptr;
  };
  ASSERT_TRUE(other.activate());
  ASSERT_TRUE(waitPumping([&] { return gameThreadActive() != game.window; }))
      << "the game's window stayed active after another window took the foreground";

  load();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(clickPoint(waitForOverlayPumping(game.pid), p)) << "the overlay covers every candidate point";
  ASSERT_TRUE(other.activate());
  clickGame(p, from);
  if (HasFatalFailure()) return;
  settle(s);
  // Under Wine the click still takes the foreground from the other window; the game's thread then
  // refuses the activation, so no window is left active (the foreground reads as null).
  HWND foreground = GetForegroundWindow();
  EXPECT_NE(foreground, game.window) << "the click activated the hooked game";
  std::printf("foreground after the hooked click: %p (other window %p)\n", static_cast<void*>(foreground),
              static_cast<void*>(other.window));
  EXPECT_FALSE(activationSince(s, from)) << describeEvents(s, from);
  EXPECT_NE(gameThreadActive(), game.window) << "the game's thread holds its window as the active one";
  unload();
}

// What the probe agent read inside the game, compared with what the game itself published.
struct ProbeCase {
  const char* name;
  bool
      atStageStart;  // reset to the stage's title card (player at x = 2880, ticks stopped), else paused mid-stage
  bool searchFinds;  // searchPlayerObject finds the player record
  bool writeRand;    // then writeRand(newRand)
};

// Reads near the first unreadable page after the game's image, and whether each must succeed.
struct BoundaryRead {
  int32_t offset;
  uint32_t size;
  bool ok;
};
const BoundaryRead boundaryReads[PROBE_READS] = {{-8, 8, true},  {-4, 4, true},  {-1, 1, true},
                                                 {-4, 8, false}, {-1, 2, false}, {0, 4, false}};

std::ostream& operator<<(std::ostream& out, const ProbeCase& c) { return out << c.name; }

struct ProbeInGame : ::testing::TestWithParam<ProbeCase> {
  StandinProcess game;
  HANDLE section = nullptr;
  ProbeShared* record = nullptr;

  void SetUp() override { ASSERT_TRUE(startStandin("--reads 1 --stage 3 --rand 0x2468ACE --sleep 1", game)); }
  void TearDown() override {
    if (record) UnmapViewOfFile(record);
    if (section) CloseHandle(section);
    closeStandin(game);
  }

  void createRecord() {
    const std::string name = "Local\\mirelund-probe-" + std::to_string(game.pid);
    section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ProbeShared),
                                 name.c_str());
    ASSERT_NE(section, nullptr);
    record = static_cast<ProbeShared*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(ProbeShared)));
    ASSERT_NE(record, nullptr);
    std::memset(record, 0, sizeof *record);
  }
  std::string agent(const char* verb) {
    std::string output;
    const DWORD code = runLauncher(
        "--dll \"" + windowsPathOf(PROBE_AGENT_DLL) + "\" " + verb + " " + std::to_string(game.pid), output);
    return code == 0 ? std::string() : "exit " + std::to_string(code) + ": " + output;
  }
  bool readGame(uint32_t address, void* out, size_t n) {
    SIZE_T got = 0;
    return ReadProcessMemory(game.process, reinterpret_cast<void*>(static_cast<uintptr_t>(address)), out, n,
                             &got) &&
           got == n;
  }
};

TEST_P(ProbeInGame, TheLibrarysProbeReadsTheGamesOwnValuesInsideItsProcess) {
  const ProbeCase& c = GetParam();
  const StandinShared* s = game.shared;
  ASSERT_TRUE(waitFor([&] { return s->tick >= 40; }, 10000)) << "the game did not run its ticks";
  // Stop the ticks so that the game's values hold still: the menu, and with it the stage's restart.
  sendGameClick(game.window, true, 550, 260);
  ASSERT_EQ(s->screen, uint32_t(StandinScreenMenu));
  if (c.atStageStart) {
    sendGameClick(game.window, false, 550, 260);
    sendGameClick(game.window, false, 270, 255);
    ASSERT_EQ(s->screen, uint32_t(StandinScreenTitle));
    ASSERT_EQ(s->x, 2880.0);
  } else {
    ASSERT_NE(s->x, 2880.0) << "the player has not moved: the case shows nothing";
  }

  createRecord();
  if (HasFatalFailure()) return;
  record->playerAddress = c.searchFinds ? 0 : s->playerAddress;
  record->writeRand = c.writeRand ? 1 : 0;
  record->newRand = 0x13579BDFu;
  for (unsigned i = 0; i < PROBE_READS; ++i) {
    record->reads[i].offset = boundaryReads[i].offset;
    record->reads[i].size = boundaryReads[i].size;
  }
  record->magic = PROBE_MAGIC;
  const uint32_t randBefore = s->rand;
  const int threadsBefore = threadCount(game.pid);

  ASSERT_EQ(agent("--attach"), "");
  ASSERT_TRUE(waitFor([&] { return record->done == 1; }, 10000)) << "the agent wrote no result";
  const ProbeShared r = *record;

  // It ran on a thread of its own, neither the game's nor the one that loaded it.
  EXPECT_NE(r.agentThread, r.entryThread);
  EXPECT_NE(r.agentThread, GetWindowThreadProcessId(game.window, nullptr));

  EXPECT_EQ(r.searchFound, c.searchFinds ? 1u : 0u);
  if (c.searchFinds) {
    EXPECT_EQ(r.searchAddress, s->playerAddress);
  }
  EXPECT_EQ(r.usedPlayer, s->playerAddress);
  EXPECT_EQ(r.stageAt, s->stageAddress);
  EXPECT_EQ(r.randAt, s->randAddress);
  EXPECT_EQ(r.stage, 3u);
  EXPECT_EQ(r.stage, s->stage);
  EXPECT_EQ(r.rand, randBefore);
  EXPECT_EQ(r.snapRand, randBefore);
  EXPECT_EQ(r.snapX, s->x);
  EXPECT_EQ(r.snapY, s->y);
  EXPECT_EQ(r.snapVx, s->vx);
  EXPECT_EQ(r.snapVy, s->vy);

  EXPECT_EQ(r.shiki, s->shikiAddress);
  StandinShiki shiki;
  ASSERT_TRUE(readGame(s->shikiAddress, &shiki, sizeof shiki));
  EXPECT_EQ(r.shikiMode, s->shikiMode);
  EXPECT_EQ(r.shikiTimer, s->shikiTimer);
  EXPECT_EQ(r.shikiX, shiki.x);
  EXPECT_EQ(r.shikiY, shiki.y);
  EXPECT_EQ(r.shikiVx, shiki.vx);
  EXPECT_EQ(r.shikiVy, shiki.vy);
  EXPECT_EQ(r.shikiTimerExtra, shiki.timerExtra);
  EXPECT_EQ(r.shikiOb, shiki.ob);

  // The image's end and the first unreadable page after it, as seen from outside.
  EXPECT_EQ(r.imageBase, 0x00400000u);
  MEMORY_BASIC_INFORMATION info;
  uintptr_t at = r.imageBase;
  while (VirtualQueryEx(game.process, reinterpret_cast<void*>(at), &info, sizeof info) == sizeof info &&
         info.State != MEM_FREE && reinterpret_cast<uintptr_t>(info.AllocationBase) == r.imageBase)
    at = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
  EXPECT_EQ(r.imageEnd, at);
  while (VirtualQueryEx(game.process, reinterpret_cast<void*>(at), &info, sizeof info) == sizeof info &&
         readableRegion(info))
    at = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
  EXPECT_EQ(r.boundary, at);
  ASSERT_EQ(VirtualQueryEx(game.process, reinterpret_cast<void*>(at), &info, sizeof info), sizeof info);
  EXPECT_FALSE(readableRegion(info));
  std::printf("image 0x%08x..0x%08x, first unreadable page 0x%08x (state 0x%lx protect 0x%lx)\n", r.imageBase,
              r.imageEnd, r.boundary, static_cast<unsigned long>(info.State),
              static_cast<unsigned long>(info.Protect));
  for (unsigned i = 0; i < PROBE_READS; ++i) {
    const BoundaryRead& want = boundaryReads[i];
    const ProbeRead& got = r.reads[i];
    SCOPED_TRACE("read of " + std::to_string(want.size) + " at first unreadable page " +
                 std::to_string(want.offset));
    EXPECT_EQ(got.ok, want.ok ? 1u : 0u);
    if (!want.ok) {
      // Wine's bare ReadProcessMemory would have read this range as zeros; Windows refuses it.
      std::printf("  %+d size %u: probe refused, bare ReadProcessMemory %s\n", want.offset, want.size,
                  got.rawOk ? "succeeded" : "failed");
      continue;
    }
    unsigned char outside[8] = {};
    ASSERT_TRUE(readGame(r.boundary + want.offset, outside, want.size));
    EXPECT_EQ(std::memcmp(got.bytes, outside, want.size), 0);
  }

  if (c.writeRand) {
    EXPECT_EQ(r.randAfterWrite, record->newRand);
    EXPECT_TRUE(waitFor([&] { return s->rand == record->newRand; }, 2000))
        << "the game's record shows 0x" << std::hex << s->rand;
    // The game goes on from the written value: its next tick draws from it.
    const uint32_t lastTick = s->tick;
    sendGameClick(game.window, false, 550, 330);
    ASSERT_EQ(s->screen, uint32_t(StandinScreenPlaying));
    ASSERT_TRUE(waitFor([&] { return s->historyCount > lastTick; }, 5000));
    StandinTick next;
    ASSERT_TRUE(historyTick(s, lastTick + 1, next));
    EXPECT_EQ(next.rand, nextRand(record->newRand));
  } else {
    EXPECT_EQ(s->rand, randBefore);
  }

  // The agent's thread has ended, and the library unloads and leaves the game running.
  EXPECT_TRUE(waitFor([&] { return threadCount(game.pid) == threadsBefore; }, 5000));
  EXPECT_EQ(agent("--unload"), "");
  EXPECT_FALSE(moduleLoaded(game.pid, "probeAgent.dll"));
  const uint32_t passes = s->loopPasses;
  EXPECT_TRUE(waitFor([&] { return s->loopPasses > passes + 10; }, 3000)) << "the game stopped";
  EXPECT_EQ(WaitForSingleObject(game.process, 0), WAIT_TIMEOUT);
}

const ProbeCase probeCases[] = {
    {"AtStageStart", true, true, false},
    {"PausedMidStageWritesRand", false, false, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, ProbeInGame, ::testing::ValuesIn(probeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                           return std::string(info.param.name);
                         });

// A game whose window and its thread are gone once the tool creates its overlay:
// the window found at start-up cannot be hooked, which start-up reports and survives.
TEST(InGameStartUp, AGameWindowGoneBeforeTheHooksAreSetShowsTheSetHookBoxAndRunsOn) {
  const std::string exe = windowsPathOf(REBUILDING_GAME_EXE);
  std::string commandLine = "\"" + exe + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(
      CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  struct Ender {
    HANDLE process;
    ~Ender() {
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
  } ender{pi.hProcess};
  const DWORD pid = pi.dwProcessId;
  HWND first = nullptr;
  ASSERT_TRUE(waitPumping(
      [&] {
        std::vector<HWND> w = windowsOf(pid, nullptr, "rebuilding game");
        first = w.empty() ? nullptr : w.front();
        return first && IsWindowVisible(first) && GetForegroundWindow() == first;
      },
      10000))
      << "the game did not show an active window";

  std::string output;
  ASSERT_EQ(runLauncher("--attach " + std::to_string(pid), output), 0u) << output;
  HWND box = nullptr;
  ASSERT_TRUE(waitPumping(
      [&] {
        std::vector<HWND> boxes = messageBoxes(pid, "m");
        box = boxes.empty() ? nullptr : boxes.front();
        return box != nullptr;
      },
      10000))
      << "no box captioned \"m\"; boxes of the game: " << messageBoxes(pid, nullptr).size();
  EXPECT_NE(staticTexts(box).find("setHook() failed"), std::string::npos) << staticTexts(box);
  EXPECT_FALSE(IsWindow(first)) << "the found window is still there: the case shows nothing";
  EXPECT_TRUE(waitPumping([&] {
    for (HWND w : windowsOf(pid, nullptr, "rebuilding game"))
      if (w != first && IsWindowVisible(w)) return true;
    return false;
  })) << "the game did not show its new window";
  EXPECT_EQ(messageBoxes(pid, "mirelund").size(), 0u) << "start-up reported a failure of its own";

  // The tool runs on: its overlay stays, and it unloads as usual.
  ASSERT_TRUE(dismiss(box));
  HWND overlay = waitForOverlayPumping(pid);
  ASSERT_NE(overlay, nullptr);
  // Answering from its loop, the tool's thread has left start-up and the box behind without another box.
  EXPECT_TRUE(overlayAnswers(overlay)) << "the tool's thread does not take its messages";
  EXPECT_TRUE(messageBoxes(pid, nullptr).empty());
  EXPECT_EQ(runLauncher("--unload " + std::to_string(pid), output), 0u) << output;
  EXPECT_FALSE(moduleLoaded(pid, "mirelund.dll"));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT) << "the game died";
}

}  // namespace
