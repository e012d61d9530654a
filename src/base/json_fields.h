#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

namespace torlen {

// Reading and writing the program's own JSON (projects, tools, materials).
// A look-up gives the fallback when the node is not an object, the key is
// missing or its value is of another JSON kind; it never raises.

std::string jsonString(const nlohmann::ordered_json& node, std::string_view key,
                       std::string_view fallback = {});
bool jsonBool(const nlohmann::ordered_json& node, std::string_view key, bool fallback = false);
// A JSON integer or real. The strings that realToJson writes for non-finite
// values are of another kind and give the fallback.
double jsonReal(const nlohmann::ordered_json& node, std::string_view key, double fallback = 0);
// Only a JSON integer within the int64 range; a real such as 3.0 gives the
// fallback.
std::int64_t jsonInt(const nlohmann::ordered_json& node, std::string_view key,
                     std::int64_t fallback = 0);
// jsonInt of a value itself (an element of an array).
std::int64_t jsonIntValue(const nlohmann::ordered_json& value, std::int64_t fallback = 0);
// The index of the display text that the key's string equals exactly (case
// and spaces count); the fallback for any other text or kind.
int jsonEnum(const nlohmann::ordered_json& node, std::string_view key,
             std::span<const std::string_view> names, int fallback);

// The value of a key that a record cannot do without; KeyError "key not
// found: <key>" when the node is not an object or lacks the key.
const nlohmann::ordered_json& jsonMember(const nlohmann::ordered_json& node, std::string_view key);

// A real as the writers store it: the number unrounded, or the string "nan",
// "inf" or "-inf" when it is not finite.
nlohmann::ordered_json realToJson(double value);

}  // namespace torlen
