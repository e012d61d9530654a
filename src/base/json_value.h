#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace torlen {

// A JSON value held by a record as a value: copies share one read-only node,
// and giving a copy a new value replaces its node, so no copy ever sees
// another's later change. Headers that hold one need only the forward header.
class JsonValue {
 public:
  // An empty JSON object.
  JsonValue();
  explicit JsonValue(nlohmann::ordered_json value);

  const nlohmann::ordered_json& get() const;
  void set(nlohmann::ordered_json value);

 private:
  std::shared_ptr<const nlohmann::ordered_json> node_;  // none: the empty object
};

bool operator==(const JsonValue& a, const JsonValue& b);

}  // namespace torlen
