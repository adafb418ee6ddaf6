// The stand-in game's simulation: stage start, one update tick, the key bits. No Windows here:
// the same code runs in the game and in the tests that re-simulate a recorded run.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The player record as the tool reads it: x at +0, y +8, vx +16, vy +24, shiki link at +168.
struct StandinPlayer {
  double x, y, vx, vy;    // position and velocity, pixels and pixels per tick
  double wind;            // push of the random gust applied in the last tick
  uint32_t onFloor;       // 1 while standing on the floor
  uint32_t jumps;         // jumps made since the stage started
  uint8_t reserved[120];  // room the real game's record has; keeps the link at +168
  uint32_t shikiLink;     // address of the slot that holds the shiki object's address
  uint32_t padding;
};

// The shiki object: a companion that circles the player and changes mode on a timer.
struct StandinShiki {
  uint32_t kind;  // always 1
  uint8_t reserved0[44];
  double x, y, vx, vy;  // +48 +56 +64 +72
  uint8_t reserved1[24];
  uint32_t mode;   // +104: cycles 0..3
  uint32_t timer;  // +108: ticks in this mode; the mode changes at 48 + timerExtra
  uint32_t reserved2;
  int32_t timerExtra;  // +116: -4..3, drawn from the random value at each mode change
  uint32_t ob;         // +120: mode changes so far, wrapping after 30
};

// Everything a tick changes apart from the stage and the random value, which live at fixed
// addresses of their own (standin/standinFixedData.h).
struct StandinWorld {
  StandinPlayer player;
  StandinShiki shiki;
  uint32_t shikiSlot;  // holds the shiki's address; player.shikiLink points here
  uint32_t stageTick;  // ticks run since the stage started
};

static_assert(offsetof(StandinPlayer, vy) == 24, "player vy at +24");
static_assert(offsetof(StandinPlayer, shikiLink) == 168, "shiki link at +168");
static_assert(offsetof(StandinShiki, x) == 48 && offsetof(StandinShiki, vy) == 72, "shiki position");
static_assert(offsetof(StandinShiki, mode) == 104 && offsetof(StandinShiki, timer) == 108, "shiki mode");
static_assert(offsetof(StandinShiki, timerExtra) == 116 && offsetof(StandinShiki, ob) == 120, "shiki ob");

// Bit of a button (StandinButton order: Left Right Up Down Z X C) for a virtual key, or 0.
uint32_t buttonBitOfKey(uint32_t virtualKey);

// The same from a keyboard's scan code (set 1) and extended bit, as games that read lParam take it, or 0: the
// arrows only with the extended bit (without it they are the keypad's digits).
uint32_t buttonBitOfScanCode(uint32_t scanCode, bool extended);

// Puts the world at the start of a stage: x = 2880 (computed at run time, so that no other
// aligned copy of it lies in the image), on the floor, at rest; the shiki at its start; the
// links set. The random value is not touched: the tool writes it itself after a reset.
void startStage(StandinWorld& world, uint32_t stage);

// Runs one tick with the buttons held (bits of buttonBitOfKey) and returns the new random value.
// noise is 0 in a deterministic game; any other value perturbs the physics.
uint32_t tickWorld(StandinWorld& world, uint32_t stage, uint32_t rand, uint32_t keys, uint32_t noise);

// The random generator the ticks use (one step of a 32-bit LCG).
uint32_t nextRand(uint32_t rand);
