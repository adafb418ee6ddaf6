/*
 * Edits a movie's frames and extra waits and keeps the trace in step: an edit cuts the trace no
 * later than the first frame it changes, because values recorded beyond that came from other
 * inputs.
 */
#include "movie/movie.h"

#include <algorithm>

void Movie::resizeFrames(std::uint32_t n) {
  frames_.resize(n);
  trace_.cut(n);
}

void Movie::replaceFrames(std::uint32_t first, std::uint32_t count, const std::vector<PadWord>& words) {
  trace_.cut(first);
  const auto at = frames_.begin() + first;
  // With count 3 and 5 words, 3 are overwritten and 2 inserted; with 2 words, one frame is erased.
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

void Movie::setExtraWait(std::uint32_t i, std::uint32_t ticks) {
  // Compared before the write, while the old count is still there; setting 0 where no entry exists
  // cuts nothing.
  if (extraWait(i) != ticks) trace_.cut(i);
  extraWaits_[i] = ticks;
}

namespace {

// The first frame whose count in effect differs between the two (an entry of 0 is no entry), or none.
std::uint32_t firstWaitChange(const std::map<std::uint32_t, std::uint32_t>& a,
                              const std::map<std::uint32_t, std::uint32_t>& b) {
  auto i = a.begin(), j = b.begin();
  while (true) {
    while (i != a.end() && i->second == 0) ++i;
    while (j != b.end() && j->second == 0) ++j;
    if (i == a.end() || j == b.end()) break;
    // The lower key is missing from the other map, so its count there is 0: {3:2} against {5:1}
    // gives 3.
    if (i->first != j->first) return std::min(i->first, j->first);
    if (i->second != j->second) return i->first;
    ++i;
    ++j;
  }
  if (i != a.end()) return i->first;
  if (j != b.end()) return j->first;
  // Above any real trace length, so the cut removes nothing.
  return 0xFFFFFFFFu;
}

}  // namespace

void Movie::replaceExtraWaits(const std::map<std::uint32_t, std::uint32_t>& waits) {
  if (!trace_.empty()) trace_.cut(firstWaitChange(extraWaits_, waits));
  extraWaits_ = waits;
}

void Movie::replaceExtraWaits(std::map<std::uint32_t, std::uint32_t>&& waits) {
  if (!trace_.empty()) trace_.cut(firstWaitChange(extraWaits_, waits));
  // Swapping copies no entries; the old ones land in waits and are cleared.
  extraWaits_.swap(waits);
  waits.clear();
}

bool identicalMovies(const Movie& a, const Movie& b) {
  return a.stage() == b.stage() && a.rand() == b.rand() && a.frames() == b.frames() &&
         a.extraWaits() == b.extraWaits() && sameBits(a.endSnapshot(), b.endSnapshot());
}
