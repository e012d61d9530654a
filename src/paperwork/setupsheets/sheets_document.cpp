/*
 * Builds the printed sheets of the open job as one page document and writes it as a PDF.
 * buildSetupSheets sends a single cursor through each sheet side, then the notes, and adds the
 * footers last because they need the page count. refreshSetupSheets and saveSheetsPdf share the
 * built document in app.setupSheets, where notesPageImage also keeps the pictures it has read.
 */
#include "paperwork/setupsheets/sheets_document.h"

#include <algorithm>
#include <filesystem>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/utf8.h"
#include "base/version.h"
#include "document/document.h"
#include "document/sheets.h"
#include "fonts/atlas/glyph_atlas.h"
#include "pages/pdf/pdf.h"
#include "pages/richpage/richpage.h"
#include "richtext/richdoc/richdoc.h"
#include "paperwork/notes/notes.h"
#include "paperwork/pagekit/pagekit.h"
#include "paperwork/setupsheets/setupsheets.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

FontPtr pageFace(AppState& app, PageFontStyle style) {
  const GlyphAtlasPtr atlas = loadPageFonts(app, style);
  return atlas ? atlas->font : nullptr;
}

constexpr double kNotesSize = 9.5;  // points

// A project saved as "jobs/bracket.ext" gives "bracket"; one without a file goes by its job name.
std::string projectName(const Document& doc) {
  return doc.filePath.empty() ? doc.job.name : std::filesystem::path(doc.filePath).stem().string();
}

std::string documentTitle(const AppState& app) { return projectName(*app.doc) + " - setup sheet"; }

// Notes of white space alone count as none, so they do not produce a page with an empty body.
bool holdsText(std::string_view notes) { return !trimUnicodeSpace(notes).empty(); }

// The notes' own picture sizes, shrunk (keeping their shape) to fit a page body of that size.
RichMetrics notesMetrics(const PageCursor& c, const PageImageSource& images) {
  RichMetrics metrics = pageRichMetrics(c.doc, images, kNotesSize);
  const double maxW = c.pageWidth - 2 * kSheetMargin;
  const double maxH = c.pageHeight - kSheetBottomSpace - kSheetBodyTop;
  // The original size function is moved into the new one, which calls it and then shrinks the
  // result. The capture is made before the assignment, so the original is not lost.
  metrics.imageSizeOf = [sizeOf = std::move(metrics.imageSizeOf), maxW,
                         maxH](std::string_view ref) {
    auto [w, h] = sizeOf(ref);
    // A picture without a size is passed on as it is, which also avoids dividing by zero.
    if (w > 0 && h > 0) {
      // The 1.0 keeps small pictures from being enlarged. With maxW 170, a picture 340 wide and
      // 100 high gets 0.5 and becomes 170 by 50, provided the height fits.
      const double fit = std::min({1.0, maxW / w, maxH / h});
      w *= fit;
      h *= fit;
    }
    return std::pair(w, h);
  };
  return metrics;
}

}  // namespace

// The three texts share one line, 12 above the page's bottom edge, with the rule 4 above them. The
// centred and right-hand texts are aligned within the band between the margins.
void drawSheetFooter(AppState&, PageCursor& c, std::int64_t pageCount,
                     std::string_view footerText) {
  PageDoc& doc = *c.doc;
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

// Call it once, after the last page has been added: the count is taken here, and a second call
// would draw over the first footers. Each page gets a cursor of its own, so the caller's is not
// moved.
void drawSheetFooters(AppState& app, const PageDocPtr& doc, double pageWidth, double pageHeight,
                      std::string_view footerText) {
  const auto count = static_cast<std::int64_t>(doc->pages.size());
  for (std::int64_t j = 0; j < count; ++j) {
    PageCursor footer;
    footer.doc = doc;
    footer.page = j;
    footer.pageNumber = j + 1;
    footer.pageWidth = pageWidth;
    footer.pageHeight = pageHeight;
    drawSheetFooter(app, footer, count, footerText);
  }
}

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
  // Taken as a copy, so the whole document follows one set of choices.
  const SheetOptions options = app.sheetOptions;
  const std::vector<SheetSide> pairs = sheetSidesToPrint(app);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const SheetSide pair = pairs[i];
    const std::vector<ToolpathPtr> toolpaths = sheetSideToolpaths(app, pair);
    // Label and title are set before the pages they belong to are started.
    c.sheetLabel = sheetSideLabel(app, pair);
    if (options.setupSheet) drawSetupSheet(app, c, pair, toolpaths);
    if (options.toolSheet) {
      c.title = "Tool Sheet";
      newSheetPage(app, c);
      drawSheetSection(app, c, "Tools used by this job");
      drawToolSheet(app, c, toolpaths);
    }
    if (!options.projectNotes) continue;
    // Notes belong to the sheet, not the side, so they follow its last printed side. For sheet 0
    // top, sheet 0 bottom and sheet 1 top they come after the second and third pair. This relies
    // on the sides of a sheet standing next to each other in pairs.
    const bool lastSide = i + 1 == pairs.size() || pairs[i + 1].sheet != pair.sheet;
    const std::string notes = sheetNote(*app.doc, pair.sheet);
    if (lastSide && holdsText(notes)) {
      c.title = "Sheet Notes";
      c.sheetLabel = sheetName(*app.doc, pair.sheet);
      newSheetPage(app, c);
      drawNotesPages(app, c, notes);
    }
  }
  // Project notes belong to no single sheet, so the last sheet's label must not carry over to
  // them.
  c.sheetLabel.clear();
  if (options.projectNotes && holdsText(app.doc->notes)) {
    c.title = "Project Notes";
    newSheetPage(app, c);
    drawNotesPages(app, c, app.doc->notes);
  }
  // With every choice off, or nothing to print, the document still gets one page.
  if (doc->pages.empty()) {
    c.title = "Setup Sheet";
    newSheetPage(app, c);
  }
  drawSheetFooters(app, doc, size.width, size.height, app.settings.sheetFooter);
  return doc;
}

// The text is laid out once at the width between the margins and then placed line by line, so page
// breaks fall between lines and do not change the wrapping.
void drawNotesPages(AppState& app, PageCursor& c, std::string_view markdown) {
  const RichDocRef notes = richDocFromMarkdown(markdown);
  // The same source serves measuring and drawing, and notesPageImage remembers each picture, so it
  // is loaded once for both.
  const PageImageSource images = [&app](std::string_view ref) { return notesPageImage(app, ref); };
  const RichMetrics metrics = notesMetrics(c, images);
  RichLayout layout;
  layoutRichText(*notes, metrics, c.pageWidth - 2 * kSheetMargin, {}, layout);
  for (const RichLine& line : layout.lines) {
    // A page whose body is still empty takes the line whatever its height.
    if (sheetBlockNeedsPage(c, c.y + line.height)) newSheetPage(app, c);
    for (const RichItem& item : line.items) drawRichRunOnPage(c, item, kSheetMargin, c.y, images);
    addRichLineLinks(c, *notes, line, kSheetMargin, c.y, {});
    c.y += line.height;
  }
}

PageImage notesPageImage(AppState& app, std::string_view reference) {
  const std::string key = imageKey(app, reference);
  if (key.empty()) return nullptr;
  auto& table = app.setupSheets.notesPictures;
  if (const auto found = table.find(key); found != table.end()) return found->second;
  const RgbaImage pixels = loadRefImage(app, reference);
  // A picture that cannot be loaded stays null and is stored as well, so later builds do not try
  // to read it again.
  PageImage image;
  if (pixels.width > 0 && pixels.height > 0)
    image = newPageImage(pixels.width, pixels.height, pixels.pixels);
  table.emplace(key, image);
  return image;
}

std::string sheetsPdfName(const AppState& app) {
  std::string name = (app.doc ? projectName(*app.doc) : std::string()) + " sheets.pdf";
  // "A/B" becomes "A-B". The cast matters where char is signed: bytes of UTF-8 letters would be
  // negative there and be replaced as control characters.
  for (char& ch : name)
    if (ch == '/' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '-';
  return name;
}

void refreshSetupSheets(AppState& app) {
  // Built into a local first, so that a failure leaves the last sheets and the window untouched.
  PageDocPtr sheets;
  try {
    sheets = buildSetupSheets(app);
  } catch (const std::exception& error) {
    showStatus(app, std::string("Setup sheets failed: ") + error.what());
    return;
  }
  SetupSheetsState& st = app.setupSheets;
  st.sheetsDoc = std::move(sheets);
  st.buildFailed = false;
  st.buildError.clear();
  // A narrow window shows either the choices or the pages; this makes it open on the choices.
  st.sheetsView.showPages = false;
  if (const UiWindowRef& window = st.sheetsWindow) {
    window->open = true;
    window->sized = false;
  }
}

void saveSheetsPdf(AppState& app, const std::string& path) {
  try {
    // Sheets already built are written as they stand, so the file holds the pages that the preview
    // shows.
    if (!app.setupSheets.sheetsDoc) app.setupSheets.sheetsDoc = buildSetupSheets(app);
    const PageDoc& doc = *app.setupSheets.sheetsDoc;
    // The PDF is complete in memory before the file is touched, so a failed conversion writes
    // nothing.
    writeFileAtomic(path, pageDocToPdf(doc));
    showStatus(app, "Saved " + std::filesystem::path(path).filename().string() + " (" +
                        std::to_string(doc.pages.size()) + " page(s))");
  } catch (const std::runtime_error& error) {
    showStatus(app, std::string("PDF failed: ") + error.what());
  }
}

}  // namespace torlen
