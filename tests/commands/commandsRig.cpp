#include "tests/commands/commandsRig.h"

#include <cstdio>
#include <cstring>

#include "standin/standinWorld.h"
#include "tests/host/hostRig.h"
#include "tests/support/portClient.h"
#include "tests/support/overlayText.h"
#include "tests/support/xinput.h"

namespace {

const std::uint32_t red = 0xFF0000;

// Does no bounds check: callers compare the captured width and height with their sample points
// first.
std::uint32_t pixelAt(const std::vector<std::uint32_t>& pixels, int width, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * width + x];
}

}  // namespace

// On false, why names the step that failed, and session keeps what was filled in up to then;
// nothing is torn down here.
bool startSession(const std::string& args, Session& session, std::string& why, StandinBuild build) {
  session.folder = makeFreshGameFolder("commands");
  session.replay = session.folder + "\\replay";
  // Must come before any use of replay, which for an empty folder would be "\replay" at the root
  // of the drive.
  if (session.folder.empty()) {
    why = "cannot make a game folder";
    return false;
  }
  // The game inherits this directory; the library takes its replay folder from it.
  const auto start = [&] {
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof before, before);
    SetCurrentDirectoryA(session.folder.c_str());
    const bool started = startStandin(args + " --pos 500,0", session.game, 20000, build);
    // Put back whether or not the game started: the current directory belongs to the whole test
    // process, and Windows does not remove a folder that is some process's current directory.
    SetCurrentDirectoryA(before);
    return started;
  };
  std::string output;
  if (!startAndLoad(
          session.game, start,
          [&](std::string& out) {
            return runLauncher("--attach " + std::to_string(session.game.pid), out) == 0;
          },
          output)) {
    why = "launcher: " + output;
    return false;
  }
  if (!(session.overlay = waitForOverlay(session.game.pid))) {
    why = "no overlay";
    return false;
  }
  // The zero width and height are ignored because of SWP_NOSIZE. SWP_NOACTIVATE leaves the focus
  // to the next call, which takes it through X, where xdotool's keys arrive.
  SetWindowPos(session.overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  if (!focusThroughX(session.overlay)) {
    why = "the overlay did not take the focus";
    return false;
  }
  return true;
}

bool startPortSession(const std::string& tag, const std::string& args, Session& session, std::string& why) {
  session.folder = makeFreshGameFolder(tag);
  session.replay = session.folder + "\\replay";
  char before[MAX_PATH];
  GetCurrentDirectoryA(sizeof before, before);
  SetCurrentDirectoryA(session.folder.c_str());
  // This one call both starts the game and yields the overlay. It is handed why, so a null result
  // returns below without a text of its own.
  session.overlay = startWithTestLibrary(args, session.game, why);
  SetCurrentDirectoryA(before);
  if (!session.overlay) return false;
  SetWindowPos(session.overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  if (!focusThroughX(session.overlay)) {
    why = "the overlay did not take the focus";
    return false;
  }
  return true;
}

// The order matters: open dialogs go first, then the game, and the folder last, since the game
// runs with it as its current directory. "#32770" is the window class of standard dialogs, message
// boxes included.
void endSession(Session& session) {
  for (HWND box : windowsOf(session.game.pid, "#32770", nullptr)) dismiss(box);
  closeStandin(session.game);
  if (!session.folder.empty()) removeTree(session.folder);
}

HWND waitForDialog(const Session& session, const char* title, DWORD timeoutMs) {
  HWND dialog = nullptr;
  waitFor(
      [&] {
        std::vector<HWND> found = windowsOf(session.game.pid, "#32770", title);
        // Set anew at each poll, so the handle of a window that has since gone is not returned.
        dialog = found.empty() ? nullptr : found.front();
        return dialog != nullptr && IsWindowVisible(dialog);
      },
      timeoutMs);
  return dialog;
}

bool focusDialog(HWND dialog) {
  return waitFor([&] { return GetForegroundWindow() == dialog; }, 5000) && focusThroughX(dialog) &&
         waitForFocusInside(dialog);
}

namespace {

// What a dialog that would not close left on the screen: the texts of its controls and the process's
// visible windows, for the test's log.
BOOL CALLBACK describeControl(HWND child, LPARAM) {
  char name[64] = "", text[256] = "";
  GetClassNameA(child, name, sizeof name);
  // GetWindowText cannot read a control in another process, so the text is asked for by message,
  // with a time limit so that a hung game does not hang the test too.
  SendMessageTimeoutA(child, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 500,
                      nullptr);
  if (text[0] && IsWindowVisible(child)) std::fprintf(stderr, "  control %s: \"%s\"\n", name, text);
  return TRUE;
}

BOOL CALLBACK describeWindowOf(HWND window, LPARAM owner) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // The LPARAM named owner carries a process id, not a window. Returning TRUE here skips this
  // window and lets the enumeration go on.
  if (pid != static_cast<DWORD>(owner) || !IsWindowVisible(window)) return TRUE;
  char name[64] = "", title[256] = "";
  GetClassNameA(window, name, sizeof name);
  GetWindowTextA(window, title, sizeof title);
  std::fprintf(stderr, "  window %s \"%s\"%s\n", name, title,
               window == GetForegroundWindow() ? " (foreground)" : "");
  // Another dialog in front (a message box, say) shows its text.
  if (title[0] == 0 && std::strcmp(name, "#32770") == 0) EnumChildWindows(window, describeControl, 0);
  return TRUE;
}

void describeDialogState(HWND dialog) {
  EnumChildWindows(dialog, describeControl, 0);
  DWORD pid = 0;
  GetWindowThreadProcessId(dialog, &pid);
  EnumWindows(describeWindowOf, static_cast<LPARAM>(pid));
}

}  // namespace

bool typeIntoDialog(HWND dialog, const std::string& text) {
  // Wine moves the focus into a dialog it opens; the keys go where the focus is.
  // Each step that fails says so: the callers only see false.
  if (!waitFor([&] { return GetForegroundWindow() == dialog; }, 5000) || !waitForFocusInside(dialog)) {
    std::fprintf(stderr, "typeIntoDialog: the dialog never had the focus\n");
    return false;
  }
  // The text is put between single quotes, so it must not contain one.
  if (!runXdotool("type --delay 30 '" + text + "'")) {
    std::fprintf(stderr, "typeIntoDialog: xdotool could not type \"%s\"\n", text.c_str());
    return false;
  }
  // Typed keys reach the dialog through the game's own queue: done once the focused box shows them.
  const bool shown = waitFor(
      [&] {
        HWND focus = focusOnThreadOf(dialog);
        // Room for 255 characters, so a longer text would never match. The whole content of the
        // box is compared: text left in it from before makes the wait fail.
        char got[256] = "";
        return focus &&
               SendMessageTimeoutA(focus, WM_GETTEXT, sizeof got, reinterpret_cast<LPARAM>(got),
                                   SMTO_ABORTIFHUNG, 500, nullptr) &&
               text == got;
      },
      5000);
  if (!shown) {
    std::fprintf(stderr, "typeIntoDialog: the focused box never showed \"%s\"\n", text.c_str());
    describeDialogState(dialog);
  }
  return shown;
}

// Return goes to whatever has the X focus, so the dialog must have it already, as after
// typeIntoDialog. A dialog that rejects its input and stays open counts as a failure.
bool enterDialog(HWND dialog) {
  if (!runXdotool("key Return")) {
    std::fprintf(stderr, "enterDialog: xdotool could not press Return\n");
    return false;
  }
  if (!waitFor([&] { return !IsWindow(dialog); }, 5000)) {
    std::fprintf(stderr, "enterDialog: the dialog stayed open after Return\n");
    describeDialogState(dialog);
    return false;
  }
  return true;
}

bool answerDialog(HWND dialog, const std::string& text) {
  return typeIntoDialog(dialog, text) && enterDialog(dialog);
}

// The box's icon is read off the screen and compared with the system's hand icon drawn here on the same
// background: an icon handle of another process says nothing in this one.
bool hasStopIcon(HWND box) {
  const HWND icon = boxIcon(box);
  if (!icon) return false;
  int width = 0, height = 0;
  std::vector<std::uint32_t> shown;
  const int size = GetSystemMetrics(SM_CXICON);
  // The size check also keeps the pixel loop below inside the captured image.
  if (!captureClient(icon, width, height, shown) || width < size || height < size) return false;
  const std::uint32_t background = shown[0];

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  // A negative height makes the bitmap top-down, so that row y here is row y of the capture.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // A captured pixel is 0xRRGGBB but a COLORREF is 0x00BBGGRR, so the channels are taken apart:
  // 0xF0E0D0 becomes RGB(0xF0, 0xE0, 0xD0), stored as 0xD0E0F0.
  HBRUSH brush =
      CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
  RECT all = {0, 0, size, size};
  FillRect(memory, &all, brush);
  DrawIconEx(memory, 0, 0, LoadIconA(nullptr, IDI_HAND), size, size, 0, nullptr, DI_NORMAL);
  // GDI may batch its drawing; it has to be finished before the bits are read directly.
  GdiFlush();
  const std::uint32_t* drawn = static_cast<const std::uint32_t*>(bits);
  int differing = 0, redPixels = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint32_t want = drawn[y * size + x] & 0xFFFFFF;
      differing += pixelAt(shown, width, x, y) != want;
      // Guards against an empty match: had neither side drawn an icon, two plain backgrounds would
      // not differ at all. 0xFF0000 counts as red; white does not, its green being too high.
      redPixels += ((want >> 16) & 0xFF) > 0xC0 && ((want >> 8) & 0xFF) < 0x40;
    }
  }
  // A bitmap still selected into a device context cannot be deleted.
  SelectObject(memory, old);
  DeleteObject(brush);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return differing == 0 && redPixels > 50;
}

// Points inside one mark and outside the others: a pause bar's middle, the triangle's top left corner
// (outside the circle), the circle's top (above the triangle).
bool readMarks(const Session& session, Marks& marks) {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  // The least size covers the farthest points sampled, x 448 and y 316. On false, marks keeps its
  // earlier values.
  if (!captureClient(session.overlay, width, height, pixels) || width < 470 || height < 334) return false;
  marks.paused = pixelAt(pixels, width, 408, 316) == red && pixelAt(pixels, width, 424, 316) == red;
  marks.playing = pixelAt(pixels, width, 437, 305) == red;
  marks.recording = pixelAt(pixels, width, 448, 304) == red;
  return true;
}

// All three marks must match in the same poll. The text in why is written on success too, from the
// last capture that could be read.
bool waitForMarks(const Session& session, bool paused, bool playing, bool recording, std::string& why,
                  DWORD timeoutMs) {
  Marks marks;
  const bool ok = waitFor(
      [&] {
        return readMarks(session, marks) && marks.paused == paused && marks.playing == playing &&
               marks.recording == recording;
      },
      timeoutMs);
  why = std::string("shown: paused ") + (marks.paused ? "yes" : "no") + ", playing " +
        (marks.playing ? "yes" : "no") + ", recording " + (marks.recording ? "yes" : "no");
  return ok;
}

bool waitForText(const Session& session, int y, const std::string& text, std::string& why, DWORD timeoutMs) {
  const std::vector<std::string> lines = overlayStatusLines(session.overlay, text);
  if (y != 318 || lines.size() <= 1) return waitForBand(session.overlay, 0, y, 320, text, why, timeoutMs);
  // The status line wraps: each of its lines in its band.
  return waitFor(
      [&] {
        // Line i is looked for 18 pixels below the one before: three lines sit at y 318, 336 and
        // 354. All must show in one poll, and why is left from the first that does not.
        for (std::size_t i = 0; i < lines.size(); ++i)
          if (!bandShows(session.overlay, 0, y + 18 * int(i), 320, lines[i], why)) return false;
        return true;
      },
      timeoutMs);
}

// Keys are handled in order, so once this "a" shows as "<", the keys sent before it have been
// dealt with. The second "a" takes Left off again. The pad must be empty beforehand, or the band
// would show more than "<".
bool flushKeys(const Session& session) {
  std::string why;
  return pressKey("a") && waitForText(session, 300, "<", why) && pressKey("a") &&
         waitForText(session, 300, "", why);
}

// Passes of the game's loop are not frames: a paused game still makes them, which lets a test show
// that the loop is alive while no tick is added.
bool gameRunsOn(const Session& session, std::uint32_t passes, DWORD timeoutMs) {
  const std::uint32_t start = session.game.shared->loopPasses;
  return waitFor([&] { return session.game.shared->loopPasses - start >= passes; }, timeoutMs);
}

std::string replayFile(const Session& session, const std::string& name) {
  return session.replay + "\\" + name;
}

// Call it after the last frame is appended, as later frames would leave the snapshot stale. Each
// tick's random value feeds the next, beginning with the movie's own; with no frames the snapshot
// is the stage's start.
void setSimulatedEnd(Movie& movie) {
  StandinWorld world;
  startStage(world, movie.stage());
  std::uint32_t r = movie.rand();
  for (std::uint32_t i = 0; i < movie.frameCount(); ++i)
    r = tickWorld(world, movie.stage(), r, keysOfWord(movie.frame(i).raw()), 0);
  const StandinPlayer& p = world.player;
  movie.setEndSnapshot(GameSnapshot(r, p.x, p.y, p.vx, p.vy));
}

Movie knownMovie(std::uint32_t frames, std::uint32_t rand) {
  constexpr std::uint32_t right = 1, z = 4, x = 5;
  const auto hold = [](std::uint32_t button) { return 1u << (2 * button); };
  const auto pressed = [](std::uint32_t button) { return 3u << (2 * button); };
  Movie movie(1, rand);
  for (std::uint32_t i = 0; i < frames; ++i) {
    std::uint32_t w = 0;
    // Right is pressed anew every ninth frame, held for five more and let go for three. Frame 0 is
    // 0xC; frame 4 holds Right and presses Z, 0x4 | 0x300 = 0x304; frame 11 holds Right and X, 0x4
    // | 0x400 = 0x404.
    if (i % 9 < 6) w |= i % 9 == 0 ? pressed(right) : hold(right);
    if (i % 13 == 4) w |= pressed(z);
    if (i % 17 > 10) w |= hold(x);
    movie.appendFrame(PadWord(w));
  }
  setSimulatedEnd(movie);
  return movie;
}
