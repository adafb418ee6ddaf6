// The two game values the tool reads at fixed addresses. Each is the only variable of its own
// source file (standinRandCell.cpp, standinStageCell.cpp), and the linker script
// standinFixedData.ld puts those files' zero-filled data at the addresses inside one section of
// the image. The image has a fixed base and no relocations, so the addresses hold at run time;
// the section is contiguous with the rest of the image and takes no room in the file.
#pragma once
#include <stdint.h>

const uint32_t standinStageAddress = 0x00BFB8D8u;  // where stageCell lives
const uint32_t standinRandAddress = 0x00B31EA4u;   // where randCell lives

// The stage number (u32 at 0x00BFB8D8).
volatile uint32_t* stageCell();

// The random value (u32 at 0x00B31EA4); the tool writes it from its own thread.
volatile uint32_t* randCell();
