// The built stand-in game under Wine, driven from outside with the messages the tool sends.
#include <gtest/gtest.h>

#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "standin/standinArgs.h"
#include "standin/standinShared.h"
#include "standin/standinWorld.h"
#include "tests/support/standinProcess.h"

namespace {

const uint32_t stageAddress = 0x00BFB8D8;
const uint32_t randAddress = 0x00B31EA4;

// Starts a game for one test and stops it at the end.
class Game : public ::testing::Test {
 protected:
  void TearDown() override {
    for (StandinProcess& g : games) closeStandin(g);
  }
  // The started game, or null (with a failure recorded) when it did not start.
  const StandinProcess* start(const std::string& args) {
    games.emplace_back();
    bool ok = startStandin(args, games.back());
    EXPECT_TRUE(ok) << "could not start the game with: " << args;
    return ok ? &games.back() : nullptr;
  }
  std::deque<StandinProcess> games;  // stable addresses while more are started
};

bool waitTicks(const StandinShared* s, uint32_t ticks) {
  return waitFor([&] { return s->tick >= ticks; }, 20000);
}

uint32_t readU32(HANDLE process, uint32_t address) {
  uint32_t v = 0xDEADBEEF;
  SIZE_T got = 0;
  ReadProcessMemory(process, reinterpret_cast<void*>(static_cast<uintptr_t>(address)), &v, 4, &got);
  return got == 4 ? v : 0xDEADBEEF;
}

// Re-simulates count ticks of a stage from its start, from global tick firstTick on, with the keys
// the game recorded, and compares each tick bit for bit. Returns "" or the first difference.
std::string replayDiff(const StandinShared* s, uint32_t stage, uint32_t rand, uint32_t firstTick,
                       uint32_t count, uint32_t* keyedTicks = nullptr) {
  StandinWorld w;
  startStage(w, stage);
  uint32_t keyed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    StandinTick t;
    if (!historyTick(s, firstTick + i, t))
      return "tick " + std::to_string(firstTick + i) + " not in the history";
    if (t.stageTick != i + 1)
      return "tick " + std::to_string(t.tick) + " has stageTick " + std::to_string(t.stageTick);
    rand = tickWorld(w, stage, rand, t.keys, 0);
    if (t.keys) ++keyed;
    if (t.rand != rand || memcmp(&t.x, &w.player.x, 8) || memcmp(&t.y, &w.player.y, 8) ||
        memcmp(&t.vx, &w.player.vx, 8) || memcmp(&t.vy, &w.player.vy, 8)) {
      return "stage tick " + std::to_string(i + 1) + " differs: game x=" + std::to_string(t.x) +
             " replay x=" + std::to_string(w.player.x);
    }
  }
  if (keyedTicks) *keyedTicks = keyed;
  return "";
}

TEST_F(Game, ShowsAWindowFittingTheClicksAndKeepsItsValuesAtTheFixedAddresses) {
  const StandinProcess* gp = start("--stage 7 --rand 0xC0FFEE --sleep 1");
  ASSERT_NE(gp, nullptr);
  const StandinProcess& g = *gp;
  const StandinShared* s = g.shared;
  ASSERT_TRUE(waitTicks(s, 20));
  EXPECT_TRUE(IsWindow(g.window));
  EXPECT_TRUE(IsWindowVisible(g.window));
  DWORD owner = 0;
  GetWindowThreadProcessId(g.window, &owner);
  EXPECT_EQ(owner, g.pid);
  EXPECT_EQ(GetParent(g.window), nullptr);
  RECT client;
  ASSERT_TRUE(GetClientRect(g.window, &client));
  EXPECT_GT(client.right, 550);
  EXPECT_GT(client.bottom, 260);
  EXPECT_GE(client.right, 640);
  EXPECT_GE(client.bottom, 400);

  EXPECT_EQ(s->pid, g.pid);
  EXPECT_EQ(s->stageAddress, stageAddress);
  EXPECT_EQ(s->randAddress, randAddress);
  EXPECT_EQ(readU32(g.process, stageAddress), 7u);
  EXPECT_GE(s->viewAddress, 0x05000000u);
  // The shiki chain as the tool walks it, read from the game's memory.
  uint32_t slot = readU32(g.process, s->playerAddress + 168);
  EXPECT_EQ(readU32(g.process, slot), s->shikiAddress);
  EXPECT_GT(s->blits, 0u);
  EXPECT_EQ(s->blitFailures, 0u);
  EXPECT_GT(s->activations, 0u) << "showing the window activates it; the record should say so";

  uint32_t code = stopStandin(games.back());
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(s->exitReason, 1u);
}

TEST(StandinExit, CommandLineErrorsExitWithTwoAndSayWhy) {
  struct Row {
    const char* args;
    uint32_t code;
    const char* inStderr;  // "" = stderr must be empty
  };
  const Row rows[] = {
      {"--reads 4", 2, "--reads"},
      {"--order backwards", 2, "--order"},
      {"--frobnicate", 2, "--frobnicate"},
      {"--stage", 2, "--stage"},
      {"--help", 0, ""},
      {"--max-seconds 1 --sleep 1", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    std::string err;
    EXPECT_EQ(runStandinToExit(row.args, err), row.code);
    if (*row.inStderr) {
      EXPECT_NE(err.find(row.inStderr), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// Loop shapes: the clock is read --reads times per pass, and the pass takes the time, runs the ticks due
// and pumps the messages in the order asked.
struct LoopRow {
  uint32_t reads;
  StandinLoopOrder order;
  const char* name;  // the --order value
};

void PrintTo(const LoopRow& row, std::ostream* os) {
  *os << "--reads " << row.reads << " --order " << row.name;
}

class GameLoop : public Game, public ::testing::WithParamInterface<LoopRow> {};

// The sequence numbers of the events of one kind logged in one loop pass.
std::vector<uint32_t> eventsInPass(const StandinShared* s, uint32_t kind, uint32_t pass) {
  std::vector<uint32_t> seqs;
  const uint32_t count = s->eventCount;
  for (uint32_t i = count > STANDIN_EVENTS ? count - STANDIN_EVENTS : 0; i < count; ++i) {
    const StandinEvent& e = s->events[i % STANDIN_EVENTS];
    if (e.kind == kind && e.pass == pass) seqs.push_back(e.seq);
  }
  return seqs;
}

TEST_P(GameLoop, ReadsTheClockAsToldAndPumpsAndTicksInTheOrderAsked) {
  const LoopRow row = GetParam();
  const StandinProcess* gp = start("--sleep 5 --reads " + std::to_string(row.reads) + " --order " + row.name);
  ASSERT_NE(gp, nullptr);
  const StandinProcess& g = *gp;
  const StandinShared* s = g.shared;
  EXPECT_EQ(s->readsPerPass, row.reads);
  EXPECT_EQ(s->loopOrder, uint32_t(row.order));
  EXPECT_EQ(s->pumpFirst, row.order == StandinPumpReadTick ? 1u : 0u);
  EXPECT_TRUE(
      waitFor([&] { return s->loopPasses > 20 && s->clockReads == row.reads * s->loopPasses; }, 10000))
      << "passes " << s->loopPasses << " reads " << s->clockReads;

  // Keys until one lands in a pass that also ran a tick (a third of the passes, with 5 ms sleeps).
  bool sawTickPass = false;
  for (int attempt = 0; attempt < 60 && !sawTickPass; ++attempt) {
    const bool down = attempt % 2 == 0;
    sendGameKey(g.window, 'C', down);
    const uint32_t count = s->eventCount;
    uint32_t keySeq = 0, keyPass = 0;
    for (uint32_t i = 0; i < count && i < STANDIN_EVENTS; ++i) {
      const StandinEvent& e = s->events[(count - 1 - i) % STANDIN_EVENTS];
      if (e.kind == (down ? StandinEventKeyDown : StandinEventKeyUp) && e.a == 'C') {
        keySeq = e.seq;
        keyPass = e.pass;
        break;
      }
    }
    ASSERT_NE(keySeq, 0u) << "key message not in the event ring";
    ASSERT_TRUE(waitFor([&] { return s->loopPasses > keyPass + 1; }, 5000));
    const std::vector<uint32_t> clocks = eventsInPass(s, StandinEventClock, keyPass);
    ASSERT_FALSE(clocks.empty()) << "no clock read recorded in the key's pass " << keyPass;
    if (row.order == StandinPumpReadTick) {
      EXPECT_GT(clocks.front(), keySeq) << "pump-read-tick reads the clock after the messages";
    } else {
      EXPECT_LT(clocks.back(), keySeq) << row.name << " reads the clock before the messages";
    }
    const std::vector<uint32_t> ticks = eventsInPass(s, StandinEventTick, keyPass);
    if (ticks.empty()) continue;
    sawTickPass = true;
    if (row.order == StandinReadTickPump) {
      EXPECT_LT(ticks.back(), keySeq) << "read-tick-pump runs the ticks before the messages";
    } else {
      EXPECT_GT(ticks.front(), keySeq) << row.name << " runs the ticks after the messages";
    }
  }
  EXPECT_TRUE(sawTickPass) << "no key landed in a pass that ran a tick";
  EXPECT_EQ(s->blitFailures, 0u);
}

std::string loopRowName(const ::testing::TestParamInfo<LoopRow>& info) {
  static const char* const orders[] = {"ReadTickPump", "PumpReadTick", "ReadPumpTick"};
  const bool alias = std::string(info.param.name).find("first") != std::string::npos;
  return "reads" + std::to_string(info.param.reads) + orders[info.param.order] + (alias ? "Alias" : "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, GameLoop,
                         ::testing::Values(LoopRow{1, StandinReadTickPump, "tick-first"},
                                           LoopRow{1, StandinPumpReadTick, "pump-first"},
                                           LoopRow{1, StandinReadPumpTick, "read-pump-tick"},
                                           LoopRow{2, StandinReadTickPump, "read-tick-pump"},
                                           LoopRow{3, StandinReadTickPump, "tick-first"},
                                           LoopRow{3, StandinPumpReadTick, "pump-read-tick"},
                                           LoopRow{3, StandinReadPumpTick, "read-pump-tick"}),
                         loopRowName);

// A game's timer or sound thread reads the clock on its own, and may draw too.
TEST_F(Game, ASecondThreadReadsTheClockAndBlitsOnItsOwn) {
  const StandinProcess* gp = start("--clock-thread 1 --thread-blits --sleep 1");
  ASSERT_NE(gp, nullptr);
  const StandinShared* s = gp->shared;
  EXPECT_TRUE(waitFor([&] { return s->threadClockReads > 50 && s->threadBlits > 50; }, 10000))
      << "clock reads " << s->threadClockReads << " blits " << s->threadBlits;
  const StandinProcess* plainp = start("--sleep 1");
  ASSERT_NE(plainp, nullptr);
  ASSERT_TRUE(waitFor([&] { return plainp->shared->loopPasses > 50; }, 10000));
  EXPECT_EQ(plainp->shared->threadClockReads, 0u) << "no second thread unless asked";
}

TEST_F(Game, RunsAreAFunctionOfStageRandAndKeysUnlessNondeterministic) {
  const StandinProcess* keyedp = start("--stage 3 --rand 4242 --sleep 1");
  ASSERT_NE(keyedp, nullptr);
  const StandinProcess& keyed = *keyedp;
  const StandinProcess* plainAp = start("--stage 3 --rand 4242 --sleep 1");
  ASSERT_NE(plainAp, nullptr);
  const StandinProcess& plainA = *plainAp;
  const StandinProcess* plainBp = start("--stage 3 --rand 4242 --sleep 1");
  ASSERT_NE(plainBp, nullptr);
  const StandinProcess& plainB = *plainBp;
  const StandinProcess* noisyp = start("--stage 3 --rand 4242 --sleep 1 --nondeterministic");
  ASSERT_NE(noisyp, nullptr);
  const StandinProcess& noisy = *noisyp;
  const StandinShared* k = keyed.shared;
  // Each key stays down for a number of ticks counted from when it was sent, however late that was.
  const auto keyFor = [&](uint32_t key, bool down, uint32_t ticks) {
    sendGameKey(keyed.window, key, down);
    return waitTicks(k, k->tick + ticks);
  };
  ASSERT_TRUE(waitTicks(k, 20));
  ASSERT_TRUE(keyFor(0x27, true, 30));  // Right
  ASSERT_TRUE(keyFor('Z', true, 6));
  ASSERT_TRUE(keyFor('Z', false, 20));
  ASSERT_TRUE(keyFor(0x27, false, 1));
  const uint32_t n = k->tick + 20;
  ASSERT_LE(n, uint32_t(STANDIN_HISTORY));
  for (const StandinProcess* g : {&keyed, &plainA, &plainB, &noisy}) ASSERT_TRUE(waitTicks(g->shared, n));

  EXPECT_EQ(replayDiff(k, 3, 4242, 1, n), "");
  uint32_t rightTicks = 0, zTicks = 0;
  for (uint32_t t = 1; t <= n; ++t) {
    StandinTick tick;
    ASSERT_TRUE(historyTick(k, t, tick));
    rightTicks += (tick.keys >> StandinRight) & 1u;
    zTicks += (tick.keys >> StandinZ) & 1u;
  }
  EXPECT_GE(rightTicks, 50u) << "the keys sent should show in the history";
  EXPECT_GE(zTicks, 4u);
  EXPECT_EQ(replayDiff(plainA.shared, 3, 4242, 1, n), "");
  for (uint32_t t = 1; t <= n; ++t) {
    StandinTick a, b;
    ASSERT_TRUE(historyTick(plainA.shared, t, a) && historyTick(plainB.shared, t, b));
    ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << "two runs without keys differ at tick " << t;
  }
  EXPECT_NE(replayDiff(noisy.shared, 3, 4242, 1, n), "") << "--nondeterministic must not replay";
  EXPECT_EQ(noisy.shared->nondeterministic, 1u);
}

uint32_t packed(uint32_t x, uint32_t y) { return y * 65536u + x; }

TEST_F(Game, TheResetClicksReturnToTheExactStageStartWithKeysLetGo) {
  const StandinProcess* gp = start("--stage 5 --rand 99 --sleep 1");
  ASSERT_NE(gp, nullptr);
  const StandinProcess& g = *gp;
  const StandinShared* s = g.shared;
  ASSERT_TRUE(waitTicks(s, 30));
  sendGameKey(g.window, 0x27, true);  // Right and Z held; no key-ups follow, as from the tool
  sendGameKey(g.window, 'Z', true);
  ASSERT_TRUE(waitTicks(s, 70));
  EXPECT_GT(s->x, 2880.0 + 50) << "the player should have moved before the reset";
  EXPECT_EQ(s->keysHeld, (1u << StandinRight) | (1u << StandinZ));

  struct Click {
    bool right;
    uint32_t x, y;
    uint32_t screenAfter;
  };
  const Click clicks[] = {{false, 270, 255, StandinScreenPlaying},
                          {true, 550, 260, StandinScreenMenu},
                          {false, 550, 260, StandinScreenConfirm},
                          {false, 270, 255, StandinScreenTitle},
                          {false, 270, 255, StandinScreenReady}};
  for (const Click& c : clicks) {
    SCOPED_TRACE("click at " + std::to_string(c.x) + "," + std::to_string(c.y));
    uint32_t events = s->eventCount;
    sendGameClick(g.window, c.right, c.x, c.y);
    EXPECT_EQ(s->screen, c.screenAfter);
    // The three messages of the click, each with the packed point and wParam 0.
    int seen = 0;
    for (uint32_t i = events; i < s->eventCount; ++i) {
      const StandinEvent& e = s->events[i % STANDIN_EVENTS];
      if (e.kind != StandinEventMouse) continue;
      EXPECT_EQ(e.b, packed(c.x, c.y));
      EXPECT_EQ(e.c, 0u);
      ++seen;
    }
    EXPECT_EQ(seen, 3);
    // The game goes through its loop between two clicks, as it does between the tool's.
    const uint32_t passes = s->loopPasses;
    ASSERT_TRUE(waitFor([&] { return s->loopPasses > passes + 20; }, 5000)) << "the game stopped";
  }
  EXPECT_EQ(s->resets, 1u);
  EXPECT_EQ(s->keysHeld, 0u);
  uint32_t readyTick = s->tick;
  // The game reads a clock 200 ms on, a dozen frames' worth; the stage must not run before the last click.
  const uint32_t readyClock = s->lastClock;
  ASSERT_TRUE(waitFor([&] { return s->lastClock - readyClock >= 200; }, 5000))
      << "the game stopped reading its clock";
  EXPECT_EQ(s->tick, readyTick);
  EXPECT_EQ(s->stageTick, 0u);
  EXPECT_EQ(s->x, 2880.0);
  EXPECT_EQ(s->y, 400.0);
  EXPECT_EQ(s->vx, 0.0);
  EXPECT_EQ(s->vy, 0.0);
  EXPECT_EQ(s->shikiMode, 0u);
  EXPECT_EQ(s->shikiTimer, 0u);

  // The tool's player search must find the record, and only it, at the stage start.
  std::vector<uint32_t> hits = findAlignedDoubles(g.process, 2880.0, 0x05000000);
  ASSERT_EQ(hits.size(), 1u) << "aligned 2880.0 found " << hits.size() << " times";
  EXPECT_EQ(hits[0], s->playerAddress);

  // The random value is not reset by the restart; the tool writes its own, at the fixed address.
  EXPECT_EQ(readU32(g.process, randAddress), s->rand);
  const uint32_t newRand = 0x1234567;
  SIZE_T written = 0;
  ASSERT_TRUE(WriteProcessMemory(g.process, reinterpret_cast<void*>(static_cast<uintptr_t>(randAddress)),
                                 &newRand, 4, &written));

  sendGameClick(g.window, false, 270, 255);
  EXPECT_EQ(s->screen, uint32_t(StandinScreenPlaying));
  ASSERT_TRUE(waitTicks(s, readyTick + 60));
  uint32_t keyedTicks = 1;
  EXPECT_EQ(replayDiff(s, 5, newRand, readyTick + 1, 60, &keyedTicks), "");
  EXPECT_EQ(keyedTicks, 0u) << "keys held before the reset must count as released";
  EXPECT_EQ(s->resets, 1u);
}

}  // namespace
