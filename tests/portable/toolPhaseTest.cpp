#include "host/toolPhase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Op { Enter, Leave, Stop, Unload };

// One call and what the phase says after it.
struct Step {
  Op op;
  StartUpStep failed;  // Leave's argument
  bool entered;        // Enter's expected result
  ToolPhase phase;
  bool stopping;
  bool unloading;
};

struct Life {
  const char* name;
  std::vector<Step> steps;
  StartUpStep failedAtEnd;
};

constexpr StartUpStep none = StartUpStep::None;

const char* phaseName(ToolPhase phase) {
  static const char* const names[] = {"Loaded", "Starting", "Running", "Failed", "Stopping", "Unloaded"};
  return names[static_cast<int>(phase)];
}

// The phase is the process's and only goes forward: each life runs in a child process of its own, which
// ends 0 when every step said what it should, else 1 after naming the step.
[[noreturn]] void live(const Life& life) {
  if (toolPhase() != ToolPhase::Loaded || toolStopping()) {
    std::fprintf(stderr, "not Loaded at the start\n");
    std::exit(1);
  }
  for (std::size_t i = 0; i < life.steps.size(); ++i) {
    const Step& s = life.steps[i];
    bool entered = false;
    switch (s.op) {
      case Op::Enter: entered = enterStartUp(); break;
      case Op::Leave: leaveStartUp(s.failed); break;
      case Op::Stop: askToolToStop(); break;
      case Op::Unload: beginUnload(); break;
    }
    if ((s.op == Op::Enter && entered != s.entered) || toolPhase() != s.phase ||
        toolStopping() != s.stopping || toolUnloading() != s.unloading) {
      std::fprintf(stderr,
                   "step %zu: entered %d, phase %s, stopping %d, unloading %d; wanted %d, %s, %d, %d\n", i,
                   entered, phaseName(toolPhase()), toolStopping(), toolUnloading(), s.entered,
                   phaseName(s.phase), s.stopping, s.unloading);
      std::exit(1);
    }
  }
  if (failedStartUpStep() != life.failedAtEnd) {
    std::fprintf(stderr, "failed step %d, wanted %d\n", static_cast<int>(failedStartUpStep()),
                 static_cast<int>(life.failedAtEnd));
    std::exit(1);
  }
  std::exit(0);
}

TEST(ToolPhase, EveryWayThroughStartUpAndStoppingEndsInTheRightPhase) {
  using P = ToolPhase;
  const Life lives[] = {
      {"started, stopped, unloaded",
       {{Op::Enter, none, true, P::Starting, false, false},
        {Op::Enter, none, false, P::Starting, false, false},
        {Op::Leave, none, false, P::Running, false, false},
        {Op::Enter, none, false, P::Running, false, false},
        {Op::Stop, none, false, P::Stopping, true, false},
        {Op::Unload, none, false, P::Unloaded, true, true},
        {Op::Stop, none, false, P::Unloaded, true, true}},
       none},
      {"a failed start-up keeps its step and stops later",
       {{Op::Enter, none, true, P::Starting, false, false},
        {Op::Leave, StartUpStep::GameWindow, false, P::Failed, false, false},
        {Op::Enter, none, false, P::Failed, false, false},
        {Op::Stop, none, false, P::Stopping, true, false}},
       StartUpStep::GameWindow},
      {"a stop during start-up is told at once and taken when it ends",
       {{Op::Enter, none, true, P::Starting, false, false},
        {Op::Stop, none, false, P::Starting, true, false},
        {Op::Leave, none, false, P::Stopping, true, false}},
       none},
      {"an unload during a start-up that fails",
       {{Op::Enter, none, true, P::Starting, false, false},
        {Op::Unload, none, false, P::Starting, true, true},
        {Op::Stop, none, false, P::Starting, true, true},
        {Op::Leave, StartUpStep::Overlay, false, P::Unloaded, true, true}},
       StartUpStep::Overlay},
      {"a stop, then the unload, during start-up",
       {{Op::Enter, none, true, P::Starting, false, false},
        {Op::Stop, none, false, P::Starting, true, false},
        {Op::Unload, none, false, P::Starting, true, true},
        {Op::Leave, none, false, P::Unloaded, true, true}},
       none},
      {"a stop before start-up: it never begins",
       {{Op::Stop, none, false, P::Stopping, true, false},
        {Op::Enter, none, false, P::Stopping, true, false},
        {Op::Unload, none, false, P::Unloaded, true, true},
        {Op::Enter, none, false, P::Unloaded, true, true}},
       none},
      {"the unload before start-up",
       {{Op::Unload, none, false, P::Unloaded, true, true},
        {Op::Enter, none, false, P::Unloaded, true, true}},
       none},
  };
  for (const Life& life : lives) {
    SCOPED_TRACE(life.name);
    EXPECT_EXIT(live(life), ::testing::ExitedWithCode(0), "");
  }
}

TEST(ToolPhase, EveryStartUpStepHasWordsAndNoneHasNone) {
  EXPECT_EQ(std::string(startUpStepText(StartUpStep::None)), "");
  const StartUpStep steps[] = {StartUpStep::DebugHelp, StartUpStep::Imports, StartUpStep::GameWindow,
                               StartUpStep::ReplayDirectory, StartUpStep::Overlay};
  std::vector<std::string> seen;
  for (StartUpStep step : steps) {
    const std::string text = startUpStepText(step);
    EXPECT_FALSE(text.empty()) << static_cast<int>(step);
    for (const std::string& other : seen) EXPECT_NE(text, other);
    seen.push_back(text);
  }
}

}  // namespace
