/*
 * Turns raw X11 input values into the program's own terms: keysyms into key codes, typed UTF-8
 * into code points, pairs of presses into double clicks and valuator changes into wheel notches.
 * The functions send nothing to the display and keep no state of their own. What has to last
 * between events comes from the caller, as the data of the previous press or as the scroll
 * valuators, which wheelFromValuators updates in place.
 */
#include <X11/keysym.h>

#include <cmath>

#include "base/utf8.h"
#include "platform/x11/x11_steps.h"

namespace torlen {

KeyCode keyCodeForKeysym(unsigned long keysym) {
  // The ranges map by offset, so the KeyCode values of each range must be consecutive: XK_c gives
  // keyA + 2. Both letter cases give the same key.
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<KeyCode>(keyA + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<KeyCode>(keyA + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<KeyCode>(key0 + (keysym - XK_0));
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<KeyCode>(keyF1 + (keysym - XK_F1));
  // Keypad digits stay apart from the top row's. Without Num Lock the keypad sends keysyms such as
  // XK_KP_Home instead, which the switch maps to the navigation keys.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return static_cast<KeyCode>(keyKp0 + (keysym - XK_KP_0));
  switch (keysym) {
    case XK_Escape:
      return keyEscape;
    case XK_Return:
      return keyEnter;
    case XK_Tab:
    // Layouts commonly send this keysym for Shift+Tab.
    case XK_ISO_Left_Tab:
      return keyTab;
    case XK_BackSpace:
      return keyBackspace;
    case XK_Delete:
    case XK_KP_Delete:
      return keyDelete;
    case XK_Insert:
    case XK_KP_Insert:
      return keyInsert;
    case XK_Home:
    case XK_KP_Home:
      return keyHome;
    case XK_End:
    case XK_KP_End:
      return keyEnd;
    case XK_Prior:
    case XK_KP_Prior:
      return keyPageUp;
    case XK_Next:
    case XK_KP_Next:
      return keyPageDown;
    case XK_Left:
    case XK_KP_Left:
      return keyLeft;
    case XK_Right:
    case XK_KP_Right:
      return keyRight;
    case XK_Up:
    case XK_KP_Up:
      return keyUp;
    case XK_Down:
    case XK_KP_Down:
      return keyDown;
    case XK_space:
      return keySpace;
    case XK_Shift_L:
    case XK_Shift_R:
      return keyShift;
    case XK_Control_L:
    case XK_Control_R:
      return keyControl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      return keyAlt;
    case XK_Super_L:
    case XK_Super_R:
      return keySuper;
    case XK_Caps_Lock:
      return keyCapsLock;
    case XK_Print:
      return keyPrintScreen;
    case XK_Pause:
      return keyPause;
    case XK_minus:
      return keyMinus;
    case XK_equal:
      return keyEqual;
    case XK_bracketleft:
      return keyLeftBracket;
    case XK_bracketright:
      return keyRightBracket;
    case XK_backslash:
      return keyBackslash;
    case XK_semicolon:
      return keySemicolon;
    case XK_apostrophe:
      return keyApostrophe;
    case XK_grave:
      return keyGrave;
    case XK_comma:
      return keyComma;
    case XK_period:
      return keyPeriod;
    case XK_slash:
      return keySlash;
    case XK_KP_Add:
      return keyKpAdd;
    case XK_KP_Subtract:
      return keyKpSubtract;
    case XK_KP_Multiply:
      return keyKpMultiply;
    case XK_KP_Divide:
      return keyKpDivide;
    case XK_KP_Decimal:
    case XK_KP_Separator:
      return keyKpDecimal;
    case XK_KP_Enter:
      return keyKpEnter;
    default:
      return keyNone;
  }
}

std::vector<char32_t> typedRunes(std::string_view utf8) {
  std::vector<char32_t> runes;
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t start = at;
    char32_t c = nextCodePoint(utf8, at);
    // U+FFFD stands for ill-formed bytes (surrogates included) unless it was typed itself.
    if (c == kReplacementChar && utf8.substr(start, at - start) != "\xEF\xBF\xBD") continue;
    if (c > 31 && c != 127) runes.push_back(c);
  }
  return runes;
}

bool isDoubleClick(std::uint8_t previousButton, unsigned long previousTime, double previousX,
                   double previousY, std::uint8_t button, unsigned long time, double x, double y) {
  // Windows' defaults. X times are 32-bit milliseconds that wrap.
  constexpr unsigned long kDoubleClickMs = 500;
  constexpr double kDoubleClickPixels = 4;
  // The mask keeps the difference right across the wrap where unsigned long has 64 bits: from
  // 4294967196 to 100 it gives 200 ms.
  unsigned long elapsed = (time - previousTime) & 0xFFFFFFFFul;
  // A previousButton of 0 means there is no earlier press to pair with. The distance is tested per
  // axis, so a move of 4 pixels both across and down still counts.
  return previousButton != 0 && button == previousButton && elapsed <= kDoubleClickMs &&
         std::fabs(x - previousX) <= kDoubleClickPixels &&
         std::fabs(y - previousY) <= kDoubleClickPixels;
}

WheelNotches wheelFromValuators(std::vector<ScrollValuator>& valuators,
                                const std::vector<std::pair<int, double>>& changed) {
  WheelNotches notches;
  for (ScrollValuator& v : valuators) {
    for (const auto& [number, value] : changed) {
      if (number != v.number) continue;
      // Valuators report absolute positions, so a first value only sets the base for later ones.
      // With last 30, increment 15 and value 60, turned is 2 and a vertical valuator gives dy -2;
      // fractions of a notch are kept.
      if (v.hasLast && v.increment != 0) {
        double turned = (value - v.last) / v.increment;
        // A positive increment scrolls down or right; notches away from the user are dy > 0.
        if (v.vertical)
          notches.dy -= turned;
        else
          notches.dx += turned;
      }
      // Stored even when no turn was counted, or the next event would measure from a stale
      // position.
      v.last = value;
      v.hasLast = true;
    }
  }
  return notches;
}

}  // namespace torlen
