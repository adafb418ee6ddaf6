// The run's trace: the game's values after every frame, kept while recording and compared while a traced
// movie plays or loads, so that a divergence is caught at the frame where it starts. Layer row
// mirelund_runcontrol. Controller thread; every call expects the frame's ticks to have run (settled).
// Layer row mirelund_runcontrol.
#pragma once
#include <cstdint>
#include <string>

#include "movie/movieTrace.h"

class Movie;

// The game's values now, as a trace keeps them (the player's and the shiki's 0 while no player address is set).
TraceValues readTraceValues();

// After frame i of m ran: appends the game's values to m's trace when the trace ends just before frame i (a
// trace covers frames from 0 without a gap), else leaves it alone; short of memory the trace stays as it was.
void extendTrace(Movie& m, std::uint32_t i);
// The same for a trace apart from its movie.
void extendTraceTo(MovieTrace& trace, std::uint32_t i);

// After frame i of the trace's movie ran: true when the trace has no entry for frame i or the game's values
// are the trace's; false when they differ, with the status line's text ("desync at frame N: ...") in *why.
bool frameMatchesTrace(const MovieTrace& trace, std::uint32_t i, std::string* why);
