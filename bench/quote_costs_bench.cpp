// Goals (budgets: no other program prices these quotes): computeQuoteCosts plus priceLines of a
// default quote in at most 2 µs; of a quote of 50 sheets, 200 tools, 100 items and 20 breaks
// in at most 40 µs, growing linearly with the four counts (also run at a fifth and two fifths
// of them); and quoteListLabel of 200 invoiced quotes, as the quote window's list shows them in
// one frame, in at most 2 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "paperwork/money.h"
#include "paperwork/price_lines.h"
#include "paperwork/quote_dates.h"

namespace torlen {
namespace {

// A quote of the given counts, with half-cent prices and typed costs among the sheets.
Quote largeQuote(int sheets, int tools, int items, int breaks) {
  Quote q = newQuote(defaultQuoteRates(), "Q-0042", "2024-03-05");
  q.quantity = 37;
  q.perRun = 4;
  q.setupHours = 1.25;
  q.designHours = 0.5;
  q.finishMinutes = 1.5;
  q.detail = pdMaterialMachiningLabour;
  q.rates.tax2Name = "PST";
  q.rates.tax2Rate = 7;
  for (int i = 0; i < sheets; ++i)
    q.job.sheets.push_back(QuoteSheet{.index = i,
                                      .seconds = {600.5 + i, 120},
                                      .setups = 2,
                                      .toolChanges = 3,
                                      .autoCost = 12.345 + i,
                                      .hasCost = i % 3 == 0,
                                      .cost = 20.125});
  for (int i = 0; i < tools; ++i)
    q.job.tools.push_back(QuoteTool{
        .number = i + 1, .seconds = 30.5 * i, .price = i % 2 ? 0 : 45.5, .laser = i % 7 == 0});
  for (int i = 0; i < items; ++i) q.items.push_back({"Item", 0.5 + i % 4, 0.145 + i, i % 5 == 0});
  for (int i = 0; i < breaks; ++i) q.breaks.push_back({5 * (i + 1), 0.5 * i});
  return q;
}

void checkPrice(const Quote& q) {
  const QuoteCosts costs = computeQuoteCosts(q, 0);
  Cents sum = 0;
  for (const PriceLine& line : priceLines(q, costs)) sum += centsOf(line.amount);
  if (sum != centsOf(costs.subtotal) || !(costs.total > 0)) {
    std::fprintf(stderr, "the lines do not add up to the subtotal\n");
    std::abort();
  }
}

void BM_PriceDefaultQuote(benchmark::State& state) {
  Quote q = newQuote(defaultQuoteRates(), "Q-0001", "2024-03-05");
  q.items = {{"Sign", 1, 100.005, false}};
  checkPrice(q);
  for (auto _ : state) {
    QuoteCosts costs = computeQuoteCosts(q, 0);
    benchmark::DoNotOptimize(costs);
    std::vector<PriceLine> lines = priceLines(q, costs);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_PriceDefaultQuote);

void BM_PriceLargeQuote(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));  // fifths of the full counts
  const Quote q = largeQuote(10 * scale, 40 * scale, 20 * scale, 4 * scale);
  checkPrice(q);
  for (auto _ : state) {
    QuoteCosts costs = computeQuoteCosts(q, 0);
    benchmark::DoNotOptimize(costs);
    std::vector<PriceLine> lines = priceLines(q, costs);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_PriceLargeQuote)->Arg(1)->Arg(2)->Arg(5);

void BM_ListLabels(benchmark::State& state) {
  std::vector<Quote> quotes;
  for (int i = 0; i < 200; ++i) {
    Quote q = largeQuote(2, 6, 3, 2);
    q.customer.company = "Acme";
    makeInvoice(q, formatDocNumber("INV-", i), "2024-04-01");
    q.invoice.payments = {{"2024-04-02", 10.005 * i, ""}};
    quotes.push_back(std::move(q));
  }
  if (quoteListLabel(quotes[0]) != "Q-0042  \u00B7  Acme  (invoiced)") std::abort();
  for (auto _ : state) {
    for (const Quote& q : quotes) {
      std::string label = quoteListLabel(q);
      benchmark::DoNotOptimize(label);
    }
  }
}
BENCHMARK(BM_ListLabels)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
