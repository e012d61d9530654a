/*
 * Holds a shared pointer to a const node, null until a value is set.
 */
#include "base/json_value.h"

#include <nlohmann/json.hpp>

namespace torlen {

JsonValue::JsonValue() = default;

JsonValue::JsonValue(nlohmann::ordered_json value) { set(std::move(value)); }

const nlohmann::ordered_json& JsonValue::get() const {
  static const nlohmann::ordered_json kEmptyObject = nlohmann::ordered_json::object();
  return node_ ? *node_ : kEmptyObject;
}

void JsonValue::set(nlohmann::ordered_json value) {
  node_ = std::make_shared<const nlohmann::ordered_json>(std::move(value));
}

// Compares contents, not pointers, so an unset value equals one set to an empty object.
bool operator==(const JsonValue& a, const JsonValue& b) { return a.get() == b.get(); }

}  // namespace torlen
