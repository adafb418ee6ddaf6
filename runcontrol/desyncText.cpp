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
void addIfDifferent(std::vector<Difference>& out, const char* name, const double& expected, const double& found) {
  if (!(expected == found)) out.push_back({name, toFixed(expected, 4), toFixed(found, 4)});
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
    const Difference& d = differences[i];
    if (i > 0) full += "; ";
    full += std::string(d.name) + " " + d.expected + " expected, " + d.found + " found";
  }
  if (full.size() <= width || differences.size() == 1) return full;

  // The first value always shows; each further one only with room left for the count of those after it.
  std::string compact = "desync, expected/found:";
  for (std::size_t i = 0; i < differences.size(); ++i) {
    const Difference& d = differences[i];
    const std::string item = std::string(i > 0 ? ", " : " ") + d.name + " " + d.expected + "/" + d.found;
    const std::size_t after = differences.size() - i - 1;
    const std::string rest = after > 0 ? ", " + toDec(static_cast<std::uint32_t>(after)) + " more" : std::string();
    const std::string restWithout = ", " + toDec(static_cast<std::uint32_t>(after + 1)) + " more";
    if (i > 0 && compact.size() + item.size() + rest.size() > width) return compact + restWithout;
    compact += item;
  }
  return compact;
}
