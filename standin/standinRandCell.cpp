// Nothing else may live in this file's zero-filled data: the linker places all of it at 0x00B31EA4.
#include "standin/standinFixedData.h"

namespace {
volatile uint32_t randValue;
}

volatile uint32_t* randCell() { return &randValue; }
