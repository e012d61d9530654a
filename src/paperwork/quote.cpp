/*
 * Converts a quote to and from JSON and replaces its snapshot of the job. quoteToJson and
 * quoteFromJson mirror each other key by key and hand the sheets, tools and invoice to pairs of
 * helpers, so a new field has to be added on both sides. Reading starts from newQuote and fills in
 * the rest, with memberOf and arrayOf turning an absent or wrongly shaped node into null or an
 * empty list. The sheet cost and the invoice are optional keys whose presence carries meaning.
 */
#include "paperwork/quote.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "base/utf8.h"

namespace torlen {

using Json = nlohmann::ordered_json;

namespace {

// Indexed by the value of QuoteStatus, so the order must follow the enum. The same names are
// written to the JSON and passed to the reader, so changing one affects quotes already saved.
constexpr std::string_view kStatusNames[] = {"Draft", "Sent", "Accepted", "Declined"};

// Null both for a node that is not an object and for an absent key. The pointer leads into the
// node, so it holds only while the node lives unchanged.
const Json* memberOf(const Json& node, std::string_view key) {
  if (!node.is_object()) return nullptr;
  const auto found = node.find(std::string(key));
  return found == node.end() ? nullptr : &*found;
}

// The elements of the key's array; none when the key holds something else.
const std::vector<Json>& arrayOf(const Json& node, std::string_view key) {
  // Static because a reference to it is returned and must outlive the call.
  static const std::vector<Json> kNone;
  const Json* value = memberOf(node, key);
  return value && value->is_array() ? value->get_ref<const Json::array_t&>() : kNone;
}

// For array elements, which have no key to look up; anything but a number counts as 0.
double realValue(const Json& value) { return value.is_number() ? value.get<double>() : 0; }

Json sheetToJson(const QuoteSheet& s) {
  Json node{
      {"index", s.index},
      {"name", s.name},
      {"material", s.material},
      {"width", quoteRealToJson(s.width)},
      {"height", quoteRealToJson(s.height)},
      {"thickness", quoteRealToJson(s.thickness)},
      {"seconds", Json::array({quoteRealToJson(s.seconds[0]), quoteRealToJson(s.seconds[1])})},
      {"setups", s.setups},
      {"toolChanges", s.toolChanges},
      {"autoCost", quoteRealToJson(s.autoCost)}};
  // Written only for a typed cost, because sheetFromJson takes the key itself as the flag. Writing
  // it for each sheet would make every one ignore its autoCost after loading.
  if (s.hasCost) node["cost"] = quoteRealToJson(s.cost);
  return node;
}

QuoteSheet sheetFromJson(const Json& n) {
  QuoteSheet s;
  s.index = jsonInt(n, "index");
  s.name = jsonString(n, "name");
  s.material = jsonString(n, "material");
  s.width = jsonReal(n, "width");
  s.height = jsonReal(n, "height");
  s.thickness = jsonReal(n, "thickness");
  const std::vector<Json>& seconds = arrayOf(n, "seconds");
  // A shorter list leaves the remaining sides at 0, and elements after the second are ignored.
  for (std::size_t i = 0; i < 2 && i < seconds.size(); ++i) s.seconds[i] = realValue(seconds[i]);
  s.setups = jsonInt(n, "setups");
  s.toolChanges = jsonInt(n, "toolChanges");
  s.autoCost = jsonReal(n, "autoCost");
  // Presence decides, not the value, so a typed cost of 0 still replaces autoCost.
  s.hasCost = memberOf(n, "cost") != nullptr;
  s.cost = jsonReal(n, "cost");
  return s;
}

Json toolToJson(const QuoteTool& t) {
  Json node{{"name", t.name}, {"number", t.number}, {"seconds", quoteRealToJson(t.seconds)}};
  // A price or life of 0 means the rates' value applies, the same as an absent key, so neither is
  // written then.
  if (t.price != 0) node["price"] = quoteRealToJson(t.price);
  if (t.life != 0) node["life"] = quoteRealToJson(t.life);
  if (t.laser) node["laser"] = true;
  return node;
}

QuoteTool toolFromJson(const Json& n) {
  QuoteTool t;
  t.name = jsonString(n, "name");
  t.number = jsonInt(n, "number");
  t.seconds = jsonReal(n, "seconds");
  t.price = jsonReal(n, "price");
  t.life = jsonReal(n, "life");
  t.laser = jsonBool(n, "laser");
  return t;
}

Json invoiceToJson(const QuoteInvoice& inv) {
  // Made as an array from the start, so an invoice without payments writes [] and not null.
  Json payments = Json::array();
  for (const InvoicePayment& p : inv.payments)
    payments.push_back(
        Json{{"date", p.date}, {"amount", quoteRealToJson(p.amount)}, {"note", p.note}});
  return Json{{"number", inv.number},
              {"date", inv.date},
              {"purchaseOrder", inv.purchaseOrder},
              {"notes", inv.notes},
              {"payments", std::move(payments)},
              {"showPictures", inv.showPictures}};
}

QuoteInvoice invoiceFromJson(const Json& n) {
  QuoteInvoice inv;
  inv.number = jsonString(n, "number");
  inv.date = jsonString(n, "date");
  inv.purchaseOrder = jsonString(n, "purchaseOrder");
  inv.notes = jsonString(n, "notes");
  inv.showPictures = jsonBool(n, "showPictures");
  for (const Json& p : arrayOf(n, "payments"))
    inv.payments.push_back({jsonString(p, "date"), jsonReal(p, "amount"), jsonString(p, "note")});
  return inv;
}

}  // namespace

std::string_view trimBlanks(std::string_view text) { return trimAsciiSpace(text); }

std::string_view quoteStatusName(QuoteStatus status) {
  // The enum's byte can hold values beyond the four names, so the index is checked before the
  // table is read.
  return status < std::size(kStatusNames) ? kStatusNames[status] : std::string_view();
}

// The rates are copied, so a later change to the caller's rates does not alter the prices of this
// quote. What is not set here keeps the initial values of the Quote struct.
Quote newQuote(const QuoteRates& rates, std::string_view number, std::string_view date) {
  Quote quote;
  quote.rates = rates;
  quote.number = number;
  quote.date = date;
  return quote;
}

Json jobToJson(const QuoteJob& job) {
  Json sheets = Json::array();
  for (const QuoteSheet& s : job.sheets) sheets.push_back(sheetToJson(s));
  Json tools = Json::array();
  for (const QuoteTool& t : job.tools) tools.push_back(toolToJson(t));
  return Json{{"sheets", std::move(sheets)}, {"tools", std::move(tools)}};
}

QuoteJob jobFromJson(const Json* node) {
  QuoteJob job;
  // Callers pass the result of memberOf directly, so null is an ordinary case and gives a job
  // without sheets or tools.
  if (!node) return job;
  for (const Json& s : arrayOf(*node, "sheets")) job.sheets.push_back(sheetFromJson(s));
  for (const Json& t : arrayOf(*node, "tools")) job.tools.push_back(toolFromJson(t));
  return job;
}

Json quoteToJson(const Quote& q) {
  const QuoteCustomer& c = q.customer;
  // The lists are built first because the node below is written as one braced expression and takes
  // them over by move.
  Json breaks = Json::array();
  for (const QuantityBreak& b : q.breaks)
    breaks.push_back(Json{{"quantity", b.quantity}, {"percent", quoteRealToJson(b.percent)}});
  Json items = Json::array();
  for (const QuoteItem& i : q.items)
    items.push_back(Json{{"text", i.text},
                         {"quantity", quoteRealToJson(i.quantity)},
                         {"price", quoteRealToJson(i.price)},
                         {"perPart", i.perPart}});
  // The order of these entries is the order of the keys in the output, since ordered_json keeps
  // insertion order.
  Json node{
      {"number", q.number},
      {"date", q.date},
      {"status", quoteStatusName(q.status)},
      {"title", q.title},
      {"customer", Json{{"name", c.name},
                        {"company", c.company},
                        {"address", c.address},
                        {"email", c.email},
                        {"phone", c.phone}}},
      {"quantity", q.quantity},
      {"perRun", q.perRun},
      {"breaks", std::move(breaks)},
      {"setupHours", quoteRealToJson(q.setupHours)},
      {"designHours", quoteRealToJson(q.designHours)},
      {"finishMinutes", quoteRealToJson(q.finishMinutes)},
      {"items", std::move(items)},
      {"discountPercent", quoteRealToJson(q.discountPercent)},
      {"discountAmount", quoteRealToJson(q.discountAmount)},
      {"discountLabel", q.discountLabel},
      {"leadTime", q.leadTime},
      {"notes", q.notes},
      {"rates", ratesToJson(q.rates)},
      {"job", jobToJson(q.job)},
      {"setupApart", q.setupApart},
      {"detail", pricingDetailName(q.detail)},
      {"showDrawings", q.showDrawings},
      {"showRenders", q.showRenders},
      {"showToolpaths", q.showToolpaths},
      {"showBreakdown", q.showBreakdown},
      {"showSignature", q.showSignature},
  };
  if (q.invoiced) node["invoice"] = invoiceToJson(q.invoice);
  return node;
}

Quote quoteFromJson(const Json& n) {
  Quote q =
      newQuote(ratesFromJson(memberOf(n, "rates")), jsonString(n, "number"), jsonString(n, "date"));
  q.status = static_cast<QuoteStatus>(jsonEnum(n, "status", kStatusNames, qsDraft));
  q.title = jsonString(n, "title");
  if (const Json* c = memberOf(n, "customer")) {
    // Filled by position, so the order must match the fields of QuoteCustomer; all five are
    // strings, and the compiler would not notice a swap.
    q.customer = {jsonString(*c, "name"), jsonString(*c, "company"), jsonString(*c, "address"),
                  jsonString(*c, "email"), jsonString(*c, "phone")};
  }
  // A stored 0 or -5 becomes 1, which keeps the rule that a quote is for at least one part and a
  // run makes at least one.
  q.quantity = std::max<std::int64_t>(jsonInt(n, "quantity", 1), 1);
  q.perRun = std::max<std::int64_t>(jsonInt(n, "perRun", 1), 1);
  // Breaks are kept as stored, even with a quantity of 0 or less; breakPercentFor and
  // quantityColumns pass over those.
  for (const Json& b : arrayOf(n, "breaks"))
    q.breaks.push_back({jsonInt(b, "quantity"), jsonReal(b, "percent")});
  q.setupHours = jsonReal(n, "setupHours");
  q.designHours = jsonReal(n, "designHours");
  q.finishMinutes = jsonReal(n, "finishMinutes");
  for (const Json& i : arrayOf(n, "items"))
    q.items.push_back({jsonString(i, "text"), jsonReal(i, "quantity", 1), jsonReal(i, "price"),
                       jsonBool(i, "perPart")});
  q.discountPercent = jsonReal(n, "discountPercent");
  q.discountAmount = jsonReal(n, "discountAmount");
  q.discountLabel = jsonString(n, "discountLabel");
  q.leadTime = jsonString(n, "leadTime");
  q.notes = jsonString(n, "notes");
  q.job = jobFromJson(memberOf(n, "job"));
  // These fallbacks repeat the initial values in the Quote struct. Keep the two in step, or a
  // quote without a key would load differently from a new one.
  q.setupApart = jsonBool(n, "setupApart", true);
  q.showDrawings = jsonBool(n, "showDrawings", true);
  q.showRenders = jsonBool(n, "showRenders", true);
  q.showToolpaths = jsonBool(n, "showToolpaths", false);
  q.showBreakdown = jsonBool(n, "showBreakdown", false);
  q.showSignature = jsonBool(n, "showSignature", true);
  q.detail = static_cast<PricingDetail>(jsonEnum(n, "detail", pricingModeNames(), pdOnePrice));
  // An invoice key that holds null or a plain value leaves the quote not invoiced.
  if (const Json* inv = memberOf(n, "invoice"); inv && inv->is_object()) {
    q.invoiced = true;
    q.invoice = invoiceFromJson(*inv);
  }
  return q;
}

// Only typed costs are carried over; sizes, times, autoCost and all tools come from the fresh job.
// A cost of 40 typed on the sheet with index 2 stays 40 even if its autoCost is now 55, while a
// typed cost is lost when its sheet is gone.
void refreshQuoteJob(Quote& quote, QuoteJob fresh) {
  for (QuoteSheet& sheet : fresh.sheets) {
    for (const QuoteSheet& old : quote.job.sheets) {
      // Sheets are matched by index alone, so a renamed or reordered sheet keeps its cost as long
      // as its index is the same.
      if (old.index != sheet.index || !old.hasCost) continue;
      sheet.hasCost = true;
      sheet.cost = old.cost;
      break;
    }
  }
  // Replaced last, because the loop above still reads the old sheets.
  quote.job = std::move(fresh);
}

}  // namespace torlen
