#include "tests/seek/seekRig.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "movie/movieFile.h"
#include "standin/standinWorld.h"
#include "tests/host/hostRig.h"
#include "tests/support/overlayText.h"
#include "tests/support/padModel.h"
#include "tests/support/xinput.h"

namespace {

// Compares representations, not values: 0.0 and -0.0 differ here though == calls them equal, and a
// NaN matches one of the same bits.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

HWND loadLibraryInto(const StandinProcess& game, bool plain, std::string& launcherOutput) {
  HWND overlay = nullptr;
  if (plain) {
    // The real library has no port to tell when its overlay is up: its window is looked for.
    if (runLauncher("--attach " + std::to_string(game.pid), launcherOutput) != 0) return nullptr;
    if (!(overlay = waitForOverlay(game.pid))) return nullptr;
  } else {
    overlay = loadTestLibrary(game, launcherOutput);
    if (!overlay) return nullptr;
  }
  SetWindowPos(overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  return overlay;
}

bool startInFreshFolder(const std::string& tag, const std::string& args, bool plain, std::string& folder,
                        StandinProcess& game, HWND& overlay, std::string& why) {
  folder = enterFreshGameFolder(tag);
  if (folder.empty()) {
    why = "no game folder";
    return false;
  }
  std::string output;
  overlay = nullptr;
  if (!startAndLoad(
          game, [&] { return startStandin(args + " --pos 520,0", game); },
          [&](std::string& out) { return (overlay = loadLibraryInto(game, plain, out)) != nullptr; },
          output)) {
    why = "no overlay: " + output;
    return false;
  }
  return true;
}

bool focusOverlay(HWND overlay, bool probe) {
  return probe ? focusWithPort(overlay) : focusThroughX(overlay);
}

bool statusShows(HWND overlay, const std::string& text, std::string& why) {
  // Every line the text takes, as the overlay wraps it; the pause, play and record marks stand right of the
  // first, from x 404 on.
  const std::vector<std::string> lines = overlayStatusLines(overlay, text);
  // A text of one line is checked over 300 pixels, a wrapped one over 400 in each row. Rows are 18
  // apart, so a third line is looked for at y 354.
  if (lines.size() <= 1) return bandShows(overlay, 0, 318, 300, text, why);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!bandShows(overlay, 0, 318 + 18 * int(i), 400, lines[i], why)) return false;
  return true;
}

bool statusBegins(HWND overlay, const std::string& text) {
  // The lines the text takes: all but its last in full (up to the marks), the last up to its last inked column
  // and the gap after it.
  std::string why;
  const std::vector<std::string> lines = overlayStatusLines(overlay, text);
  // Written as i + 1 < size() because size() - 1 would wrap for an empty list, which the return
  // below answers with false.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (!bandShows(overlay, 0, 318 + 18 * int(i), 400, lines[i], why)) return false;
  return !lines.empty() && bandBegins(overlay, 318 + 18 * int(lines.size() - 1), lines.back(), 1, why);
}

std::vector<std::uint32_t> statusPixels(HWND overlay) {
  int w = 0, h = 0;
  std::vector<std::uint32_t> shown, band;
  // The last row and column read are 333 and 299, so a smaller capture gives an empty vector
  // instead of a read past its end.
  if (!captureClient(overlay, w, h, shown) || h < 334 || w < 300) return band;
  for (int row = 318; row < 334; ++row)
    band.insert(band.end(), shown.begin() + row * w, shown.begin() + row * w + 300);
  return band;
}

bool waitForStatus(HWND overlay, const std::string& text, std::string& why, DWORD timeoutMs) {
  return waitFor([&] { return statusShows(overlay, text, why); }, timeoutMs);
}

std::vector<StandinEvent> eventsAfter(const StandinShared* shared, std::uint32_t seq) {
  std::vector<StandinEvent> out;
  const std::uint32_t count = shared->eventCount;
  // Event s sits at index (s - 1) % STANDIN_EVENTS, so once count passes the ring's size, reading
  // starts at the oldest event left. Were the ring 8 long, count 20 and seq 5, first would be 12
  // and events 13 to 20 come back. Testing count > STANDIN_EVENTS first keeps the unsigned
  // subtraction from wrapping.
  const std::uint32_t first =
      count > STANDIN_EVENTS && count - STANDIN_EVENTS > seq ? count - STANDIN_EVENTS : seq;
  for (std::uint32_t s = first + 1; s <= count; ++s) out.push_back(shared->events[(s - 1) % STANDIN_EVENTS]);
  return out;
}

std::vector<StandinTick> simulateTicks(const Movie& movie) {
  StandinWorld world = {};
  startStage(world, movie.stage());
  std::uint32_t rand = movie.rand();
  std::uint32_t held = 0;
  std::vector<StandinTick> ticks;
  for (std::uint32_t f = 0; f < movie.frameCount(); ++f) {
    const std::uint32_t w = movie.frame(f).raw();
    held = keysOfWord(w);
    rand = tickWorld(world, movie.stage(), rand, held, 0);
    StandinTick t = {};
    t.tick = f + 1;
    t.stageTick = world.stageTick;
    t.keys = held;
    t.rand = rand;
    t.x = world.player.x;
    t.y = world.player.y;
    t.vx = world.player.vx;
    t.vy = world.player.vy;
    ticks.push_back(t);
  }
  return ticks;
}

GameSnapshot snapshotAfter(const Movie& movie, const std::vector<StandinTick>& ticks, bool withPlayer) {
  GameSnapshot s;
  s.rand = ticks.empty() ? movie.rand() : ticks.back().rand;
  if (withPlayer) {
    if (ticks.empty()) {
      StandinWorld world = {};
      startStage(world, movie.stage());
      s.x = world.player.x, s.y = world.player.y, s.vx = world.player.vx, s.vy = world.player.vy;
    } else {
      s.x = ticks.back().x, s.y = ticks.back().y, s.vx = ticks.back().vx, s.vy = ticks.back().vy;
    }
  }
  return s;
}

int firstDifference(const std::vector<StandinTick>& a, const std::vector<StandinTick>& b, std::string& what) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const StandinTick& p = a[i];
    const StandinTick& q = b[i];
    if (p.keys != q.keys || p.rand != q.rand || !sameBits(p.x, q.x) || !sameBits(p.y, q.y) ||
        !sameBits(p.vx, q.vx) || !sameBits(p.vy, q.vy)) {
      what = "stage tick " + std::to_string(i + 1) + ": keys " + std::to_string(p.keys) + " vs " +
             std::to_string(q.keys) + ", rand " + std::to_string(p.rand) + " vs " + std::to_string(q.rand) +
             ", x " + std::to_string(p.x) + " vs " + std::to_string(q.x);
      return static_cast<int>(i);
    }
  }
  // Reached only when the shared ticks all match, so a run that is a prefix of the other differs
  // at its own length: 3 ticks against 5 gives 3.
  if (a.size() != b.size()) {
    what = "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return static_cast<int>(n);
  }
  return -1;
}

std::vector<std::uint32_t> sparseWords(std::uint32_t n, std::uint32_t seed) {
  std::vector<std::uint32_t> words;
  // Setting the low bit means seeds 16 and 17 give the same words.
  std::uint32_t w = 0, r = seed | 1u;
  for (std::uint32_t f = 0; f < n; ++f) {
    r = r * 1664525u + 1013904223u;
    if ((r >> 28) < 3) {
      // Change one button: to Hold, Press or Release.
      const int i = static_cast<int>((r >> 8) % 7);
      const std::uint32_t s = (r >> 16) % 3 == 0 ? 0u : (r >> 16) % 3 == 1 ? 1u : 3u;
      // Each button has two bits. For i = 2 and s = 3, bits 4 and 5 are cleared and 0x30 is set;
      // the else branch turns that into 0x10 in a later frame.
      w = (w & ~(3u << (2 * i))) | (s << (2 * i));
    } else {
      // A Press stays a press only for the frame it was set in; held keys stay held.
      for (int i = 0; i < 7; ++i)
        if (((w >> (2 * i)) & 3u) == 3u) w = (w & ~(3u << (2 * i))) | (1u << (2 * i));
    }
    // The last two words are zero whatever w holds: for n = 300, frames 298 and 299. Adding to f
    // avoids the wrap of n - 2 for a smaller n.
    words.push_back(f + 2 >= n ? 0u : w);
  }
  return words;
}

int dismissBoxes(const StandinProcess& game) {
  int n = 0;
  for (HWND box : messageBoxes(game.pid, "mirelund")) n += dismiss(box) ? 1 : 0;
  return n;
}

std::string loadSpeedPath(const std::string& folder) { return folder + "\\replay\\mirelund-speed.txt"; }

LoadSeen loadSlotClosingBoxes(HWND overlay, const StandinProcess& game, int slot) {
  LoadSeen seen;
  std::atomic<bool> done{false};
  // The load runs in its own thread so that this one can close boxes while the port call waits.
  // The two write different members of seen, and answer is read only after the join.
  std::thread load([&] {
    seen.answer = port(overlay, PortLoadSlot, static_cast<WPARAM>(slot));
    done = true;
  });
  while (!done) {
    seen.boxes += dismissBoxes(game);
    Sleep(20);  // a poll of the box list, bounded by the port's own timeout
  }
  // The lambda refers to locals by reference, so the thread must end before they go; destroying a
  // joinable thread would also terminate the process.
  load.join();
  return seen;
}
