#include "movie/movie.h"

#include <algorithm>

void Movie::resizeFrames(std::uint32_t n) {
  frames_.resize(n);
  trace_.cut(n);
}

void Movie::replaceFrames(std::uint32_t first, std::uint32_t count, const std::vector<PadWord>& words) {
  trace_.cut(first);
  const auto at = frames_.begin() + first;
  const std::size_t common = count < words.size() ? count : words.size();
  std::copy(words.begin(), words.begin() + common, at);
  if (count > common)
    frames_.erase(at + common, at + count);
  else
    frames_.insert(at + common, words.begin() + common, words.end());
}

std::uint32_t Movie::extraWait(std::uint32_t i) const {
  auto it = extraWaits_.find(i);
  return it == extraWaits_.end() ? 0 : it->second;
}

void Movie::setExtraWait(std::uint32_t i, std::uint32_t ticks) { extraWaits_[i] = ticks; }

bool identicalMovies(const Movie& a, const Movie& b) {
  return a.stage() == b.stage() && a.rand() == b.rand() && a.frames() == b.frames() &&
         a.extraWaits() == b.extraWaits() && sameBits(a.endSnapshot(), b.endSnapshot());
}
