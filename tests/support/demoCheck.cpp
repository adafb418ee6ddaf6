// For the demo script: whether a played movie really reached its end, read from what the user sees. The
// overlay's frame line must show "N / N" and the stand-in game must have run N ticks of its stage (the tick
// count its window shows), so that a run that never played cannot pass for one that did.
// Run under Wine: mirelund-demo-check.exe N
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "standin/standinShared.h"
#include "tests/support/overlayText.h"
#include "tests/support/standinProcess.h"

namespace {

// The overlay's frame line: "frame / frames" while a movie is in use.
const int frameY = 282;

}  // namespace

int main(int argc, char** argv) {
  const unsigned long frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
  if (frames == 0) {
    std::printf("usage: mirelund-demo-check FRAMES\n");
    return 2;
  }
  HWND overlay = FindWindowA("QZV_MIRELUND_UI", "mirelund");
  if (!overlay) {
    std::printf("no overlay window\n");
    return 1;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(overlay, &pid);
  HANDLE mapping = nullptr;
  const StandinShared* game = openShared(pid, mapping);
  if (!game) {
    std::printf("the game's record cannot be read\n");
    return 1;
  }
  const std::string end = std::to_string(frames) + " / " + std::to_string(frames);
  std::string why;
  const bool shown = waitForBand(overlay, 0, frameY, 320, end, why, 5000);
  const unsigned long ticks = game->stageTick;
  int status = 0;
  if (!shown) {
    std::printf("the overlay does not show %s: %s\n", end.c_str(), why.c_str());
    status = 1;
  }
  if (ticks != frames) {
    std::printf("the game ran %lu ticks of its stage, not %lu\n", ticks, frames);
    status = 1;
  }
  if (status == 0) std::printf("the overlay shows %s and the game ran %lu ticks\n", end.c_str(), ticks);
  return status;
}
