#include "standin/standinArgs.h"

#include <stdlib.h>

namespace {

// Decimal or 0x hexadecimal, the whole text, no sign, within [lo, hi].
bool parseNumber(const std::string& text, uint32_t lo, uint32_t hi, uint32_t& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  unsigned long long v = strtoull(begin, &end, 0);
  if (end == begin || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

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
  return "usage: mirelund-standin [--order tick-first|pump-first] [--reads 1..3] [--sleep MS]\n"
         "                        [--stage N] [--rand N] [--nondeterministic] [--max-seconds S]\n"
         "                        [--pos X,Y] [--help]\n";
}

bool parseStandinArgs(const std::vector<std::string>& args, StandinOptions& out, std::string& error) {
  StandinOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--nondeterministic") { o.nondeterministic = true; continue; }
    if (a == "--help") { o.help = true; continue; }
    bool takesValue = a == "--order" || a == "--reads" || a == "--sleep" || a == "--stage" ||
                      a == "--rand" || a == "--max-seconds" || a == "--pos";
    if (!takesValue) { error = "unknown argument: " + a; return false; }
    if (i + 1 >= args.size()) { error = "missing value after " + a; return false; }
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--order") {
      if (v == "tick-first") o.pumpFirst = false;
      else if (v == "pump-first") o.pumpFirst = true;
      else ok = false;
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
    if (!ok) { error = "bad value for " + a + ": " + v; return false; }
  }
  out = o;
  return true;
}
