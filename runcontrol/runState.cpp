#include "runcontrol/runState.h"

#include <atomic>
#include <utility>

#include "gamelink/gameMemory.h"
#include "host/toolPhase.h"
#include "movie/movie.h"
#include "overlay/statusLine.h"
#include "runcontrol/desyncText.h"

namespace {

constexpr std::uint32_t normalDelayMs = 16;
constexpr std::uint32_t turboDelayMs = 5;
// Characters of the status line that fit before the pause and mode marks (x 404), digits being the widest
// in the overlay's font.
// The account in full: the overlay lays the status line out in the lines it has, shortening only there.
constexpr std::size_t statusWidth = 1000;

// The run, one value. Two fields are read by the game's thread too, as its window goes (whether a recording
// is to be saved first), and are atomic; the rest is the controller thread's.
struct Run {
  std::atomic<RunMode> mode{RunMode::Free};
  std::uint32_t frames = 0;
  std::uint32_t divergedAt = noTraceDivergence;  // the first frame that differed from the movie's trace
  bool paused = false;
  std::uint32_t delayMs = normalDelayMs;
  Pace pace = Pace::Fast;
  PaceTimer paceTimer;
  Movie movie;
  std::string movieName;
  MovieInfo notes;  // notes.rerecords is the rerecord count
  bool notesUnread = false;
  std::atomic<bool> recordedNotWritten{false};
  // Set only once the waits are cancelled, which is for good: no step changes the recording after that.
  bool recordingEndKept = false;
  GameSnapshot keptRecordingEnd;
  PadWord live;
  bool held[padButtonCount] = {};
  bool unsettled = false;  // an advance whose ticks the game may not have run yet
  bool commandRunning = false;
  std::string replayFolder;
};

Run run;

// Not the run's: who follows it, and whether a desync shows its box.
RunNotices notices;
bool desyncBoxes = true;

std::int64_t nowUs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<std::int64_t>(count.QuadPart / frequency.QuadPart * 1000000 +
                                   count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

}  // namespace

void checkDesync(const GameSnapshot& expected) {
  // Once the waits are cancelled the game may not have run what the snapshot is compared after.
  if (toolStopping()) return;
  // No owner: the box must not disable the overlay, whose keys still reach the dispatch meanwhile.
  const GameSnapshot found = takeSnapshot();
  if (expected == found) return;
  // Set before the box, whose loop paints the overlay while it waits.
  setStatus(desyncText(expected, found, statusWidth));
  requestRepaint();
  // "DESYNC!!!" is one of the fixed texts the README lists: kept on purpose.
  if (desyncBoxes) MessageBoxA(nullptr, "DESYNC!!!", "mirelund", MB_OK | MB_ICONHAND);
}

void setDesyncBoxes(bool shown) { desyncBoxes = shown; }

RunMode runMode() { return run.mode; }

void setRunMode(RunMode m) {
  run.mode = m;
  requestRepaint();
}

std::uint32_t frameIndex() { return run.frames; }

void restartRun() {
  run.frames = 0;
  run.divergedAt = noTraceDivergence;
  run.live.clear();
  for (bool& down : run.held) down = false;
  requestRepaint();
}

bool playbackEnded() { return run.mode == RunMode::Playing && run.frames >= run.movie.frameCount(); }

std::uint32_t traceDivergedAt() { return run.divergedAt; }

void setTraceDivergedAt(std::uint32_t frame) { run.divergedAt = frame; }

bool traceDiverged() { return run.divergedAt != noTraceDivergence; }

void countFrame() { ++run.frames; }

Movie& currentMovie() { return run.movie; }

const std::string& movieFileName() { return run.movieName; }

void setMovieFileName(const std::string& name) { run.movieName = name; }

const MovieInfo& movieNotes() { return run.notes; }

bool movieNotesUnread() { return run.notesUnread; }

void setMovieNotes(MovieInfo notes, bool unread) {
  run.notes = std::move(notes);
  run.notesUnread = unread;
  requestRepaint();
}

std::uint32_t rerecordCount() { return run.notes.rerecords; }

void setRerecordCount(std::uint32_t count) {
  run.notes.rerecords = count;
  requestRepaint();
}

void countRerecord() { setRerecordCount(run.notes.rerecords + 1); }

void keepRecordingEnd(const GameSnapshot& end) {
  run.keptRecordingEnd = end;
  run.recordingEndKept = true;
}

GameSnapshot recordingEndState() { return run.recordingEndKept ? run.keptRecordingEnd : takeSnapshot(); }

PadWord livePad() { return run.live; }

bool livePadEditable() { return run.mode != RunMode::Playing; }

void setLivePad(PadWord w) {
  if (!livePadEditable()) return;
  run.live = w;
  requestRepaint();
}

void setLiveButton(int i, ButtonState s) {
  if (!livePadEditable()) return;
  run.live.setButtonState(i, s);
  requestRepaint();
}

bool heldKey(int i) { return run.held[i]; }

void setHeldKey(int i, bool down) { run.held[i] = down; }

bool framesUnsettled() { return run.unsettled; }

void setFramesUnsettled(bool unsettled) { run.unsettled = unsettled; }

bool commandInProgress() { return run.commandRunning; }

void setCommandInProgress(bool running) { run.commandRunning = running; }

const std::string& replayDirectory() { return run.replayFolder; }

void setReplayDirectory(const std::string& folder) { run.replayFolder = folder; }

bool isPaused() { return run.paused; }

void setPaused(bool value) {
  run.paused = value;
  requestRepaint();
}

std::uint32_t frameDelay() { return run.delayMs; }

void setFrameDelay(std::uint32_t ms) { run.delayMs = ms; }

bool turboActive() { return run.delayMs != normalDelayMs; }

Pace syncedPace() { return run.pace; }

void setRunNotices(const RunNotices& n) { notices = n; }

void noticeMovieReplaced() {
  if (notices.movieReplaced) notices.movieReplaced();
}

bool noticeRecordingReplaced(const Movie& next, bool replayed) {
  return notices.recordingReplaced && notices.recordingReplaced(next, replayed);
}

std::uint32_t firstRowNotRunAgain() {
  return notices.firstRowNotRunAgain ? notices.firstRowNotRunAgain() : allRowsRunAsTheyAre;
}

void noticeRowsRunAgain() {
  if (notices.rowsRunAgain) notices.rowsRunAgain();
}

bool recordingUnsaved() { return run.recordedNotWritten; }

void setRecordingUnsaved(bool unsaved) { run.recordedNotWritten = unsaved; }

void noticeFrameStepped() {
  if (notices.frameStepped) notices.frameStepped();
}

// Real time only: the wait comes before the frame's keys and advance, so the game runs the same frames.
// Turbo runs a paced movie as fast as it can go.
void waitForPace() {
  const std::int64_t frameUs = turboActive() ? 0 : static_cast<std::int64_t>(paceFrameMs(run.pace)) * 1000;
  // Fast (the default) needs no time: the frame step reads no clock for it.
  const std::int64_t waitUs = paceWait(run.paceTimer, frameUs > 0 ? nowUs() : 0, frameUs);
  if (waitUs > 0) Sleep(static_cast<DWORD>((waitUs + 999) / 1000));
}

void pauseKey(HWND) { setPaused(!run.paused); }

// The overlay shows turbo: a change asks for a paint (a key-down repeated while Tab is held changes nothing).
void turboOn(HWND) {
  if (run.delayMs == turboDelayMs) return;
  setFrameDelay(turboDelayMs);
  requestRepaint();
}

void turboOff(HWND) {
  if (run.delayMs == normalDelayMs) return;
  setFrameDelay(normalDelayMs);
  requestRepaint();
}

void paceKey(HWND) {
  run.pace = nextPace(run.pace);
  requestRepaint();
}

void turboToggle(HWND overlay) {
  if (run.delayMs == normalDelayMs)
    turboOn(overlay);
  else
    turboOff(overlay);
}
