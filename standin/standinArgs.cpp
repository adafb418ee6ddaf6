/*
 * Turns the command line into a StandinOptions in one pass over the arguments: flags first, then
 * options that take the following argument as their value, then a check across options. Work is
 * done on a local copy, so the caller's options change only when the whole line is accepted;
 * otherwise error holds the text for the first problem found.
 */
#include "standin/standinArgs.h"

#include "overlay/numberText.h"
#include "standin/standinClock.h"

namespace {

// Decimal or 0x hexadecimal, the whole text, no sign, within [lo, hi].
bool parseNumber(const std::string& text, uint32_t lo, uint32_t hi, uint32_t& out) {
  uint32_t v = 0;
  // The bounds are inclusive, and out keeps its earlier value when the text is refused.
  if (!parseDecimalOrHex(text, v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Splits at the first comma, so "120,45" gives x 120 and y 45. Both halves must parse before x or
// y is written, and the limit of 10000 lets them fit an int.
bool parsePos(const std::string& text, int& x, int& y) {
  size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  uint32_t ux = 0, uy = 0;
  if (!parseNumber(text.substr(0, comma), 0, 10000, ux)) return false;
  if (!parseNumber(text.substr(comma + 1), 0, 10000, uy)) return false;
  x = static_cast<int>(ux);
  y = static_cast<int>(uy);
  return true;
}

}  // namespace

std::string standinUsage() {
  return "usage: mirelund-standin [--order read-tick-pump|pump-read-tick|read-pump-tick] [--reads 1..3]\n"
         "                        [--judge first|last] [--work US] [--clock-thread MS] [--thread-blits]\n"
         "                        [--sleep MS] [--no-catch-up] [--catch-up N] [--catch-up-after T]\n"
         "                        [--then-after T [--then-order ORDER] [--then-reads 1..3]]\n"
         "                        [--keys virtual-key|scan-code] [--loop-thread] [--never-idle]\n"
         "                        [--stage N] [--rand N] [--nondeterministic]\n"
         "                        [--max-seconds S] [--pos X,Y] [--help]\n"
         "  (tick-first and pump-first name the first two orders)\n";
}

// A repeated option overrides its earlier value. --help only sets its flag and parsing goes on, so
// a bad argument after it still makes the call fail.
bool parseStandinArgs(const std::vector<std::string>& args, StandinOptions& out, std::string& error) {
  StandinOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--nondeterministic") {
      o.nondeterministic = true;
      continue;
    }
    if (a == "--help") {
      o.help = true;
      continue;
    }
    if (a == "--thread-blits") {
      o.threadBlits = true;
      continue;
    }
    if (a == "--no-catch-up") {
      o.noCatchUp = true;
      continue;
    }
    if (a == "--loop-thread") {
      o.loopThread = true;
      continue;
    }
    if (a == "--never-idle") {
      o.neverIdle = true;
      continue;
    }
    // A new option with a value needs its name here and a branch of its own below, as the last
    // branch treats whatever reaches it as --pos.
    bool takesValue = a == "--order" || a == "--reads" || a == "--sleep" || a == "--stage" || a == "--rand" ||
                      a == "--max-seconds" || a == "--pos" || a == "--judge" || a == "--work" ||
                      a == "--clock-thread" || a == "--keys" || a == "--catch-up" ||
                      a == "--catch-up-after" || a == "--then-after" || a == "--then-order" ||
                      a == "--then-reads";
    if (!takesValue) {
      error = "unknown argument: " + a;
      return false;
    }
    if (i + 1 >= args.size()) {
      error = "missing value after " + a;
      return false;
    }
    // The next argument is consumed whatever it looks like: "--stage --help" is a bad value for
    // --stage, not a request for help.
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--order" || a == "--then-order") {
      // Both order options share one list of names; the reference picks which field gets the
      // result.
      StandinLoopOrder& order = a == "--order" ? o.order : o.thenOrder;
      if (v == "tick-first" || v == "read-tick-pump")
        order = StandinReadTickPump;
      else if (v == "pump-first" || v == "pump-read-tick")
        order = StandinPumpReadTick;
      else if (v == "read-pump-tick")
        order = StandinReadPumpTick;
      else
        ok = false;
    } else if (a == "--then-after") {
      ok = parseNumber(v, 0, 0xFFFFFFFFu, o.thenAfter);
      // 0 is an accepted value for --then-after, so a separate flag records that the option was
      // given.
      o.shapeChanges = ok;
    } else if (a == "--then-reads") {
      ok = parseNumber(v, 1, 3, o.thenReads);
    } else if (a == "--judge") {
      if (v == "first")
        o.judgeFirst = true;
      else if (v == "last")
        o.judgeFirst = false;
      else
        ok = false;
    } else if (a == "--keys") {
      if (v == "scan-code")
        o.keysFromScanCode = true;
      else if (v == "virtual-key")
        o.keysFromScanCode = false;
      else
        ok = false;
    } else if (a == "--work") {
      ok = parseNumber(v, 0, 10000, o.workUs);
    } else if (a == "--clock-thread") {
      ok = parseNumber(v, 0, 1000, o.clockThreadMs);
      // As with --then-after, the flag and not the number tells that the option was given, since 0
      // is in range.
      o.clockThread = ok;
    } else if (a == "--catch-up") {
      ok = parseNumber(v, 1, maxBacklogTicks, o.catchUp);
    } else if (a == "--catch-up-after") {
      ok = parseNumber(v, 0, 0xFFFFFFFFu, o.catchUpAfter);
    } else if (a == "--reads") {
      ok = parseNumber(v, 1, 3, o.reads);
    } else if (a == "--sleep") {
      ok = parseNumber(v, 0, 1000, o.sleepMs);
    } else if (a == "--stage") {
      ok = parseNumber(v, 0, 0xFFFFFFFFu, o.stage);
    } else if (a == "--rand") {
      ok = parseNumber(v, 0, 0xFFFFFFFFu, o.rand);
    } else if (a == "--max-seconds") {
      ok = parseNumber(v, 0, 86400, o.maxSeconds);
    } else {
      ok = parsePos(v, o.posX, o.posY);
      o.hasPos = ok;
    }
    // The chain only sets ok, so every refused value is reported here in the same form, such as
    // "bad value for --reads: 4".
    if (!ok) {
      error = "bad value for " + a + ": " + v;
      return false;
    }
  }
  // Checked after the loop so that the options may come in either order. It looks at the values:
  // "--then-reads 2" without --then-after is refused.
  if (!o.shapeChanges && (o.thenOrder != StandinReadTickPump || o.thenReads != 1)) {
    error = "--then-order and --then-reads need --then-after";
    return false;
  }
  out = o;
  return true;
}
