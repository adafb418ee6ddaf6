/*
 * Reads the movie named in the environment, makes it the current one, restarts the game and steps
 * it until the playback ends, the tool stops or the trace diverges. What ended the loop, then a
 * comparison of the game's snapshot with the movie's end, picks the exit code. Each outcome goes
 * through finish, which shows its line and writes it to the result file.
 */
#include "movie/verifyRun.h"

#include <windows.h>

#include <string>
#include <utility>

#include "gamelink/gameMemory.h"
#include "host/toolPhase.h"
#include "movie/movie.h"
#include "movie/movieFile.h"
#include "overlay/numberText.h"
#include "overlay/statusLine.h"
#include "runcontrol/desyncText.h"
#include "runcontrol/frameStep.h"
#include "runcontrol/gameReset.h"
#include "runcontrol/runState.h"
#include "runcontrol/stateLoad.h"

namespace {

std::string environmentValue(const char* name) {
  char buffer[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  // The call gives 0 for an unset variable and the size needed when the buffer is too small. Both
  // come back as an empty string, so a value of 1040 characters (MAX_PATH * 4) or more counts as
  // unset.
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint32_t finish(std::uint32_t code, const std::string& line) {
  setStatus(line);
  const std::string path = environmentValue("MIRELUND_VERIFY_RESULT");
  // With no result path, or a file that cannot be created, the exit code is still returned.
  HANDLE file = path.empty() ? INVALID_HANDLE_VALUE
                             : CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  return code;
}

}  // namespace

bool verifyRequested() { return !environmentValue("MIRELUND_VERIFY").empty(); }

std::uint32_t runVerify() {
  const std::string path = environmentValue("MIRELUND_VERIFY");
  const std::string name = baseName(path);
  Movie movie(0, 0);
  MovieReadFailure failure;
  if (!readMovieReporting(movie, path, &failure))
    return finish(verifyCannotPlay, "cannot play " + name + ": " + readFailureReason(failure));
  if (movie.stage() != readStage())
    return finish(verifyCannotPlay, "cannot play " + name + ": another stage (the movie's " +
                                        toDec(movie.stage()) + ", the game's " + toDec(readStage()) + ")");
  // Read before adoptMovie, as movie is moved from there.
  const std::uint32_t n = movie.frameCount();
  const bool traced = !movie.trace().empty();
  adoptMovie(std::move(movie));
  setDesyncBoxes(false);
  setRunMode(RunMode::Playing);
  setPaused(true);
  resetGame();
  // Written after the reset, so that the first step starts from the movie's rand whatever the
  // reset left.
  writeRand(currentMovie().rand());
  while (!playbackEnded() && !toolStopping() && !traceDiverged()) stepFrame();
  // A stopped check shares its code with a desync; only the line tells them apart.
  if (toolStopping())
    return finish(verifyDesync, "stopped at frame " + toDec(frameIndex()) + " of " + toDec(n));
  if (traceDiverged()) return finish(verifyDesync, statusLine());
  // The end check ran as the last frame was stepped; the run stands paused there.
  if (n == 0) checkDesync(currentMovie().endSnapshot());
  const GameSnapshot found = takeSnapshot(), expected = currentMovie().endSnapshot();
  if (!(found == expected))
    return finish(verifyDesync, "desync at the end (frame " + toDec(n) +
                                    "): " + desyncText(expected, found, 1000) +
                                    (traced ? "" : " (the movie has no trace to name an earlier frame)"));
  return finish(verifyInSync, "in sync: " + name + ", " + toDec(n) + " frames" +
                                  (traced ? ", every frame as its trace" : " (no trace: the end checked)"));
}
