/*
 * Places a drawing and a 3D picture of each sheet side in a quote, side by side on a landscape
 * page and stacked on a portrait one. Asking for pictures and drawing them are separate steps that
 * walk the same list of sides, so what is requested matches what is placed. That list comes from
 * the job snapshot in the quote, limited to sheets the open document still has. A picture that is
 * not ready leaves a message in its frame.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "document/units.h"
#include "paperwork/pagekit/job_layout.h"
#include "paperwork/quotepages/quotepages.h"
#include "simulation/pictures/pictures.h"
#include "state/app_state.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

// Matches the stored index, not the position, because the snapshot can leave out sheets without
// work. The result points into the quote's own sheet list.
const QuoteSheet* snapshotSheet(const Quote& quote, std::int64_t index) {
  for (const QuoteSheet& sheet : quote.job.sheets)
    if (sheet.index == index) return &sheet;
  return nullptr;
}

std::string drawingCaption(const AppState& app, const QuoteSheet& sheet) {
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  return "Drawing  \u00b7  " + formatNumber(toUserUnits(job, sheet.width), 1) + " x " +
         formatLength(job, sheet.height, 1);
}

// The picture's frame at (x, y): the image scaled into it with 2 mm to spare, or a line saying
// why there is none, and the caption under it.
void drawPictureBox(const AppState& app, PageCursor& cursor, const std::string& key, double x,
                    double y, double w, double t) {
  PageDoc& doc = *cursor.doc;
  drawPageRect(doc, cursor.page, x, y, w, t, false, kSheetRule, 0.25);
  const double k = t - kLayoutCaptionBand;
  const PageImage image = key.empty() ? nullptr : pictureFor(app, key);
  if (image && image->width > 0 && image->height > 0) {
    const auto iw = static_cast<double>(image->width);
    const auto ih = static_cast<double>(image->height);
    // The smaller ratio keeps the whole image inside. With w = 100, k = 60 and an 800 x 400 image
    // the ratios are 0.14 and 0.12, so it is drawn 96 x 48, offset by 2 across and 6 down.
    const double s = std::min((k - 4) / ih, (w - 4) / iw);
    drawPageImage(doc, cursor.page, image, x + (w - iw * s) / 2, y + (k - ih * s) / 2, iw * s,
                  ih * s);
  } else {
    // A settled key without a usable image counts as failed; an unsettled one is still being
    // worked on.
    const bool failed = key.empty() || pictureSettled(app, key);
    drawPageTextAligned(doc, cursor.page, x, y + k / 2, w,
                        failed ? "The 3D picture could not be made on this device."
                               : "The 3D picture is being made...",
                        9, paCentre, 2, kSheetMuted);
  }
  drawPageLine(doc, cursor.page, x, y + k, x + w, y + k, 0.15, kSheetRule, 0);
  drawPageText(doc, cursor.page, x + 2.5, y + k + 5, "3D picture of the part as machined", 7.5, 0,
               kSheetMuted);
}

}  // namespace

std::vector<SheetSide> pictureSides(const AppState& app, const Quote& quote) {
  std::vector<SheetSide> sides;
  if (!app.doc) return sides;
  const Document& doc = *app.doc;
  const std::int64_t sheetCount = std::max<std::int64_t>(1, std::ssize(doc.sheetNames));
  for (const QuoteSheet& sheet : quote.job.sheets) {
    if (sheet.index < 0 || sheet.index >= sheetCount) continue;
    // Side 1 needs machining time of its own. Seconds of {0, 40} give side 1 alone, {30, 40} give
    // both, and a sheet with no time at all still gives side 0.
    if (doc.job.doubleSided && sheet.seconds[1] > 0) {
      if (sheet.seconds[0] > 0) sides.push_back({sheet.index, 0});
      sides.push_back({sheet.index, 1});
    } else {
      sides.push_back({sheet.index, 0});
    }
  }
  return sides;
}

void requestPartPictures(AppState& app, const Quote& quote) {
  const bool invoiceShown = quote.invoiced && app.quotes.showInvoice;
  std::vector<std::pair<std::int64_t, std::int64_t>> wanted;
  // An invoice on show can turn the pictures off. The list is then empty but is still handed on
  // below.
  if (quote.showRenders && !(invoiceShown && !quote.invoice.showPictures))
    for (const SheetSide& side : pictureSides(app, quote))
      wanted.emplace_back(side.sheet, side.side);
  setWantedPictures(app, wanted);
}

void drawPartPictures(AppState& app, PageCursor& cursor, const Quote& quote,
                      std::string_view title) {
  if (!quote.showDrawings && !quote.showRenders) return;
  const double pageW = cursor.pageWidth;
  const double pageH = cursor.pageHeight;
  const bool landscape = pageW > pageH;
  const double bottom = sheetBottomLimit(cursor);
  const double space = bottom - kSheetBodyTop - 16;
  bool first = true;
  for (const SheetSide& side : pictureSides(app, quote)) {
    const QuoteSheet* sheet = snapshotSheet(quote, side.sheet);
    if (!sheet) continue;
    const std::string key = quote.showRenders ? pictureKey(app, side.sheet, side.side) : "";
    if (quote.showRenders && !quote.showDrawings && key.empty()) continue;
    const bool showPicture = quote.showRenders && !key.empty();
    const bool paired = quote.showDrawings && showPicture;

    // In portrait a pair must share the height: with space = 240, t is 116 and the pair needs 2 *
    // 116 + 6 = 238.
    const double t = landscape ? space : space * 0.5 - 4;
    const double needed = landscape || !paired ? t : 2 * t + 6;
    // The first page is opened only once there is a side to draw, so a quote with nothing to show
    // adds no page.
    if (first) {
      cursor.title = std::string(title);
      newSheetPage(app, cursor);
      first = false;
    } else if (cursor.y + needed + 14 > bottom) {
      newSheetPage(app, cursor);
    }

    std::string heading = sheetSideLabel(app, side);
    if (!heading.empty()) heading += "  \u00b7  ";
    drawSheetSection(app, cursor, heading + sheetSizeText(app, *sheet));

    const double w =
        paired && landscape ? (pageW - 2 * kSheetMargin - 6) / 2 : pageW - 2 * kSheetMargin;
    double e = cursor.y;
    double f = kSheetMargin;
    if (quote.showDrawings) {
      const std::vector<ToolpathPtr> toolpaths =
          quote.showToolpaths ? sheetSideToolpaths(app, side) : std::vector<ToolpathPtr>{};
      drawJobLayoutAt(app, cursor, side, toolpaths, kSheetMargin, e, w, t, quote.showToolpaths,
                      drawingCaption(app, *sheet));
      // Beside the drawing the picture keeps the same y and moves right; otherwise it goes below.
      if (paired && landscape)
        f = kSheetMargin + w + 6;
      else
        e += t + 6;
    }
    if (showPicture) {
      drawPictureBox(app, cursor, key, f, e, w, t);
      e += t + 6;
    }
    cursor.y = paired && landscape ? cursor.y + t + 6 : e;
  }
}

}  // namespace torlen
