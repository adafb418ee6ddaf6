// The state of the run and the frame step that the overlay loop drives.
#pragma once
#include <cstdint>

// Frames stepped since the last game reset.
std::uint32_t frameIndex();

// Whether the overlay loop steps no frames.
bool isPaused();

// Sets the pause flag and asks for a repaint.
void setPaused(bool paused);

// Milliseconds a free-running step sleeps: 16, or 5 in turbo.
std::uint32_t frameDelay();

// Sets the free-running step's sleep; no repaint.
void setFrameDelay(std::uint32_t ms);

// One frame step.
void stepFrame();
