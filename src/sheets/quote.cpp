/*
 * Carries a quote to and from JSON unchanged, storing an empty object for a non-object node.
 */
#include "sheets/quote.h"

#include <nlohmann/json.hpp>

namespace torlen {

nlohmann::ordered_json quoteToJson(const Quote& quote) { return quote.source.get(); }

void quoteFromJson(const nlohmann::ordered_json& node, Quote& quote) {
  quote.source.set(node.is_object() ? node : nlohmann::ordered_json::object());
}

}  // namespace torlen
