#include "movie/movie.h"

void Movie::resizeFrames(std::uint32_t n)
{
    frames_.resize(n);
}

std::uint32_t Movie::extraWait(std::uint32_t i) const
{
    auto it = extraWaits_.find(i);
    return it == extraWaits_.end() ? 0 : it->second;
}

void Movie::setExtraWait(std::uint32_t i, std::uint32_t ticks)
{
    extraWaits_[i] = ticks;
}

bool identicalMovies(const Movie& a, const Movie& b)
{
    return a.stage() == b.stage() && a.rand() == b.rand() && a.frames() == b.frames()
        && a.extraWaits() == b.extraWaits() && sameBits(a.endSnapshot(), b.endSnapshot());
}
