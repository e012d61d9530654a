#pragma once

#include "base/json_value.h"

namespace torlen {

// The gamepad jogging setup kept in the settings. Until the gamepad's fields are modelled it
// keeps the JSON object it was read from, unchanged.
struct GamepadSettings {
  JsonValue source;
};

// The empty object.
GamepadSettings defaultGamepadSettings();

}  // namespace torlen
