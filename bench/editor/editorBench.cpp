// Opening the input editor on a movie of a million frames and scrolling it to the end, against a plain list view
// with owner data of the same size (the same columns, the text of each cell asked for as it is drawn), in one
// process, rounds taking turns; medians. Not a test: run it under Wine (bench/run.sh, or
// wine build/cross/bench/editor/editorBench.exe [frames]).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editor/inputEditor.h"
#include "movie/movie.h"
#include "overlay/overlayWindow.h"
#include "runcontrol/runState.h"
#include "runcontrol/stateLoad.h"

namespace {

const int rounds = 5;
const int columns = 9;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFOA) {
    NMLVDISPINFOA* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
    if (info->item.mask & LVIF_TEXT) {
      if (info->item.iSubItem == 0)
        std::snprintf(info->item.pszText, info->item.cchTextMax, "%d", info->item.iItem);
      else
        lstrcpynA(info->item.pszText, ".", info->item.cchTextMax);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Times {
  double open, scroll;
};

// The plain list: a top-level window of the editor's size with a report list of owner data.
Times plainRound(std::uint32_t rows) {
  const auto start = Clock::now();
  HWND window = CreateWindowExA(0, "QZV_BENCH_PLAIN", "plain list", WS_OVERLAPPEDWINDOW, 0, 360, 440, 600,
                                nullptr, nullptr, nullptr, nullptr);
  RECT client;
  GetClientRect(window, &client);
  HWND list =
      CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA,
                      0, 40, client.right, client.bottom - 40, window, nullptr, nullptr, nullptr);
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int c = 0; c < columns; ++c) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = c == 0 ? 72 : 26;
    column.pszText = const_cast<char*>("c");
    ListView_InsertColumn(list, c, &column);
  }
  ListView_SetItemCountEx(list, rows, LVSICF_NOINVALIDATEALL);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  UpdateWindow(list);
  Times t;
  t.open = msSince(start);
  const auto scroll = Clock::now();
  ListView_EnsureVisible(list, rows - 1, FALSE);
  UpdateWindow(list);
  t.scroll = msSince(scroll);
  DestroyWindow(window);
  pump();
  return t;
}

Times editorRound(HWND overlay) {
  const auto start = Clock::now();
  toggleInputEditor(overlay);
  HWND editor = inputEditorWindow();
  HWND list = editor ? GetDlgItem(editor, inputEditorListId) : nullptr;
  if (!list) {
    std::fprintf(stderr, "the editor did not open: %s (error %lu)\n", statusLine().c_str(), GetLastError());
    std::exit(1);
  }
  UpdateWindow(list);
  Times t;
  t.open = msSince(start);
  // The End key as the list gets it from the keyboard.
  const auto scroll = Clock::now();
  SendMessageA(list, WM_KEYDOWN, VK_END, 0);
  UpdateWindow(list);
  t.scroll = msSince(scroll);
  toggleInputEditor(overlay);
  pump();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t frames =
      argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXA plainClass = {};
  plainClass.cbSize = sizeof plainClass;
  plainClass.lpfnWndProc = plainProcedure;
  plainClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  plainClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  plainClass.lpszClassName = "QZV_BENCH_PLAIN";
  if (!RegisterClassExA(&plainClass) || !createOverlay("editor bench")) {
    std::fprintf(stderr, "cannot create the windows\n");
    return 1;
  }
  SetWindowPos(overlayWindow(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  // A played movie with a button change now and then, as a real run has.
  Movie movie(1, 0);
  movie.reserveFrames(frames);
  for (std::uint32_t f = 0; f < frames; ++f)
    movie.appendFrame(PadWord((f / 7) % 2 ? 1u << 2 : (f % 100 == 0 ? 3u << 8 : 0u)));
  adoptMovie(movie);
  setRunMode(RunMode::Playing);
  pump();

  std::vector<double> editorOpen, editorScroll, plainOpen, plainScroll;
  for (int round = 0; round < rounds; ++round) {
    const Times e = editorRound(overlayWindow());
    const Times p = plainRound(frames + 1);
    editorOpen.push_back(e.open), editorScroll.push_back(e.scroll);
    plainOpen.push_back(p.open), plainScroll.push_back(p.scroll);
  }
  const double eo = median(editorOpen), es = median(editorScroll), po = median(plainOpen),
               ps = median(plainScroll);
  std::printf("%u frames, medians of %d rounds\n", frames, rounds);
  std::printf("%-28s %10s %10s %10s\n", "", "open ms", "end ms", "both ms");
  std::printf("%-28s %10.2f %10.2f %10.2f\n", "input editor", eo, es, eo + es);
  std::printf("%-28s %10.2f %10.2f %10.2f\n", "plain owner-data list view", po, ps, po + ps);
  const double ratio = (eo + es) / (po + ps);
  std::printf("%-28s %10.2f %10.2f %10.2f\n", "ratio (editor / plain)", eo / po, es / ps, ratio);
  // As fast as a plain list view of the same size: the list view's own work is the limit.
  std::printf("aim editor-list %.2f <=1.0 %s\n", ratio, ratio <= 1.0 ? "met" : "missed");
  return 0;
}
