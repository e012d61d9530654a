/*
 * Carries the pricing rates to JSON and back and names the ways a quote can show its prices. The
 * writer and the reader each list the keys by hand, so a new rate has to go into both, or it
 * returns to its default after being saved and loaded. Reading starts from a default QuoteRates
 * and replaces field by field, which lets a file with missing keys still give a full set.
 */
#include "paperwork/quote_rates.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"

namespace torlen {

using Json = nlohmann::ordered_json;

QuoteRates defaultQuoteRates() { return QuoteRates{}; }

Json quoteRealToJson(double value) {
  // Below 2^53 every whole double is exactly its integer.
  if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9007199254740992.0 &&
      !(value == 0 && std::signbit(value)))
    return static_cast<std::int64_t>(value);
  return realToJson(value);
}

Json ratesToJson(const QuoteRates& r) {
  // The ordered JSON type keeps the keys as listed, so this order is the order in the file. The
  // two day counts are integers already and need no conversion.
  return Json{{"currency", r.currency},
              {"symbol", r.symbol},
              {"machineRate", quoteRealToJson(r.machineRate)},
              {"labourRate", quoteRealToJson(r.labourRate)},
              {"designRate", quoteRealToJson(r.designRate)},
              {"overheadRate", quoteRealToJson(r.overheadRate)},
              {"toolPrice", quoteRealToJson(r.toolPrice)},
              {"toolLife", quoteRealToJson(r.toolLife)},
              {"timeAllowance", quoteRealToJson(r.timeAllowance)},
              {"attendance", quoteRealToJson(r.attendance)},
              {"loadMinutes", quoteRealToJson(r.loadMinutes)},
              {"toolChangeMinutes", quoteRealToJson(r.toolChangeMinutes)},
              {"wastePercent", quoteRealToJson(r.wastePercent)},
              {"markup", quoteRealToJson(r.markup)},
              {"minimumCharge", quoteRealToJson(r.minimumCharge)},
              {"roundTo", quoteRealToJson(r.roundTo)},
              {"taxName", r.taxName},
              {"taxRate", quoteRealToJson(r.taxRate)},
              {"taxNumber", r.taxNumber},
              {"tax2Name", r.tax2Name},
              {"tax2Rate", quoteRealToJson(r.tax2Rate)},
              {"validDays", r.validDays},
              {"depositPercent", quoteRealToJson(r.depositPercent)},
              {"terms", r.terms},
              {"paymentDays", r.paymentDays},
              {"payInfo", r.payInfo}};
}

QuoteRates ratesFromJson(const Json* node) {
  // Each field serves as its own fallback below, so the defaults are stated only in the struct.
  QuoteRates r;
  if (!node || !node->is_object()) return r;
  const Json& n = *node;
  r.currency = jsonString(n, "currency", r.currency);
  r.symbol = jsonString(n, "symbol", r.symbol);
  r.machineRate = jsonReal(n, "machineRate", r.machineRate);
  r.labourRate = jsonReal(n, "labourRate", r.labourRate);
  r.designRate = jsonReal(n, "designRate", r.designRate);
  r.overheadRate = jsonReal(n, "overheadRate", r.overheadRate);
  r.toolPrice = jsonReal(n, "toolPrice", r.toolPrice);
  r.toolLife = jsonReal(n, "toolLife", r.toolLife);
  r.timeAllowance = jsonReal(n, "timeAllowance", r.timeAllowance);
  r.attendance = jsonReal(n, "attendance", r.attendance);
  r.loadMinutes = jsonReal(n, "loadMinutes", r.loadMinutes);
  r.toolChangeMinutes = jsonReal(n, "toolChangeMinutes", r.toolChangeMinutes);
  r.wastePercent = jsonReal(n, "wastePercent", r.wastePercent);
  r.markup = jsonReal(n, "markup", r.markup);
  r.minimumCharge = jsonReal(n, "minimumCharge", r.minimumCharge);
  r.roundTo = jsonReal(n, "roundTo", r.roundTo);
  r.taxName = jsonString(n, "taxName", r.taxName);
  r.taxRate = jsonReal(n, "taxRate", r.taxRate);
  r.taxNumber = jsonString(n, "taxNumber", r.taxNumber);
  r.tax2Name = jsonString(n, "tax2Name", r.tax2Name);
  r.tax2Rate = jsonReal(n, "tax2Rate", r.tax2Rate);
  r.validDays = jsonInt(n, "validDays", r.validDays);
  r.depositPercent = jsonReal(n, "depositPercent", r.depositPercent);
  r.terms = jsonString(n, "terms", r.terms);
  // The explicit type is needed because the literal 0 is an int. validDays is not raised to 0
  // here, but a count below 0 gives no date in validUntil, just as 0 does.
  r.paymentDays = std::max<std::int64_t>(jsonInt(n, "paymentDays", r.paymentDays), 0);
  r.payInfo = jsonString(n, "payInfo", r.payInfo);
  return r;
}

// Without a default case the compiler can warn when a new enumerator has no name. The empty text
// is for a number cast to the type that matches none.
std::string_view pricingDetailName(PricingDetail detail) {
  switch (detail) {
    case pdOnePrice:
      return "One price for the parts";
    case pdMaterialMachiningLabour:
      return "Material, machining and labour";
  }
  return "";
}

// The array is static because the span only points at it. A name's index is its PricingDetail
// value, and the wording is repeated from pricingDetailName, so change both together.
std::span<const std::string_view> pricingModeNames() {
  static constexpr std::string_view kNames[] = {"One price for the parts",
                                                "Material, machining and labour"};
  return kNames;
}

}  // namespace torlen
