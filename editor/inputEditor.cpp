#include "editor/inputEditor.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "editor/frameJump.h"
#include "editor/inputEdits.h"
#include "host/libraryModule.h"
#include "host/systemLibrary.h"
#include "gamelink/gameMemory.h"
#include "movie/movie.h"
#include "movie/movieCommands.h"
#include "movie/movieFile.h"
#include "overlay/numberText.h"
#include "overlay/statusLine.h"
#include "runcontrol/hotkeys.h"
#include "runcontrol/runState.h"

const char* const inputEditorClass = "QZV_MIRELUND_INPUTS";
const char* const inputEditorTitle = "mirelund inputs";

namespace {

constexpr int width = 500;
constexpr int height = 600;
constexpr int lineHeight = 18;
constexpr int refreshMs = 50;
constexpr std::uint32_t followAhead = 8;
constexpr UINT_PTR refreshTimer = 1;
constexpr int frameColumn = 0;
constexpr int firstButtonColumn = 1;
constexpr int waitColumn = firstButtonColumn + padButtonCount;

const COLORREF white = RGB(255, 255, 255);
const COLORREF black = RGB(0, 0, 0);
const COLORREF releaseText = RGB(185, 185, 185);
const COLORREF holdBack = RGB(150, 195, 255);
const COLORREF holdText = RGB(0, 0, 110);
const COLORREF pressBack = RGB(205, 25, 25);
const COLORREF selectedBack = RGB(220, 232, 250);
const COLORREF selectedFrameBack = RGB(0, 84, 196);
const COLORREF counterBack = RGB(255, 214, 64);
const COLORREF staleBack = RGB(255, 200, 200);

// The module the class and the windows are registered in (the library's, handed down at start-up).

// The window and what it shows; the history lives as long as the library, the window only while open.
struct Editor {
  HWND window = nullptr;
  HWND status = nullptr;
  HWND message = nullptr;
  HWND list = nullptr;
  WNDPROC listProc = nullptr;
  HFONT boldFont = nullptr;
  EditHistory history;
  std::vector<PadWord> clipboard;
  // The selection runs from the anchor to the focused row, both kept and drawn here (see moveFocus).
  std::uint32_t anchor = 0;
  std::uint32_t focus = 0;
  int column = 0;  // the button the cursor is on
  std::uint32_t shownRows = 0;
  std::uint32_t shownCounter = 0;
  RunMode seenMode = RunMode::Free;
  bool viewStale = false;
  std::string statusText;
  int statusHeight = 0;  // of the two lines as laid out, and the client area they were laid out in
  int messageHeight = 0;
  int width = 0;
  int height = 0;
  std::string typedRow;  // digits typed to go to a row
  DWORD typedAt = 0;
  int textHeight = 0;
  int columnWidths[waitColumn + 1] = {};
};

Editor editor;

std::uint32_t rowCount() { return currentMovie().frameCount(); }

bool editable() { return runMode() != RunMode::Free; }

std::uint32_t focusedRow() { return editor.focus < rowCount() ? editor.focus : rowCount(); }

// The selected rows [first, first + count), the end row left out.
void selection(std::uint32_t& first, std::uint32_t& count) {
  const std::uint32_t focus = focusedRow();
  first = focus < editor.anchor ? focus : editor.anchor;
  std::uint32_t last = focus < editor.anchor ? editor.anchor : focus;
  const std::uint32_t rows = rowCount();
  if (last >= rows) last = rows == 0 ? 0 : rows - 1;
  count = first < rows ? last - first + 1 : 0;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string modeText() {
  switch (runMode()) {
    case RunMode::Playing: return "Playing";
    case RunMode::Recording: return "Recording";
    case RunMode::Free: break;
  }
  return "Free";
}

// The height the line's text needs, wrapped at its width: the top line grows long while rows are not run again.
int wrappedHeight(HWND line, int lineWidth) {
  char text[512] = "";
  GetWindowTextA(line, text, sizeof text);
  int height = lineHeight;
  if (HDC dc = GetDC(line)) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(line, WM_GETFONT, 0, 0)));
    RECT needed = {0, 0, lineWidth, 0};
    DrawTextA(dc, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    if (needed.bottom + 2 > height) height = needed.bottom + 2;
    SelectObject(dc, old);
    ReleaseDC(line, dc);
  }
  return height;
}

// Both lines as high as their texts need, the list below them.
void fitLines() {
  if (!editor.window) return;
  RECT client;
  GetClientRect(editor.window, &client);
  const int lineWidth = client.right - 8;
  const int statusHeight = wrappedHeight(editor.status, lineWidth);
  const int messageHeight = wrappedHeight(editor.message, lineWidth);
  if (statusHeight == editor.statusHeight && messageHeight == editor.messageHeight &&
      editor.width == client.right && editor.height == client.bottom)
    return;
  editor.statusHeight = statusHeight;
  editor.messageHeight = messageHeight;
  editor.width = client.right;
  editor.height = client.bottom;
  MoveWindow(editor.status, 4, 2, lineWidth, statusHeight, TRUE);
  MoveWindow(editor.message, 4, 2 + statusHeight, lineWidth, messageHeight, TRUE);
  const int top = 2 + statusHeight + messageHeight + 2;
  MoveWindow(editor.list, 0, top, client.right, client.bottom - top, TRUE);
}

void say(const std::string& text) {
  if (!editor.message) return;
  SetWindowTextA(editor.message, text.c_str());
  fitLines();
}

void showStatus() {
  std::string text = modeText();
  text += " | " + (movieFileName().empty() ? std::string("(no file)") : fileNameOf(movieFileName()));
  text += hasUnsavedEdits(editor.history) ? " | unsaved edits" : " | no unsaved edits";
  text += " | frame " + toDec(frameIndex()) + " of " + toDec(rowCount());
  if (isPaused()) text += " | paused";
  if (editor.history.staleFrom != noRow) text += " | not run again from " + toDec(editor.history.staleFrom);
  if (text == editor.statusText) return;
  editor.statusText = text;
  SetWindowTextA(editor.status, text.c_str());
  fitLines();
}

// The bookkeeping that follows the run whether or not the window is open.
void followRun() {
  followFrameCounter(editor.history, currentMovie(), frameIndex());
  const RunMode mode = runMode();
  // A recording ends only by being written to its file (the stop command): the movie is saved as it is.
  if (editor.seenMode == RunMode::Recording && mode == RunMode::Free) markSaved(editor.history);
  // With no movie in use the game follows none: no row is one it is to run again.
  if (mode == RunMode::Free && editor.history.staleFrom != noRow) {
    replayedFromStart(editor.history);
    editor.viewStale = true;
  }
  editor.seenMode = mode;
}

void refreshView() {
  editor.viewStale = false;
  // One row past the last frame: the frame a recording records next, the end a jump can go to.
  const std::uint32_t rows = rowCount() + 1;
  if (rows != editor.shownRows) {
    ListView_SetItemCountEx(editor.list, rows, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    editor.shownRows = rows;
  }
  const std::uint32_t counter = frameIndex();
  if (counter != editor.shownCounter) {
    editor.shownCounter = counter;
    // A few of the rows to come stay in view below the counter's.
    const std::uint32_t ahead = counter + followAhead < rows ? counter + followAhead : rows - 1;
    ListView_EnsureVisible(editor.list, ahead, FALSE);
    ListView_EnsureVisible(editor.list, counter < rows ? counter : rows - 1, FALSE);
  }
  InvalidateRect(editor.list, nullptr, TRUE);
  showStatus();
}

void frameStepped() {
  if (runMode() == RunMode::Recording) takeInRecordedFrame(editor.history, currentMovie());
  followRun();
  editor.viewStale = true;
}

// Another movie (one read from its file, or a state slot's): nothing of it is unsaved here. The editor's own
// jump replaces no movie: it leaves a recording a playback of the same movie before the state load replays a cut
// of it, and a load while playing keeps the movie in use.
void movieReplaced() {
  forgetEdits(editor.history, false);
  say("");
  editor.viewStale = true;
}

// A take-over's cut or a state load's movie while recording, kept as an edit: Ctrl+Z brings back what it replaced.
bool recordingReplaced(const Movie& next, bool replayed) {
  Movie& movie = currentMovie();
  if (next.stage() != movie.stage() || next.rand() != movie.rand()) return false;
  const std::uint32_t before = movie.frameCount();
  // The game has run none of the rows that change here, or all of next just now: none becomes stale.
  replaceMovie(editor.history, movie, next, 0);
  if (replayed) replayedFromStart(editor.history);
  if (before > next.frameCount())
    say(toDec(before - next.frameCount()) + " frames cut off after frame " + toDec(next.frameCount()) +
        ": Ctrl+Z brings them back");
  editor.viewStale = true;
  return true;
}

// Asked before a save that would take the game's state as the movie's end: the history, brought up to the frame
// counter, says which rows the game has not run again since their edit.
std::uint32_t answerFirstRowNotRunAgain() {
  followFrameCounter(editor.history, currentMovie(), frameIndex());
  return editor.history.staleFrom == noRow ? allRowsRunAsTheyAre : editor.history.staleFrom;
}

// A save ran the movie again up to the frame counter before it took the game's state.
void learnRowsRunAgain() {
  replayedFromStart(editor.history);
  editor.viewStale = true;
}

void afterEdit(bool changed, const char* refused) {
  if (!changed) {
    say(refused);
    return;
  }
  say("");
  // The overlay shows the frame count and, while playing, the frame's buttons.
  requestRepaint();
  refreshView();
}

bool refuseOutsideMovie() {
  if (editable()) return false;
  say("no movie in use: edits need Playing or Recording");
  return true;
}

void setButtonOfSelection(int button, ButtonState s) {
  if (refuseOutsideMovie()) return;
  std::uint32_t first = 0, count = 0;
  selection(first, count);
  afterEdit(setButton(editor.history, currentMovie(), first, count, button, s, frameIndex()),
            "nothing to change");
}

// The cursor cell of the focused row: released buttons become held, the rest released, over the selection.
void toggleCursorButton(const CommandContext&) {
  if (refuseOutsideMovie()) return;
  const std::uint32_t row = focusedRow();
  if (row >= rowCount()) return;
  const bool released = currentMovie().frame(row).buttonState(editor.column) == ButtonState::Release;
  setButtonOfSelection(editor.column, released ? ButtonState::Hold : ButtonState::Release);
}

// Asks for the rows [first, last] that are in view to be drawn again.
void redrawRows(std::uint32_t first, std::uint32_t last) {
  const std::uint32_t top = static_cast<std::uint32_t>(ListView_GetTopIndex(editor.list));
  const std::uint32_t bottom = top + static_cast<std::uint32_t>(ListView_GetCountPerPage(editor.list)) + 1;
  if (first < top) first = top;
  if (last > bottom) last = bottom;
  if (first <= last) ListView_RedrawItems(editor.list, first, last);
}

void moveFocus(std::uint32_t row, bool extend) {
  const std::uint32_t oldFirst = editor.anchor < editor.focus ? editor.anchor : editor.focus;
  const std::uint32_t oldLast = editor.anchor < editor.focus ? editor.focus : editor.anchor;
  editor.focus = row;
  if (!extend) editor.anchor = row;
  // The list's own selection and focus marks stay unused: setting them makes the list visit rows of a long
  // movie one by one (over a second for a row near the end of a million). A scroll draws the rows it brings
  // into view itself; the rows whose marks changed are drawn again.
  ListView_EnsureVisible(editor.list, row, FALSE);
  redrawRows(oldFirst, oldLast);
  redrawRows(editor.anchor < row ? editor.anchor : row, editor.anchor < row ? row : editor.anchor);
}

void insertEmptyRows(const CommandContext&) {
  if (refuseOutsideMovie()) return;
  std::uint32_t first = 0, count = 0;
  selection(first, count);
  const std::vector<PadWord> rows(count == 0 ? 1 : count);
  afterEdit(insertRows(editor.history, currentMovie(), first, rows, frameIndex()), "cannot insert there");
}

void deleteSelectedRows(bool keep) {
  if (refuseOutsideMovie()) return;
  std::uint32_t first = 0, count = 0;
  selection(first, count);
  if (keep) editor.clipboard = copyRows(currentMovie(), first, count);
  const bool changed = deleteRows(editor.history, currentMovie(), first, count, frameIndex());
  if (changed) moveFocus(first < rowCount() ? first : rowCount(), false);
  afterEdit(changed, "no rows to delete");
}

void copySelectedRows(const CommandContext&) {
  std::uint32_t first = 0, count = 0;
  selection(first, count);
  editor.clipboard = copyRows(currentMovie(), first, count);
  say("copied " + toDec(static_cast<std::uint32_t>(editor.clipboard.size())) + " rows");
}

void pasteCopiedRows(bool insert) {
  if (refuseOutsideMovie()) return;
  if (editor.clipboard.empty()) {
    say("nothing copied");
    return;
  }
  std::uint32_t first = 0, count = 0;
  selection(first, count);
  const bool changed = insert
                           ? insertRows(editor.history, currentMovie(), first, editor.clipboard, frameIndex())
                           : pasteRows(editor.history, currentMovie(), first, editor.clipboard, frameIndex());
  afterEdit(changed, "nothing to change");
}

void undoOrRedo(bool redo) {
  if (refuseOutsideMovie()) return;
  const bool changed = redo ? redoEdit(editor.history, currentMovie(), frameIndex())
                            : undoEdit(editor.history, currentMovie(), frameIndex());
  afterEdit(changed, redo ? "nothing to redo" : "nothing to undo");
  // Frames brought back after the frame counter are played, not recorded over: Alt+R records from here again.
  if (changed && runMode() == RunMode::Recording && frameIndex() < rowCount()) {
    leaveRecording(false);
    say("playing from frame " + toDec(frameIndex()) + ": Alt+R records from here");
    refreshView();
  }
}

// Enter, or a double click on a row's frame or wait cell (which puts the cursor there first): the game goes to
// the cursor row.
void jumpToCursor(const CommandContext&) {
  switch (jumpToFrame(focusedRow(), editor.history.staleFrom == noRow)) {
    case JumpOutcome::Done:
      replayedFromStart(editor.history);
      say("at frame " + toDec(frameIndex()));
      break;
    case JumpOutcome::NoMovie: say("no movie in use: a jump needs Playing or Recording"); break;
    case JumpOutcome::OtherStage: say("jump refused: the game is on another stage than the movie"); break;
    case JumpOutcome::Stopped: say("jump stopped: the game is back at the start of the stage"); break;
    case JumpOutcome::Diverged:
      replayedFromStart(editor.history);
      say("jump stopped at frame " + toDec(frameIndex()) + ": the game went another way (see the overlay)");
      break;
  }
  followRun();
  refreshView();
}

// Writes the movie in use to its file, as the stop command does. The game's state is the movie's end state
// only when the game stands at the movie's end and has run every row as it is.
void save(const CommandContext&) {
  const std::string& name = movieFileName();
  if (name.empty()) {
    say("no movie file to save to");
    return;
  }
  Movie copy = currentMovie();
  const bool atEnd = editable() && frameIndex() == copy.frameCount() && editor.history.staleFrom == noRow;
  if (atEnd) copy.setEndSnapshot(takeSnapshot());
  std::string reason;
  const bool ok = saveRunMovie(copy, name, &reason);
  if (!ok) {
    say("cannot save " + fileNameOf(name) + (reason.empty() ? "" : ": " + reason));
    MessageBoxA(editor.window, "Can't save movie", "mirelund", MB_OK | MB_ICONHAND);
    return;
  }
  markSaved(editor.history);
  say("saved " + fileNameOf(name) + " (" + toDec(copy.frameCount()) + " frames)" +
      (atEnd ? ", end state taken from the game" : ", end state unchanged"));
  showStatus();
}

// Digits typed within a second of each other, with no other key between, name a row: the cursor goes there
// as they come.
void typeDigit(const CommandContext& context) {
  const std::uint32_t key = context.key;
  const char digit = static_cast<char>('0' + (key >= VK_NUMPAD0 ? key - VK_NUMPAD0 : key - '0'));
  const DWORD now = GetTickCount();
  if (now - editor.typedAt > 1000 || editor.typedRow.size() >= 9) editor.typedRow.clear();
  editor.typedAt = now;
  editor.typedRow += digit;
  std::uint32_t wanted = 0;
  if (!parseDecimal(editor.typedRow, 0xFFFFFFFFu, wanted)) return;
  moveFocus(wanted < rowCount() ? wanted : rowCount(), false);
  say("row " + editor.typedRow);
}

// Up, Down, Page Up, Page Down, Home and End move the cursor row; with Shift the selection grows to it.
void moveCursorRow(const CommandContext& context) {
  const std::uint32_t end = rowCount();
  const int perPage = ListView_GetCountPerPage(editor.list);
  const std::uint32_t page = perPage > 1 ? static_cast<std::uint32_t>(perPage) : 1;
  std::uint32_t row = focusedRow();
  switch (context.key) {
    case VK_UP: row = row > 0 ? row - 1 : 0; break;
    case VK_DOWN: row = row < end ? row + 1 : end; break;
    case VK_PRIOR: row = row > page ? row - page : 0; break;
    case VK_NEXT: row = end - row > page ? row + page : end; break;
    case VK_HOME: row = 0; break;
    case VK_END: row = end; break;
    default: break;
  }
  moveFocus(row, (context.mask & modShift) != 0);
}

void moveCursorColumn(const CommandContext& context) {
  editor.column += context.key == VK_LEFT ? -1 : 1;
  if (editor.column < 0) editor.column = 0;
  if (editor.column >= padButtonCount) editor.column = padButtonCount - 1;
  InvalidateRect(editor.list, nullptr, TRUE);
}

// A button's letter holds it in the selection, with Shift presses it; the cursor goes to its column.
void setLetterButton(const CommandContext& context) {
  const int button = buttonOfLetter(static_cast<char>(context.key));
  editor.column = button;
  setButtonOfSelection(button, context.mask == 0 ? ButtonState::Hold : ButtonState::Press);
}

void releaseCursorButton(const CommandContext&) { setButtonOfSelection(editor.column, ButtonState::Release); }

void deleteRowsKey(const CommandContext&) { deleteSelectedRows(false); }

void cutRowsKey(const CommandContext&) { deleteSelectedRows(true); }

void pasteOverKey(const CommandContext&) { pasteCopiedRows(false); }

void pasteInsertKey(const CommandContext&) { pasteCopiedRows(true); }

void undoKey(const CommandContext&) { undoOrRedo(false); }

void redoKey(const CommandContext&) { undoOrRedo(true); }

// The other letters are the overlay's buttons, which would edit the live pad unseen: they do nothing here.
void ignoreKey(const CommandContext&) {}

constexpr std::uint32_t shift = modShift, ctrl = modCtrl, ctrlShift = modCtrl | modShift;

// The editor's keys, searched as the overlay's hotkeyTable (runcontrol/hotkeys.cpp) is: the first row with the
// key and exactly the mask. A key with no row here goes to that table; a letter with no row here does nothing.
constexpr HotkeyBinding editorKeyTable[] = {
    {0, '0', typeDigit},
    {0, '1', typeDigit},
    {0, '2', typeDigit},
    {0, '3', typeDigit},
    {0, '4', typeDigit},
    {0, '5', typeDigit},
    {0, '6', typeDigit},
    {0, '7', typeDigit},
    {0, '8', typeDigit},
    {0, '9', typeDigit},
    {0, VK_NUMPAD0, typeDigit},
    {0, VK_NUMPAD1, typeDigit},
    {0, VK_NUMPAD2, typeDigit},
    {0, VK_NUMPAD3, typeDigit},
    {0, VK_NUMPAD4, typeDigit},
    {0, VK_NUMPAD5, typeDigit},
    {0, VK_NUMPAD6, typeDigit},
    {0, VK_NUMPAD7, typeDigit},
    {0, VK_NUMPAD8, typeDigit},
    {0, VK_NUMPAD9, typeDigit},
    // The cursor row, with Ctrl alike.
    {0, VK_UP, moveCursorRow},
    {0, VK_DOWN, moveCursorRow},
    {0, VK_PRIOR, moveCursorRow},
    {0, VK_NEXT, moveCursorRow},
    {0, VK_HOME, moveCursorRow},
    {0, VK_END, moveCursorRow},
    {shift, VK_UP, moveCursorRow},
    {shift, VK_DOWN, moveCursorRow},
    {shift, VK_PRIOR, moveCursorRow},
    {shift, VK_NEXT, moveCursorRow},
    {shift, VK_HOME, moveCursorRow},
    {shift, VK_END, moveCursorRow},
    {ctrl, VK_UP, moveCursorRow},
    {ctrl, VK_DOWN, moveCursorRow},
    {ctrl, VK_PRIOR, moveCursorRow},
    {ctrl, VK_NEXT, moveCursorRow},
    {ctrl, VK_HOME, moveCursorRow},
    {ctrl, VK_END, moveCursorRow},
    {ctrlShift, VK_UP, moveCursorRow},
    {ctrlShift, VK_DOWN, moveCursorRow},
    {ctrlShift, VK_PRIOR, moveCursorRow},
    {ctrlShift, VK_NEXT, moveCursorRow},
    {ctrlShift, VK_HOME, moveCursorRow},
    {ctrlShift, VK_END, moveCursorRow},
    {0, VK_LEFT, moveCursorColumn},
    {0, VK_RIGHT, moveCursorColumn},
    // The buttons L R U D Z X C.
    {0, 'L', setLetterButton},
    {shift, 'L', setLetterButton},
    {0, 'R', setLetterButton},
    {shift, 'R', setLetterButton},
    {0, 'U', setLetterButton},
    {shift, 'U', setLetterButton},
    {0, 'D', setLetterButton},
    {shift, 'D', setLetterButton},
    {0, 'Z', setLetterButton},
    {shift, 'Z', setLetterButton},
    {0, 'X', setLetterButton},
    {shift, 'X', setLetterButton},
    {0, 'C', setLetterButton},
    {shift, 'C', setLetterButton},
    {0, VK_SPACE, toggleCursorButton},
    {0, VK_DELETE, releaseCursorButton},
    {0, VK_INSERT, insertEmptyRows},
    {0, VK_RETURN, jumpToCursor},
    {ctrl, VK_DELETE, deleteRowsKey},
    {ctrl, 'C', copySelectedRows},
    {ctrl, 'X', cutRowsKey},
    {ctrl, 'V', pasteOverKey},
    {ctrl, 'Z', undoKey},
    {ctrl, 'Y', redoKey},
    {ctrl, 'S', save},
    {ctrlShift, 'V', pasteInsertKey},
    {ctrlShift, 'Z', redoKey},
};

constexpr HotkeyBinding ignoredLetter = {0, 0, ignoreKey};

// The editor's row for the key, or null for the overlay's keys.
const HotkeyBinding* editorKeyRow(std::uint32_t mask, std::uint32_t key) {
  const HotkeyBinding* row =
      findKeyRow(editorKeyTable, sizeof editorKeyTable / sizeof editorKeyTable[0], mask, key);
  if (!row && key >= 'A' && key <= 'Z' && (mask == 0 || mask == modShift)) row = &ignoredLetter;
  return row;
}

// The list's row and column under a point of its client area; false off the rows.
bool cellAt(LPARAM lParam, LVHITTESTINFO& hit) {
  hit = {};
  hit.pt.x = static_cast<short>(LOWORD(lParam));
  hit.pt.y = static_cast<short>(HIWORD(lParam));
  return ListView_SubItemHitTest(editor.list, &hit) >= 0 && hit.iItem >= 0;
}

// A mouse button on a row of the list: a button cell toggles (left) or presses (right); the frame and wait cells
// select (Shift extends), a double click there jumps.
void editorClick(const CommandContext& context) {
  LVHITTESTINFO hit;
  if (!cellAt(context.lParam, hit)) return;
  SetFocus(editor.list);
  const std::uint32_t row = static_cast<std::uint32_t>(hit.iItem);
  const bool extend = (context.mask & modShift) != 0;
  if (hit.iSubItem >= firstButtonColumn && hit.iSubItem < waitColumn) {
    editor.column = hit.iSubItem - firstButtonColumn;
    moveFocus(row, false);
    if (row >= rowCount() || refuseOutsideMovie()) return;
    const ButtonState now = currentMovie().frame(row).buttonState(editor.column);
    ButtonState next = now == ButtonState::Release ? ButtonState::Hold : ButtonState::Release;
    if (context.message == WM_RBUTTONDOWN)
      next = now == ButtonState::Press ? ButtonState::Release : ButtonState::Press;
    afterEdit(setButton(editor.history, currentMovie(), row, 1, editor.column, next, frameIndex()), "");
    return;
  }
  moveFocus(row, extend && context.message != WM_LBUTTONDBLCLK);
  if (context.message == WM_LBUTTONDBLCLK) jumpToCursor(context);
}

// A dialog or box a command opened from here hands the keyboard to its owner when it closes (the overlay, or
// nobody): the user was typing into the editor, so it comes back here. A window of another program keeps it.
void takeKeyboardBack() {
  if (!editor.window) return;
  const HWND now = GetForegroundWindow();
  if (now == editor.window) return;
  if (now && GetWindowThreadProcessId(now, nullptr) != GetCurrentThreadId()) return;
  SetForegroundWindow(editor.window);
  SetFocus(editor.list);
}

// A key-down or mouse button in the list. The editor's keys and clicks run as commands, one at a time with the
// overlay's, and what one throws stops there; the keys it has no row for go to the overlay's dispatch. True when
// the input was the editor's, the overlay's or swallowed; false for the list view's own procedure.
bool runInput(UINT message, WPARAM wParam, LPARAM lParam) {
  if (commandInProgress()) {
    // The command before still runs: a box of it is open (a jump's "DESYNC!!!") or its replay goes on.
    say("busy: close the open box (or wait for the jump to end), then try again");
    return true;
  }
  const CommandContext context{overlayWindow(), message, static_cast<std::uint32_t>(wParam), modifierMask(),
                               lParam};
  bool handled = true;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    const HotkeyBinding* row = editorKeyRow(context.mask, context.key);
    // Modifiers alone leave a row number being typed as it is.
    const bool modifier = context.key == VK_SHIFT || context.key == VK_CONTROL || context.key == VK_MENU;
    if (!modifier && !(row && row->action == typeDigit)) editor.typedRow.clear();
    // Everything without a row is the overlay's: pause, frame advance, turbo, the movie commands, the slots.
    handled = row ? runCommand(context, row->action) : dispatchKeyDown(context.overlay, context.key);
  } else {
    editor.typedRow.clear();
    LVHITTESTINFO hit;
    handled = cellAt(lParam, hit) && runCommand(context, editorClick);
  }
  takeKeyboardBack();
  return handled;
}

LRESULT handleListMessage(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      if (runInput(message, wParam, lParam)) return 0;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Plain Tab's release ends turbo, as in the overlay.
      if (dispatchKeyUp(overlayWindow(), static_cast<std::uint32_t>(wParam))) return 0;
      break;
    default: break;
  }
  return CallWindowProcA(editor.listProc, list, message, wParam, lParam);
}

LRESULT CALLBACK listProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  // An exception cannot pass through the system's code that called us: it would end the game.
  try {
    return handleListMessage(list, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// One cell in one call: its background (the grid line right and below left alone) and its text, centred or
// right-aligned. The list has erased its rows to white before they are drawn: white cells get only their text.
void drawCell(HDC dc, const RECT& cell, COLORREF back, const std::string& text, COLORREF colour,
              bool centred) {
  RECT inner = cell;
  --inner.right;
  --inner.bottom;
  SetBkColor(dc, back);
  SetTextColor(dc, colour);
  SetTextAlign(dc, (centred ? TA_CENTER : TA_RIGHT) | TA_TOP);
  const int x = centred ? (inner.left + inner.right) / 2 : inner.right - 3;
  const int y = inner.top + (inner.bottom - inner.top - editor.textHeight) / 2;
  const UINT options = back == white ? ETO_CLIPPED : ETO_OPAQUE | ETO_CLIPPED;
  if (options != ETO_CLIPPED || !text.empty())
    ExtTextOutA(dc, x, y, options, &inner, text.data(), static_cast<UINT>(text.size()), nullptr);
}

// One row, every cell drawn here: held and pressed buttons in colour, the frame counter's row and the rows not
// run again marked on the frame number, the selection and the cursor cell.
void paintRow(HDC dc, std::uint32_t row) {
  RECT bounds;
  if (!ListView_GetItemRect(editor.list, row, &bounds, LVIR_BOUNDS)) return;
  const bool frameRow = row < rowCount();
  const PadWord w = frameRow ? currentMovie().frame(row) : PadWord();
  std::uint32_t first = 0, count = 0;
  selection(first, count);
  const std::uint32_t focus = focusedRow();
  const bool selected = (row >= first && row < first + count) || row == focus;
  const HFONT normal = reinterpret_cast<HFONT>(SendMessageA(editor.list, WM_GETFONT, 0, 0));
  HGDIOBJ font = SelectObject(dc, normal);
  const UINT align = GetTextAlign(dc);
  SetBkMode(dc, TRANSPARENT);
  int x = bounds.left;
  for (int column = 0; column <= waitColumn; ++column) {
    RECT cell = bounds;
    cell.left = x;
    cell.right = x + editor.columnWidths[column];
    x = cell.right;
    if (column == frameColumn) {
      const bool counter = row == frameIndex();
      const COLORREF back = counter                                         ? counterBack
                            : selected                                      ? selectedFrameBack
                            : rowStale(editor.history, currentMovie(), row) ? staleBack
                                                                            : white;
      drawCell(dc, cell, back, (counter ? "> " : "") + toDec(row), selected && !counter ? white : black,
               false);
    } else if (column == waitColumn) {
      const std::uint32_t wait = frameRow ? currentMovie().extraWait(row) : 0;
      drawCell(dc, cell, selected ? selectedBack : white, wait != 0 ? toDec(wait) : std::string(), black,
               false);
    } else {
      const int button = column - firstButtonColumn;
      const ButtonState s = w.buttonState(button);
      const std::string mark(1, frameRow ? buttonMark(w, button) : ' ');
      if (s == ButtonState::Press) {
        SelectObject(dc, editor.boldFont);
        drawCell(dc, cell, pressBack, mark, white, true);
        SelectObject(dc, normal);
      } else if (s == ButtonState::Hold || s == ButtonState::Repress) {
        drawCell(dc, cell, holdBack, mark, holdText, true);
      } else {
        drawCell(dc, cell, selected ? selectedBack : white, mark, releaseText, true);
      }
      if (row == focus && button == editor.column) {
        RECT frame = cell;
        --frame.right;
        --frame.bottom;
        FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&frame, -1, -1);
        FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      }
    }
  }
  SetTextAlign(dc, align);
  SelectObject(dc, font);
}

LRESULT customDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Once a paint rather than once a row: the user may have dragged a column's edge.
      for (int column = 0; column <= waitColumn; ++column)
        editor.columnWidths[column] = ListView_GetColumnWidth(editor.list, column);
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      paintRow(draw->nmcd.hdc, static_cast<std::uint32_t>(draw->nmcd.dwItemSpec));
      return CDRF_SKIPDEFAULT;
    default: return CDRF_DODEFAULT;
  }
}

// The text of a cell, for whoever asks the list (the marks the rows are drawn with).
void cellInfo(NMLVDISPINFOA* info) {
  if (!(info->item.mask & LVIF_TEXT) || info->item.cchTextMax <= 0) return;
  const std::uint32_t row = static_cast<std::uint32_t>(info->item.iItem);
  const int column = info->item.iSubItem;
  std::string text;
  if (column == frameColumn) {
    text = toDec(row);
  } else if (row < rowCount()) {
    if (column == waitColumn) {
      const std::uint32_t wait = currentMovie().extraWait(row);
      if (wait != 0) text = toDec(wait);
    } else {
      text.assign(1, buttonMark(currentMovie().frame(row), column - firstButtonColumn));
    }
  }
  lstrcpynA(info->item.pszText, text.c_str(), info->item.cchTextMax);
}

void addColumn(int index, const char* title, int columnWidth, int format) {
  LVCOLUMNA column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = format;
  column.cx = columnWidth;
  column.pszText = const_cast<char*>(title);
  ListView_InsertColumn(editor.list, index, &column);
}

bool createChildren(HWND window) {
  const HINSTANCE instance = libraryModule();
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  editor.status = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                  window, reinterpret_cast<HMENU>(inputEditorStatusId), instance, nullptr);
  editor.message = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                   window, reinterpret_cast<HMENU>(inputEditorMessageId), instance, nullptr);
  editor.list =
      CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
                          LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                      0, 0, 0, 0, window, reinterpret_cast<HMENU>(inputEditorListId), instance, nullptr);
  if (!editor.status || !editor.message || !editor.list) return false;
  for (HWND child : {editor.status, editor.message, editor.list})
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  LOGFONTA bold = {};
  GetObjectA(font, sizeof bold, &bold);
  bold.lfWeight = FW_BOLD;
  editor.boldFont = CreateFontIndirectA(&bold);
  if (HDC dc = GetDC(editor.list)) {
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    editor.textHeight = metrics.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(editor.list, dc);
  }
  ListView_SetExtendedListViewStyle(editor.list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  addColumn(frameColumn, "frame", 72, LVCFMT_RIGHT);
  const char* const titles[padButtonCount] = {"L", "R", "U", "D", "Z", "X", "C"};
  for (int i = 0; i < padButtonCount; ++i) addColumn(firstButtonColumn + i, titles[i], 26, LVCFMT_CENTER);
  addColumn(waitColumn, "wait", 44, LVCFMT_RIGHT);
  editor.listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(editor.list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&listProcedure)));
  return true;
}

LRESULT handleEditorMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return createChildren(window) ? 0 : -1;
    case WM_SIZE: fitLines(); return 0;
    case WM_SETFOCUS:
      if (editor.list) SetFocus(editor.list);
      return 0;
    case WM_TIMER:
      if (wParam == refreshTimer) {
        followRun();
        if (editor.viewStale || frameIndex() != editor.shownCounter || rowCount() + 1 != editor.shownRows)
          refreshView();
        else
          showStatus();
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom != editor.list) break;
      if (header->code == NM_CUSTOMDRAW) return customDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
      if (header->code == LVN_GETDISPINFOA) {
        cellInfo(reinterpret_cast<NMLVDISPINFOA*>(lParam));
        return 0;
      }
      break;
    }
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY:
      KillTimer(window, refreshTimer);
      if (editor.boldFont) DeleteObject(editor.boldFont);
      editor.boldFont = nullptr;
      editor.window = editor.status = editor.message = editor.list = nullptr;
      editor.shownRows = 0;
      editor.statusText.clear();
      editor.statusHeight = editor.messageHeight = editor.width = editor.height = 0;
      return 0;
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK editorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return handleEditorMessage(window, message, wParam, lParam);
  } catch (...) {
    // A refresh or a row's paint without room for its text: the next one tries again.
    return 0;
  }
}

// Registered once a load of the library. A class left by an earlier load names a procedure that is gone
// with it: it is replaced.
bool registerClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = editorProcedure;
  windowClass.hInstance = libraryModule();
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = inputEditorClass;
  registered = RegisterClassExA(&windowClass) != 0;
  if (!registered && GetLastError() == ERROR_CLASS_ALREADY_EXISTS &&
      UnregisterClassA(inputEditorClass, libraryModule()))
    registered = RegisterClassExA(&windowClass) != 0;
  return registered;
}

bool open(HWND overlay) {
  static bool controlsReady = false;
  if (!controlsReady) {
    // Loaded when first needed and kept: the library itself imports only what every game already has,
    // and a list view may outlive an unload until the thread ends (see releaseInputEditor).
    using InitControls = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    HMODULE commonControls = loadSystemLibrary("comctl32.dll");
    auto init = commonControls ? reinterpret_cast<InitControls>(reinterpret_cast<void*>(
                                     GetProcAddress(commonControls, "InitCommonControlsEx")))
                               : nullptr;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    controlsReady = init && init(&controls) != FALSE;
  }
  if (!registerClass()) return false;
  // Below the overlay when the screen has room there, else right of it.
  RECT beside = {};
  GetWindowRect(overlay, &beside);
  RECT work = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int x = beside.left, y = beside.bottom;
  if (y + height > work.bottom) x = beside.right, y = beside.top;
  // Owned by the overlay: it goes when the overlay goes, so no window is left with a procedure of an unloaded library.
  editor.window = CreateWindowExA(0, inputEditorClass, inputEditorTitle, WS_OVERLAPPEDWINDOW, x, y, width,
                                  height, overlay, nullptr, libraryModule(), nullptr);
  if (!editor.window) return false;
  SetTimer(editor.window, refreshTimer, refreshMs, nullptr);
  followRun();
  editor.shownCounter = frameIndex();
  refreshView();
  moveFocus(frameIndex() < rowCount() + 1 ? frameIndex() : 0, false);
  ListView_EnsureVisible(editor.list, frameIndex(), FALSE);
  ShowWindow(editor.window, SW_SHOWNORMAL);
  UpdateWindow(editor.window);
  SetForegroundWindow(editor.window);
  SetFocus(editor.list);
  return true;
}

}  // namespace

void toggleInputEditor(HWND overlay) {
  if (editor.window) {
    DestroyWindow(editor.window);
    SetForegroundWindow(overlay);
    return;
  }
  if (!open(overlay)) {
    if (editor.window) DestroyWindow(editor.window);
    setStatus("the input editor did not open");
    requestRepaint();
  }
}

void startInputEditor() {
  // The history follows the run from start-up on, so that it holds what a take-over cut before the editor opened.
  RunNotices notices;
  notices.frameStepped = frameStepped;
  notices.movieReplaced = movieReplaced;
  notices.recordingReplaced = recordingReplaced;
  notices.firstRowNotRunAgain = answerFirstRowNotRunAgain;
  notices.rowsRunAgain = learnRowsRunAgain;
  setRunNotices(notices);
}

HWND inputEditorWindow() { return editor.window; }

void releaseInputEditor() {
  if (!editor.window) return;
  KillTimer(editor.window, refreshTimer);
  SetWindowLongPtrA(editor.list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editor.listProc));
  SetWindowLongPtrA(editor.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  ShowWindow(editor.window, SW_HIDE);
  SetWindowLongPtrA(editor.window, GWLP_HWNDPARENT, 0);
  if (editor.boldFont) DeleteObject(editor.boldFont);
  editor.boldFont = nullptr;
  editor.window = editor.status = editor.message = editor.list = nullptr;
}
