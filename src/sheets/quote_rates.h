#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/json_value.h"

namespace torlen {

// The pricing rates a new quote starts with, kept in the settings. Until its fields are
// modelled it keeps the JSON object it was read from, unchanged; the settings copy it whole and
// touch no field of it.
struct QuoteRates {
  JsonValue source;
};

// The object of every rate at its default: "currency" "CAD", "symbol" "$", "machineRate" 20 ...
QuoteRates defaultQuoteRates();

// The number under key, else its default (0 for a key without one).
double quoteRateNumber(const QuoteRates& rates, std::string_view key);
// The text under key, else its default (empty for a key without one).
std::string quoteRateText(const QuoteRates& rates, std::string_view key);
// The key set to the value; the other keys stay as they were.
void setQuoteRateNumber(QuoteRates& rates, std::string_view key, double value);
void setQuoteRateText(QuoteRates& rates, std::string_view key, std::string_view text);

// The amount with two decimals, then a space and the rates' currency text when it has one
// ("4.80 CAD"). A value that is not a finite number shows as "-".
std::string formatMoney(const QuoteRates& rates, double amount);

// How a quote shows its price.
enum QuoteDetail : std::uint8_t { qdOnePrice = 0, qdMaterialMachiningLabour = 1 };

// "One price for the parts", "Material, machining and labour"; empty for another value.
std::string_view quoteDetailName(QuoteDetail detail);
// The two names in QuoteDetail order.
std::span<const std::string_view> pricingModeNames();

}  // namespace torlen
