#pragma once

#include <cstdint>
#include <vector>

#include "paperwork/quote.h"

namespace torlen {

// What an order of one quantity costs the shop and sells for. The cost fields (machineHours
// to totalCost, costWithItems, profit, marginPercent) are unrounded; every amount from
// unitPrice to deposit is a whole number of cents, held as the double nearest cents / 100, so
// centsOf gives its cents back exactly.
struct QuoteCosts {
  std::int64_t quantity = 1;  // parts ordered
  std::int64_t runs = 1;      // runs of the job for the quantity
  double machineHours = 0;    // with the time allowance
  double labourHours = 0;     // loading, tool changes, attendance, finishing
  double material = 0;        // before waste
  double waste = 0;
  double materialTotal = 0;
  double machining = 0;
  double toolWear = 0;
  double labour = 0;
  double overhead = 0;
  double setup = 0;
  double design = 0;
  double totalCost = 0;  // of the order without the extra items
  double unitPrice = 0;
  double setupCharge = 0;  // 0 unless charged apart
  double itemsTotal = 0;
  double minimumTopUp = 0;
  double subtotal = 0;
  double breakPercent = 0;
  double breakDiscount = 0;
  double discount = 0;
  double net = 0;  // before tax
  double tax1 = 0;
  double tax2 = 0;
  double total = 0;
  double deposit = 0;
  double costWithItems = 0;
  double profit = 0;
  double marginPercent = 0;
};

struct ToolWear {
  double price = 0;  // the price used
  double life = 0;   // hours, the life used
  double cost = 0;   // wear of one run
};

// The costs of an order of quantity parts; 0 or less: the quote's own quantity. ValueError
// "the quote's numbers are too large to price" when an amount reaches 10^13 or a count
// overflows. Rates below zero count as zero.
QuoteCosts computeQuoteCosts(const Quote& quote, std::int64_t quantity);

ToolWear toolWear(const QuoteRates& rates, const QuoteTool& tool);
// The typed cost when there is one, else the cost from the materials store.
double sheetMaterialCost(const QuoteSheet& sheet);
// Both side times of every sheet: one run's machine seconds before the allowance.
double jobRunSeconds(const QuoteJob& job);
// The amount to cents, halves away from zero, on its shortest decimal text.
double roundMoney(double amount);
// Up to a multiple of roundTo (that multiple itself in cents) when roundTo is above 0.011,
// else to cents.
double roundPrice(const QuoteRates& rates, double amount);
// The extra items of an order of quantity parts, each rounded to cents.
double itemsTotal(const Quote& quote, std::int64_t quantity);
// The quantity-discount percent for an order of quantity parts, 0..100.
double breakPercentFor(const Quote& quote, std::int64_t quantity);
// The quote's quantity and every break quantity above 0, once each, ascending.
std::vector<std::int64_t> quantityColumns(const Quote& quote);

}  // namespace torlen
