#include "standin/standinWorld.h"

#include <string.h>

namespace {

// Read at run time so the compiler cannot fold the start position into a constant in .rdata:
// the tool's player search wants exactly one aligned 2880.0 in memory, the record's own.
volatile uint32_t startColumn = 90;
volatile uint32_t tileWidth = 32;

const double floorY = 400.0;
const double gravity = 0.45;
const double jumpSpeed = -8.5;
const double walkAccel = 0.55;
const double walkMax = 3.5;
const double runMax = 6.0;
const double friction = 0.82;
const double worldRight = 5760.0;

const uint32_t keyLeft = 1u << 0, keyRight = 1u << 1, keyDown = 1u << 3, keyZ = 1u << 4, keyX = 1u << 5;

uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void placeShikiAtPlayer(StandinWorld& world) {
  StandinShiki& s = world.shiki;
  const StandinPlayer& p = world.player;
  // Where the mode puts it relative to the player: behind, above, ahead, high above.
  static const int offsetX[4] = {-40, 0, 40, 0};
  static const int offsetY[4] = {-30, -70, -30, -110};
  double targetX = p.x + offsetX[s.mode & 3];
  double targetY = p.y + offsetY[s.mode & 3];
  s.vx = (targetX - s.x) * 0.25;
  s.vy = (targetY - s.y) * 0.25;
  s.x += s.vx;
  s.y += s.vy;
}

}  // namespace

uint32_t buttonBitOfKey(uint32_t virtualKey) {
  switch (virtualKey) {
    case 0x25: return 1u << 0;  // VK_LEFT
    case 0x27: return 1u << 1;  // VK_RIGHT
    case 0x26: return 1u << 2;  // VK_UP
    case 0x28: return 1u << 3;  // VK_DOWN
    case 'Z': return 1u << 4;
    case 'X': return 1u << 5;
    case 'C': return 1u << 6;
    default: return 0;
  }
}

uint32_t buttonBitOfScanCode(uint32_t scanCode, bool extended) {
  if (extended) {
    switch (scanCode) {
      case 0x4B: return 1u << 0;
      case 0x4D: return 1u << 1;
      case 0x48: return 1u << 2;
      case 0x50: return 1u << 3;
      default: return 0;
    }
  }
  switch (scanCode) {
    case 0x2C: return 1u << 4;  // Z
    case 0x2D: return 1u << 5;  // X
    case 0x2E: return 1u << 6;  // C
    default: return 0;
  }
}

uint32_t nextRand(uint32_t rand) { return rand * 1103515245u + 12345u; }

void startStage(StandinWorld& world, uint32_t stage) {
  (void)stage;  // every stage starts the player at the same place
  memset(&world, 0, sizeof world);
  StandinPlayer& p = world.player;
  p.x = static_cast<double>(startColumn * tileWidth);
  p.y = floorY;
  p.onFloor = 1;
  StandinShiki& s = world.shiki;
  s.kind = 1;
  s.x = static_cast<double>((startColumn - 1) * tileWidth - 8);
  s.y = floorY - 30.0;
  world.shikiSlot = addressOf(&world.shiki);
  p.shikiLink = addressOf(&world.shikiSlot);
}

uint32_t tickWorld(StandinWorld& world, uint32_t stage, uint32_t rand, uint32_t keys, uint32_t noise) {
  StandinPlayer& p = world.player;
  rand = nextRand(rand);

  // A gust whose strength the random value picks; later stages blow harder.
  int gust = static_cast<int>((rand >> 16) & 0xFF) - 128;
  p.wind = gust * (0.0004 * (1 + (stage & 7)));
  if (noise != 0) p.wind += static_cast<double>(noise & 0xFFFF) * 1e-7;

  double limit = (keys & keyX) ? runMax : walkMax;
  if ((keys & keyLeft) && !(keys & keyRight))
    p.vx -= walkAccel;
  else if ((keys & keyRight) && !(keys & keyLeft))
    p.vx += walkAccel;
  else if (p.onFloor)
    p.vx *= friction;
  if (p.vx > limit) p.vx = limit;
  if (p.vx < -limit) p.vx = -limit;
  p.vx += p.wind;

  if ((keys & keyZ) && p.onFloor) {
    p.vy = jumpSpeed;
    p.onFloor = 0;
    ++p.jumps;
  }
  p.vy += (keys & keyDown) ? gravity * 2 : gravity;
  p.x += p.vx;
  p.y += p.vy;
  if (p.y >= floorY) {
    p.y = floorY;
    p.vy = 0.0;
    p.onFloor = 1;
  }
  if (p.x < 0.0) {
    p.x = 0.0;
    p.vx = 0.0;
  }
  if (p.x > worldRight) {
    p.x = worldRight;
    p.vx = 0.0;
  }

  StandinShiki& s = world.shiki;
  ++s.timer;
  if (s.timer >= static_cast<uint32_t>(48 + s.timerExtra)) {
    s.timer = 0;
    s.mode = (s.mode + 1) & 3;
    s.timerExtra = static_cast<int32_t>((rand >> 24) & 7) - 4;
    s.ob = (s.ob + 1) % 31;
  }
  placeShikiAtPlayer(world);

  ++world.stageTick;
  return rand;
}
