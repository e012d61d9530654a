// Oracles: Python's json (object_pairs_hook=list) and jq for the key order.
#include "paperwork/quote.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../support/test_support.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// A quote with every field away from its default.
Quote fullQuote() {
  // The rates are filled before newQuote takes them, so the quote starts from these values rather
  // than the defaults.
  QuoteRates rates;
  rates.currency = "EUR";
  // The euro sign is more than one byte in UTF-8, so the round trip also covers text beyond ASCII.
  rates.symbol = "€";
  rates.markup = 12.5;
  rates.roundTo = 0.25;
  rates.tax2Name = "PST";
  rates.tax2Rate = 7;
  rates.validDays = 14;
  // Zero is a real setting here, not a missing one: the invoice page then prints "On receipt"
  // instead of a date.
  rates.paymentDays = 0;
  rates.payInfo = "Cheque;Transfer";
  Quote q = newQuote(rates, "Q-0007", "2024-03-05");
  q.status = qsAccepted;
  q.title = "Sign";
  q.customer = {"Ann", "Acme", "1 Main St;Town", "ann@example.com", "555"};
  q.quantity = 25;
  q.perRun = 4;
  q.breaks = {{10, 5}, {50, 12.5}};
  q.setupHours = 1.5;
  q.designHours = 0.75;
  q.finishMinutes = 2;
  // The second item has an empty text and a negative price; both must survive as they stand, since
  // a credit is entered this way.
  q.items = {{"Paint", 2.25, 0.145, true}, {"", 1, -5, false}};
  q.discountPercent = 2.5;
  // 10.005 has no exact binary form, so it comes back equal only if the JSON text carries enough
  // digits.
  q.discountAmount = 10.005;
  q.discountLabel = "Friends";
  q.leadTime = "2 weeks";
  q.notes = "a;b";
  // The first sheet has a typed cost of 0, which must stay distinct from no typed cost: its
  // hasCost is true and a "cost" key is written, while the second sheet gets none.
  q.job.sheets = {QuoteSheet{1, "Top", "Birch", 600, 400, 18, {120.5, 30}, 2, 3, 12.5, true, 0},
                  QuoteSheet{2, "Back", "MDF", 600, 400, 6, {60, 0}, 1, 0, 4.25, false, 0}};
  // The first tool has no price, life or laser mark, so those three keys are left out; the laser
  // has them all.
  q.job.tools = {QuoteTool{"1/4 in", 1, 90.5, 0, 0, false}, QuoteTool{"Laser", 2, 30, 4, 2, true}};
  // A flag left at its default would hide a key that is never read back, so setupApart,
  // showDrawings, showRenders and showSignature go from true to false here, and showToolpaths from
  // false to true.
  q.setupApart = false;
  q.detail = pdMaterialMachiningLabour;
  q.showDrawings = false;
  q.showRenders = false;
  q.showToolpaths = true;
  q.showBreakdown = true;
  q.showSignature = false;
  // The JSON has no key for invoiced; the presence of an "invoice" object stands for it, so it
  // must be set here for the invoice to be written.
  q.invoiced = true;
  q.invoice = {"INV-0012", "2024-04-01", "PO 9", "n", {{"2024-04-02", 10.5, "first"}}, true};
  return q;
}

TEST(Quote, WritesAndReadsBackTheSame) {
  for (Quote q : {fullQuote(), newQuote(defaultQuoteRates(), "", "")}) {
    // Going through text rather than handing the node over also tests how numbers and characters
    // are printed and parsed.
    const std::string text = quoteToJson(q).dump();
    const Quote back = quoteFromJson(Json::parse(text));
    EXPECT_EQ(back, q) << text;
    // A second writing must give the same bytes, which also catches a change of key order that
    // comparing the quotes can't show.
    EXPECT_EQ(quoteToJson(back).dump(), text);
  }
  // An invoice without payments stays one.
  Quote q = fullQuote();
  q.invoice.payments.clear();
  EXPECT_EQ(quoteFromJson(quoteToJson(q)), q);
}

TEST(Quote, KeysInTheRecordsOrder) {
  test::TempDir dir;
  const auto file = dir / "quote.json";
  const std::string text = quoteToJson(fullQuote()).dump();
  test::writeFile(file, Bytes(text.begin(), text.end()));
  const std::string quoted = test::shellQuote(file.string());
  // keys_unsorted gives the keys as they stand in the file; plain keys would sort them and hide a
  // wrong order.
  EXPECT_EQ(test::runOrFail("jq -c 'keys_unsorted' " + quoted),
            R"(["number","date","status","title","customer","quantity","perRun","breaks",)"
            R"("setupHours","designHours","finishMinutes","items","discountPercent",)"
            R"("discountAmount","discountLabel","leadTime","notes","rates","job","setupApart",)"
            R"("detail","showDrawings","showRenders","showToolpaths","showBreakdown",)"
            R"("showSignature","invoice"])"
            "\n");
  EXPECT_EQ(test::runOrFail("jq -c '.rates | keys_unsorted' " + quoted),
            R"(["currency","symbol","machineRate","labourRate","designRate","overheadRate",)"
            R"("toolPrice","toolLife","timeAllowance","attendance","loadMinutes",)"
            R"("toolChangeMinutes","wastePercent","markup","minimumCharge","roundTo","taxName",)"
            R"("taxRate","taxNumber","tax2Name","tax2Rate","validDays","depositPercent","terms",)"
            R"("paymentDays","payInfo"])"
            "\n");
  // With object_pairs_hook=list each object becomes a list of key and value pairs in file order.
  // dict() is applied just where a value has to be looked up by its key.
  const std::string py =
      "import json,sys; q=json.load(open(sys.argv[1]), object_pairs_hook=list); d=dict(q); "
      "j=dict(d['job']); print([k for k,_ in q][-1], [k for k,_ in d['customer']], "
      "[[k for k,_ in s] for s in j['sheets']], [[k for k,_ in t] for t in j['tools']], "
      "[k for k,_ in d['invoice']], [k for k,_ in dict(d['invoice'])['payments'][0]], "
      "[k for k,_ in d['items'][0]], [k for k,_ in d['breaks'][0]])";
  EXPECT_EQ(test::runOrFail("python3 -c " + test::shellQuote(py) + " " + quoted),
            "invoice ['name', 'company', 'address', 'email', 'phone'] "
            "[['index', 'name', 'material', 'width', 'height', 'thickness', 'seconds', 'setups', "
            "'toolChanges', 'autoCost', 'cost'], ['index', 'name', 'material', 'width', 'height', "
            "'thickness', 'seconds', 'setups', 'toolChanges', 'autoCost']] "
            "[['name', 'number', 'seconds'], ['name', 'number', 'seconds', 'price', 'life', "
            "'laser']] ['number', 'date', 'purchaseOrder', 'notes', 'payments', 'showPictures'] "
            "['date', 'amount', 'note'] ['text', 'quantity', 'price', 'perPart'] "
            "['quantity', 'percent']\n");
}

TEST(Quote, DamagedValuesReadAsDefaults) {
  struct Case {
    const char* json;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    bool (*check)(const Quote&);
  };
  // A whole-number field takes no fraction form, so 2.0 gives the default 1, as do 0 and -3.
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit number, and must not wrap to
  // -1. Negative paymentDays become 0, while negative validDays are kept.
  const Case cases[] = {
      {R"({"quantity": 2.0, "perRun": 0})",
       [](const Quote& q) { return q.quantity == 1 && q.perRun == 1; }},
      {R"({"quantity": -3})", [](const Quote& q) { return q.quantity == 1; }},
      {R"({"quantity": 18446744073709551615})", [](const Quote& q) { return q.quantity == 1; }},
      {R"({"status": "sent"})", [](const Quote& q) { return q.status == qsDraft; }},
      {R"({"status": "Declined"})", [](const Quote& q) { return q.status == qsDeclined; }},
      {R"({"detail": ""})", [](const Quote& q) { return q.detail == pdOnePrice; }},
      {R"({"rates": {"paymentDays": -5, "validDays": -5}})",
       [](const Quote& q) { return q.rates.paymentDays == 0 && q.rates.validDays == -5; }},
      {R"({"rates": {"validDays": 2.0, "markup": "nan", "taxRate": "inf", "symbol": 3}})",
       [](const Quote& q) { return q.rates == defaultQuoteRates(); }},
      {R"({})",
       [](const Quote& q) {
         // The 131 is the length of the default terms, so rewording them means changing it here
         // too.
         return q.rates == defaultQuoteRates() && q.rates.currency == "CAD" &&
                q.rates.taxName == "HST" && q.rates.terms.size() == 131 && q.setupApart &&
                q.showDrawings && q.showRenders && !q.showToolpaths && q.showSignature &&
                !q.invoiced;
       }},
      {R"({"job": {"sheets": [{"cost": null, "autoCost": 5}]}})",
       [](const Quote& q) { return q.job.sheets[0].hasCost && q.job.sheets[0].cost == 0; }},
      {R"({"job": {"sheets": [{"seconds": [120]}, {"seconds": [1, 2, 3]}, 7]}})",
       [](const Quote& q) {
         // A short list is filled up with 0 and a long one cut, so [120] gives {120, 0} and [1, 2,
         // 3] gives {1, 2}. The 7 becomes a default sheet instead of being dropped, which keeps
         // the later sheets in their places.
         return q.job.sheets.size() == 3 &&
                q.job.sheets[0].seconds == std::array<double, 2>{120, 0} &&
                q.job.sheets[1].seconds == std::array<double, 2>{1, 2} &&
                q.job.sheets[2] == QuoteSheet{};
       }},
      {R"({"invoice": "INV-1"})", [](const Quote& q) { return !q.invoiced; }},
      {R"({"invoice": {"payments": [{"amount": "x"}, 3]}})",
       [](const Quote& q) {
         // Any object counts as an invoice, even one without a number, and a damaged payment keeps
         // its place in the list.
         return q.invoiced && q.invoice.payments.size() == 2 && q.invoice.payments[0].amount == 0;
       }},
      {R"({"items": [{}], "breaks": {"quantity": 4}, "setupApart": 1})",
       [](const Quote& q) {
         return q.items.size() == 1 && q.items[0].quantity == 1 && q.breaks.empty() && q.setupApart;
       }},
      {R"({"customer": "Ann", "job": [1]})",
       [](const Quote& q) { return q.customer == QuoteCustomer{} && q.job == QuoteJob{}; }},
      // Finite but absurd numbers read as stored.
      {R"({"quantity": 9000000000000000000, "rates": {"machineRate": 1e300}})",
       [](const Quote& q) {
         // This quantity is below the signed 64-bit limit of about 9.22e18, so it's kept, unlike
         // the 2^64 - 1 above.
         return q.quantity == 9000000000000000000 && q.rates.machineRate == 1e300;
       }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(quoteFromJson(Json::parse(c.json)))) << c.json;

  // A tool without its own price is written without one; non-finite numbers as strings.
  Quote q = fullQuote();
  // JSON has no number for infinity, and the library would print it as null.
  q.setupHours = std::numeric_limits<double>::infinity();
  // The node is const, where operator[] on a missing key is undefined, so keys that should be
  // absent are asked for with contains().
  const Json node = quoteToJson(q);
  EXPECT_FALSE(node["job"]["tools"][0].contains("price"));
  EXPECT_FALSE(node["job"]["tools"][0].contains("laser"));
  EXPECT_EQ(node["setupHours"], "inf");
  // The string isn't turned back into infinity; the field falls to 0.
  EXPECT_EQ(quoteFromJson(node).setupHours, 0);
}

TEST(Quote, RefreshKeepsTypedCostsBySheetIndex) {
  Quote q = newQuote(defaultQuoteRates(), "", "");
  // One sheet without a typed cost, one with 9.5 typed, and one with a typed cost whose index the
  // fresh job no longer has.
  q.job.sheets = {QuoteSheet{.index = 0, .autoCost = 3},
                  QuoteSheet{.index = 1, .autoCost = 4, .hasCost = true, .cost = 9.5},
                  QuoteSheet{.index = 2, .hasCost = true, .cost = 1}};
  QuoteJob fresh;
  fresh.sheets = {QuoteSheet{.index = 0, .autoCost = 5}, QuoteSheet{.index = 1, .autoCost = 6}};
  fresh.tools = {QuoteTool{.name = "new"}};
  refreshQuoteJob(q, fresh);
  // Fatal on a mismatch, because the lines below index into the sheets.
  ASSERT_EQ(q.job.sheets.size(), 2u);
  EXPECT_FALSE(q.job.sheets[0].hasCost);
  EXPECT_EQ(q.job.sheets[0].autoCost, 5);
  EXPECT_TRUE(q.job.sheets[1].hasCost);
  // The typed 9.5 stays although the automatic cost beside it moves from 4 to 6.
  EXPECT_EQ(q.job.sheets[1].cost, 9.5);
  EXPECT_EQ(q.job.sheets[1].autoCost, 6);
  EXPECT_EQ(q.job.tools, fresh.tools);
}

TEST(Quote, StatusAndDetailNames) {
  EXPECT_EQ(quoteStatusName(qsAccepted), "Accepted");
  // A value without a name gives an empty text; 2 does the same for the pricing detail below.
  EXPECT_EQ(quoteStatusName(static_cast<QuoteStatus>(4)), "");
  EXPECT_EQ(pricingDetailName(pdMaterialMachiningLabour), "Material, machining and labour");
  EXPECT_EQ(pricingDetailName(static_cast<PricingDetail>(2)), "");
}

}  // namespace
}  // namespace torlen
