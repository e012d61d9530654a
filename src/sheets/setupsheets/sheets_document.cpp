/*
 * Builds the setup and tool sheets of the open job as one page document, shows them in their
 * window and writes them as a PDF. Building runs in two passes: the sheets of each side first,
 * with one cursor carrying the page count along, then the footers, which need the final total. The
 * last result is kept in the app state, where the PDF writer picks it up. Runtime errors from
 * building or saving end as status messages.
 */
#include "sheets/setupsheets/sheets_document.h"

#include <filesystem>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/version.h"
#include "document/document.h"
#include "fonts/atlas/glyph_atlas.h"
#include "pages/pdf/pdf.h"
#include "sheets/pagekit/pagekit.h"
#include "sheets/setupsheets/setupsheets.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

// Null when the atlas could not be loaded.
FontPtr pageFace(AppState& app, PageFontStyle style) {
  const GlyphAtlasPtr atlas = loadPageFonts(app, style);
  return atlas ? atlas->font : nullptr;
}

// Needs an open job. A file "door.abc" gives "door - setup sheet".
std::string documentTitle(const AppState& app) {
  const Document& doc = *app.doc;
  const std::string name =
      doc.filePath.empty() ? doc.job.name : std::filesystem::path(doc.filePath).stem().string();
  return name + " - setup sheet";
}

}  // namespace

void drawSheetFooter(AppState&, PageCursor& c, std::int64_t pageCount,
                     std::string_view footerText) {
  PageDoc& doc = *c.doc;
  // On upright A4 the text sits at 285 and the rule at 281, both below the 273 where blocks must
  // end.
  const double y0 = c.pageHeight - 12;
  const double bandW = c.pageWidth - 2 * kSheetMargin;
  drawPageLine(doc, c.page, kSheetMargin, y0 - 4, c.pageWidth - kSheetMargin, y0 - 4, 0.2,
               kSheetRule, 0);
  if (!footerText.empty())
    drawPageText(doc, c.page, kSheetMargin, y0, footerText, 8, 0, kSheetMuted);
  const std::string pageText =
      "Page " + std::to_string(c.pageNumber) + " of " + std::to_string(pageCount);
  drawPageTextAligned(doc, c.page, kSheetMargin, y0, bandW, pageText, 8, paCentre, 0, kSheetMuted);
  drawPageTextAligned(doc, c.page, kSheetMargin, y0, bandW, std::string("Torlen ") + kTorlenVersion,
                      8, paRight, 0, kSheetMuted);
}

// Throws when no job is open; callers here catch runtime errors.
PageDocPtr buildSetupSheets(AppState& app) {
  if (!app.doc) throw ValueError("no open job");
  PageDocPtr doc = newPageDoc(pageFace(app, pfRegular), pageFace(app, pfBold));
  doc->italic = pageFace(app, pfOblique);
  doc->boldItalic = pageFace(app, pfBoldOblique);
  doc->mono = pageFace(app, pfMono);
  doc->title = documentTitle(app);
  doc->author = app.settings.companyName.empty() ? "Torlen" : app.settings.companyName;
  doc->subject = "CNC setup and tool sheets";

  const PaperSize size = sheetPageSize(app.settings);
  PageCursor c;
  c.doc = doc;
  c.pageWidth = size.width;
  c.pageHeight = size.height;
  const SheetOptions options = app.sheetOptions;
  for (const SheetSide& pair : sheetSidesToPrint(app)) {
    const std::vector<ToolpathPtr> toolpaths = sheetSideToolpaths(app, pair);
    // Set before any page of this side is started, because the page header prints the label.
    c.sheetLabel = sheetSideLabel(app, pair);
    if (options.setupSheet) drawSetupSheet(app, c, pair, toolpaths);
    if (options.toolSheet) {
      // The title has to change before the new page, whose header draws it.
      c.title = "Tool Sheet";
      newSheetPage(app, c);
      drawSheetSection(app, c, "Tools used by this job");
      drawToolSheet(app, c, toolpaths);
    }
  }
  // With no side to print, or both sheet options off, the document still gets one page with a
  // header, and that page carries no side label.
  c.sheetLabel.clear();
  if (doc->pages.empty()) {
    c.title = "Setup Sheet";
    newSheetPage(app, c);
  }
  const auto count = static_cast<std::int64_t>(doc->pages.size());
  // Page indices start at 0 and printed numbers at 1, so index 0 of three pages reads "Page 1 of
  // 3".
  for (std::int64_t j = 0; j < count; ++j) {
    PageCursor footer;
    footer.doc = doc;
    footer.page = j;
    footer.pageNumber = j + 1;
    footer.pageWidth = size.width;
    footer.pageHeight = size.height;
    drawSheetFooter(app, footer, count, app.settings.sheetFooter);
  }
  return doc;
}

void refreshSetupSheets(AppState& app) {
  // Built into a local first, so a failed build leaves the previous sheets and the window as they
  // were.
  PageDocPtr sheets;
  try {
    sheets = buildSetupSheets(app);
  } catch (const std::runtime_error& error) {
    showStatus(app, std::string("Setup sheets failed: ") + error.what());
    return;
  }
  app.setupSheets.pages = std::move(sheets);
  if (const UiWindowRef& window = app.setupSheets.window) {
    window->open = true;
    window->sized = false;
  }
}

void saveSheetsPdf(AppState& app, const std::string& path) {
  try {
    // Sheets built earlier are reused as they are, even if the job has changed since. Newly built
    // ones are kept even when writing the file then fails.
    if (!app.setupSheets.pages) app.setupSheets.pages = buildSetupSheets(app);
    const PageDoc& doc = *app.setupSheets.pages;
    // The PDF is complete in memory before the write starts, so a failed conversion does not touch
    // the file.
    writeFileAtomic(path, pageDocToPdf(doc));
    showStatus(app, "Saved " + std::filesystem::path(path).filename().string() + " (" +
                        std::to_string(doc.pages.size()) + " page(s))");
  } catch (const std::runtime_error& error) {
    showStatus(app, std::string("PDF failed: ") + error.what());
  }
}

}  // namespace torlen
