/*
 * Works out what an order costs to make and what the customer pays for it. computeQuoteCosts adds
 * up hours and costs as doubles, rounds to cents at the unit price and setup charge, and from
 * there carries items, top-up, discounts, taxes and deposit in cents, each step building on the
 * rounded result before it. Amounts or counts that grow too large end in failTooLargeToPrice.
 * Nothing is kept between calls, so one quote can be priced for several quantities.
 */
#include "paperwork/quote_costs.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "paperwork/money.h"

namespace torlen {

namespace {

// A value above 0, else 0 (also for a value that is not a number).
double positivePart(double x) { return x > 0 ? x : 0; }

// Keeps a percentage within 0 to 100: 150 gives 100, and a negative value or one that is not a
// number gives 0.
double clampPercent(double x) { return x > 0 ? std::min(x, 100.0) : 0; }

Cents checked(Cents c) {
  if (c >= kCentsLimit || c <= -kCentsLimit) failTooLargeToPrice();
  return c;
}

// Sums of cents that stay below the limit can never overflow.
Cents add(Cents a, Cents b) { return checked(a + b); }

// Counts have no limit of their own as cents do, so the addition itself is tested for overflow.
std::int64_t addCount(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) failTooLargeToPrice();
  return sum;
}

// The item's quantity for an order of n parts, exactly.
Decimal itemCount(const QuoteItem& item, std::int64_t n) {
  return item.perPart ? decimalOfInt(n) * decimalOf(item.quantity) : decimalOf(item.quantity);
}

// Each item is rounded before it is added, so the total equals the sum of the printed lines.
// Negative prices are credits and lower it.
Cents itemsCents(const Quote& quote, std::int64_t n) {
  Cents total = 0;
  for (const QuoteItem& item : quote.items)
    total = add(total, roundCents(itemCount(item, n) * decimalOf(item.price)));
  return total;
}

// roundPrice of num / den: up to a multiple of roundTo, that multiple in cents; else to cents.
Cents priceCents(const QuoteRates& rates, Decimal num, std::int64_t den, double amount) {
  // With no multiple above a cent, the exact fraction is rounded once. Otherwise amount is used,
  // so it must be the same value as num / den.
  if (!(rates.roundTo > 0.011)) return roundCents(num, decimalOfInt(den));
  // The small subtraction stops noise from adding a step: a quotient of 3.0000000000001 gives 3
  // steps, not 4. A price of 12.30 with a roundTo of 0.50 is 24.6 steps, so 25, or 12.50.
  const double steps = std::ceil(amount / rates.roundTo - 0.000000001);
  // Tested before the cast below, because converting a double outside the integer's range is
  // undefined.
  if (!std::isfinite(steps) || std::abs(steps * rates.roundTo) >= 1e13) failTooLargeToPrice();
  return roundCents(decimalOf(rates.roundTo) * decimalOfInt(static_cast<std::int64_t>(steps)));
}

}  // namespace

ToolWear toolWear(const QuoteRates& rates, const QuoteTool& tool) {
  // A laser wears only when it has both a price and a life of its own; the rates' tool values are
  // not used for it.
  if (tool.laser && !(tool.price > 0 && tool.life > 0)) return {tool.price, tool.life, 0};
  ToolWear wear;
  wear.price = tool.price > 0 ? tool.price : positivePart(rates.toolPrice);
  wear.life = tool.life > 0 ? tool.life : positivePart(rates.toolLife);
  // Hours used over hours of life, times the price: 1800 seconds of a 10 hour life at a price of
  // 40 cost 2. A life of 0 skips the division.
  if (wear.life > 0) wear.cost = tool.seconds / 3600 / wear.life * wear.price;
  return wear;
}

double sheetMaterialCost(const QuoteSheet& sheet) {
  return sheet.hasCost ? sheet.cost : sheet.autoCost;
}

double jobRunSeconds(const QuoteJob& job) {
  double seconds = 0;
  for (const QuoteSheet& sheet : job.sheets)
    seconds = seconds + sheet.seconds[0] + sheet.seconds[1];
  return seconds;
}

double roundMoney(double amount) { return amountOf(roundCents(decimalOf(amount))); }

double roundPrice(const QuoteRates& rates, double amount) {
  return amountOf(priceCents(rates, decimalOf(amount), 1, amount));
}

double itemsTotal(const Quote& quote, std::int64_t quantity) {
  return amountOf(itemsCents(quote, quantity));
}

double breakPercentFor(const Quote& quote, std::int64_t quantity) {
  const QuantityBreak* best = nullptr;
  for (const QuantityBreak& b : quote.breaks) {
    if (b.quantity <= 0 || b.quantity > quantity) continue;
    // The highest quantity reached wins, whatever its percent and place in the list, and of equal
    // ones the last. With 5 percent from 10 and 8 percent from 50, an order of 49 gets 5 and one
    // of 50 gets 8.
    if (!best || b.quantity >= best->quantity) best = &b;
  }
  return best ? clampPercent(best->percent) : 0;
}

// The order's own quantity and those of the breaks, ascending and without duplicates: 20 with
// breaks at 50, 10 and 20 gives 10, 20, 50. It holds at least one column.
std::vector<std::int64_t> quantityColumns(const Quote& quote) {
  std::vector<std::int64_t> columns{std::max<std::int64_t>(quote.quantity, 1)};
  for (const QuantityBreak& b : quote.breaks) {
    if (b.quantity > 0 && std::find(columns.begin(), columns.end(), b.quantity) == columns.end())
      columns.push_back(b.quantity);
  }
  std::sort(columns.begin(), columns.end());
  return columns;
}

QuoteCosts computeQuoteCosts(const Quote& quote, std::int64_t q) {
  const QuoteRates& rates = quote.rates;
  QuoteCosts c;
  // A q of 0 or less asks for the quote's own quantity. After the next line n is at least 1, which
  // the divisions by it rely on.
  std::int64_t n = q > 0 ? q : quote.quantity;
  if (n <= 0) n = 1;
  const std::int64_t perRun = quote.perRun > 0 ? quote.perRun : 1;
  // Rounds up without adding to n first, which could overflow: 10 parts at 4 a run take 2 + 1 = 3
  // runs.
  const std::int64_t runs = n / perRun + (n % perRun != 0 ? 1 : 0);
  c.quantity = n;
  c.runs = runs;

  double materialPerRun = 0;
  std::int64_t setups = 0, changes = 0;
  for (const QuoteSheet& sheet : quote.job.sheets) {
    materialPerRun += positivePart(sheetMaterialCost(sheet));
    setups = addCount(setups, sheet.setups);
    changes = addCount(changes, sheet.toolChanges);
  }
  const double seconds = jobRunSeconds(quote.job);

  const double allowance = rates.timeAllowance > 0 ? 1 + rates.timeAllowance / 100 : 1;
  const double attendance = clampPercent(rates.attendance);
  double wearPerRun = 0;
  for (const QuoteTool& tool : quote.job.tools) wearPerRun += toolWear(rates, tool).cost;

  const double runsF = static_cast<double>(runs), nF = static_cast<double>(n);
  const double runHours = seconds / 3600 * allowance;
  c.machineHours = runsF * runHours;
  const double finishHours = quote.finishMinutes > 0 ? quote.finishMinutes / 60 : 0;
  // Loading, tool changes and the attended share of the run count once per run, finishing once per
  // part. With 12 minutes of handling and 1 hour at 50 percent attendance, 3 runs take 2.1 hours;
  // 10 parts at 6 minutes add 1 hour, so 3.1.
  c.labourHours = ((static_cast<double>(setups) * positivePart(rates.loadMinutes) +
                    static_cast<double>(changes) * positivePart(rates.toolChangeMinutes)) /
                       60 +
                   runHours * attendance / 100) *
                      runsF +
                  finishHours * nF;
  // Whole runs are charged, so a last run that is only partly needed uses full material.
  c.material = materialPerRun * runsF;
  c.waste = positivePart(rates.wastePercent) * c.material / 100;
  c.materialTotal = c.material + c.waste;
  const double labourRate = positivePart(rates.labourRate);
  const double overheadRate = positivePart(rates.overheadRate);
  c.machining = positivePart(rates.machineRate) * c.machineHours;
  c.toolWear = runsF * wearPerRun;
  c.labour = c.labourHours * labourRate;
  c.overhead = (c.machineHours + c.labourHours) * overheadRate;
  c.setup = (overheadRate + labourRate) * positivePart(quote.setupHours);
  c.design = positivePart(rates.designRate) * positivePart(quote.designHours);
  const double variable = c.materialTotal + c.machining + c.toolWear + c.labour + c.overhead;
  c.totalCost = variable + (c.setup + c.design);
  const double markupFactor = positivePart(rates.markup) / 100 + 1;

  Cents unit = 0, setupCharge = 0;
  // Variable costs of 100, setup of 20 and a markup of 50 percent for 10 parts give 15.00 each
  // plus a charge of 30.00 when apart, else 18.00 each.
  if (quote.setupApart && c.setup + c.design > 0) {
    const double price = variable * markupFactor;
    unit = priceCents(rates, decimalOf(price), n, price / nF);
    const double charge = (c.setup + c.design) * markupFactor;
    setupCharge = priceCents(rates, decimalOf(charge), 1, charge);
  } else {
    const double price = c.totalCost * markupFactor;
    unit = priceCents(rates, decimalOf(price), n, price / nF);
  }
  const Cents items = itemsCents(quote, n);
  // Built from the rounded unit price, so the total follows from the price the customer sees.
  const Cents parts =
      roundCents(decimalOfInt(n) * decimalOfCents(unit) + decimalOfCents(setupCharge));
  // Fills parts and items up to the minimum charge: 80 with a minimum of 100 gives 20. Without a
  // minimum it still lifts a sum made negative by credits to zero.
  Cents topUp = roundCents(decimalOf(positivePart(rates.minimumCharge)) - decimalOfCents(parts) -
                           decimalOfCents(items));
  if (topUp < 0) topUp = 0;
  const Cents subtotal = add(add(items, parts), topUp);

  const double breakPercent = breakPercentFor(quote, n);
  const Cents breakDiscount =
      roundCents(decimalOfCents(subtotal) * decimalOf(breakPercent), decimalOfInt(100));
  // The percentage is scaled by a hundredth instead of divided, so the fixed amount can join it
  // before the single rounding.
  Cents discount = roundCents(decimalOf(clampPercent(quote.discountPercent)) *
                                  decimalOfCents(subtotal) * Decimal{1, -2} +
                              decimalOf(positivePart(quote.discountAmount)));
  // Limited to what the break discount leaves, so net cannot go below zero: 95 off a subtotal of
  // 100 with a break discount of 10 becomes 90.
  discount = std::max<Cents>(0, std::min(discount, subtotal - breakDiscount));
  const Cents net = checked(subtotal - breakDiscount - discount);
  const Cents tax1 = rates.taxRate > 0 ? roundCents(decimalOfCents(net) * decimalOf(rates.taxRate),
                                                    decimalOfInt(100))
                                       : 0;
  // The second tax needs a name as well as a rate, and is taken from net, not on top of the first
  // tax.
  const Cents tax2 =
      !trimBlanks(rates.tax2Name).empty() && rates.tax2Rate > 0
          ? roundCents(decimalOf(rates.tax2Rate) * decimalOfCents(net), decimalOfInt(100))
          : 0;
  const Cents total = add(tax2, add(net, tax1));
  const Cents deposit = roundCents(
      decimalOf(clampPercent(rates.depositPercent)) * decimalOfCents(total), decimalOfInt(100));

  c.unitPrice = amountOf(unit);
  c.setupCharge = amountOf(setupCharge);
  c.itemsTotal = amountOf(items);
  c.minimumTopUp = amountOf(topUp);
  c.subtotal = amountOf(subtotal);
  c.breakPercent = breakPercent;
  c.breakDiscount = amountOf(breakDiscount);
  c.discount = amountOf(discount);
  c.net = amountOf(net);
  c.tax1 = amountOf(tax1);
  c.tax2 = amountOf(tax2);
  c.total = amountOf(total);
  c.deposit = amountOf(deposit);
  // Items count as cost at their full price, so they bring no profit themselves, and taxes stay
  // out because profit starts from net. With a net of 150 and costs of 120 the margin is 20
  // percent.
  c.costWithItems = c.totalCost + c.itemsTotal;
  c.profit = c.net - c.costWithItems;
  c.marginPercent = c.net > 0 ? c.profit / c.net * 100 : 0;
  return c;
}

}  // namespace torlen
