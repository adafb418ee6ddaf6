// The record of the run, one value owned here: mode, frame counter, pause, free-running delay, pace and turbo,
// the one movie with its file name and notes (the rerecord count among them), the pad's live word and held
// keys, the divergence from the trace, whether frames wait to settle and whether a command runs, the replay
// folder. The pad, the frame step, the frame replay, the state load, the hotkey dispatch and the movie commands
// ask it here. Everything here runs on the controller thread and takes no lock; only runMode and
// recordingUnsaved may be read from another thread.
// Layer row mirelund_runcontrol.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "gamelink/gameSnapshot.h"
#include "movie/movieInfo.h"
#include "runcontrol/pace.h"
#include "runcontrol/padWord.h"

class Movie;

// What the frame step does with the movie.
enum class RunMode : std::uint32_t {
  Free = 0,       // no movie in use; steps paced by frameDelay
  Playing = 1,    // the frames of currentMovie are applied in turn, in step with the game's clock reads
  Recording = 2,  // the word of every step is appended to currentMovie, in step with the game's clock reads
};

// The current mode; Free at load. Any thread may read it (the game's, as its window goes).
RunMode runMode();

// Sets the mode and asks for a repaint.
void setRunMode(RunMode mode);

// Frames stepped since the last game reset: the movie frame the next step plays or records.
std::uint32_t frameIndex();

// The run as the game's reset leaves it: frame counter 0, no divergence from the trace, livePad 0 (in every
// mode, Playing too) and all held keys forgotten without key-ups (the game lets go of them itself); asks for a
// repaint. For the game reset only.
void restartRun();

// Playing with no frame left at the frame counter: after the movie's last frame, or any frame of an empty
// movie. The next step runs free; the movie is never read past its end.
bool playbackEnded();

// The first frame since the game's reset whose values differed from the movie's trace, or noTraceDivergence:
// later frames are not compared again, since they all follow from that one, and a movie made of the run (a
// take-over, a state slot) keeps no trace from that frame on, which this run did not follow.
constexpr std::uint32_t noTraceDivergence = 0xFFFFFFFFu;
std::uint32_t traceDivergedAt();
void setTraceDivergedAt(std::uint32_t frame);
// traceDivergedAt() != noTraceDivergence.
bool traceDiverged();

// Adds one to the frame counter; for the frame step and the seek's replay.
void countFrame();

// The run's movie, in place; stage 0, rand 0, empty at load.
Movie& currentMovie();

// The file the movie in use is written to (stopMovie, the input editor's save); empty at load.
const std::string& movieFileName();

void setMovieFileName(const std::string& name);

// The notes of the movie in use, saved with it (saveRunMovie): its info file's, read when it was played, or
// none for a new recording. Their rerecords are the run's rerecord count.
const MovieInfo& movieNotes();

// Whether the played movie's info file could not be read: a save over that movie then leaves the file as it
// is rather than write over notes it could not read.
bool movieNotesUnread();

// Replaces the notes (and with them the rerecord count) and asks for a repaint.
void setMovieNotes(MovieInfo notes, bool unread);

// State loads into the movie in use while it was being recorded, counted with it: 0 for a new recording,
// the played movie's count when a playback is taken over.
std::uint32_t rerecordCount();

// Replaces the rerecord count and asks for a repaint.
void setRerecordCount(std::uint32_t count);

// Adds one rerecord (a state load that succeeded while Recording) and asks for a repaint.
void countRerecord();

// For a frame step or state load that the unload cut short while Recording: the game's state after the
// recording's last frame, taken before the step or load began, since the game may have run past that frame.
void keepRecordingEnd(const GameSnapshot& end);

// The end state a save of the recording takes: the one kept by keepRecordingEnd, else the game's state now.
GameSnapshot recordingEndState();

// The word the user edits; the word in effect whenever no movie plays.
PadWord livePad();

// Whether the user may change livePad: not while Playing.
bool livePadEditable();

// Replaces livePad and asks for a repaint; does nothing while Playing.
void setLivePad(PadWord w);

// Sets button i of livePad to s and asks for a repaint; does nothing while Playing.
void setLiveButton(int i, ButtonState s);

// Whether the tool has sent the game a key-down for button i that no key-up has followed.
bool heldKey(int i);

// Records that the tool sent the game a key-down (true) or key-up (false) for button i; for the pad.
void setHeldKey(int i, bool down);

// Whether the game may not have run the ticks of a frame advanced so far; for the frame replay.
bool framesUnsettled();

void setFramesUnsettled(bool unsettled);

// Whether a command is in progress: the hotkey dispatch runs one at a time, the input editor says it is busy.
bool commandInProgress();

void setCommandInProgress(bool running);

// The folder the dialogs open in and the slots and autosaves live in, empty before start-up set it
// (initReplayDirectory).
const std::string& replayDirectory();

void setReplayDirectory(const std::string& folder);

// Whether the overlay loop steps no frames.
bool isPaused();

// Sets the pause flag and asks for a repaint.
void setPaused(bool paused);

// Milliseconds a Free step sleeps: 16, or 5 in turbo.
std::uint32_t frameDelay();

// Sets the Free step's sleep; no repaint.
void setFrameDelay(std::uint32_t ms);

// Whether turbo is on (the Free step's sleep is not 16 ms); turbo also runs Playing and Recording unpaced.
bool turboActive();

// The pace of Playing and Recording steps; Fast at load.
Pace syncedPace();

// Compares the game's state now with expected; when they differ, the status line names the values that
// differ (desyncText) and "DESYNC!!!" shows (caption mirelund, stop icon, no owner), unless the boxes are off.
void checkDesync(const GameSnapshot& expected);

// Whether checkDesync shows its box: on, but for a headless check of a movie, where nobody would close it.
void setDesyncBoxes(bool shown);

// Who follows the run from above it (the input editor), told on the controller thread after every frame
// step and whenever the movie is replaced as a whole. Either may be null; neither may step, seek or reset.
struct RunNotices {
  void (*frameStepped)() = nullptr;
  void (*movieReplaced)() = nullptr;
  // Makes the movie in use next's as an edit that can be undone (replaceRecording), replayed telling whether the
  // game has just run all of next from its start; false leaves it to adoptMovie.
  bool (*recordingReplaced)(const Movie& next, bool replayed) = nullptr;
  // The first row of the movie in use that the game ran with other inputs than the row holds now, or
  // allRowsRunAsTheyAre.
  std::uint32_t (*firstRowNotRunAgain)() = nullptr;
  // The game has just run the movie in use from its start up to the frame counter, every row as it is.
  void (*rowsRunAgain)() = nullptr;
};

void setRunNotices(const RunNotices& notices);

// Tells the notice that the movie was replaced; for adoptMovie.
void noticeMovieReplaced();

// Asks the notice to make the movie in use next's as an edit of its own; false when none did.
bool noticeRecordingReplaced(const Movie& next, bool replayed);

// No row of the movie in use was run with other inputs than it holds now.
constexpr std::uint32_t allRowsRunAsTheyAre = 0xFFFFFFFFu;

// The first row behind the frame counter that the game ran with other inputs than it holds now (an edit not
// run again), as the notice answers it; allRowsRunAsTheyAre when every row was run as it is, or no notice asks.
std::uint32_t firstRowNotRunAgain();

// Tells the notice that the game has just run the movie in use from its start up to the frame counter.
void noticeRowsRunAgain();

// Whether the movie in use holds recorded frames its file does not have yet, in a playback that a jump made of
// the recording (Recording itself always may): the autosave keeps them and Alt+Q writes them. False at load; any thread may read it.
bool recordingUnsaved();

void setRecordingUnsaved(bool unsaved);

// Waits in real time until the pace lets the next synced frame go (at once when fast or in turbo); for
// stepFrame, before the frame's keys.
void waitForPace();

// Tells the notice that a frame was stepped; for stepFrame.
void noticeFrameStepped();

// Hotkey action: flips the pause flag.
void pauseKey(HWND overlay);

// Hotkey action: turbo on (frame delay 5 ms); asks for a repaint when that changes the delay.
void turboOn(HWND overlay);

// Hotkey action: turbo off (frame delay 16 ms); asks for a repaint when that changes the delay.
void turboOff(HWND overlay);

// Hotkey action: turbo on when the delay is 16 ms, else off.
void turboToggle(HWND overlay);

// Hotkey action: the next pace of Playing and Recording steps (nextPace); asks for a repaint.
void paceKey(HWND overlay);
