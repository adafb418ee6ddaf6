#include "tests/support/portClient.h"

#include <cstdio>

#include "tests/host/hostRig.h"
#include "tests/support/windowsPath.h"
#include "tests/support/xinput.h"

HWND loadTestLibrary(const StandinProcess& game, std::string& launcherOutput, DWORD timeoutMs) {
  // Made before the load, so that the port's notice cannot come before the rig looks.
  const std::string name = PORT_NOTICE_PREFIX + std::to_string(game.pid);
  HANDLE notice = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  if (!notice) {
    launcherOutput = "cannot make the event " + name;
    return nullptr;
  }
  // A copy loaded before into the same game may have left it set.
  ResetEvent(notice);
  HWND overlay = nullptr;
  if (runLauncher(
          "--dll \"" + windowsPathOf(MIRELUND_TEST_LIBRARY_DLL) + "\" --attach " + std::to_string(game.pid),
          launcherOutput) == 0) {
    if (WaitForSingleObject(notice, timeoutMs) != WAIT_OBJECT_0) {
      launcherOutput += "\nno notice from the test port within " + std::to_string(timeoutMs) + " ms";
    } else {
      // The notice says that the port answers, not how many overlays there are; a second copy in
      // the same game would give two windows, and that counts as a failed load.
      const std::vector<HWND> found = windowsOf(game.pid, "QZV_MIRELUND_UI", "mirelund");
      if (found.size() != 1)
        launcherOutput += "\n" + std::to_string(found.size()) + " overlay windows after the port's notice";
      else
        overlay = found.front();
    }
  }
  CloseHandle(notice);
  return overlay;
}

bool wineHungTheLoad(const StandinProcess& game, const std::string& launcherOutput) {
  // The two-second watch below is costly and needs the shared record, so it runs only when the
  // launcher's words and the module list already point to a hang.
  if (launcherOutput.find("did not carry out") == std::string::npos || !game.shared ||
      moduleLoaded(game.pid, "mirelund.dll"))
    return false;
  // A game that runs its loop again is not hung; one that stays still for two seconds is.
  const volatile std::uint32_t& passes = game.shared->loopPasses;
  const std::uint32_t before = passes;
  return !waitFor([&] { return passes != before; }, 2000);
}

bool endWineHungGame(StandinProcess& game, const std::string& launcherOutput) {
  if (!wineHungTheLoad(game, launcherOutput)) return false;
  std::string said = launcherOutput;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  std::printf(
      "the game's thread hung inside Wine while starting the launcher's thread (%s); a new game, and the "
      "load "
      "once more\n",
      said.c_str());
  std::fflush(stdout);
  // Ended at once, since a hung thread would not act on a close message. closeStandin then
  // releases the handles and resets the struct for the next start.
  TerminateProcess(game.process, 0xDEAD);
  closeStandin(game);
  return true;
}

bool startAndLoad(StandinProcess& game, const std::function<bool()>& start,
                  const std::function<bool(std::string& output)>& load, std::string& output) {
  if (!start()) {
    output = "the stand-in game did not start";
    return false;
  }
  if (load(output)) return true;
  // Any other failure leaves the game running and the struct filled, so the caller still has to
  // close it.
  if (!endWineHungGame(game, output)) return false;
  if (!start()) {
    output += "\nthe new game did not start";
    return false;
  }
  return load(output);
}

HWND startWithTestLibrary(const std::string& args, StandinProcess& game, std::string& launcherOutput) {
  HWND overlay = nullptr;
  // The return value can be dropped: overlay holds the result of the last load, and stays null if
  // none was tried.
  startAndLoad(
      game, [&] { return startStandin(args, game); },
      [&](std::string& output) { return (overlay = loadTestLibrary(game, output)) != nullptr; },
      launcherOutput);
  return overlay;
}

LRESULT port(HWND overlay, PortCommand command, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  DWORD_PTR result = 0;
  // The time limit keeps a stuck overlay thread from blocking the test for good.
  if (!SendMessageTimeoutA(overlay, PORT_BASE + command, wParam, lParam, SMTO_NORMAL, timeoutMs, &result))
    return -1;
  return static_cast<LRESULT>(result);
}

std::uint32_t portValue(HWND overlay, PortValue what) {
  return static_cast<std::uint32_t>(port(overlay, PortQuery, what));
}

std::vector<std::uint32_t> movieFrames(HWND overlay) {
  std::vector<std::uint32_t> frames;
  const std::uint32_t n = portValue(overlay, PortFrameCount);
  for (std::uint32_t i = 0; i < n; ++i)
    frames.push_back(static_cast<std::uint32_t>(port(overlay, PortMovieFrame, i)));
  return frames;
}

std::vector<std::uint32_t> keyLog(HWND overlay) {
  std::vector<std::uint32_t> log;
  const std::uint32_t n = portValue(overlay, PortKeyLogCount);
  for (std::uint32_t i = 0; i < n; ++i)
    log.push_back(static_cast<std::uint32_t>(port(overlay, PortKeyLogEntry, i)));
  return log;
}

bool focusWithPort(HWND overlay, HWND target, DWORD timeoutMs) {
  // The result is not looked at; focusThroughX alone decides whether the focus arrived.
  port(overlay, PortFocus, reinterpret_cast<WPARAM>(target));
  return focusThroughX(target ? target : overlay, timeoutMs);
}
