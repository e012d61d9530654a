#pragma once

#include <nlohmann/json_fwd.hpp>

#include "base/json_value.h"

namespace torlen {

// A quote or invoice of the project, a value owned by the document's list.
// Until its fields are modelled it keeps the JSON object it was read from,
// unchanged, so quotes survive opening and saving a project.
struct Quote {
  JsonValue source;
};

// The quote's JSON object; never fails.
nlohmann::ordered_json quoteToJson(const Quote& quote);
// Fills the quote from a JSON object (the project reader passes only objects).
void quoteFromJson(const nlohmann::ordered_json& node, Quote& quote);

}  // namespace torlen
