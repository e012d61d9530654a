#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace torlen {

// What a gamepad button does when pressed (Fine acts while it is held).
enum GamepadAction : std::uint8_t {
  gaNone,
  gaHold,
  gaStart,
  gaFine,
  gaZero,    // go to zero
  gaZeroXY,  // zero X and Y
  gaZeroZ,
  gaCount
};

// The 15 buttons BTN_SOUTH (0x130) to BTN_THUMBR (0x13e) and the 8 axes ABS_X, ABS_Y, ABS_Z,
// ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X and ABS_HAT0Y, in these orders.
inline constexpr std::size_t kGamepadButtons = 15;
inline constexpr std::size_t kGamepadAxes = 8;

// A stick's range in the device's units, as a calibration sweep found it.
struct AxisCalibration {
  bool valid = false;
  std::int32_t min = 0, centre = 0, max = 0;
  bool operator==(const AxisCalibration&) const = default;
};

// The gamepad jogging setup kept in the settings: plain data, copied as it is.
struct GamepadSettings {
  bool enabled = false;  // a pad moves nothing until the user turns this on
  bool onlyFocused = true;
  double deadzone = 0.15;  // share of the half range, 0 to 0.5
  double expo = 0.5;       // 0 straight, 1 cubic
  double speed = 1;        // share of the profile's jog feeds at full deflection, 0.05 to 1
  double fine = 0.25;      // the share while Fine is held, 0.05 to 1
  std::array<GamepadAction, kGamepadButtons> buttons{};
  std::array<AxisCalibration, kGamepadAxes> calibration{};
  bool operator==(const GamepadSettings&) const = default;
};

GamepadSettings defaultGamepadSettings();
// Defaults first, then each key of an object: a value of the wrong kind keeps its default,
// numbers are clamped into their ranges and unknown names are ignored.
void gamepadSettingsFromJson(const nlohmann::ordered_json* node, GamepadSettings& gamepad);
// All eight keys.
nlohmann::ordered_json gamepadSettingsToJson(const GamepadSettings& gamepad);

// "south", "east" ... "thumbr": the kernel's button names without BTN_, lower case.
std::string_view gamepadButtonName(std::size_t button);
// "x", "y", "z", "rx", "ry", "rz", "hat0x", "hat0y".
std::string_view gamepadAxisName(std::size_t axis);
// "none", "hold", "start", "fine", "zero", "zeroxy", "zeroz".
std::string_view gamepadActionName(GamepadAction action);

}  // namespace torlen
