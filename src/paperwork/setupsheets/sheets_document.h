#pragma once

// The setup and tool sheets of the open job as one page document, its page footer and its PDF.

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/pagedoc/page_cursor.h"
#include "pages/pagedoc/pagedoc.h"

namespace torlen {

struct AppState;

// For every sheet and side that the sheets describe, a setup sheet and a tool sheet as the
// sheet options choose, every page with the header and the footer "Page k of N". Raises what
// building raises (a page face that cannot be had).
PageDocPtr buildSetupSheets(AppState& app);
// The footer on the cursor's page: footerText at the left, "Page <n> of <pageCount>" in the
// middle and the program's name and version at the right.
void drawSheetFooter(AppState& app, PageCursor& cursor, std::int64_t pageCount,
                     std::string_view footerText);
// That footer on every page of the document, its pages of this size.
void drawSheetFooters(AppState& app, const PageDocPtr& doc, double pageWidth, double pageHeight,
                      std::string_view footerText);
// Markdown notes as rich text from the cursor's y on, starting sheet pages as they fill; a
// picture is never taller than a page's body nor wider than its text.
void drawNotesPages(AppState& app, PageCursor& cursor, std::string_view markdown);
// The picture a notes reference names, read once per run; none when it cannot be had.
PageImage notesPageImage(AppState& app, std::string_view reference);
// The project file's name without folder and extension (the job name while it has none) and
// " sheets.pdf", with "/" and control characters as "-".
std::string sheetsPdfName(const AppState& app);
// Builds the sheets, keeps them as the last built ones and opens the Setup and Tool Sheets window
// at its default place; a build that fails says "Setup sheets failed: <reason>" in the status
// line and changes nothing.
void refreshSetupSheets(AppState& app);
// Writes the last built sheets (building them first when there are none) as a PDF, whole or not
// at all, and says in the status line "Saved <file> (<n> page(s))" or "PDF failed: <reason>".
void saveSheetsPdf(AppState& app, const std::string& path);

}  // namespace torlen
