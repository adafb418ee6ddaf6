#include "runcontrol/desyncText.h"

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
