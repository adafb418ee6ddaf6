#include "movie/autosaveName.h"

#include <cstdio>

namespace {

constexpr unsigned maxTries = 1000;

}  // namespace

std::string autosaveName(const AutosaveTime& at, const std::function<bool(const std::string& name)>& taken) {
  char stem[48];
  std::snprintf(stem, sizeof stem, "autosave-%04u%02u%02u-%02u%02u%02u", at.year % 10000, at.month % 100,
                at.day % 100, at.hour % 100, at.minute % 100, at.second % 100);
  for (unsigned n = 1; n <= maxTries; ++n) {
    const std::string name = std::string(stem) + (n == 1 ? "" : "-" + std::to_string(n)) + ".kvx";
    if (!taken(name)) return name;
  }
  return std::string();
}
