#include "gamelink/gameSnapshot.h"

#include <cstring>

GameSnapshot::GameSnapshot(std::uint32_t rand_, double x_, double y_, double vx_, double vy_)
    : rand(rand_), x(x_), y(y_), vx(vx_), vy(vy_) {}

bool operator==(const GameSnapshot& a, const GameSnapshot& b) {
  return a.rand == b.rand && a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy;
}

bool operator!=(const GameSnapshot& a, const GameSnapshot& b) { return !(a == b); }

namespace {
// By reference: a by-value double may pass through the x87 FPU on 32-bit x86, which quiets a signalling NaN.
bool sameDoubleBits(const double& a, const double& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

bool sameBits(const GameSnapshot& a, const GameSnapshot& b) {
  return a.rand == b.rand && sameDoubleBits(a.x, b.x) && sameDoubleBits(a.y, b.y) &&
         sameDoubleBits(a.vx, b.vx) && sameDoubleBits(a.vy, b.vy);
}
