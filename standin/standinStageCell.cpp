// Nothing else may live in this file's zero-filled data: the linker places all of it at 0x00BFB8D8.
#include "standin/standinFixedData.h"

namespace {
volatile uint32_t stageValue;
}

volatile uint32_t* stageCell() { return &stageValue; }
