#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

namespace torlen {

// The rates a quote is priced with. The settings keep the shop's own as the start of every new
// quote; each quote keeps its copy, so later changes of the shop's rates leave it as priced.
// Amounts are in the quote's currency, times in the unit named.
struct QuoteRates {
  std::string currency = "CAD";
  std::string symbol = "$";      // put before amounts
  double machineRate = 20;       // per machine hour
  double labourRate = 35;        // per labour hour
  double designRate = 50;        // per design hour
  double overheadRate = 10;      // per hour of machine or labour time
  double toolPrice = 30;         // of a tool without a price of its own
  double toolLife = 20;          // cutting hours of a tool without a life of its own
  double timeAllowance = 10;     // percent added to the estimated run time
  double attendance = 25;        // percent of the machine time the operator stands by
  double loadMinutes = 5;        // to load and unload one setup
  double toolChangeMinutes = 3;  // for one tool change
  double wastePercent = 15;      // added to the material cost
  double markup = 30;            // percent added to the cost
  double minimumCharge = 0;      // smallest order total before discounts
  double roundTo = 0;            // part prices rounded up to a multiple; 0.011 or less: cents
  std::string taxName = "HST";
  double taxRate = 13;  // percent
  std::string taxNumber;
  std::string tax2Name;  // empty: no second tax
  double tax2Rate = 0;   // percent
  std::int64_t validDays = 30;
  double depositPercent = 50;  // of the total
  std::string terms =
      "The price is for the work as drawn and described in this quote. A change to the design, "
      "the material or the quantity may change it.";
  std::int64_t paymentDays = 30;  // from the invoice date to the due date
  std::string payInfo;            // how to pay, printed on invoices

  bool operator==(const QuoteRates&) const = default;
};

QuoteRates defaultQuoteRates();

// A number as quotes and rates store it: a whole value as a JSON integer, as hand-written and
// older files have them, others unrounded, and non-finite ones as "nan", "inf" or "-inf".
nlohmann::ordered_json quoteRealToJson(double value);

// An object of all 26 keys in the field order.
nlohmann::ordered_json ratesToJson(const QuoteRates& rates);
// The defaults with each key of the object that has the key's kind; the defaults for no node
// or one that is not an object. A negative "paymentDays" reads as 0.
QuoteRates ratesFromJson(const nlohmann::ordered_json* node);

// How a quote shows the price of its parts.
enum PricingDetail : std::uint8_t { pdOnePrice = 0, pdMaterialMachiningLabour = 1 };

// "One price for the parts", "Material, machining and labour"; empty for another value.
std::string_view pricingDetailName(PricingDetail detail);
// The two names in PricingDetail order, as a drop-down lists them.
std::span<const std::string_view> pricingModeNames();

}  // namespace torlen
