// The game memory probe: reads of the game's values and the one write (the random value), reads through a
// guarded copy and writes through the process-memory call on the current process, so that a bad address
// fails instead of faulting;
// the game addresses the reads use; the snapshot compared after a replay; the search for the player record.
// A range counts as accessible only when all of it is committed and readable (for writes: writable),
// with no no-access or guard page in it: so a transfer fails whole on Windows and under Wine alike.
// Everything here runs on the controller thread and takes no lock.
// Layer row mirelund_gamelink.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamelink/gameSnapshot.h"

// Copies n bytes at the game address into buffer; true only when all n were read (n 0: true, nothing read).
bool readGameMemory(std::uint32_t address, void* buffer, std::size_t n);

// Copies n bytes from buffer to the game address; true only when all n were written. Read-only memory
// is refused here, although Windows would write it anyway: the probe never writes the game's code or constants.
bool writeGameMemory(std::uint32_t address, const void* buffer, std::size_t n);

// Address of the game's stage number (u32); 0x00BFB8D8 until changed.
std::uint32_t stageAddress();
// Address of the game's random value (u32); 0x00B31EA4 until changed.
std::uint32_t randAddress();
// Address of the player record (x, y, vx, vy doubles at +0, +8, +16, +24); 0 (none) until changed.
std::uint32_t playerAddress();

// Replaces stageAddress; nothing else happens.
void setStageAddress(std::uint32_t address);
// Replaces randAddress; nothing else happens.
void setRandAddress(std::uint32_t address);
// Replaces playerAddress (0: none); nothing else happens.
void setPlayerAddress(std::uint32_t address);

// The u32 at stageAddress, or 0 when it cannot be read.
std::uint32_t readStage();
// The u32 at randAddress, or 0 when it cannot be read.
std::uint32_t readRand();
// Writes value as the u32 at randAddress (a failed write changes nothing), then requestRepaint of the overlay,
// also when the write failed.
void writeRand(std::uint32_t value);

// Reads x, y, vx, vy of the player, then rand, one read after another.
GameSnapshot takeSnapshot();

// The shiki object's values, in the order the game keeps them.
struct ShikiState {
  double x = 0.0;               // X position, object + 48
  double y = 0.0;               // Y position, object + 56
  double vx = 0.0;              // X velocity, object + 64
  double vy = 0.0;              // Y velocity, object + 72
  std::uint32_t mode = 0;       // mode number, object + 104
  std::uint32_t timer = 0;      // timer count, object + 108
  std::int32_t timerExtra = 0;  // added to 48 for the timer's limit, object + 116
  std::uint32_t ob = 0;         // count shown against 30, object + 120
};

// What a paint shows of the player record, and the slot that leads to the shiki object.
struct PlayerRecord {
  double x = 0.0;               // playerAddress + 0
  double y = 0.0;               // + 8
  double vx = 0.0;              // + 16
  double vy = 0.0;              // + 24
  std::uint32_t shikiSlot = 0;  // the address held at + 168
};

// The player record at playerAddress in one read of its first 172 bytes; when that read fails, field by
// field (gamelink/gameMemoryFields.h; a field that cannot be read is 0).
// No test of playerAddress for 0.
PlayerRecord readPlayerRecord();

// The shiki object's address held in the record's slot; 0 for none.
std::uint32_t shikiObjectOf(const PlayerRecord& player);

// The shiki object's values at that address (0: state left as it was), its fields in one read (object + 48
// up to + 124), field by field in their order when that read fails.
void readShikiAt(std::uint32_t object, ShikiState& state);

// Looks at every 8-aligned double of the readable 64 KiB blocks from 0 to 0x04FFFFFF for exactly 2880.0;
// true with its address when there is exactly one, false (address unspecified) for none or several.
// A block that is not readable whole is skipped whole; the tool's own memory (the search's block buffer,
// the module holding this code, the calling thread's stack) is not the game's and is never counted.
bool searchPlayerObject(std::uint32_t& address);

// The status line's text after a player search that found no one record.
extern const char playerNotFoundText[];
