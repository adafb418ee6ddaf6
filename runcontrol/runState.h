// The state of the run (mode, frame counter, pause, free-running delay, the one movie) and the frame
// step that the overlay loop drives. Everything here runs on the controller thread and takes no lock.
#pragma once
#include <windows.h>

#include <cstdint>

#include "gamelink/gameSnapshot.h"
#include "runcontrol/pace.h"

class Movie;

// What the frame step does with the movie.
enum class RunMode : std::uint32_t {
  Free = 0,       // no movie in use; steps paced by frameDelay
  Playing = 1,    // the frames of currentMovie are applied in turn, in step with the game's clock reads
  Recording = 2,  // the word of every step is appended to currentMovie, in step with the game's clock reads
};

// The current mode; Free at load.
RunMode runMode();

// Sets the mode and asks for a repaint.
void setRunMode(RunMode mode);

// Frames stepped since the last game reset: the movie frame the next step plays or records.
std::uint32_t frameIndex();

// Sets the frame counter to 0; for the game reset only.
void resetFrameIndex();

// Adds one to the frame counter; for the seek's replay only (the frame step counts its own).
void countFrame();

// The run's movie, in place; stage 0, rand 0, empty at load.
Movie& currentMovie();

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

// Waits until the game has read its clock once more, then moves the clock on one frame.
void advanceSynced();

// Compares the game's state now with expected; when they differ, the status line names the values that
// differ (desyncText) and "DESYNC!!!" shows (caption mirelund, stop icon, no owner).
void checkDesync(const GameSnapshot& expected);

// Who follows the run from above it (the input editor), told on the controller thread after every frame
// step and whenever the movie is replaced as a whole. Either may be null; neither may step, seek or reset.
struct RunNotices {
  void (*frameStepped)() = nullptr;
  void (*movieReplaced)() = nullptr;
};

// Replaces the notices.
void setRunNotices(const RunNotices& notices);

// Tells the notice that the movie was replaced; for adoptMovie.
void noticeMovieReplaced();

// One frame: applies the word in effect, lets the game run one frame (in step with its clock reads while
// Playing or Recording, after the real-time wait of the pace; by real time in Free), records it when Recording, counts it, checks the end of a
// played movie ("DESYNC!!!" box on a mismatch) and asks for a repaint.
void stepFrame();

// Hotkey action: one frame while paused (staying paused), else pause without stepping.
void frameAdvanceKey(HWND overlay);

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
