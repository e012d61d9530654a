/*
 * Draws the shop's own cost sheet of a quote: the job, the material and tool wear of one run, the
 * cost of the whole order, and how the price follows from it. The sections share one cursor, so
 * the order of the calls is the order on the paper. The order's amounts come ready in QuoteCosts,
 * while the tables for one run are worked out here from the job's sheets and tools.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "paperwork/money.h"
#include "paperwork/price_lines.h"
#include "paperwork/quotepages/quotepages.h"
#include "toolpaths/machining_time.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

// The sum of two whole-cent amounts, in whole cents.
double centsSum(double a, double b) { return amountOf(centsOf(a) + centsOf(b)); }

// The margin to one decimal, halves away from zero on its shortest decimal text.
double marginTenths(double margin) {
  // The cents of a tenth of the margin are the margin's tenths: 23.25 gives 2.325, which rounds to
  // 233 and comes back as 23.3.
  return static_cast<double>(roundCents(decimalOf(margin), decimalOfInt(10))) / 10;
}

void drawJobSection(AppState& app, PageCursor& cursor, const Quote& quote,
                    const QuoteCosts& costs) {
  drawSheetSection(app, cursor, "Job");
  std::string quantity = std::to_string(costs.quantity);
  if (quote.perRun > 1) quantity += " (" + std::to_string(quote.perRun) + " a run)";
  // Machining is one run without the allowance, while Machine time is the whole order with it, so
  // the two are not meant to match. Setup and design hours have a line of their own and are not in
  // the operator's hours.
  const Pairs pairs = {
      {"Quantity", quantity},
      {"Runs", std::to_string(costs.runs)},
      {"Machining", formatDuration(jobRunSeconds(quote.job)) + " a run"},
      {"Machine time", formatHours(costs.machineHours) + " with " +
                           percentText(quote.rates.timeAllowance) + " allowance"},
      {"Operator", formatHours(costs.labourHours)},
      {"Setup, design", formatHours(quote.setupHours) + ", " + formatHours(quote.designHours)},
  };
  drawKeyValueTable(app, cursor, pairs, 2);
}

void drawMaterialSection(AppState& app, PageCursor& cursor, const Quote& quote) {
  drawSheetSection(app, cursor, "Material for one run");
  static const std::vector<TableColumn> kColumns = {
      {"Sheet", 34, false}, {"Material", 0, false}, {"Cost from", 44, false}, {"Cost", 30, true}};
  Rows rows;
  for (const QuoteSheet& sheet : quote.job.sheets) {
    // A typed cost wins over the store's, as it does in sheetMaterialCost, so a typed cost of 0
    // still reads as typed and not as having no price.
    const char* from = sheet.hasCost        ? "typed"
                       : sheet.autoCost > 0 ? "by the material's price"
                                            : "no price";
    // This is the cost before waste and for a single run; the cost section brings in both the
    // waste and the number of runs.
    rows.push_back({sheet.name, sheetSizeText(app, sheet), from,
                    formatMoney(quote.rates, sheetMaterialCost(sheet))});
  }
  drawPageTable(app, cursor, kColumns, rows, {});
}

void drawToolSection(AppState& app, PageCursor& cursor, const Quote& quote) {
  if (quote.job.tools.empty()) return;
  drawSheetSection(app, cursor, "Tool wear in one run");
  static const std::vector<TableColumn> kColumns = {{"Tool", 0, false},
                                                    {"Cutting", 26, true},
                                                    {"Price", 26, true},
                                                    {"Life", 22, true},
                                                    {"Wear", 26, true}};
  Rows rows;
  for (const QuoteTool& tool : quote.job.tools) {
    // The price and life come from the result and not from the tool, because a tool without its
    // own takes those of the rates. The row thus shows the figures its wear was worked out from.
    const ToolWear wear = toolWear(quote.rates, tool);
    rows.push_back({"T" + std::to_string(tool.number) + "  " + tool.name,
                    formatDuration(tool.seconds),
                    wear.price > 0 ? formatMoney(quote.rates, wear.price) : "-",
                    wear.life > 0 ? formatNumber(wear.life, 1) + " h" : "-",
                    formatMoney(quote.rates, wear.cost)});
  }
  drawPageTable(app, cursor, kColumns, rows, {});
}

// The cents an amount shows as; none for one too large to be shown in cents.
std::optional<Cents> shownCents(double amount) {
  // The range is tested before centsOf is called, so an amount beyond it gives none, and the sheet
  // is drawn without a rounding row.
  if (!std::isfinite(amount) || std::abs(amount) >= 1e13) return std::nullopt;
  return centsOf(amount);
}

void drawCostSection(AppState& app, PageCursor& cursor, const Quote& quote,
                     const QuoteCosts& costs) {
  const QuoteRates& r = quote.rates;
  auto money = [&](double x) { return formatMoney(r, x); };
  // At least 1, since the material is divided by it below.
  const std::int64_t runs = std::max<std::int64_t>(costs.runs, 1);
  drawSheetSection(
      app, cursor,
      "Cost of " + std::to_string(costs.quantity) + (costs.quantity == 1 ? " part" : " parts"));
  static const std::vector<TableColumn> kColumns = {
      {"Cost", 34, false}, {"From", 0, false}, {"Amount", 32, true}};
  Rows rows;
  // What the rows show, added up as shown.
  std::optional<Cents> shownSum = 0;
  const auto addRow = [&](std::string label, std::string from, double amount) {
    const std::optional<Cents> cents = shownCents(amount);
    // Once one amount has no cents the sum stays none for the rest of the table, as a partial sum
    // would make a false difference. The row itself is still added.
    shownSum = shownSum && cents ? std::optional<Cents>(*shownSum + *cents) : std::nullopt;
    rows.push_back({std::move(label), std::move(from), money(amount)});
  };
  // The material is that of all runs, so it is divided back for the text: 60 over 3 runs reads as
  // 20 a run x 3, and with 15 percent waste the amount is 69.
  addRow("Material",
         money(costs.material / static_cast<double>(runs)) + " a run x " +
             std::to_string(costs.runs) + ", plus " + percentText(r.wastePercent) + " waste",
         costs.materialTotal);
  addRow("Machine", formatHours(costs.machineHours) + " at " + money(r.machineRate) + " an hour",
         costs.machining);
  addRow("Tool wear", std::to_string(costs.runs) + (costs.runs == 1 ? " run" : " runs"),
         costs.toolWear);
  addRow("Labour", formatHours(costs.labourHours) + " at " + money(r.labourRate) + " an hour",
         costs.labour);
  // Covers machine and labour hours only. Setup carries its overhead in its own rate below, 35 +
  // 10 = 45 an hour with the default rates.
  addRow("Overhead",
         formatHours(costs.machineHours + costs.labourHours) + " at " + money(r.overheadRate) +
             " an hour",
         costs.overhead);
  if (costs.setup > 0)
    addRow("Setup",
           formatHours(quote.setupHours) + " at " + money(r.labourRate + r.overheadRate) +
               " an hour (labour and overhead)",
           costs.setup);
  if (costs.design > 0)
    addRow("Design", formatHours(quote.designHours) + " at " + money(r.designRate) + " an hour",
           costs.design);
  // Tested against 0 and not for being above it, so that items adding up to a negative amount show
  // as well; they are part of the total cost.
  if (costs.itemsTotal != 0)
    addRow("Other items", "as typed, at their own prices", costs.itemsTotal);
  // Each row is rounded to the cent on its own, the total once: where the rows shown add up to
  // another amount than the total shown, the difference stands in a row of its own, so that the
  // column adds up as printed and the total stays the cost the price was made from.
  const std::optional<Cents> total = shownCents(costs.costWithItems);
  // Rows of 10.004 and 5.004 show as 10.00 and 5.00, but their total of 15.008 shows as 15.01, so
  // this row holds 0.01. It can be negative too. When any amount has no cents there is nothing to
  // compare and no row.
  if (shownSum && total && *total != *shownSum)
    rows.push_back({"Rounding", "the amounts above are each rounded to the cent",
                    money(amountOf(*total - *shownSum))});
  // The cost of a part comes from the unrounded total, so it need not multiply back: 10.00 for 3
  // parts shows 3.33 each.
  rows.push_back({"Total cost",
                  money(costs.costWithItems / static_cast<double>(costs.quantity)) + " a part",
                  money(costs.costWithItems)});
  // The total's index is taken once all rows are in, because the optional rows above shift it.
  drawPageTable(app, cursor, kColumns, rows, {static_cast<std::int64_t>(rows.size()) - 1});
}

void drawPriceSection(AppState& app, PageCursor& cursor, const Quote& quote,
                      const QuoteCosts& costs) {
  auto money = [&](double x) { return formatMoney(quote.rates, x); };
  drawSheetSection(app, cursor, "Price");
  Pairs pairs = {{"Markup", percentText(quote.rates.markup)},
                 {"Each part", money(costs.unitPrice)}};
  if (costs.setupCharge > 0) pairs.push_back({setupLineLabel(quote), money(costs.setupCharge)});
  if (costs.minimumTopUp > 0) pairs.push_back({"Minimum adds", money(costs.minimumTopUp)});
  pairs.push_back({"Subtotal", money(costs.subtotal)});
  // Added in cents because doubles drift: 0.1 + 0.2 is not exactly 0.3. The quantity discount and
  // the quote's own discount share one line, shown as a negative amount.
  const double discounts = centsSum(costs.breakDiscount, costs.discount);
  if (discounts > 0) pairs.push_back({"Discounts", money(-discounts)});
  pairs.push_back({"Price before tax", money(costs.net)});
  pairs.push_back({"Profit", money(costs.profit)});
  // The margin is unrounded in the costs and is cut to tenths only for this text.
  pairs.push_back({"Margin", percentText(marginTenths(costs.marginPercent)) + " of the price"});
  const double taxes = centsSum(costs.tax1, costs.tax2);
  if (taxes > 0) pairs.push_back({"Tax", money(taxes)});
  pairs.push_back({"Total", money(costs.total)});
  drawKeyValueTable(app, cursor, pairs, 2);
}

}  // namespace

void drawCostBreakdown(AppState& app, PageCursor& cursor, const Quote& quote,
                       const QuoteCosts& costs) {
  // The title and header line go into the cursor before newSheetPage receives it for the first
  // page.
  cursor.title = "Cost Breakdown";
  cursor.headerLine = "No. " + quote.number + "  \u00b7  for the shop, not the customer";
  newSheetPage(app, cursor);
  drawJobSection(app, cursor, quote, costs);
  drawMaterialSection(app, cursor, quote);
  drawToolSection(app, cursor, quote);
  drawCostSection(app, cursor, quote, costs);
  drawPriceSection(app, cursor, quote, costs);
}

}  // namespace torlen
