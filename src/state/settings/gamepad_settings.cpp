/*
 * Converts the gamepad setup to and from JSON and supplies its defaults. Buttons, axes and actions
 * are stored by name, and the name tables link each name to its array index or enum value in both
 * directions. Reading starts from the defaults and replaces only what the object gives in usable
 * form. Writing produces an object that the reader accepts, leaving out uncalibrated axes.
 */
#include "state/settings/gamepad_settings.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"

namespace torlen {

namespace {

using Json = nlohmann::ordered_json;

// A name's position is its index in GamepadSettings::buttons, and the name is the key in the saved
// JSON. Renaming an entry would make the reader ignore what was saved under the old name.
constexpr std::string_view kButtonNames[kGamepadButtons] = {
    "south", "east", "c",      "north", "west", "z",      "tl",    "tr",
    "tl2",   "tr2",  "select", "start", "mode", "thumbl", "thumbr"};
constexpr std::string_view kAxisNames[kGamepadAxes] = {"x",  "y",  "z",     "rx",
                                                       "ry", "rz", "hat0x", "hat0y"};
// Must keep the order of GamepadAction, because the reader casts a found position straight to the
// enum.
constexpr std::string_view kActionNames[gaCount] = {"none", "hold",   "start", "fine",
                                                    "zero", "zeroxy", "zeroz"};

// Positions in kButtonNames; they have to move with the table.
constexpr std::size_t kSouth = 0, kTr = 7, kStart = 11;

// A number of the object clamped into [lo, hi]; anything else, or NaN, keeps the value.
void readClamped(const Json& n, std::string_view key, double lo, double hi, double& value) {
  // NaN as the fallback marks a missing or unusable number, which no clamped value could do.
  const double v = jsonReal(n, key, std::nan(""));
  if (!std::isnan(v)) value = std::clamp(v, lo, hi);
}

// Gives N for a name not in the table, so callers must compare the result with the count before
// indexing.
template <std::size_t N>
std::size_t indexOf(const std::string_view (&names)[N], std::string_view name) {
  return static_cast<std::size_t>(std::find(names, names + N, name) - names);
}

// Clamps in 64 bits before narrowing, so 3000000000 becomes INT32_MAX instead of wrapping to a
// negative number.
std::int32_t axisValue(const Json& n, std::string_view key, std::int32_t fallback) {
  const std::int64_t v = jsonInt(n, key, fallback);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The buttons not named here stay gaNone, the zero value the array is initialised with.
GamepadSettings defaultGamepadSettings() {
  GamepadSettings g;
  g.buttons[kSouth] = gaHold;
  g.buttons[kStart] = gaStart;
  g.buttons[kTr] = gaFine;
  return g;
}

std::string_view gamepadButtonName(std::size_t button) {
  return button < kGamepadButtons ? kButtonNames[button] : "";
}
std::string_view gamepadAxisName(std::size_t axis) {
  return axis < kGamepadAxes ? kAxisNames[axis] : "";
}
std::string_view gamepadActionName(GamepadAction action) {
  return action < gaCount ? kActionNames[action] : "";
}

// A null node or one that is not an object leaves the plain defaults, whatever g held before.
void gamepadSettingsFromJson(const Json* node, GamepadSettings& g) {
  g = defaultGamepadSettings();
  if (!node || !node->is_object()) return;
  const Json& n = *node;
  g.enabled = jsonBool(n, "enabled", g.enabled);
  g.onlyFocused = jsonBool(n, "onlyFocused", g.onlyFocused);
  readClamped(n, "deadzone", 0, 0.5, g.deadzone);
  readClamped(n, "expo", 0, 1, g.expo);
  readClamped(n, "speed", 0.05, 1, g.speed);
  readClamped(n, "fine", 0.05, 1, g.fine);
  if (const auto it = n.find("buttons"); it != n.end() && it->is_object()) {
    for (const auto& [name, action] : it->items()) {
      const std::size_t b = indexOf(kButtonNames, name);
      if (b >= kGamepadButtons || !action.is_string()) continue;
      // "none" is a listed action, so "south": "none" takes the default hold off that button,
      // whereas an unknown action leaves it in place.
      const std::size_t a = indexOf(kActionNames, action.get<std::string>());
      if (a < gaCount) g.buttons[b] = static_cast<GamepadAction>(a);
    }
  }
  if (const auto it = n.find("calibration"); it != n.end() && it->is_object()) {
    for (const auto& [name, range] : it->items()) {
      const std::size_t axis = indexOf(kAxisNames, name);
      if (axis >= kGamepadAxes || !range.is_object()) continue;
      // Missing limits read as 0, so an object with only "max": 255 gives 0, 0, 255, which is a
      // valid range; 5, 5, 5 is not.
      AxisCalibration c;
      c.min = axisValue(range, "min", 0);
      c.centre = axisValue(range, "centre", 0);
      c.max = axisValue(range, "max", 0);
      // A range that cannot normalise (empty, or the centre outside it) stays uncalibrated.
      c.valid = c.min <= c.centre && c.centre <= c.max && c.min < c.max;
      if (c.valid) g.calibration[axis] = c;
    }
  }
}

Json gamepadSettingsToJson(const GamepadSettings& g) {
  Json buttons = Json::object();
  // Buttons without an action are written too, as "none"; left out, a cleared south button would
  // come back as hold on the next read.
  for (std::size_t b = 0; b < kGamepadButtons; ++b)
    buttons[std::string(kButtonNames[b])] = std::string(gamepadActionName(g.buttons[b]));
  Json calibration = Json::object();
  for (std::size_t axis = 0; axis < kGamepadAxes; ++axis) {
    const AxisCalibration& c = g.calibration[axis];
    if (!c.valid) continue;
    calibration[std::string(kAxisNames[axis])] =
        Json{{"min", c.min}, {"centre", c.centre}, {"max", c.max}};
  }
  return Json{{"enabled", g.enabled},
              {"onlyFocused", g.onlyFocused},
              {"deadzone", realToJson(g.deadzone)},
              {"expo", realToJson(g.expo)},
              {"speed", realToJson(g.speed)},
              {"fine", realToJson(g.fine)},
              {"buttons", buttons},
              {"calibration", calibration}};
}

}  // namespace torlen
