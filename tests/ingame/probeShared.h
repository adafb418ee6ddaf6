// The record through which the probe agent (probeAgent.dll, loaded into the stand-in game) takes its
// request and hands back what the game-link code read inside the game: a named shared-memory section
// "Local\mirelund-probe-<pid>" (the game's pid in decimal), created by the test before the load.
// Plain C layout, no Windows header: the test and the agent both include it.
#pragma once
#include <stdint.h>

#define PROBE_MAGIC 0x4250524Du  // "MRPB", set by the test
#define PROBE_READS 6u           // reads at the end of the game's image

// One read by readGameMemory near the first unreadable page after the game's image.
typedef struct ProbeRead {
  int32_t offset;    // from that page's address (negative: below it)
  uint32_t size;     // bytes asked for, at most 8
  uint32_t ok;       // 1 when readGameMemory returned true
  uint32_t rawOk;    // 1 when a bare ReadProcessMemory of the same range returned true
  uint8_t bytes[8];  // what readGameMemory gave (zeros when it failed)
} ProbeRead;

typedef struct ProbeShared {
  // Request, filled by the test.
  uint32_t magic;          // PROBE_MAGIC
  uint32_t playerAddress;  // address for setPlayerAddress; 0: use what searchPlayerObject found
  uint32_t writeRand;      // 1: call writeRand(newRand) after the reads
  uint32_t newRand;

  // Results, filled by the agent; done is set last.
  uint32_t done;             // 1 once every field below is written
  uint32_t agentThread;      // thread id the work ran on
  uint32_t entryThread;      // thread id that ran the library's entry
  uint32_t searchFound;      // searchPlayerObject's result
  uint32_t searchAddress;    // its out parameter (meaningful when searchFound)
  uint32_t usedPlayer;       // playerAddress() during the reads below
  uint32_t stageAt, randAt;  // stageAddress(), randAddress() (the defaults)
  uint32_t stage;            // readStage()
  uint32_t rand;             // readRand() before any write
  uint32_t snapRand;         // takeSnapshot()
  double snapX, snapY, snapVx, snapVy;
  uint32_t shiki;  // shikiObject()
  uint32_t shikiMode, shikiTimer, shikiOb;
  int32_t shikiTimerExtra;
  double shikiX, shikiY, shikiVx, shikiVy;  // readShiki()
  uint32_t randAfterWrite;                  // readRand() after writeRand (when asked)
  uint32_t imageBase;                       // the game's main module
  uint32_t imageEnd;                        // first address after the allocation of its image
  uint32_t boundary;  // first address at or after imageEnd that is not committed and readable
  ProbeRead reads[PROBE_READS];
} ProbeShared;
