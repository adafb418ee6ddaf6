/*
 * Builds autosave file names from the movie's name and a moment, asking the caller's taken
 * function whether a candidate is in use. autosaveMovieName supplies the movie part; autosaveName
 * adds the time and, on a clash, a counter. Nothing here touches the disk.
 */
#include "movie/autosaveName.h"

#include <cstdio>

namespace {

constexpr unsigned maxTries = 1000;

bool endsWithKvx(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string end = name.substr(name.size() - 4);
  const char* const kvx = ".kvx";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != kvx[i]) return false;
  }
  return true;
}

}  // namespace

std::string autosaveMovieName(const std::string& moviePath) {
  const std::size_t slash = moviePath.find_last_of("\\/");
  std::string name = slash == std::string::npos ? moviePath : moviePath.substr(slash + 1);
  // A file called just ".kvx" leaves an empty name, which autosaveName accepts.
  if (endsWithKvx(name)) name.resize(name.size() - 4);
  return name;
}

std::string autosaveName(const std::string& movieName, const AutosaveTime& at,
                         const std::function<bool(const std::string& name)>& taken) {
  char moment[32];
  // The remainders cap the digits, so the text is 15 characters and fits the buffer.
  std::snprintf(moment, sizeof moment, "%04u%02u%02u-%02u%02u%02u", at.year % 10000, at.month % 100,
                at.day % 100, at.hour % 100, at.minute % 100, at.second % 100);
  const std::string stem = "autosave-" + (movieName.empty() ? std::string() : movieName + "-") + moment;
  for (unsigned n = 1; n <= maxTries; ++n) {
    // If the plain name and "-2" are taken, the third try ends in "-3.kvx".
    const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".kvx";
    if (!taken(name)) return name;
  }
  return std::string();
}
