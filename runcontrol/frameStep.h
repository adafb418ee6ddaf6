// The frame step that the overlay loop drives: the word in effect from the pad, one frame of the game, the
// run state moved on. Controller thread.
// Layer row mirelund_runcontrol.
#pragma once
#include <windows.h>

// One frame: applies the word in effect, lets the game run one frame (in step with its clock reads while
// Playing or Recording, after the real-time wait of the pace; by real time in Free), records it when
// Recording, counts it, checks the end of a
// played movie ("DESYNC!!!" box on a mismatch) and asks for a repaint.
void stepFrame();

// Hotkey action: one frame while paused (staying paused), else pause without stepping.
void frameAdvanceKey(HWND overlay);
