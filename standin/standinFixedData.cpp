#include "standin/standinFixedData.h"

// GCC and clang (both MinGW flavours) put a variable into a named section this way.
#define STANDIN_SECTION(name) __attribute__((section(name), used))

namespace {

// Section .mlrand starts at 0x00B31000, section .mlstage at 0x00BFB000.
struct RandPage {
  uint8_t before[standinRandAddress & 0xFFF];
  volatile uint32_t value;
};
struct StagePage {
  uint8_t before[standinStageAddress & 0xFFF];
  volatile uint32_t value;
};

STANDIN_SECTION(".mlrand") RandPage randPage = {{0}, 1};
STANDIN_SECTION(".mlstage") StagePage stagePage = {{0}, 1};

}  // namespace

volatile uint32_t* stageCell() {
  return &stagePage.value;
}

volatile uint32_t* randCell() {
  return &randPage.value;
}
