#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "paperwork/quote_costs.h"

namespace torlen {

// A line of what the customer pays for. amount is a whole number of cents.
struct PriceLine {
  std::string text;
  double quantity = 0;
  double unitPrice = 0;
  double amount = 0;
};

// The part lines, the setup line, the items and the minimum charge, in printing order.
std::vector<PriceLine> priceLines(const Quote& quote, const QuoteCosts& costs);

// The title without blanks at its ends, or "Parts as drawn".
std::string quoteDisplayTitle(const Quote& quote);
// "Setup and design", "Setup" or "Design and programming" by the hours the quote has.
std::string setupLineLabel(const Quote& quote);

// Two decimals, rounded halves away from zero on the amount's shortest decimal, thousands
// grouped with ","; "-" only when the rounded amount is below zero ("1,234.57", "-2.50").
// A value that is not finite prints "-".
std::string formatAmount(double amount);
// The rates' symbol before the amount, after its sign: "$1,000.00", "-$2.50".
std::string formatMoney(const QuoteRates& rates, double amount);
// Below an hour, whole minutes ("15 min"); else hours with two decimals ("2.50 h").
std::string formatHours(double hours);
// The pieces between ";", without blanks at their ends; empty pieces dropped.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace torlen
