// The state load: a movie loaded by resetting the game and replaying the movie's frames from there, and the
// movie in use replaced. Runs on the controller thread and returns only when done.
// Layer row mirelund_runcontrol.
#pragma once

class Movie;

// How a seek ended.
enum class SeekOutcome {
  Refused,      // m does not fit the run: nothing changed
  Loaded,       // the game was reset and all of m replayed (also when "DESYNC!!!" was shown)
  Abandoned,    // Escape stopped the replay: the game was reset to the stage's start again, the movie in
                // use is as it was (a recording is then played from its start, as its frames no longer
                // follow the game's)
  Interrupted,  // the unload stopped it: the game is left where the replay got to
  Diverged,     // the game's values after a frame differed from m's trace: the replay stopped just after the
                // first such frame, paused, the status line saying where and what ("desync at frame N: ...");
                // a recording is m cut there, with the game's values for that frame in its trace
};

// Why a seek would refuse m: it fits, or which check it fails.
enum class SeekRefusal {
  None,        // m fits the run
  OtherStage,  // m starts on another stage than the game is on
  OtherRun,    // a movie is in use and m has another random value at its start: m is of another run
  Longer,      // while Playing, m is longer than the movie played
};

// Which check of seekMovie m fails now, if any; changes nothing.
SeekRefusal seekRefusal(const Movie& m);

// Whether a seek compares the game at the end with m's end snapshot: not for a movie cut at a frame whose
// state there is not known.
enum class EndCheck { Compare, Skip };

// Checks that m fits the run (stage; rand and length while a movie is in use), resets the game, writes
// m's random value, replays all of m's frames as fast as the game reads its clock, checks the end
// snapshot unless told to skip it ("DESYNC!!!" box on a mismatch) and, when recording, makes m the recording.
// A long replay shows its progress on the status line and stops when Escape is pressed on the overlay. Where m
// has a trace, the replay compares the game with it and stops at the first frame that differs (Diverged);
// frames past the end of a trace that an edit cut run one settled frame at a time and give the movie in use its
// trace again. Where m has a trace, frames that send no keys and have no extra waits go several at a clock read,
// as many as the game took before (runcontrol/loadSpeed.h); after a mismatch that follows such frames the game
// is reset again and the load runs one frame per read, which tells the game's fault (the number falls for good)
// from the movie's (Diverged).
SeekOutcome seekMovie(const Movie& m, EndCheck endCheck = EndCheck::Compare);

// The recording (or the playback about to become one) replaced by next, a take-over's cut or a state load's movie:
// as an edit the input editor's undo takes back when it follows the run (noticeRecordingReplaced), else as
// adoptMovie; replayed says that the game has just run all of next from its start. No repaint.
void replaceRecording(Movie&& next, bool replayed);

// Replaces the current movie by a deep copy of m; no repaint.
void adoptMovie(const Movie& m);

// Replaces the current movie by m, moved: nothing is copied, so nothing can fail half way; no repaint.
void adoptMovie(Movie&& m);
