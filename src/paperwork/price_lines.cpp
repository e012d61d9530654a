/*
 * Turns the figures of a priced quote into the lines a customer reads, and amounts and hours into
 * text. priceLines lists the parts first, as one line or as the shares splitPartLines makes, then
 * the setup charge, the items and the top-up. Amounts are worked out in whole cents from decimals
 * and become doubles when stored in a line, so the printed lines add up. The formatting functions
 * build on twoDecimals, and formatMoney reads the sign back from the text formatAmount gives it.
 */
#include "paperwork/price_lines.h"

#include <array>
#include <charconv>
#include <cmath>

#include "paperwork/money.h"

namespace torlen {

namespace {

// Cents as digits with two decimals, grouped by three when asked; no sign.
std::string centsText(Cents cents, bool group) {
  // The value must not be negative, as a negative remainder would give characters below '0';
  // twoDecimals puts the sign in front itself.
  const std::string whole = std::to_string(cents / 100);
  std::string text;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes where a multiple of three digits is left, but not at the start: 1234567 cents
    // has the whole part 12345, and at i = 2 three digits are left, giving 12,345.67.
    if (group && i > 0 && (whole.size() - i) % 3 == 0) text += ',';
    text += whole[i];
  }
  const int rest = static_cast<int>(cents % 100);
  text += '.';
  text += static_cast<char>('0' + rest / 10);
  text += static_cast<char>('0' + rest % 10);
  return text;
}

// Two decimals of a finite value: exact to the cent below the pricing limit; above it the
// double's own digits, where a cent is below the value's precision anyway.
std::string twoDecimals(double x, bool group) {
  if (!std::isfinite(x)) return "-";
  if (std::abs(x) < 1e13) {
    const Cents cents = centsOf(x);
    // The sign comes from the rounded cents, so -0.004 prints 0.00 and not -0.00.
    return (cents < 0 ? "-" : "") + centsText(cents < 0 ? -cents : cents, group);
  }
  // The largest double has 309 digits before the point, so with the point and two decimals the
  // text fits.
  std::array<char, 400> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), std::abs(x),
                                 std::chars_format::fixed, 2)
                       .ptr;
  const std::string_view text(digits.data(), end - digits.data());
  const std::string_view whole = text.substr(0, text.size() - 3);
  std::string out = x < 0 ? "-" : "";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (group && i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  out += text.substr(text.size() - 3);
  return out;
}

PriceLine lineOf(std::string text, double quantity, double unitPrice, Cents amount) {
  return PriceLine{std::move(text), quantity, unitPrice, amountOf(amount)};
}

// The part price split into material, machining and labour; none when nothing weighs.
std::vector<PriceLine> splitPartLines(const QuoteCosts& c, Cents unit, std::int64_t n) {
  const double material = c.materialTotal;
  const double hours = c.machineHours + c.labourHours;
  // Overhead is shared out by hours: with 3 machine hours, 1 labour hour and an overhead of 40,
  // machining carries 30 and labour 10.
  const double machineOverhead = hours > 0 ? c.machineHours * c.overhead / hours : 0;
  const double machining = c.machining + c.toolWear + machineOverhead;
  // A setup charge has its own line; without one, setup and design are inside the unit price and
  // count as labour here.
  const double extra = c.setupCharge > 0 ? 0 : c.setup + c.design;
  const double labour = (c.overhead - machineOverhead) + c.labour + extra;
  const double sum = material + machining + labour;
  std::vector<PriceLine> lines;
  // Written as a negation so that a sum that is not a number also ends here; priceLines then falls
  // back to a single line.
  if (!(sum > 0)) return lines;
  std::vector<Cents> shares;
  const std::pair<const char*, double> weights[] = {
      {"Material", material}, {"Machining", machining}, {"Labour and finishing", labour}};
  for (const auto& [text, weight] : weights) {
    if (!(weight > 0)) continue;
    shares.push_back(roundCents(decimalOfCents(unit) * decimalOf(weight), decimalOf(sum)));
    lines.push_back(PriceLine{text, static_cast<double>(n), 0, 0});
  }
  // Shares rounded one by one can miss the unit price: 100 cents over three equal weights gives 33
  // each, 99 in all. The largest share, the first among equals, takes the difference and becomes
  // 34.
  std::size_t largest = 0;
  Cents given = 0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    if (shares[i] > shares[largest]) largest = i;
    given += shares[i];
  }
  shares[largest] += unit - given;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    lines[i].unitPrice = amountOf(shares[i]);
    lines[i].amount = amountOf(roundCents(decimalOfCents(shares[i]) * decimalOfInt(n)));
  }
  return lines;
}

}  // namespace

std::vector<PriceLine> priceLines(const Quote& quote, const QuoteCosts& costs) {
  const std::int64_t n = costs.quantity;
  const double nF = static_cast<double>(n);
  const Cents unit = centsOf(costs.unitPrice);
  std::vector<PriceLine> lines;
  if (quote.detail == pdMaterialMachiningLabour && unit > 0) lines = splitPartLines(costs, unit, n);
  if (lines.empty()) {
    // The amount is the rounded unit price times the quantity, so the line agrees with what it
    // prints.
    lines.push_back(lineOf(quoteDisplayTitle(quote), nF, costs.unitPrice,
                           roundCents(decimalOfCents(unit) * decimalOfInt(n))));
  }
  if (costs.setupCharge > 0) {
    lines.push_back(
        lineOf(setupLineLabel(quote), 1, costs.setupCharge, centsOf(costs.setupCharge)));
  }
  for (const QuoteItem& item : quote.items) {
    const std::string_view label = trimBlanks(item.text);
    // An item without text is dropped only when it is worth nothing; otherwise it prints as
    // "Other", since the total includes it.
    if (label.empty() && (item.price == 0 || item.quantity == 0)) continue;
    // The same product and rounding as itemsCents in the costs, so the item lines add up to the
    // items total.
    const Decimal k =
        item.perPart ? decimalOfInt(n) * decimalOf(item.quantity) : decimalOf(item.quantity);
    const double quantity = item.perPart ? nF * item.quantity : item.quantity;
    lines.push_back(lineOf(label.empty() ? "Other" : std::string(label), quantity, item.price,
                           roundCents(decimalOf(item.price) * k)));
  }
  if (costs.minimumTopUp > 0) {
    lines.push_back(
        lineOf("Minimum order charge", 1, costs.minimumTopUp, centsOf(costs.minimumTopUp)));
  }
  return lines;
}

std::string quoteDisplayTitle(const Quote& quote) {
  const std::string_view title = trimBlanks(quote.title);
  return title.empty() ? "Parts as drawn" : std::string(title);
}

std::string setupLineLabel(const Quote& quote) {
  const bool setup = quote.setupHours > 0, design = quote.designHours > 0;
  if (setup && design) return "Setup and design";
  if (design) return "Design and programming";
  return "Setup";
}

std::string formatAmount(double amount) { return twoDecimals(amount, true); }

std::string formatMoney(const QuoteRates& rates, double amount) {
  const std::string a = formatAmount(amount);
  if (a == "-") return a;
  if (!a.empty() && a[0] == '-') return "-" + rates.symbol + a.substr(1);
  return rates.symbol + a;
}

std::string formatHours(double hours) {
  if (!std::isfinite(hours)) return "-";
  // The limit sits just under 1 so that an hour short by floating-point noise prints "1.00 h" and
  // not "60 min".
  if (hours < 0.999999999) {
    const double minutes = 60 * hours;
    // Whole minutes: the cents of minutes / 100.
    if (std::abs(minutes) >= 1e13) return twoDecimals(minutes, false) + " min";
    return std::to_string(roundCents(decimalOf(minutes) * Decimal{1, -2})) + " min";
  }
  return twoDecimals(hours, false) + " h";
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (true) {
    const std::size_t cut = text.find(';');
    // Without a further ";" cut is npos and substr takes the whole rest, so the last piece needs
    // no case of its own.
    const std::string_view piece = trimBlanks(text.substr(0, cut));
    if (!piece.empty()) lines.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return lines;
}

}  // namespace torlen
