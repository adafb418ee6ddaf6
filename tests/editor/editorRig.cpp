/*
 * Drives an editor window that lives in another process: it opens the window, reads and clicks the
 * cells of its list, and measures its lines of text. startEditorSession must come first, since it
 * fills in the game and the overlay. openEditor then adds the window handles that the list
 * functions use, and endEditorSession clears up. Questions about a cell pass through memory
 * allocated inside the game, while keys and clicks go through xdotool and so depend on focus and
 * on what is on the screen.
 */
#include "tests/editor/editorRig.h"

#include <commctrl.h>

#include "tests/host/hostRig.h"
#include "tests/seek/seekRig.h"
#include "tests/support/xinput.h"

namespace {

const char* const editorClass = "QZV_MIRELUND_INPUTS";
const char* const editorTitle = "mirelund inputs";

// A block of the game's memory for one message to its list, freed when it goes.
struct RemoteBlock {
  // The system does not translate pointers in list view messages between processes, so the address
  // sent must be valid in the game. When the allocation fails, at stays null, and users of the
  // block check it before the first put.
  HANDLE process = nullptr;
  void* at = nullptr;
  RemoteBlock(HANDLE p, SIZE_T size) : process(p) {
    at = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBlock() {
    if (at) VirtualFreeEx(process, at, 0, MEM_RELEASE);
  }
  // The offset counts bytes from the start of the block, which lets one block hold a structure
  // with a text behind it.
  bool put(const void* data, SIZE_T size, SIZE_T offset = 0) const {
    return WriteProcessMemory(process, static_cast<char*>(at) + offset, data, size, nullptr) != FALSE;
  }
  bool get(void* data, SIZE_T size, SIZE_T offset = 0) const {
    return ReadProcessMemory(process, static_cast<char*>(at) + offset, data, size, nullptr) != FALSE;
  }
};

// The cell's rectangle in the list's client area.
bool cellRect(const EditorSession& session, int row, int column, RECT& out) {
  RemoteBlock block(session.game.process, sizeof(RECT));
  if (!block.at) return false;
  // One RECT carries both question and answer: top names the column, left the part wanted, and the
  // list overwrites them with the rectangle.
  RECT request = {};
  request.top = column;
  // The whole row's bounds for the first column, the label's is that column alone.
  request.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
  if (!block.put(&request, sizeof request)) return false;
  DWORD_PTR done = 0;
  // Two results count here: the call gives zero when the list does not answer in time, and done is
  // zero when the list refuses the request.
  if (!SendMessageTimeoutA(session.list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(block.at),
                           SMTO_NORMAL, 10000, &done) ||
      !done)
    return false;
  return block.get(&out, sizeof out);
}

}  // namespace

bool startEditorSession(const std::string& args, EditorSession& session, std::string& why) {
  if (!startInFreshFolder("editor", args, false, session.folder, session.game, session.overlay, why))
    return false;
  port(session.overlay, PortSetPaused, 1);
  port(session.overlay, PortSetPlayerAddress, session.game.shared->playerAddress);
  return true;
}

void endEditorSession(EditorSession& session) {
  dismissBoxes(session.game);
  closeStandin(session.game);
  // The folder name is empty if the start failed before setting it, and then there is nothing to
  // remove.
  if (!session.folder.empty()) removeTree(session.folder);
}

bool openEditor(EditorSession& session, std::string& why) {
  if (!focusOverlay(session.overlay, true) || !pressKey("i", {"ctrl"})) {
    why = "no Ctrl+I into the overlay";
    return false;
  }
  std::vector<HWND> found;
  // The lambda keeps the windows of its last look in found, so after a successful wait front() has
  // an element.
  if (!waitFor([&] { return !(found = windowsOf(session.game.pid, editorClass, editorTitle)).empty(); },
               10000)) {
    why = "no window '" + std::string(editorTitle) + "'";
    return false;
  }
  session.editor = found.front();
  session.status = GetDlgItem(session.editor, 1);
  session.message = GetDlgItem(session.editor, 2);
  session.list = GetDlgItem(session.editor, 3);
  if (GetWindow(session.editor, GW_OWNER) != session.overlay) {
    why = "the editor is not owned by the overlay";
    return false;
  }
  if (!session.status || !session.message || !session.list) {
    why = "the editor lacks its lines or its list";
    return false;
  }
  // Keys sent through X go to whichever window has the focus, so typing must wait until the editor
  // is in front.
  if (!waitFor([&] { return GetForegroundWindow() == session.editor; }, 5000)) {
    why = "the editor did not take the keyboard";
    return false;
  }
  return true;
}

bool focusEditor(const EditorSession& session) {
  // From the window's own thread first: after a dialog of the overlay's has closed, X may still hold its focus
  // on the editor while Wine has made the overlay the foreground window, and focusing it through X alone
  // then changes nothing.
  return focusWithPort(session.overlay, session.editor, 5000);
}

// Presses the digits one after another in the focused window: row 120 becomes "key 1 2 0".
bool typeRow(std::uint32_t row) {
  std::string keys;
  for (char c : std::to_string(row)) keys += std::string(" ") + c;
  return runXdotool("key" + keys);
}

std::string textOf(HWND window) {
  char text[512] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The reason is written on success too, from a fresh reading of the window, so it means something
// only when the result is false.
bool waitForText(HWND window, const std::string& text, std::string& why, DWORD timeoutMs) {
  const bool ok = waitFor([&] { return textOf(window) == text; }, timeoutMs);
  why = "shows '" + textOf(window) + "', not '" + text + "'";
  return ok;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// This message and the next two carry no pointers, so they need no block in the game.
int listRows(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

int listTop(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0)); }

int listPage(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)); }

std::string cellText(const EditorSession& session, int row, int column) {
  // The block holds the LVITEMA first and 64 bytes for the text directly behind it. pszText is
  // therefore an address in the game, which cannot be read through directly here.
  const SIZE_T textAt = sizeof(LVITEMA), textSize = 64;
  RemoteBlock block(session.game.process, textAt + textSize);
  if (!block.at) return "?";
  LVITEMA item = {};
  item.iSubItem = column;
  item.cchTextMax = static_cast<int>(textSize);
  item.pszText = static_cast<char*>(block.at) + textAt;
  const char empty = 0;
  if (!block.put(&item, sizeof item) || !block.put(&empty, 1, textAt)) return "?";
  DWORD_PTR length = 0;
  // The length is not tested, because zero is a proper answer for an empty cell.
  if (!SendMessageTimeoutA(session.list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(block.at),
                           SMTO_NORMAL, 10000, &length))
    return "?";
  // Reading at most 63 bytes leaves the last zero in place, so the text is always terminated.
  char text[64] = "";
  if (!block.get(text, sizeof text - 1, textAt)) return "?";
  return text;
}

// Clicks the centre: a cell from 40 to 100 across and 20 to 36 down gives (70, 28) in the list,
// which is then turned into screen coordinates. The row must already be scrolled into view.
// Buttons are numbered as in X, with 1 the left and 3 the right.
bool clickCell(const EditorSession& session, int row, int column, int button, bool twice) {
  RECT cell;
  if (!cellRect(session, row, column, cell)) return false;
  POINT middle = {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  ClientToScreen(session.list, &middle);
  return runXdotool("mousemove --sync " + std::to_string(middle.x) + " " + std::to_string(middle.y) +
                    " click " + (twice ? "--repeat 2 --delay 80 " : "") + std::to_string(button));
}

bool playFile(const EditorSession& session, const std::string& fileName) {
  if (!focusOverlay(session.overlay, true) || !pressKey("p", {"alt"})) return false;
  std::vector<HWND> dialogs;
  if (!waitFor([&] { return !(dialogs = windowsOf(session.game.pid, "#32770", "Play movie")).empty(); },
               10000))
    return false;
  // Wine moves the focus into a dialog it opens; the keys go where the focus is.
  if (!waitFor([&] { return GetForegroundWindow() == dialogs[0]; }, 5000) || !waitForFocusInside(dialogs[0]))
    return false;
  if (!runXdotool("type --delay 30 '" + fileName + "'") || !runXdotool("key Return")) return false;
  // Success means that the dialog has closed; it does not tell whether the file was accepted.
  return waitFor([&] { return !IsWindow(dialogs[0]); }, 10000);
}

// Reads the pixel from the screen, 3 in from the cell's left edge at half height, so a window
// lying over the list would supply its own colour.
COLORREF cellColour(const EditorSession& session, int row, int column) {
  RECT cell;
  if (!cellRect(session, row, column, cell)) return CLR_INVALID;
  POINT edge = {cell.left + 3, (cell.top + cell.bottom) / 2};
  ClientToScreen(session.list, &edge);
  HDC screen = GetDC(nullptr);
  if (!screen) return CLR_INVALID;
  const COLORREF colour = GetPixel(screen, edge.x, edge.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

bool lineShowsAll(HWND line) {
  RECT client;
  if (!GetClientRect(line, &client)) return false;
  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  // The editor's lines use the system's GUI font.
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const std::string text = textOf(line);
  RECT needed = {0, 0, client.right, 0};
  // A static of the kind that does not wrap shows one line.
  const bool wraps = (GetWindowLongA(line, GWL_STYLE) & SS_TYPEMASK) != SS_LEFTNOWORDWRAP;
  // DT_CALCRECT draws nothing and only resizes the rectangle. Wrapped text grows downwards: two
  // lines of 13 pixels need 26 and do not fit a height of 20. The width grows only for a word too
  // long for the line, or for text that does not wrap.
  DrawTextA(dc, text.c_str(), -1, &needed,
            DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return needed.right <= client.right && needed.bottom <= client.bottom;
}

// Measures the text as if it never wrapped, in pixels, for comparison with lineWidth.
int oneLineWidth(HWND line) {
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const std::string text = textOf(line);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

int lineWidth(HWND line) {
  RECT client = {};
  GetClientRect(line, &client);
  // A client rectangle starts at zero, so its right edge is the width; if the call fails, the
  // result is 0.
  return client.right;
}
