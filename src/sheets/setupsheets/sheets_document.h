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
// Builds the sheets, keeps them as the last built ones and opens the Setup and Tool Sheets window
// at its default place; a build that fails says "Setup sheets failed: <reason>" in the status
// line and changes nothing.
void refreshSetupSheets(AppState& app);
// Writes the last built sheets (building them first when there are none) as a PDF, whole or not
// at all, and says in the status line "Saved <file> (<n> page(s))" or "PDF failed: <reason>".
void saveSheetsPdf(AppState& app, const std::string& path);

}  // namespace torlen
