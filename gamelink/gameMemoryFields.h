// The reads the game memory probe is built from, for the tests that reach inside it: the typed reads of one
// value, and the player record and the shiki object read field by field, which readPlayerRecord and
// readShikiAt (gamelink/gameMemory.h) fall back on. Controller thread.
// Layer row mirelund_gamelink.
#pragma once
#include <cstdint>

// Defined in gamelink/gameMemory.h, which its callers include too.
struct ShikiState;

// The u32 at the address, or 0 when it cannot be read.
std::uint32_t readGameU32(std::uint32_t address);

// The i32 at the address, or 0 when it cannot be read.
std::int32_t readGameI32(std::uint32_t address);

// The double at the address, or +0.0 when it cannot be read.
double readGameF64(std::uint32_t address);

// Writes the u32 at the address; a failed write changes nothing and is not reported.
void writeGameU32(std::uint32_t address, std::uint32_t value);

// x at playerAddress + 0, then y at + 8 (no test of playerAddress for 0).
void readPlayerPos(double& x, double& y);
// vx at playerAddress + 16, then vy at + 24 (no test of playerAddress for 0).
void readPlayerVel(double& vx, double& vy);

// The shiki object's address: the u32 held at the address found at playerAddress + 168; 0 for none,
// and 0 without reading anything while playerAddress is 0.
std::uint32_t shikiObject();

// Fills state from the shiki object in field order; leaves it as it was when shikiObject gives 0.
void readShiki(ShikiState& state);
