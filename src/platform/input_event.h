#pragma once

#include <cstdint>
#include <string>

namespace torlen {

enum InputEventKind : std::uint8_t {
  ieNone = 0,
  ieClose = 1,
  ieResize = 2,       // width, height
  ieMouseMove = 3,    // x, y, mods
  ieMouseDown = 4,    // button, x, y, mods
  ieMouseUp = 5,      // button, x, y, mods
  ieDoubleClick = 6,  // button, x, y, mods; right after the ieMouseDown of the same press
  ieWheel = 7,        // x, y, mods and dy (vertical) or dx (horizontal), in notches
  ieKeyDown = 8,      // key, mods, repeat
  ieKeyUp = 9,        // key, mods
  ieText = 10,        // rune, mods
  ieFocusGained = 11,
  ieFocusLost = 12,
  ieMouseLeave = 13,
  ieFileDrop = 14,      // path
  ieScaleChanged = 15,  // scale
  // Kinds the desktop may send on other systems; on X11 nothing sends them (open requests come
  // as hand-off records, the file dialogs answer before they return).
  ieOpenRequest = 16,   // path: a file the system asks the program to open
  ieDialogAnswer = 17,  // path: the system file dialog's choice, empty when cancelled
  ieLeftScreen = 18,    // the window is no longer shown on any screen
  ieJobRequest = 19,    // value: 1 pause, 2 resume, 3 stop the machine job
  ieTouchScroll = 20,   // made by the touch-gesture recognizer
  ieRotate = 21,        // made by the touch-gesture recognizer
  // The pointer grab that a held button keeps ended without the release reaching the window (it
  // was hidden, or the server ended the grab): every button counts as up, with no click.
  ieCaptureLost = 22,
};

enum KeyCode : std::uint8_t {
  keyNone = 0,
  keyA = 1,
  keyB = 2,
  keyC = 3,
  keyD = 4,
  keyE = 5,
  keyF = 6,
  keyG = 7,
  keyH = 8,
  keyI = 9,
  keyJ = 10,
  keyK = 11,
  keyL = 12,
  keyM = 13,
  keyN = 14,
  keyO = 15,
  keyP = 16,
  keyQ = 17,
  keyR = 18,
  keyS = 19,
  keyT = 20,
  keyU = 21,
  keyV = 22,
  keyW = 23,
  keyX = 24,
  keyY = 25,
  keyZ = 26,
  key0 = 27,
  key1 = 28,
  key2 = 29,
  key3 = 30,
  key4 = 31,
  key5 = 32,
  key6 = 33,
  key7 = 34,
  key8 = 35,
  key9 = 36,
  keyF1 = 37,
  keyF2 = 38,
  keyF3 = 39,
  keyF4 = 40,
  keyF5 = 41,
  keyF6 = 42,
  keyF7 = 43,
  keyF8 = 44,
  keyF9 = 45,
  keyF10 = 46,
  keyF11 = 47,
  keyF12 = 48,
  keyEscape = 49,
  keyEnter = 50,
  keyTab = 51,
  keyBackspace = 52,
  keyDelete = 53,
  keyInsert = 54,
  keyHome = 55,
  keyEnd = 56,
  keyPageUp = 57,
  keyPageDown = 58,
  keyLeft = 59,
  keyRight = 60,
  keyUp = 61,
  keyDown = 62,
  keySpace = 63,
  keyShift = 64,
  keyControl = 65,
  keyAlt = 66,
  keySuper = 67,
  keyCapsLock = 68,
  keyPrintScreen = 69,
  keyPause = 70,
  keyMinus = 71,
  keyEqual = 72,
  keyLeftBracket = 73,
  keyRightBracket = 74,
  keyBackslash = 75,
  keySemicolon = 76,
  keyApostrophe = 77,
  keyGrave = 78,
  keyComma = 79,
  keyPeriod = 80,
  keySlash = 81,
  keyKp0 = 82,
  keyKp1 = 83,
  keyKp2 = 84,
  keyKp3 = 85,
  keyKp4 = 86,
  keyKp5 = 87,
  keyKp6 = 88,
  keyKp7 = 89,
  keyKp8 = 90,
  keyKp9 = 91,
  keyKpAdd = 92,
  keyKpSubtract = 93,
  keyKpMultiply = 94,
  keyKpDivide = 95,
  keyKpDecimal = 96,
  keyKpEnter = 97,
};

// The mods bits of an event: the modifier keys held once the event has happened.
inline constexpr std::uint8_t keyModShift = 1;
inline constexpr std::uint8_t keyModCtrl = 2;
inline constexpr std::uint8_t keyModAlt = 4;
inline constexpr std::uint8_t keyModSuper = 8;

// The mouse buttons, as InputEvent::button and the UI context's button arrays number them.
inline constexpr std::uint8_t kLeftButton = 1;
inline constexpr std::uint8_t kMiddleButton = 2;
inline constexpr std::uint8_t kRightButton = 3;

// One input event of a window. Positions are client pixels (physical, origin top left);
// fields a kind does not use stay zero.
struct InputEvent {
  InputEventKind kind = ieNone;
  double x = 0, y = 0;
  std::uint8_t button = 0;  // 1 left, 2 middle, 3 right, 4 and 5 the extra buttons
  double dx = 0, dy = 0;    // wheel notches; dy > 0 is away from the user
  KeyCode key = keyNone;
  std::uint8_t mods = 0;
  bool repeat = false;     // key down: the key was already down
  std::int64_t rune = 0;   // typed Unicode code point
  std::int64_t width = 0;  // new client size in physical pixels
  std::int64_t height = 0;
  double scale = 0;  // new display scale (dots per inch / 96)
  std::string path;  // a dropped file's full path, UTF-8
  std::int64_t value = 0;
  bool touch = false;  // made from touch input by the gesture recognizer
};

}  // namespace torlen
