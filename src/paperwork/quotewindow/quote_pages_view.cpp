/*
 * Draws the preview of the laid-out pages, the options that shape them, and the window's footer
 * with Print, Save PDF and Close. The pages come from app.quotes.quotePages with sizes in mm;
 * previewZoom gives the pixels per mm, and pageTexture turns a page into a texture when it first
 * comes into view. These textures live in app.quotes and are dropped together once the pages or
 * the zoom differ. Options of the quote itself mark the frame as changed, while paper, orientation
 * and footer text are app settings and are saved at once.
 */
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "dialogs/common/common.h"
#include "document/document.h"
#include "gpu/gpu.h"
#include "gpu/gpu_errors.h"
#include "pages/print/print.h"
#include "pages/raster/raster.h"
#include "paperwork/quote_rates.h"
#include "paperwork/quotepages/quotepages.h"
#include "paperwork/quotewindow/quote_window_steps.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "simulation/pictures/pictures.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kPageMargin = 16;
constexpr double kChoiceLabel = 96;
// Pixels per mm at a UI scale of 1, in the order of the Zoom items; 0 means fit the width. The
// 100% item, 3.78, comes to about 96 pixels per inch (3.78 * 25.4).
constexpr double kZoomSteps[] = {0, 1.89, 2.83, 3.78, 5.67};

// A failed save is only reported: the new value stays in use in memory.
void settingsChanged(AppState& app) {
  const std::string failure = saveSettings(app);
  if (!failure.empty()) showStatus(app, "Settings could not be saved: " + failure);
}

// Every character that would make the name a path, or that a file name should not hold, as "-".
std::string fileNameSafe(std::string text) {
  // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
  // characters without the cast. "a/b" becomes "a-b".
  for (char& c : text)
    if (c == '/' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7f) c = '-';
  return text;
}

// Frees the textures and also clears the pages and zoom they were made for, so that the next
// pageTexture call starts afresh.
void dropPreviewTextures(QuoteWindowState& state) {
  for (const GpuTexture& texture : state.previewTextures)
    if (texture) freeGpuTexture(texture);
  state.previewTextures.clear();
  state.previewPages.reset();
  state.previewZoom = 0;
}

// The page as a texture at zoom pixels per mm, made once for these pages at this zoom.
GpuTexture pageTexture(AppState& app, const PageDoc& doc, std::int64_t page, double zoom) {
  QuoteWindowState& state = app.quotes;
  const std::shared_ptr<PageDoc> shown = state.quotePages;
  // The textures hold only for the same pages at the same zoom. The pages are remembered by a weak
  // pointer, which does not keep old ones alive and cannot mistake new pages at a reused address
  // for them. A document other than quotePages never matches, so it drops the textures on each
  // call.
  const bool same = shown.get() == &doc && state.previewPages.lock() == shown &&
                    std::abs(state.previewZoom - zoom) < 1e-9;
  if (!same) {
    dropPreviewTextures(state);
    if (shown.get() == &doc) state.previewPages = shown;
    state.previewZoom = zoom;
  }
  std::vector<GpuTexture>& textures = state.previewTextures;
  // One slot for each page, empty until that page is drawn. The reference taken below points into
  // this list, so assigning to it is what keeps the texture. A slot left empty by a failure is
  // tried again at the next draw.
  if (textures.size() < doc.pages.size()) textures.resize(doc.pages.size());
  GpuTexture& texture = textures[static_cast<std::size_t>(page)];
  if (texture) return texture;
  // Pixels per mm times 25.4 gives pixels per inch.
  const ImagePtr image = rasterizePage(doc, page, zoom * 25.4);
  if (!image || image->channels != 3) return nullptr;
  // Filled with 255 so that alpha is already opaque; the loop copies three bytes into each group
  // of four, and a pixel 10, 20, 30 becomes 10, 20, 30, 255.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image->width * image->height) * 4, 255);
  for (std::size_t i = 0, n = static_cast<std::size_t>(image->width * image->height); i < n; ++i)
    std::copy_n(image->pixels.begin() + static_cast<std::ptrdiff_t>(3 * i), 3,
                rgba.begin() + static_cast<std::ptrdiff_t>(4 * i));
  // Running out of GPU memory must not end the frame: the slot stays empty and the page shows as
  // blank paper.
  try {
    texture = newGpuTexture(image->width, image->height, tfRGBA8, std::as_bytes(std::span(rgba)),
                            true, true);
  } catch (const GpuMemoryError&) {
    texture = nullptr;
  }
  return texture;
}

}  // namespace

std::int64_t zoomChoice(double zoom, double scale) {
  const double z = zoom / scale;
  if (z <= 0) return 0;
  if (z < 2.5) return 1;
  if (z < 3.3) return 2;
  if (z < 4.5) return 3;
  return 4;
}

void pagesSection(QuoteFrame& f) {
  AppState& app = *f.app;
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  Settings& settings = app.settings;
  const double labelWidth = kChoiceLabel * f.s;
  std::int64_t detail = q.detail;
  static const std::vector<std::string> kDetails = {
      std::string(pricingDetailName(pdOnePrice)),
      std::string(pricingDetailName(pdMaterialMachiningLabour))};
  if (comboRow(ui, "Price shown as", detail, kDetails, 2, labelWidth) && detail != q.detail) {
    q.detail = static_cast<PricingDetail>(detail);
    f.changed = true;
  }
  if (tickBox(ui, "Drawings", q.showDrawings)) f.changed = true;
  if (tickBox(ui, "3D pictures", q.showRenders)) f.changed = true;
  // The last argument is true while Drawings is off, as toolpaths have nothing to be drawn on
  // then.
  if (tickBox(ui, "Toolpaths on the drawings", q.showToolpaths, !q.showDrawings)) f.changed = true;
  if (tickBox(ui, "Signature line", q.showSignature)) f.changed = true;
  if (tickBox(ui, "Cost breakdown for the shop", q.showBreakdown)) f.changed = true;

  // A stored value other than 1 is shown as A4.
  std::int64_t paper = settings.sheetPaper == 1 ? 1 : 0;
  static const std::vector<std::string> kPapers = {"A4", "Letter"};
  // Paper, orientation and footer go through settingsChanged and leave f.changed alone, because
  // the quote itself is not edited.
  if (comboRow(ui, "Paper", paper, kPapers, 2, labelWidth) && paper != settings.sheetPaper) {
    settings.sheetPaper = paper;
    settingsChanged(app);
  }
  std::int64_t orientation = settings.sheetLandscape ? 1 : 0;
  static const std::vector<std::string> kOrientations = {"Portrait", "Landscape"};
  if (comboRow(ui, "Orientation", orientation, kOrientations, 2, labelWidth) &&
      (orientation == 1) != settings.sheetLandscape) {
    settings.sheetLandscape = orientation == 1;
    settingsChanged(app);
  }
  if (quoteFieldRow("Footer", settings.quoting.footer, "e.g. Thank you for your business", f.form))
    settingsChanged(app);
  std::int64_t zoom = zoomChoice(app.quotes.pageZoom, f.s);
  static const std::vector<std::string> kZooms = {"Fit width", "50%", "75%", "100%", "150%"};
  // Stored with the UI scale included, so "150%" at scale 2 is kept as 11.34. The clamp keeps the
  // index inside kZoomSteps.
  if (comboRow(ui, "Zoom", zoom, kZooms, 5, labelWidth))
    app.quotes.pageZoom = f.s * kZoomSteps[std::clamp<std::int64_t>(zoom, 0, 4)];
  if (wideButton(ui, "Company settings...", bkNormal, icSettings)) openPreferences(app, true, 6);
  space(ui, 4 * f.s);
}

double previewZoom(const AppState& app, double areaWidth) {
  const QuoteWindowState& state = app.quotes;
  // A chosen zoom needs no pages; only fitting the width has to know a page's size.
  if (state.pageZoom > 0) return state.pageZoom;
  if (!state.quotePages || state.quotePages->pages.empty()) return 0;
  const double scale = app.ui ? app.ui->scale : 1;
  const double bar = (app.ui ? app.ui->theme.scrollBarWidth : 10) * scale;
  // The first page sets the fit, and the others are drawn at the same zoom.
  const double width = state.quotePages->pages.front().width;
  if (width <= 0) return 0;
  // An area 800 wide at scale 1, with a bar of 10 and a page of 210 mm, gives (800 - 10 - 32) /
  // 210, about 3.61. An area narrower than its margins gives 0, not a negative zoom.
  return std::max(0.0, (areaWidth - bar - 2 * kPageMargin * scale) / width);
}

void drawPageToScreen(AppState& app, const PageDoc& doc, std::int64_t page, const UiRect& rect,
                      double zoom) {
  if (!app.ui || page < 0 || page >= std::ssize(doc.pages) || zoom <= 0) return;
  Renderer2D& r = *app.ui->renderer;
  // White goes down first, so a page whose texture could not be made still looks like a sheet.
  fillRect(r, rect, Color{1, 1, 1, 1});
  if (const GpuTexture texture = pageTexture(app, doc, page, zoom))
    drawTexture(r, texture, rect, Color{1, 1, 1, 1}, 0, 0, 1, 1);
}

void drawQuotePagesView(AppState& app, const UiRect& rect) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const UiRect inner = beginScroll(ui, "quotepages", rect, ui.theme.panelFill, false);
  QuoteWindowState& state = app.quotes;
  // A pointer of its own keeps these pages alive until the loop is done.
  const PageDocPtr pages = state.quotePages;
  if (pages && !pages->pages.empty()) {
    const double m = kPageMargin * s;
    const double bar = ui.theme.scrollBarWidth * s;
    const double z = previewZoom(app, rect.w);
    double y = cursorY(ui) + m;
    for (std::size_t i = 0; i < pages->pages.size(); ++i) {
      const DocPage& page = pages->pages[i];
      const double w = page.width * z, h = page.height * z;
      // Centred in the space left of the scroll bar; a page too wide for that starts at the margin
      // and runs out to the right.
      const double x = rect.x + std::max(m, (rect.w - bar - w) / 2);
      const UiRect onScreen{x, y, w, h};
      // Pages out of view are skipped, which also means that no texture is made for them until
      // they are scrolled to.
      if (y + h >= inner.y && y <= inner.y + inner.h) {
        Color shadow = ui.theme.shadowColor;
        shadow.a = 0.25f;
        drawShadow(*ui.renderer, onScreen, 0, 10 * s, shadow);
        drawPageToScreen(app, *pages, static_cast<std::int64_t>(i), onScreen, z);
      }
      // Noted for skipped pages too, or the scroll range would end at the last page in view.
      noteContentBottom(ui, y + h + m);
      y += h + m;
    }
  } else if (!state.layoutFailure.empty()) {
    // Reached only without pages; when older pages are still shown, the footer carries the
    // failure.
    paragraph(ui, state.layoutFailure, true, 0, {});
  }
  endScroll(ui, "quotepages");
}

// The first text that applies wins: printing, then picture progress while there are pages, then a
// failed layout, then the general hint.
std::string quoteFooterText(AppState& app) {
  const std::string printing = printHint();
  if (!printing.empty()) return printing;
  const std::string pictures = pictureStatusText(app);
  if (!pictures.empty() && app.quotes.quotePages && !app.quotes.quotePages->pages.empty())
    return pictures;
  if (!app.quotes.layoutFailure.empty()) return app.quotes.layoutFailure;
  if (invoiceShown(app))
    return "The invoice is saved with its quote. Print it, or save it as a PDF to send.";
  return "Quotes are saved with the project. Print one, or save it as a PDF to send.";
}

std::string quotePdfName(AppState& app) {
  std::string name = fileNameSafe(projectLabel(app));
  if (!app.doc || app.doc->quotes.empty()) return name + ".pdf";
  const bool invoice = invoiceShown(app);
  // Relies on selectedQuote being in range, which drawQuoteWindow sees to before it draws the
  // footer.
  const Quote& q = app.doc->quotes[static_cast<std::size_t>(app.quotes.selectedQuote)];
  const std::string number = invoice ? q.invoice.number : q.number;
  name += invoice ? " invoice" : " quote";
  // The number is free text, so it is cleaned like the label: label "a/b" and number "Q/7" give
  // "a-b quote Q-7.pdf".
  if (!number.empty()) name += " " + fileNameSafe(number);
  return name + ".pdf";
}

void quoteWindowFooter(AppState& app, bool narrow) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const bool ready = quotePagesReady(app);
  windowFooter(ui);
  // A narrow window has room for the three buttons only, so the text is left out.
  if (narrow) {
    row(ui, rowPx(ui), {-1, -1, -1});
  } else {
    row(ui, rowPx(ui), {-1, 100 * s, 120 * s, 90 * s});
    label(ui, quoteFooterText(app), 0, 0, true, false, {});
  }
  // The presses are collected first and acted on after endRow, so the row is closed before
  // printing or a file dialog starts. Print also waits for a running print job to end.
  const bool print = button(ui, "Print...", bkPrimary, icPrint, 0, isPrinting(app) || !ready);
  const bool save = button(ui, "Save PDF...", bkNormal, icSave, 0, !ready);
  const bool close = button(ui, "Close", bkNormal, icNone, 0);
  endRow(ui);
  if (print) startPrinting(app, pkQuote, app.quotes.quotePages);
  if (save) {
    const bool invoice = invoiceShown(app);
    const std::string types[] = {".pdf"};
    chooseSaveFile(app, invoice ? foSaveInvoicePdf : foSaveQuotePdf, types, quotePdfName(app), "");
  }
  // Only clears the flag: this frame is still drawn to its end, and drawQuoteWindow returns early
  // from the next one on.
  if (close) app.quotes.window->open = false;
}

}  // namespace torlen
