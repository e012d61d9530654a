#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/document.h"

namespace torlen {

// The stock sheets of a job. Each sheet's Sheet record overrides the base
// stock where it has a value; the document's job always holds the active
// sheet's result. An index outside the sheets uses the base stock throughout.

double sheetThickness(const Document& doc, std::int64_t i);
Vec2 sheetSize(const Document& doc, std::int64_t i);  // width and height, each on its own
StockOrigin sheetOrigin(const Document& doc, std::int64_t i);
ZZero sheetZZero(const Document& doc, std::int64_t i);
// Writes sheet i's thickness, width, height, origin and Z zero into job.
void applySheetStock(const Document& doc, JobSetup& job, std::int64_t i);
// The job with sheet i's stock.
JobSetup sheetJobSetup(const Document& doc, std::int64_t i);
// The job with the base stock: what the project file stores.
JobSetup baseJobSetup(const Document& doc);
// Stores the job and takes its stock as the base stock; the active sheet's own
// values stay in force.
void setJobSetup(Document& doc, const JobSetup& job);
// Writes each value where the active sheet takes it from (its own record where
// it overrides that value, else the base stock), then applies the active
// sheet's stock. Neither sets changed.
void setActiveStock(Document& doc, Vec2 size, double thickness, StockOrigin origin, ZZero zZero);
void setStockThickness(Document& doc, double thickness);

// Sheet i's record; an empty one outside the records.
Sheet sheetAt(const Document& doc, std::int64_t i);
// Replaces sheet i's record (lengthening the records) and sets changed; for i
// outside the sheets nothing.
void setSheetStock(Document& doc, std::int64_t i, const Sheet& sheet);
// The sheet's own material, else the job's.
std::string sheetMaterial(const Document& doc, std::int64_t i);
// "Sheet <i + 1>" for i outside the names.
std::string sheetName(const Document& doc, std::int64_t i);
// Appends the name ("Sheet <count>" when empty), sets changed and returns the
// new sheet's index.
std::int64_t addSheet(Document& doc, std::string_view name);
// Clamps i to the sheets and applies that sheet's stock; does not set changed.
void activateSheet(Document& doc, std::int64_t i);
// Removes sheet i (not the first; otherwise nothing). Its objects, toolpaths
// and model tabs move to sheet 0, later sheets' down by one; a note of its
// own is appended to the first sheet's.
void deleteSheet(Document& doc, std::int64_t i);

// The project notes for i < 0, else sheet i's note or the empty text.
std::string sheetNote(const Document& doc, std::int64_t i);
// Stores the project notes for i < 0, else sheet i's note; nothing at or past
// the sheet count. Sets changed when it stored the text.
void setSheetNote(Document& doc, std::int64_t i, std::string_view text);
// The notes editor's names for the same two: i < 0 the project notes, else sheet i's.
inline std::string notesFor(const Document& doc, std::int64_t i) { return sheetNote(doc, i); }
inline void setNotesFor(Document& doc, std::int64_t i, std::string_view text) {
  setSheetNote(doc, i, text);
}
// Any note with a character other than ASCII whitespace.
bool hasNotes(const Document& doc);

}  // namespace torlen
