#include "runcontrol/desyncText.h"

#include <algorithm>
#include <vector>

#include "overlay/numberText.h"

namespace {

struct Difference {
  const char* name;
  std::string expected;
  std::string found;
};

// By reference: a by-value double may pass through the x87 FPU on 32-bit x86, which quiets a signalling NaN.
void addIfDifferent(std::vector<Difference>& out, const char* name, const double& expected,
                    const double& found) {
  if (!(expected == found)) out.push_back({name, toFixed(expected, 4), toFixed(found, 4)});
}

std::string detail(const Difference& d) {
  return std::string(d.name) + " " + d.expected + " expected, " + d.found + " found";
}

}  // namespace

std::string desyncText(const GameSnapshot& expected, const GameSnapshot& found, std::size_t width) {
  std::vector<Difference> differences;
  if (expected.rand != found.rand) differences.push_back({"rand", toDec(expected.rand), toDec(found.rand)});
  addIfDifferent(differences, "x", expected.x, found.x);
  addIfDifferent(differences, "y", expected.y, found.y);
  addIfDifferent(differences, "vx", expected.vx, found.vx);
  addIfDifferent(differences, "vy", expected.vy, found.vy);
  if (differences.empty()) return std::string();

  std::string full = "desync: ";
  for (std::size_t i = 0; i < differences.size(); ++i) {
    if (i > 0) full += "; ";
    full += detail(differences[i]);
  }
  if (full.size() <= width || differences.size() == 1) return full;

  // Too long: every value that differs by name, then the first one as fully as there is room for.
  std::string names = "desync in ";
  for (std::size_t i = 0; i < differences.size(); ++i)
    names += std::string(i > 0 ? ", " : "") + differences[i].name;
  names += ": ";
  const Difference& first = differences.front();
  const std::string firstInFull = detail(first);
  if (names.size() + firstInFull.size() <= width) return names + firstInFull;
  return names + first.name + " " + first.expected + "/" + first.found;
}

bool isDesyncText(const std::string& status) { return status.rfind("desync", 0) == 0; }

namespace {

// Greedy lines; false when the text needs more than maxLines.
bool wrapInto(const std::string& text, std::size_t firstWidth, std::size_t width, std::size_t maxLines,
              std::vector<std::string>& lines) {
  lines.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    if (lines.size() == maxLines) return false;
    const std::size_t room = std::max<std::size_t>(1, lines.empty() ? firstWidth : width);
    if (text.size() - at <= room) {
      lines.push_back(text.substr(at));
      break;
    }
    // The last space that leaves the line full: a value and its word may part, but no line ends short.
    std::size_t cut = std::string::npos;
    for (std::size_t i = at + room; i > at && cut == std::string::npos; --i)
      if (text[i] == ' ') cut = i;
    if (cut == std::string::npos) {
      lines.push_back(text.substr(at, room));
      at += room;
      continue;
    }
    lines.push_back(text.substr(at, cut - at));
    at = cut + 1;
  }
  return true;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// "x 1.0000 expected, 2.0000 found" as "x 1.0000/2.0000", the lead saying which is which.
std::string expectedFoundPairs(const std::string& text) {
  if (text.find(" expected, ") == std::string::npos) return text;
  std::string out = text;
  replaceAll(out, " expected, ", "/");
  replaceAll(out, " found, ", ", ");
  replaceAll(out, " found; ", "; ");
  const std::string last = " found";
  if (out.size() >= last.size() && out.compare(out.size() - last.size(), last.size(), last) == 0)
    out.erase(out.size() - last.size());
  const std::size_t lead = out.find(": ");
  if (lead != std::string::npos) out.insert(lead, " (expected/found)");
  return out;
}

}  // namespace

std::vector<std::string> statusLines(const std::string& text, std::size_t firstWidth, std::size_t width,
                                     std::size_t maxLines) {
  std::vector<std::string> lines;
  if (maxLines == 0 || text.empty()) return lines;
  if (wrapInto(text, firstWidth, width, maxLines, lines)) return lines;
  const std::string shorter = expectedFoundPairs(text);
  if (wrapInto(shorter, firstWidth, width, maxLines, lines)) return lines;
  // The lines are full: the last one says that more was cut.
  std::string& tail = lines.back();
  const std::size_t room = std::max<std::size_t>(3, maxLines == 1 ? firstWidth : width);
  if (tail.size() + 3 > room) tail.erase(room - 3);
  tail += "...";
  return lines;
}
