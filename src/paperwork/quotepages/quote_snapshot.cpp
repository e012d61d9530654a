/*
 * Takes a snapshot of the document's machining work for a quote: the sheets, the time per side and
 * tool, and the material costs. Toolpaths are gathered sheet by sheet, and each one adds both to
 * its sheet and to a tool list shared by the whole job. A fresh snapshot is compared with the
 * stored one, and the quote is touched only when they differ. Issued or invoiced quotes keep their
 * snapshot unless a refresh is forced.
 */
#include <algorithm>
#include <array>

#include "document/document.h"
#include "document/material.h"
#include "document/sheets.h"
#include "paperwork/quotepages/quotepages.h"
#include "state/app_state.h"
#include "state/toolpathform/time_estimate.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {

namespace {

// Needs an open document. Times, setups and tool changes stay at their defaults for the caller to
// fill in.
QuoteSheet sheetRecord(const AppState& app, std::int64_t i) {
  const Document& doc = *app.doc;
  QuoteSheet sheet;
  sheet.index = i;
  sheet.name = sheetName(doc, i);
  sheet.material = sheetMaterial(doc, i);
  const JobSetup job = sheetJobSetup(doc, i);
  sheet.width = job.width;
  sheet.height = job.height;
  sheet.thickness = job.thickness;
  const MaterialPtr material = materialByName(app.materials, sheet.material);
  sheet.autoCost = materialCost(material.get(), sheet.width, sheet.height, sheet.thickness);
  return sheet;
}

// The tool check here is what lets buildQuoteJob use tp->tool without testing it again.
bool countsForSheet(const Toolpath& tp, std::int64_t sheet) {
  return tp.sheet == sheet && tp.enabled && !tp.moves.empty() && tp.tool;
}

// Adds the toolpath's time to its tool's entry, making the entry with the library's price and
// life when the tool is new to the snapshot.
void addToolTime(const AppState& app, QuoteJob& job, const Tool& tool, double seconds) {
  // Tools are told apart by name and number together, so use on several sheets adds up in one
  // entry.
  for (QuoteTool& entry : job.tools) {
    if (entry.name == tool.name && entry.number == tool.toolNumber) {
      entry.seconds += seconds;
      return;
    }
  }
  QuoteTool entry;
  entry.name = tool.name;
  entry.number = tool.toolNumber;
  entry.seconds = seconds;
  entry.laser = tool.kind == tkLaser;
  // The library's price and life win; the toolpath's own copy of the tool is used only when no
  // library tool matches.
  const std::shared_ptr<Tool> library = libraryToolFor(app, tool);
  const Tool& priced = library ? *library : tool;
  entry.price = priced.price;
  entry.life = priced.lifeHours;
  job.tools.push_back(std::move(entry));
}

}  // namespace

std::shared_ptr<Tool> libraryToolFor(const AppState& app, const Tool& tool) {
  for (const std::shared_ptr<Tool>& candidate : app.tools)
    if (candidate && sameTool(candidate.get(), &tool)) return candidate;
  return nullptr;
}

QuoteJob buildQuoteJob(AppState& app) {
  QuoteJob job;
  if (!app.doc) return job;
  const Document& doc = *app.doc;
  const std::int64_t sheets = std::max<std::int64_t>(1, std::ssize(doc.sheetNames));
  for (std::int64_t i = 0; i < sheets; ++i) {
    QuoteSheet sheet;
    bool prepared = false;
    std::array<bool, 2> used{};
    std::array<std::string, 2> lastTool;
    for (const ToolpathPtr& tp : doc.toolpaths) {
      if (!tp || !countsForSheet(*tp, i)) continue;
      // The record is made at the first toolpath that counts, so sheets without work cost no
      // lookup and are not added.
      if (!prepared) {
        sheet = sheetRecord(app, i);
        prepared = true;
      }
      // In a single-sided job all time goes to side 0, whatever side the toolpath names.
      const std::size_t side = doc.job.doubleSided && tp->side > 0 ? 1 : 0;
      const double t = estimateMachiningTime(app, *tp);
      sheet.seconds[side] += t;
      used[side] = true;
      std::string key = std::to_string(tp->tool->toolNumber) + "|" + tp->tool->name;
      // The first tool counts as a change too, and order matters: A, A, B, A on one side gives 3.
      // Each side keeps its own last tool.
      if (key != lastTool[side]) {
        ++sheet.toolChanges;
        lastTool[side] = std::move(key);
      }
      addToolTime(app, job, *tp->tool, t);
    }
    sheet.setups = (used[0] ? 1 : 0) + (used[1] ? 1 : 0);
    if (sheet.setups > 0) job.sheets.push_back(std::move(sheet));
  }
  // Without work the active sheet still gives the material to price.
  if (job.sheets.empty()) job.sheets.push_back(sheetRecord(app, doc.activeSheet));
  return job;
}

// Sizes, times and costs are compared exactly, so even a tiny difference counts as a change.
bool sameQuoteJob(const QuoteJob& a, const QuoteJob& b) {
  auto sameSheet = [](const QuoteSheet& x, const QuoteSheet& y) {
    return x.index == y.index && x.name == y.name && x.material == y.material &&
           x.width == y.width && x.height == y.height && x.thickness == y.thickness &&
           x.seconds == y.seconds && x.setups == y.setups && x.toolChanges == y.toolChanges &&
           x.autoCost == y.autoCost;
  };
  return std::equal(a.sheets.begin(), a.sheets.end(), b.sheets.begin(), b.sheets.end(),
                    sameSheet) &&
         a.tools == b.tools;
}

// True means the quote was changed; on false it is as it was.
bool refreshQuoteJob(AppState& app, Quote& quote, bool force) {
  if (!force && (quote.status != qsDraft || quote.invoiced)) return false;
  QuoteJob fresh = buildQuoteJob(app);
  if (sameQuoteJob(fresh, quote.job)) return false;
  refreshQuoteJob(quote, std::move(fresh));
  return true;
}

}  // namespace torlen
