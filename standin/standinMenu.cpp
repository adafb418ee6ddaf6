/*
 * Runs the menu as a state machine over the caller's screen value: clickMenu moves it on and
 * returns what else the caller must do, while menuItems gives the boxes to draw for that state.
 * Both use the same rectangles, so the drawn boxes and the clickable areas match.
 */
#include "standin/standinMenu.h"

#include "standin/standinShared.h"

namespace {

const MenuRect retryRect = {480, 235, 620, 285};
const MenuRect resumeRect = {480, 305, 620, 355};
const MenuRect centreRect = {200, 230, 340, 280};  // yes / continue / start
const MenuRect noRect = {380, 230, 460, 280};

// Both edges count: centreRect takes x from 200 to 340, which is why the drawing adds one to right
// and bottom.
bool inside(const MenuRect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

MenuAction clickMenu(uint32_t& screen, MenuButton button, int x, int y) {
  switch (screen) {
    case StandinScreenPlaying:
      if (button == MenuRight) {
        screen = StandinScreenMenu;
        return MenuChanged;
      }
      return MenuNone;
    case StandinScreenMenu:
      if (button != MenuLeft) return MenuNone;
      if (inside(resumeRect, x, y)) {
        screen = StandinScreenPlaying;
        // On MenuBegin the caller restarts the tick schedule, so time spent paused does not come
        // back as due ticks.
        return MenuBegin;
      }
      if (inside(retryRect, x, y)) {
        screen = StandinScreenConfirm;
        return MenuChanged;
      }
      return MenuNone;
    case StandinScreenConfirm:
      if (button != MenuLeft) return MenuNone;
      if (inside(centreRect, x, y)) {
        screen = StandinScreenTitle;
        // The stage is reset at this click, but no tick runs until the title and ready screens are
        // clicked through.
        return MenuRestart;
      }
      if (inside(noRect, x, y)) {
        screen = StandinScreenPlaying;
        return MenuBegin;
      }
      return MenuNone;
    case StandinScreenTitle:
      if (button == MenuLeft && inside(centreRect, x, y)) {
        screen = StandinScreenReady;
        return MenuChanged;
      }
      return MenuNone;
    case StandinScreenReady:
      if (button == MenuLeft && inside(centreRect, x, y)) {
        screen = StandinScreenPlaying;
        return MenuBegin;
      }
      return MenuNone;
    default: return MenuNone;
  }
}

// Only as many entries as the result says are filled; the rest stay untouched and must not be
// read.
int menuItems(uint32_t screen, MenuRect rects[2], const char* labels[2]) {
  switch (screen) {
    case StandinScreenMenu:
      rects[0] = retryRect;
      labels[0] = "retry";
      rects[1] = resumeRect;
      labels[1] = "resume";
      return 2;
    case StandinScreenConfirm:
      rects[0] = centreRect;
      labels[0] = "yes";
      rects[1] = noRect;
      labels[1] = "no";
      return 2;
    case StandinScreenTitle:
      rects[0] = centreRect;
      labels[0] = "continue";
      return 1;
    case StandinScreenReady:
      rects[0] = centreRect;
      labels[0] = "start";
      return 1;
    default: return 0;
  }
}
