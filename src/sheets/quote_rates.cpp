/*
 * Reads and changes pricing rates held as a JSON object, filling gaps from one built-in table of
 * defaults. Readers look in the rates first and then in the table, and check the value's type
 * before using it. Writers change a copy of the object and put it back, so keys unknown to this
 * code are kept. Money formatting takes its currency through the same lookup, and the names of the
 * price layouts are here too.
 */
#include "sheets/quote_rates.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace torlen {

namespace {

using RatesJson = nlohmann::ordered_json;

// Built on first use and then shared. A key missing here has no default, so the readers give 0 or
// empty text for it.
const RatesJson& quoteRateDefaults() {
  static const RatesJson defaults = {
      {"currency", "CAD"},
      {"symbol", "$"},
      {"machineRate", 20},
      {"labourRate", 35},
      {"designRate", 50},
      {"overheadRate", 10},
      {"toolPrice", 30},
      {"toolLife", 20},
      {"timeAllowance", 10},
      {"attendance", 25},
      {"loadMinutes", 5},
      {"toolChangeMinutes", 3},
      {"wastePercent", 15},
      {"markup", 30},
      {"minimumCharge", 0},
      {"roundTo", 0},
      {"taxName", "HST"},
      {"taxRate", 13},
      {"taxNumber", ""},
      {"tax2Name", ""},
      {"tax2Rate", 0},
      {"validDays", 30},
      {"depositPercent", 50},
      {"terms",
       "The price is for the work as drawn and described in this quote. A change to the design, "
       "the material or the quantity may change it."},
      {"paymentDays", 30},
      {"payInfo", ""},
  };
  return defaults;
}

// The member under key of the rates, else of the defaults; none in either.
const RatesJson* quoteRateMember(const QuoteRates& rates, std::string_view key) {
  // The rates come first, so a key present there hides the default even when its value has the
  // wrong type; the readers deal with that case. The pointer leads into the rates or the defaults
  // and should not be kept across a change to the rates.
  for (const RatesJson* node : {&rates.source.get(), &quoteRateDefaults()}) {
    if (!node->is_object()) continue;
    const auto found = node->find(std::string(key));
    if (found != node->end()) return &*found;
  }
  return nullptr;
}

void setQuoteRateMember(QuoteRates& rates, std::string_view key, RatesJson value) {
  // Works on a copy, so other rates sharing the old node keep their values. A source that is not
  // an object is replaced by a new one holding just this key.
  RatesJson next = rates.source.get().is_object() ? rates.source.get() : RatesJson::object();
  next[std::string(key)] = std::move(value);
  rates.source.set(std::move(next));
}

}  // namespace

QuoteRates defaultQuoteRates() {
  // Every copy shares the one read-only node until it is given a value of its own.
  static const QuoteRates defaults{JsonValue(quoteRateDefaults())};
  return defaults;
}

// A value of the wrong type counts as missing: a "machineRate" stored as text gives 20.
double quoteRateNumber(const QuoteRates& rates, std::string_view key) {
  const RatesJson* value = quoteRateMember(rates, key);
  if (value && value->is_number()) return value->get<double>();
  const auto fallback = quoteRateDefaults().find(std::string(key));
  return fallback != quoteRateDefaults().end() && fallback->is_number() ? fallback->get<double>()
                                                                        : 0;
}

// A number under "currency" gives "CAD", but a text set to empty stays empty, since it has the
// right type.
std::string quoteRateText(const QuoteRates& rates, std::string_view key) {
  const RatesJson* value = quoteRateMember(rates, key);
  if (value && value->is_string()) return value->get<std::string>();
  const auto fallback = quoteRateDefaults().find(std::string(key));
  return fallback != quoteRateDefaults().end() && fallback->is_string()
             ? fallback->get<std::string>()
             : std::string();
}

// 35.0 is stored as 35 and 12.5 as it is. The bound lies below 2^53, up to which a double holds
// every whole number, so the conversion is exact; larger and non-finite values stay doubles.
void setQuoteRateNumber(QuoteRates& rates, std::string_view key, double value) {
  // Whole values are written as integers, as the defaults are.
  if (std::isfinite(value) && value == std::round(value) && std::abs(value) < 9e15)
    setQuoteRateMember(rates, key, static_cast<std::int64_t>(value));
  else
    setQuoteRateMember(rates, key, value);
}

void setQuoteRateText(QuoteRates& rates, std::string_view key, std::string_view text) {
  setQuoteRateMember(rates, key, std::string(text));
}

std::string formatMoney(const QuoteRates& rates, double amount) {
  if (!std::isfinite(amount)) return "-";
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.2f", amount);
  std::string text = digits;
  // A small negative amount such as -0.004 rounds to "-0.00"; the sign is dropped.
  if (text == "-0.00") text = "0.00";
  const std::string currency = quoteRateText(rates, "currency");
  if (!currency.empty()) text += " " + currency;
  return text;
}

// No default case, so a value outside the enum falls through to the empty text.
std::string_view quoteDetailName(QuoteDetail detail) {
  switch (detail) {
    case qdOnePrice:
      return "One price for the parts";
    case qdMaterialMachiningLabour:
      return "Material, machining and labour";
  }
  return "";
}

std::span<const std::string_view> pricingModeNames() {
  // Static, because the returned span points into this array. Order and wording must match
  // QuoteDetail and quoteDetailName, as position 0 stands for qdOnePrice.
  static constexpr std::string_view kNames[] = {"One price for the parts",
                                                "Material, machining and labour"};
  return kNames;
}

}  // namespace torlen
