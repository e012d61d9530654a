/*
 * Resolves each sheet's stock from an optional record laid over the document's base stock, and
 * keeps the sheet names, records and notes in step. The three lists share one index, but the names
 * alone give the sheet count; records and notes may be shorter. The getters look a value up
 * through recordOf, while the functions that change stock or the active sheet call applySheetStock
 * after their writes, so that doc.job stays the active sheet's resolved setup. Deleting a sheet
 * also renumbers the objects, toolpaths and model tabs that refer to sheets by index.
 */
#include "document/sheets.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "document/object_edit.h"

namespace torlen {
namespace {

constexpr std::string_view kWhitespace = " \t\n\r\v\f";

// Sheet i's record, or none when it has none.
const Sheet* recordOf(const Document& doc, std::int64_t i) {
  if (i < 0 || i >= static_cast<std::int64_t>(doc.sheets.size())) return nullptr;
  return &doc.sheets[static_cast<std::size_t>(i)];
}

Sheet* recordOf(Document& doc, std::int64_t i) {
  // Casting const away is allowed because doc itself is not const here.
  return const_cast<Sheet*>(recordOf(std::as_const(doc), i));
}

std::int64_t sheetCount(const Document& doc) {
  return static_cast<std::int64_t>(doc.sheetNames.size());
}

std::string_view trimEnd(std::string_view s) {
  std::size_t end = s.find_last_not_of(kWhitespace);
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

bool isBlank(std::string_view s) { return s.find_first_not_of(kWhitespace) == s.npos; }

// The new sheet of something on sheet `sheet` once sheet `removed` is gone.
std::int64_t sheetAfterDelete(std::int64_t sheet, std::int64_t removed) {
  // With sheet 1 removed, 1 becomes 0, 2 becomes 1, 3 becomes 2, and 0 stays.
  if (sheet == removed) return 0;
  return sheet > removed ? sheet - 1 : sheet;
}

}  // namespace

double sheetThickness(const Document& doc, std::int64_t i) {
  const Sheet* s = recordOf(doc, i);
  // A thickness of 0 or less on the record means that the sheet does not override it.
  return s && s->thickness > 0 ? s->thickness : doc.baseThickness;
}

Vec2 sheetSize(const Document& doc, std::int64_t i) {
  const Sheet* s = recordOf(doc, i);
  // A record of width 600 and height 0 over a base of 1200 x 800 gives 600 x 800.
  return {s && s->width > 0 ? s->width : doc.baseWidth,
          s && s->height > 0 ? s->height : doc.baseHeight};
}

StockOrigin sheetOrigin(const Document& doc, std::int64_t i) {
  const Sheet* s = recordOf(doc, i);
  // A flag tells whether the record overrides the origin, since no origin value stands for "unset"
  // as 0 does for the sizes.
  return s && s->hasOrigin ? s->origin : doc.baseOrigin;
}

ZZero sheetZZero(const Document& doc, std::int64_t i) {
  const Sheet* s = recordOf(doc, i);
  return s && s->hasZZero ? s->zZero : doc.baseZZero;
}

// Reads the base fields and the record, never job, so job may be doc.job itself. The other fields
// of job, material among them, are left alone.
void applySheetStock(const Document& doc, JobSetup& job, std::int64_t i) {
  Vec2 size = sheetSize(doc, i);
  job.thickness = sheetThickness(doc, i);
  job.width = size.x;
  job.height = size.y;
  job.origin = sheetOrigin(doc, i);
  job.zZero = sheetZZero(doc, i);
}

JobSetup sheetJobSetup(const Document& doc, std::int64_t i) {
  JobSetup job = doc.job;
  applySheetStock(doc, job, i);
  return job;
}

// doc.job carries the active sheet's overrides, so the stock values are put back from the base.
// With a base thickness of 18 and an active sheet of 12, doc.job holds 12 and this returns 18.
JobSetup baseJobSetup(const Document& doc) {
  JobSetup job = doc.job;
  job.thickness = doc.baseThickness;
  job.width = doc.baseWidth;
  job.height = doc.baseHeight;
  job.origin = doc.baseOrigin;
  job.zZero = doc.baseZZero;
  return job;
}

void setJobSetup(Document& doc, const JobSetup& job) {
  doc.job = job;
  doc.baseThickness = job.thickness;
  doc.baseWidth = job.width;
  doc.baseHeight = job.height;
  doc.baseOrigin = job.origin;
  doc.baseZZero = job.zZero;
  // The assignment above put the base stock into doc.job; this lays the active sheet's overrides
  // over it again.
  applySheetStock(doc, doc.job, doc.activeSheet);
}

void setActiveStock(Document& doc, Vec2 size, double thickness, StockOrigin origin, ZZero zZero) {
  Sheet* s = recordOf(doc, doc.activeSheet);
  (s && s->thickness > 0 ? s->thickness : doc.baseThickness) = thickness;
  // Width and height are written as a pair: one side set on the record sends both there, and the
  // base size that other sheets fall back to stays as it is.
  if (s && (s->width > 0 || s->height > 0)) {
    s->width = size.x;
    s->height = size.y;
  } else {
    doc.baseWidth = size.x;
    doc.baseHeight = size.y;
  }
  (s && s->hasOrigin ? s->origin : doc.baseOrigin) = origin;
  (s && s->hasZZero ? s->zZero : doc.baseZZero) = zZero;
  applySheetStock(doc, doc.job, doc.activeSheet);
}

void setStockThickness(Document& doc, double thickness) {
  Sheet* s = recordOf(doc, doc.activeSheet);
  (s && s->thickness > 0 ? s->thickness : doc.baseThickness) = thickness;
  applySheetStock(doc, doc.job, doc.activeSheet);
}

Sheet sheetAt(const Document& doc, std::int64_t i) {
  const Sheet* s = recordOf(doc, i);
  return s ? *s : Sheet{};
}

void setSheetStock(Document& doc, std::int64_t i, const Sheet& sheet) {
  if (i < 0 || i >= sheetCount(doc)) return;
  // Sheets between the old end and i get default records.
  if (doc.sheets.size() <= static_cast<std::size_t>(i)) doc.sheets.resize(i + 1);
  doc.sheets[static_cast<std::size_t>(i)] = sheet;
  applySheetStock(doc, doc.job, doc.activeSheet);
  doc.changed = true;
}

std::string sheetMaterial(const Document& doc, std::int64_t i) {
  const Sheet* s = recordOf(doc, i);
  // Material is not among the values applySheetStock writes, so doc.job.material remains the job's
  // own and can serve as the fallback.
  return s && !s->material.empty() ? s->material : doc.job.material;
}

std::string sheetName(const Document& doc, std::int64_t i) {
  if (i >= 0 && i < sheetCount(doc)) return doc.sheetNames[static_cast<std::size_t>(i)];
  return "Sheet " + std::to_string(i + 1);
}

std::int64_t addSheet(Document& doc, std::string_view name) {
  // The number is taken before the name is appended: with two sheets, an empty name becomes "Sheet
  // 3" and the returned index is 2.
  doc.sheetNames.push_back(name.empty() ? "Sheet " + std::to_string(doc.sheetNames.size() + 1)
                                        : std::string(name));
  doc.changed = true;
  return sheetCount(doc) - 1;
}

void activateSheet(Document& doc, std::int64_t i) {
  // The inner max keeps the upper bound at 0 when there are no sheets; std::clamp needs an upper
  // bound not below the lower one.
  doc.activeSheet = std::clamp<std::int64_t>(i, 0, std::max<std::int64_t>(sheetCount(doc) - 1, 0));
  applySheetStock(doc, doc.job, doc.activeSheet);
}

void deleteSheet(Document& doc, std::int64_t i) {
  if (i <= 0 || i >= sheetCount(doc)) return;
  for (const DocObjectPtr& object : doc.objects) {
    // Objects on earlier sheets keep their number, so setSheet is not called for them.
    if (object->sheet >= i) setSheet(*object, sheetAfterDelete(object->sheet, i));
  }
  for (const ToolpathPtr& toolpath : doc.toolpaths) {
    toolpath->sheet = sheetAfterDelete(toolpath->sheet, i);
  }
  // Tabs hold parts on a sheet as toolpaths cut them: renumbered alike.
  for (ModelTab& tab : doc.modelTabs) tab.sheet = sheetAfterDelete(tab.sheet, i);
  doc.sheetNames.erase(doc.sheetNames.begin() + i);
  if (static_cast<std::size_t>(i) < doc.sheets.size()) doc.sheets.erase(doc.sheets.begin() + i);
  if (static_cast<std::size_t>(i) < doc.sheetNotes.size()) {
    // Taken out before the erase, which would destroy it, and merged only afterwards. As i is at
    // least 1, the first sheet's note keeps index 0 throughout.
    std::string removed = std::move(doc.sheetNotes[static_cast<std::size_t>(i)]);
    doc.sheetNotes.erase(doc.sheetNotes.begin() + i);
    if (!isBlank(removed)) {
      // "Oak \n" and "Drill" merge to "Oak", an empty line and "Drill"; a blank first note adds no
      // separator.
      std::string merged(trimEnd(sheetNote(doc, 0)));
      if (!merged.empty()) merged += "\n\n";
      merged += removed;
      setSheetNote(doc, 0, merged);
    }
  }
  if (doc.activeSheet == i) {
    doc.activeSheet = 0;
  } else if (doc.activeSheet > i) {
    --doc.activeSheet;
  }
  // Needed even when activeSheet kept its number, since it must follow the renumbering of both the
  // records and the active index.
  applySheetStock(doc, doc.job, doc.activeSheet);
  doc.changed = true;
}

std::string sheetNote(const Document& doc, std::int64_t i) {
  if (i < 0) return doc.notes;
  if (i < static_cast<std::int64_t>(doc.sheetNotes.size())) {
    return doc.sheetNotes[static_cast<std::size_t>(i)];
  }
  return {};
}

void setSheetNote(Document& doc, std::int64_t i, std::string_view text) {
  if (i < 0) {
    doc.notes = text;
  } else if (i < sheetCount(doc)) {
    if (doc.sheetNotes.size() <= static_cast<std::size_t>(i)) doc.sheetNotes.resize(i + 1);
    doc.sheetNotes[static_cast<std::size_t>(i)] = text;
  } else {
    return;
  }
  doc.changed = true;
}

bool hasNotes(const Document& doc) {
  // An empty text counts as blank, so notes that were only padded by setSheetNote do not count.
  return !isBlank(doc.notes) || std::any_of(doc.sheetNotes.begin(), doc.sheetNotes.end(),
                                            [](const std::string& n) { return !isBlank(n); });
}

bool hasProjectNotes(const Document& doc) {
  // Blankness is decided by trimUnicodeSpace here, not by the ASCII set that hasNotes uses.
  const auto holdsText = [](const std::string& n) { return !trimUnicodeSpace(n).empty(); };
  return holdsText(doc.notes) ||
         std::any_of(doc.sheetNotes.begin(), doc.sheetNotes.end(), holdsText);
}

}  // namespace torlen
