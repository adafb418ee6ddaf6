// The in-game menu: which click on which screen does what. No Windows here.
//
// Screens (StandinScreen in standin/standinShared.h) and the clicks that leave them; only the
// button-down message counts, points are client pixels, and a click anywhere else does nothing:
//   Playing  right button anywhere            -> Menu (the stage pauses)
//   Menu     left on "retry"  (480..620, 235..285) -> Confirm
//            left on "resume" (480..620, 305..355)     -> Playing
//   Confirm  left on "yes"    (200..340, 230..280) -> Title, and the stage restarts: world back
//                                                     at its start, held keys cleared
//            left on "no"     (380..460, 230..280) -> Playing
//   Title    left on "continue" (200..340, 230..280) -> Ready
//   Ready    left on "start"  (200..340, 230..280) -> Playing; ticks count from the next clock
//                                                     reading, so none runs before this click
// The tool's reset clicks - left (270,255), right (550,260), left (550,260), then left
// (270,255) three times - therefore do: nothing, open the menu, ask to confirm, restart, show
// "ready", start. They do the same from Menu (the right click changes nothing there), so a menu
// left open by hand does not spoil a reset. The random value is not reset: the tool writes its
// own after a reset.
#pragma once
#include <stdint.h>

// What the game must do after a click.
enum MenuAction {
  MenuNone = 0,  // nothing changed
  MenuChanged,   // only the screen changed
  MenuRestart,   // restart the stage (world to its start, keys cleared); screen is now Title
  MenuBegin      // the stage starts or resumes running; restart the tick schedule
};

// Mouse buttons as the menu sees them.
enum MenuButton { MenuLeft = 0, MenuRight = 1 };

// Rectangle of a clickable item, inclusive bounds.
struct MenuRect {
  int left, top, right, bottom;
};

// Applies one button-down at (x, y) to the screen (a StandinScreen value) and says what to do.
MenuAction clickMenu(uint32_t& screen, MenuButton button, int x, int y);

// The items drawn on a screen: fills up to 2 rectangles and labels, returns how many.
int menuItems(uint32_t screen, MenuRect rects[2], const char* labels[2]);
