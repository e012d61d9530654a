#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "paperwork/quote_rates.h"

namespace torlen {

// A priced offer to make the project's parts for a customer, kept in the project, and the
// invoice it becomes. Every record is a plain value owning all it holds. Multi-line texts
// (address, notes, terms, payment information) keep their lines in one string split by ";".

enum QuoteStatus : std::uint8_t { qsDraft = 0, qsSent = 1, qsAccepted = 2, qsDeclined = 3 };

struct QuoteCustomer {
  std::string name, company, address, email, phone;
  bool operator==(const QuoteCustomer&) const = default;
};

// A quantity discount: percent off from the order quantity on.
struct QuantityBreak {
  std::int64_t quantity = 0;
  double percent = 0;
  bool operator==(const QuantityBreak&) const = default;
};

// An extra item of the order; perPart multiplies its quantity by the parts ordered.
struct QuoteItem {
  std::string text;
  double quantity = 1;
  double price = 0;  // of one unit; negative for a credit
  bool perPart = false;
  bool operator==(const QuoteItem&) const = default;
};

struct QuoteSheet {
  std::int64_t index = 0;  // the sheet's index in the document
  std::string name{}, material{};
  double width = 0, height = 0, thickness = 0;  // the stock size
  std::array<double, 2> seconds{};              // run seconds of the top and bottom sides
  std::int64_t setups = 0;                      // sides machined, each a load of the stock
  std::int64_t toolChanges = 0;
  double autoCost = 0;   // from the materials store
  bool hasCost = false;  // cost is typed and replaces autoCost
  double cost = 0;
  bool operator==(const QuoteSheet&) const = default;
};

struct QuoteTool {
  std::string name{};
  std::int64_t number = 0;
  double seconds = 0;  // in one run of the job
  double price = 0;    // 0: the rates' toolPrice
  double life = 0;     // hours; 0: the rates' toolLife
  bool laser = false;
  bool operator==(const QuoteTool&) const = default;
};

// The job as it was when the quote was priced; it changes only when refreshed.
struct QuoteJob {
  std::vector<QuoteSheet> sheets;
  std::vector<QuoteTool> tools;
  bool operator==(const QuoteJob&) const = default;
};

struct InvoicePayment {
  std::string date;  // yyyy-MM-dd
  double amount = 0;
  std::string note;
  bool operator==(const InvoicePayment&) const = default;
};

struct QuoteInvoice {
  std::string number, date, purchaseOrder, notes;
  std::vector<InvoicePayment> payments;
  bool showPictures = false;
  bool operator==(const QuoteInvoice&) const = default;
};

struct Quote {
  std::string number;
  std::string date;  // yyyy-MM-dd when the program made it
  QuoteStatus status = qsDraft;
  std::string title;
  QuoteCustomer customer;
  std::int64_t quantity = 1;  // parts ordered, at least 1
  std::int64_t perRun = 1;    // parts made in one run, at least 1
  std::vector<QuantityBreak> breaks;
  double setupHours = 0, designHours = 0;  // for the whole order
  double finishMinutes = 0;                // for each part
  std::vector<QuoteItem> items;
  double discountPercent = 0, discountAmount = 0;
  std::string discountLabel, leadTime, notes;
  QuoteRates rates;
  QuoteJob job;
  bool setupApart = true;  // setup and design charged on a line of their own
  PricingDetail detail = pdOnePrice;
  bool showDrawings = true, showRenders = true, showToolpaths = false, showBreakdown = false,
       showSignature = true;
  bool invoiced = false;
  QuoteInvoice invoice;  // meaningful only when invoiced
  bool operator==(const Quote&) const = default;
};

// The text without the blanks at its ends: space, tab, line feed, vertical tab, form feed and
// carriage return.
std::string_view trimBlanks(std::string_view text);

// "Draft", "Sent", "Accepted", "Declined"; empty for another value.
std::string_view quoteStatusName(QuoteStatus status);

// A draft with a copy of the rates, the number and date given, and the default switches.
Quote newQuote(const QuoteRates& rates, std::string_view number, std::string_view date);

nlohmann::ordered_json jobToJson(const QuoteJob& job);
// The snapshot of an object; empty for no node or another kind.
QuoteJob jobFromJson(const nlohmann::ordered_json* node);

// Every key always present, in the record's order; "invoice" only when invoiced.
nlohmann::ordered_json quoteToJson(const Quote& quote);
// Never fails: a missing or mistyped key gives its default.
Quote quoteFromJson(const nlohmann::ordered_json& node);

// The fresh snapshot in place of the quote's, keeping the typed cost of each sheet whose index
// it still has.
void refreshQuoteJob(Quote& quote, QuoteJob fresh);

}  // namespace torlen
