// The stand-in game's portable parts: simulation, tick schedule, menu, command line.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin/standinArgs.h"
#include "standin/standinClock.h"
#include "standin/standinMenu.h"
#include "standin/standinShared.h"
#include "standin/standinWorld.h"

namespace {

// Windows virtual-key codes for the arrow keys; Up, 0x26, appears as a bare number further down.
// Letter keys have their uppercase ASCII code, so 'Z' and 'X' can be passed directly.
const uint32_t vkLeft = 0x25, vkRight = 0x27, vkDown = 0x28;

// Keys for tick i of a fixed script: walk right, jump twice, run left, let go.
uint32_t scriptedKeys(uint32_t i) {
  // The half-open ranges overlap and their bits are OR-ed: tick 95 gives Right and Z, tick 205
  // gives Left, X and Down. Ticks 120 to 149 and everything from 260 on give 0, so a 400-tick run
  // ends with 140 ticks without keys.
  uint32_t k = 0;
  if (i < 120) k |= buttonBitOfKey(vkRight);
  if ((i >= 30 && i < 34) || (i >= 90 && i < 100)) k |= buttonBitOfKey('Z');
  if (i >= 150 && i < 260) k |= buttonBitOfKey(vkLeft) | buttonBitOfKey('X');
  if (i >= 200 && i < 210) k |= buttonBitOfKey(vkDown);
  return k;
}

// The outcome of a run: the last world and the last random value. The world holds addresses into
// itself, so compare two runs with sameWorld or samePlayer, not with a plain memcmp.
struct ScriptRun {
  StandinWorld world;
  uint32_t rand;
};

ScriptRun runScript(uint32_t stage, uint32_t rand, uint32_t ticks, uint32_t noise) {
  ScriptRun r;
  startStage(r.world, stage);
  r.rand = rand;
  // Each tick's random value feeds the next, so the order of ticks matters. Noise 0 passes 0 on
  // every tick; any other start value changes per tick, so 5 gives 5, 6, 7 and so on.
  for (uint32_t i = 0; i < ticks; ++i)
    r.rand = tickWorld(r.world, stage, r.rand, scriptedKeys(i), noise ? noise + i : 0);
  return r;
}

// Bitwise equality of two worlds apart from the links, which hold each world's own addresses.
bool sameWorld(StandinWorld a, StandinWorld b) {
  // Both worlds are taken by value, so blanking the links here leaves the caller's worlds intact.
  a.player.shikiLink = b.player.shikiLink = 0;
  a.shikiSlot = b.shikiSlot = 0;
  return memcmp(&a, &b, sizeof a) == 0;
}

// Compares the first 32 bytes of the player record and the random value, and needs both to match.
// The link at offset 168 lies outside that range, so no blanking is needed.
bool samePlayer(const ScriptRun& a, const ScriptRun& b) {
  return memcmp(&a.world.player, &b.world.player, 32) == 0 && a.rand == b.rand;
}

TEST(StandinWorld, StageStartsAtTheSearchedPositionWithTheShikiChainLinked) {
  StandinWorld w;
  startStage(w, 4);
  // Exact comparison is intended: a double holds 2880 and 400 exactly, and the record is found in
  // memory by searching for the value 2880.0.
  EXPECT_EQ(w.player.x, 2880.0);
  EXPECT_EQ(w.player.y, 400.0);
  EXPECT_EQ(w.player.vx, 0.0);
  EXPECT_EQ(w.player.vy, 0.0);
  EXPECT_EQ(w.stageTick, 0u);
  // The chain the tool walks: record + 168 -> slot -> shiki object.
  uint32_t link;
  // Reads the link by its byte offset instead of its field name, because code outside the process
  // knows just the offset. A field added ahead of the link would move it and break that walk.
  memcpy(&link, reinterpret_cast<const unsigned char*>(&w.player) + 168, 4);
  // The links are 32 bits wide, so they can hold a whole address only where pointers are four
  // bytes; other builds skip these two checks.
  if (sizeof(void*) == 4) {
    EXPECT_EQ(link, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&w.shikiSlot)));
    EXPECT_EQ(w.shikiSlot, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&w.shiki)));
  }
  EXPECT_EQ(w.shiki.mode, 0u);
  EXPECT_EQ(w.shiki.timer, 0u);
  // If the two shared an x at the start, a memory search for 2880.0 would hit twice and could not
  // tell the player apart.
  EXPECT_NE(w.shiki.x, w.player.x);
}

TEST(StandinWorld, SameStageRandAndKeysGiveTheSameBitsAndEachInputMatters) {
  // 400 ticks run past the script's last key at tick 259. The two equal runs are compared as whole
  // worlds; each later run changes one argument of this one, so a difference can be put down to
  // that argument.
  ScriptRun a = runScript(2, 777, 400, 0);
  ScriptRun b = runScript(2, 777, 400, 0);
  EXPECT_TRUE(sameWorld(a.world, b.world));
  EXPECT_EQ(a.rand, b.rand);
  EXPECT_FALSE(samePlayer(a, runScript(2, 778, 400, 0))) << "the random value must drive the physics";
  EXPECT_FALSE(samePlayer(a, runScript(3, 777, 400, 0))) << "the stage must matter";
  EXPECT_FALSE(samePlayer(a, runScript(2, 777, 400, 5))) << "real-time noise must desynchronise";
}

// A game that reads lParam knows its buttons by scan code and extended bit: the arrows only with the bit (the
// keypad's 4, 6, 8 and 2 share their codes), the letters only without it.
TEST(StandinWorld, ScanCodesNameTheSameButtonsAsTheirKeys) {
  struct Row {
    uint32_t scanCode;
    bool extended;
    uint32_t bit;
  };
  // An expected bit of 0 means no button. 0x4B and 0x48 lose their meaning without the extended
  // bit, 0x2C loses its meaning with it, and 0x00 and 0x10 belong to no button.
  const Row rows[] = {
      {0x4B, true, buttonBitOfKey(vkLeft)},
      {0x4D, true, buttonBitOfKey(vkRight)},
      {0x48, true, buttonBitOfKey(0x26)},
      {0x50, true, buttonBitOfKey(vkDown)},
      {0x2C, false, buttonBitOfKey('Z')},
      {0x2D, false, buttonBitOfKey('X')},
      {0x2E, false, buttonBitOfKey('C')},
      {0x4B, false, 0},
      {0x48, false, 0},
      {0x2C, true, 0},
      {0x00, false, 0},
      {0x00, true, 0},
      {0x10, false, 0},
  };
  for (const Row& row : rows) {
    // The trace prints the code in decimal, so a failure for 0x4B shows as 75.
    SCOPED_TRACE(std::to_string(row.scanCode) + (row.extended ? " extended" : ""));
    EXPECT_EQ(buttonBitOfScanCode(row.scanCode, row.extended), row.bit);
  }
}

TEST(StandinWorld, KeysMoveThePlayerTheirWay) {
  struct Row {
    const char* name;
    uint32_t keys;
    // With 0, x is not checked at all, since the gusts may push a jumping player sideways.
    int dir;        // expected sign of x - 2880 after the run
    bool airborne;  // left the floor at some point
  };
  const Row rows[] = {
      {"right", buttonBitOfKey(vkRight), +1, false},
      {"left", buttonBitOfKey(vkLeft), -1, false},
      {"run left", buttonBitOfKey(vkLeft) | buttonBitOfKey('X'), -1, false},
      {"jump", buttonBitOfKey('Z'), 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StandinWorld w;
    startStage(w, 1);
    uint32_t r = 0;  // zero gusts are small; 60 ticks of walking beat them
    bool leftFloor = false;
    // y grows downwards, so the smallest y is the top of the jump. The jump row must get above
    // 350, which is 50 over the floor at 400.
    double lowestY = w.player.y;
    for (int i = 0; i < 60; ++i) {
      r = tickWorld(w, 1, r, row.keys, 0);
      if (!w.player.onFloor) leftFloor = true;
      if (w.player.y < lowestY) lowestY = w.player.y;
    }
    EXPECT_EQ(leftFloor, row.airborne);
    if (row.dir > 0) {
      EXPECT_GT(w.player.x, 2880.0 + 100);
    } else if (row.dir < 0) {
      EXPECT_LT(w.player.x, 2880.0 - 100);
    }
    if (row.airborne) {
      EXPECT_LT(lowestY, 400.0 - 50);
    }
    EXPECT_LE(w.player.y, 400.0);
  }
  StandinWorld w;
  startStage(w, 1);
  // Both runs start from the same stage and the same random value, so X is the one input that
  // differs. r has to be set back to 5 before the second run because the first has advanced it.
  uint32_t r = 5;
  for (int i = 0; i < 60; ++i) r = tickWorld(w, 1, r, buttonBitOfKey(vkRight) | buttonBitOfKey('X'), 0);
  StandinWorld walk;
  startStage(walk, 1);
  r = 5;
  for (int i = 0; i < 60; ++i) r = tickWorld(walk, 1, r, buttonBitOfKey(vkRight), 0);
  EXPECT_GT(w.player.x, walk.player.x) << "X runs faster than walking";
  EXPECT_EQ(buttonBitOfKey('C'), 1u << StandinC);
  // A key without a button gives 0, so OR-ing it into a key mask changes nothing.
  EXPECT_EQ(buttonBitOfKey('A'), 0u);
}

TEST(StandinWorld, ShikiCyclesItsModesOnItsTimerAndRestartRestoresTheStart) {
  StandinWorld w;
  startStage(w, 1);
  uint32_t r = 99;
  std::set<uint32_t> modes;
  uint32_t lastOb = 0, obChanges = 0;
  for (int i = 0; i < 1000; ++i) {
    r = tickWorld(w, 1, r, scriptedKeys(static_cast<uint32_t>(i)), 0);
    modes.insert(w.shiki.mode);
    // ASSERT stops at the first bad tick; EXPECT could report the same fault up to a thousand
    // times.
    ASSERT_LT(w.shiki.mode, 4u);
    // A mode lasts 48 ticks plus an extra of -4 to 3, so 44 to 51. The extra can be negative,
    // hence the cast that keeps the comparison signed.
    ASSERT_LT(static_cast<int>(w.shiki.timer), 48 + w.shiki.timerExtra);
    ASSERT_GE(w.shiki.timerExtra, -4);
    ASSERT_LE(w.shiki.timerExtra, 3);
    ASSERT_LE(w.shiki.ob, 30u);
    if (w.shiki.ob != lastOb) ++obChanges;
    lastOb = w.shiki.ob;
  }
  EXPECT_EQ(modes.size(), 4u);
  // At the longest, 51 ticks a mode, 1000 ticks hold 19 complete modes; 18 leaves room for one
  // change that does not show in ob.
  EXPECT_GE(obChanges, 18u);  // about 1000 / 48 mode changes
  EXPECT_EQ(w.stageTick, 1000u);
  StandinWorld fresh;
  startStage(fresh, 1);
  // Restarts a world that has run 1000 ticks. startStage must set everything sameWorld compares,
  // or leftovers would make this world differ from the fresh one.
  startStage(w, 1);
  EXPECT_TRUE(sameWorld(w, fresh));
  // sameWorld blanks the links, so the restarted link needs its own check.
  EXPECT_EQ(w.player.shikiLink, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&w.shikiSlot)));
}

TEST(StandinClock, TurnsReadingsIntoTicks) {
  struct Step {
    uint32_t now;
    uint32_t ticks;
  };
  struct Row {
    const char* name;
    // The steps run in order on one clock, so each expected count depends on the readings before
    // it.
    std::vector<Step> steps;
    // Totals after the last step. A jump from 1000 to 11000 is 625 ticks of 16 ms: one runs and
    // 624 are dropped. Going back from 1000 to 900 counts once in backwards and makes 900 the new
    // base, so the next tick is due at 916.
    uint32_t backwards, dropped;
    // When set, a reading yields at most one tick. From base 1000, reading 1053 is three ticks and
    // 5 ms late: one runs, two are dropped, and the 5 ms are kept, so the next tick comes at 1064
    // and not at 1069.
    uint32_t noCatchUp = 0;
    // 0 keeps the default: up to four ticks a reading, with the rest still owed, so six late ticks
    // run as 4 and then 2. A set value drops the rest instead: with 2, five late ticks run two and
    // drop three.
    uint32_t catchUp = 0;
  };
  // Time is compared by wrapping 32-bit difference: from 0xFFFFFFF8 to 0x00000008 is 16 ms
  // forward, one tick, not a step back. A backlog of exactly 64 ticks is still worked off four at
  // a time with none dropped.
  const Row rows[] = {
      {"first reading only sets the base", {{1000, 0}, {1000, 0}}, 0, 0},
      {"one tick per 16 ms", {{1000, 0}, {1015, 0}, {1016, 1}, {1031, 0}, {1032, 1}}, 0, 0},
      {"catch-up is capped per pass",
       {{1000, 0}, {1000 + 16 * 6, 4}, {1000 + 16 * 6, 2}, {1000 + 16 * 6, 0}},
       0,
       0},
      {"backwards moves the base back", {{1000, 0}, {900, 0}, {915, 0}, {916, 1}}, 1, 0},
      {"a jump of ten seconds keeps one tick", {{1000, 0}, {11000, 1}, {11000, 0}, {11016, 1}}, 0, 624},
      {"the clock wraps", {{0xFFFFFFF8u, 0}, {0x00000008u, 1}, {0x00000017u, 0}, {0x00000018u, 1}}, 0, 0},
      {"exactly the backlog limit is caught up",
       {{0, 0}, {16 * 64, 4}, {16 * 64, 4}, {16 * 64, 4}, {16 * 64, 4}, {16 * 64, 4}},
       0,
       0},
      {"without catch-up one tick a reading, the late time dropped",
       {{1000, 0},
        {1000 + 16 * 3 + 5, 1},
        {1000 + 16 * 3 + 5, 0},
        {1000 + 16 * 4 - 1, 0},
        {1000 + 16 * 4, 1}},
       0,
       2,
       1},
      {"without catch-up a tick a reading still runs every tick",
       {{1000, 0}, {1016, 1}, {1032, 1}, {1047, 0}, {1048, 1}},
       0,
       0,
       1},
      {"a catch-up of two runs two and drops the rest",
       {{1000, 0},
        {1000 + 16 * 5 + 3, 2},
        {1000 + 16 * 5 + 3, 0},
        {1000 + 16 * 6 - 1, 0},
        {1000 + 16 * 6, 1}},
       0,
       3,
       0,
       2},
      {"a catch-up of two keeps up with two ticks a reading",
       {{1000, 0}, {1032, 2}, {1048, 1}, {1080, 2}},
       0,
       0,
       0,
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TickClock c = {};
    c.noCatchUp = row.noCatchUp;
    c.catchUp = row.catchUp;
    for (size_t i = 0; i < row.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      // dueTicks moves the clock on as well as answering, so it must be called exactly once per
      // step.
      EXPECT_EQ(dueTicks(c, row.steps[i].now), row.steps[i].ticks);
    }
    EXPECT_EQ(c.backwards, row.backwards);
    EXPECT_EQ(c.dropped, row.dropped);
  }
  TickClock c = {};
  dueTicks(c, 1000);
  // 100 ms is six ticks, of which four run and two stay owed. restartTicks has to forget both the
  // base and that debt; otherwise the reading of 5000 would yield a tick.
  EXPECT_EQ(dueTicks(c, 1100), 4u);
  restartTicks(c);
  EXPECT_EQ(dueTicks(c, 5000), 0u) << "after a restart the next reading is the new base";
  EXPECT_EQ(dueTicks(c, 5016), 1u);
}

struct Click {
  MenuButton button;
  int x, y;
};
// From the playing screen the first click does nothing, the right click opens the menu, and the
// next four lead through confirm, title and ready back to playing. From the menu the first two
// clicks both do nothing, so the same list works from either screen.
const Click resetClicks[] = {{MenuLeft, 270, 255}, {MenuRight, 550, 260}, {MenuLeft, 550, 260},
                             {MenuLeft, 270, 255}, {MenuLeft, 270, 255},  {MenuLeft, 270, 255}};

TEST(StandinMenu, TheResetClicksRestartOnceAndStartOnlyAtTheLastClick) {
  for (uint32_t from : {uint32_t(StandinScreenPlaying), uint32_t(StandinScreenMenu)}) {
    SCOPED_TRACE("from screen " + std::to_string(from));
    uint32_t screen = from;
    std::vector<MenuAction> actions;
    for (const Click& c : resetClicks) actions.push_back(clickMenu(screen, c.button, c.x, c.y));
    EXPECT_EQ(screen, uint32_t(StandinScreenPlaying));
    int restarts = 0;
    for (size_t i = 0; i < actions.size(); ++i) {
      if (actions[i] == MenuRestart) ++restarts;
      // The random value for the new run is written between the fifth and the last click, so an
      // earlier start would run ticks on the old value.
      if (i + 1 < actions.size()) {
        EXPECT_NE(actions[i], MenuBegin) << "click " << i << " started the stage early";
      }
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(actions[3], MenuRestart);
    EXPECT_EQ(actions.back(), MenuBegin);
  }
}

TEST(StandinMenu, ClicksOffTheItemsDoNothing) {
  struct Row {
    uint32_t screen;
    Click click;
  };
  // The points with x 479, x 199 and y 281 differ on one axis from points that do hit on the same
  // screens, so they check the items' edges. The right button works on the playing screen alone;
  // the other screens here ignore it.
  const Row rows[] = {
      {StandinScreenPlaying, {MenuLeft, 270, 255}},  {StandinScreenPlaying, {MenuLeft, 550, 260}},
      {StandinScreenMenu, {MenuLeft, 270, 255}},     {StandinScreenMenu, {MenuLeft, 479, 260}},
      {StandinScreenMenu, {MenuRight, 550, 260}},    {StandinScreenConfirm, {MenuLeft, 550, 260}},
      {StandinScreenConfirm, {MenuRight, 270, 255}}, {StandinScreenConfirm, {MenuLeft, 199, 255}},
      {StandinScreenTitle, {MenuLeft, 550, 260}},    {StandinScreenTitle, {MenuRight, 270, 255}},
      {StandinScreenReady, {MenuLeft, 270, 281}},    {StandinScreenReady, {MenuRight, 270, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("screen " + std::to_string(row.screen) + " click " + std::to_string(row.click.x) + "," +
                 std::to_string(row.click.y) + (row.click.button == MenuRight ? " right" : " left"));
    uint32_t screen = row.screen;
    EXPECT_EQ(clickMenu(screen, row.click.button, row.click.x, row.click.y), MenuNone);
    EXPECT_EQ(screen, row.screen);
  }
  // MenuBegin is returned for resuming as well as for starting after a restart, so a caller must
  // look for MenuRestart to know that the stage has to be set up again.
  uint32_t screen = StandinScreenConfirm;
  EXPECT_EQ(clickMenu(screen, MenuLeft, 420, 255), MenuBegin) << "\"no\" resumes without a restart";
  EXPECT_EQ(screen, uint32_t(StandinScreenPlaying));
  screen = StandinScreenMenu;
  EXPECT_EQ(clickMenu(screen, MenuLeft, 550, 330), MenuBegin) << "\"resume\"";
  EXPECT_EQ(screen, uint32_t(StandinScreenPlaying));
}

TEST(StandinArgs, ParsesTheOptions) {
  StandinOptions o;
  std::string error;
  ASSERT_TRUE(parseStandinArgs({}, o, error));
  EXPECT_EQ(o.order, StandinReadTickPump);
  EXPECT_EQ(o.reads, 1u);
  EXPECT_FALSE(o.judgeFirst);
  EXPECT_EQ(o.workUs, 0u);
  EXPECT_FALSE(o.clockThread);
  EXPECT_FALSE(o.noCatchUp);
  EXPECT_FALSE(o.keysFromScanCode);
  EXPECT_FALSE(o.loopThread);
  EXPECT_FALSE(o.neverIdle);
  EXPECT_EQ(o.catchUp, 0u);
  EXPECT_EQ(o.catchUpAfter, 0u);
  EXPECT_EQ(o.sleepMs, 0u);
  // Numbers may be decimal or 0x hex, so "0x10" is 16, and the random value must accept the full
  // 32-bit range up to 4294967295.
  ASSERT_TRUE(
      parseStandinArgs({"--order", "pump-first", "--reads", "3", "--sleep", "2", "--stage", "0x10", "--rand",
                        "4294967295", "--nondeterministic", "--max-seconds", "30", "--pos", "10,20"},
                       o, error))
      << error;
  EXPECT_EQ(o.order, StandinPumpReadTick);
  EXPECT_EQ(o.reads, 3u);
  EXPECT_EQ(o.sleepMs, 2u);
  EXPECT_EQ(o.stage, 16u);
  EXPECT_EQ(o.rand, 0xFFFFFFFFu);
  EXPECT_TRUE(o.nondeterministic);
  EXPECT_EQ(o.maxSeconds, 30u);
  EXPECT_TRUE(o.hasPos);
  EXPECT_EQ(o.posX, 10);
  EXPECT_EQ(o.posY, 20);

  ASSERT_TRUE(
      parseStandinArgs({"--order", "read-pump-tick", "--judge", "first", "--work", "300", "--clock-thread",
                        "0", "--thread-blits", "--no-catch-up", "--keys", "scan-code", "--loop-thread",
                        "--never-idle", "--catch-up", "3", "--catch-up-after", "150"},
                       o, error))
      << error;
  EXPECT_TRUE(o.keysFromScanCode);
  EXPECT_TRUE(o.loopThread);
  EXPECT_TRUE(o.neverIdle);
  EXPECT_EQ(o.order, StandinReadPumpTick);
  EXPECT_TRUE(o.judgeFirst);
  EXPECT_EQ(o.workUs, 300u);
  EXPECT_TRUE(o.clockThread);
  // 0 is a valid interval for the clock thread, so whether the thread runs has to be kept in a
  // separate flag.
  EXPECT_EQ(o.clockThreadMs, 0u);
  EXPECT_TRUE(o.threadBlits);
  EXPECT_TRUE(o.noCatchUp);
  EXPECT_EQ(o.catchUp, 3u);
  EXPECT_EQ(o.catchUpAfter, 150u);
  EXPECT_FALSE(o.shapeChanges);

  ASSERT_TRUE(parseStandinArgs({"--then-order", "read-pump-tick", "--then-reads", "3", "--then-after", "400"},
                               o, error))
      << error;
  EXPECT_TRUE(o.shapeChanges);
  EXPECT_EQ(o.thenAfter, 400u);
  EXPECT_EQ(o.thenOrder, StandinReadPumpTick);
  EXPECT_EQ(o.thenReads, 3u);
  // The same options object had read-pump-tick from the parse before. Finding the defaults again
  // shows that each successful parse starts afresh instead of adding to old values.
  EXPECT_EQ(o.order, StandinReadTickPump);
  EXPECT_EQ(o.reads, 1u);
  const std::pair<const char*, StandinLoopOrder> names[] = {{"tick-first", StandinReadTickPump},
                                                            {"read-tick-pump", StandinReadTickPump},
                                                            {"pump-first", StandinPumpReadTick},
                                                            {"pump-read-tick", StandinPumpReadTick},
                                                            {"read-pump-tick", StandinReadPumpTick}};
  for (const auto& name : names) {
    ASSERT_TRUE(parseStandinArgs({"--order", name.first}, o, error)) << name.first;
    EXPECT_EQ(o.order, name.second) << name.first;
  }
}

TEST(StandinArgs, RejectsBadArgumentsNamingThem) {
  struct Row {
    std::vector<std::string> args;
    // The option the message must mention, which is not always one that was given: --then-reads
    // without --then-after must name the missing --then-after.
    const char* named;
  };
  // Values just out of range sit beside malformed ones: 0 and 4 for reads, 0x100000000 as one more
  // than 32 bits hold, and "2x" and "1e3", which merely begin with a number. An empty value is
  // refused even if a valid option follows.
  const Row rows[] = {
      {{"--reads", "0"}, "--reads"},
      {{"--reads", "4"}, "--reads"},
      {{"--reads", "2x"}, "--reads"},
      {{"--order", "sideways"}, "--order"},
      {{"--sleep", "-1"}, "--sleep"},
      {{"--stage"}, "--stage"},
      {{"--rand", "0x100000000"}, "--rand"},
      {{"--pos", "10"}, "--pos"},
      {{"--max-seconds", "1e3"}, "--max-seconds"},
      {{"--bogus"}, "--bogus"},
      {{"--reads", "", "--stage", "1"}, "--reads"},
      {{"--judge", "middle"}, "--judge"},
      {{"--work", "10001"}, "--work"},
      {{"--clock-thread", "-1"}, "--clock-thread"},
      {{"--clock-thread"}, "--clock-thread"},
      {{"--keys", "scancode"}, "--keys"},
      {{"--keys"}, "--keys"},
      {{"--catch-up", "0"}, "--catch-up"},
      {{"--catch-up", "65"}, "--catch-up"},
      {{"--catch-up-after", "x"}, "--catch-up-after"},
      {{"--then-reads", "4", "--then-after", "1"}, "--then-reads"},
      {{"--then-order", "sideways", "--then-after", "1"}, "--then-order"},
      {{"--then-order", "read-pump-tick"}, "--then-after"},
      {{"--then-reads", "2"}, "--then-after"},
  };
  for (const Row& row : rows) {
    std::string joined;
    // The brackets make an empty argument visible, as in [--reads][][--stage][1].
    for (const std::string& a : row.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    StandinOptions o;
    // 2 differs from the default of 1, so the check below catches a reset to defaults as well as a
    // half-applied command line.
    o.reads = 2;
    std::string error;
    EXPECT_FALSE(parseStandinArgs(row.args, o, error));
    EXPECT_NE(error.find(row.named), std::string::npos) << error;
    EXPECT_EQ(o.reads, 2u) << "a refused command line leaves the options alone";
  }
}

}  // namespace
