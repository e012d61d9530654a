#pragma once

#include <cstdint>
#include <string_view>

#include "base/json_value.h"

namespace torlen {

// The pricing rates a new quote starts with, kept in the settings. Until its fields are
// modelled it keeps the JSON object it was read from, unchanged; the settings copy it whole and
// touch no field of it.
struct QuoteRates {
  JsonValue source;
};

// The empty object.
QuoteRates defaultQuoteRates();

// How a quote shows its price.
enum QuoteDetail : std::uint8_t { qdOnePrice = 0, qdMaterialMachiningLabour = 1 };

// "One price for the parts", "Material, machining and labour"; empty for another value.
std::string_view quoteDetailName(QuoteDetail detail);

}  // namespace torlen
