/*
 * Reads typed fields out of JSON objects and turns reals into JSON values. The look-ups by key
 * share one helper that yields a pointer to the member or null; the typed ones then test the
 * value's kind before converting it, so that a mismatch ends in the fallback and not in a library
 * exception. Only the look-up of a required key raises.
 */
#include "base/json_fields.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/errors.h"

namespace torlen {
namespace {

// The member named key, or null when there is none.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& node, std::string_view key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  // The pointer leads into node itself, so it and the reference jsonMember makes of it hold only
  // while node lives unchanged.
  return it == node.end() ? nullptr : &*it;
}

}  // namespace

std::string jsonString(const nlohmann::ordered_json& node, std::string_view key,
                       std::string_view fallback) {
  const nlohmann::ordered_json* value = member(node, key);
  if (value && value->is_string()) return value->get_ref<const std::string&>();
  return std::string(fallback);
}

bool jsonBool(const nlohmann::ordered_json& node, std::string_view key, bool fallback) {
  const nlohmann::ordered_json* value = member(node, key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

double jsonReal(const nlohmann::ordered_json& node, std::string_view key, double fallback) {
  const nlohmann::ordered_json* value = member(node, key);
  return value && value->is_number() ? value->get<double>() : fallback;
}

std::int64_t jsonInt(const nlohmann::ordered_json& node, std::string_view key,
                     std::int64_t fallback) {
  const nlohmann::ordered_json* value = member(node, key);
  return value ? jsonIntValue(*value, fallback) : fallback;
}

std::int64_t jsonIntValue(const nlohmann::ordered_json& value, std::int64_t fallback) {
  // The parser keeps non-negative integers unsigned; those above the int64
  // range are out.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    // 9223372036854775807 still passes; one more would turn negative in the cast, so it gives the
    // fallback.
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(u)
               : fallback;
  }
  // is_number_integer is true for unsigned values too, so they must be dealt with before this
  // line.
  return value.is_number_integer() ? value.get<std::int64_t>() : fallback;
}

int jsonEnum(const nlohmann::ordered_json& node, std::string_view key,
             std::span<const std::string_view> names, int fallback) {
  const nlohmann::ordered_json* value = member(node, key);
  if (!value || !value->is_string()) return fallback;
  const std::string& text = value->get_ref<const std::string&>();
  // When names holds a text twice, the first index wins.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<int>(i);
  }
  return fallback;
}

const nlohmann::ordered_json& jsonMember(const nlohmann::ordered_json& node, std::string_view key) {
  const nlohmann::ordered_json* value = member(node, key);
  if (!value) throw KeyError("key not found: " + std::string(key));
  return *value;
}

nlohmann::ordered_json realToJson(double value) {
  // JSON has no literal for these values, and the library would write them as null.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return value;
}

}  // namespace torlen
