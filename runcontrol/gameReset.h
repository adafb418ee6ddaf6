// Bringing the game back to the start of its stage, and loading a movie by replaying it from there.
// Both run on the controller thread and return only when they are done.
#pragma once

class Movie;

// Resets the game to the start of the current stage with the fixed clicks; clears the frame counter,
// the live pad and the held keys (no key-ups sent); the pause flag ends as it was.
void resetGame();

// Checks that m fits the run (stage; rand and length while a movie is in use), resets the game, writes
// m's random value, replays all of m's frames as fast as the game reads its clock, checks the end
// snapshot ("DESYNC!!!" box on a mismatch) and, when recording, makes m the recording. False (nothing
// changed) when m was refused.
bool seekMovie(const Movie& m);

// seekMovie without the end snapshot check, for a movie cut at a frame whose state there is not known.
bool seekMovieUnchecked(const Movie& m);

// Replaces the current movie by a deep copy of m; no repaint.
void adoptMovie(const Movie& m);

// Replaces the current movie by m, moved: nothing is copied, so nothing can fail half way; no repaint.
void adoptMovie(Movie&& m);
