/*
 * Runs the Print Manual window and the UI side of the manual build: it posts jobs to the worker,
 * shows their progress and passes on what comes back. The window draws its preview from manualDoc
 * and shows progress while that is null. pollManualJobs has to be called regularly, because it
 * takes the results and clears the flags and counts that mark work as outstanding. It sorts
 * results by kind, output path and request number into a loaded book, preview pages, a saved PDF
 * or the file for the printer.
 */
#include "help/printmanual/printmanual.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "base/file_io.h"
#include "dialogs/common/common.h"
#include "gpu/gpu.h"
#include "help/viewer/viewer.h"
#include "pages/print/print.h"
#include "pages/raster/raster.h"
#include "platform/platform.h"
#include "paperwork/pagekit/pagekit.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The order must match ManualJob::fonts: regular, bold, italic, bold italic, mono.
constexpr const char* kFontFiles[5] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                       "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf",
                                       "DejaVuSansMono.ttf"};
// Pixels per mm at UI scale 1 of the zoom choices after "Fit width".
constexpr double kZoomScales[3] = {1.89, 2.83, 3.78};

// The print hand-off waits for the worker's PDF.
bool printHandOffWaits(const AppState& app) {
  const PrintState& p = app.print;
  // Waiting ends with either outcome, since pollManualJobs sets manualReady on success and
  // manualError on failure.
  return !p.manualPdfPath.empty() && !p.manualReady && p.manualError.empty();
}

// Drops the current pages at once, so the window changes to the progress view. The raised request
// number makes pollManualJobs ignore the result of any earlier layout, such as one for the
// previous paper size.
void requestLayout(AppState& app) {
  PrintedManualState& m = app.printedManual;
  m.manualDoc = nullptr;
  m.manualPreparing = true;
  m.manualRequestCount += 1;
  ManualJob job = makeManualJob(app, "");
  job.requestNumber = m.manualRequestCount;
  postManualJob(job);
}

void closeDialog(AppState& app) {
  if (app.printedManual.window) app.printedManual.window->open = false;
}

void openDialog(AppState& app) {
  UiWindow& w = *app.printedManual.window;
  w.open = true;
  w.sized = false;
  // Opening lays the manual out afresh unless a layout is already on its way, in which case that
  // one is used.
  if (!app.printedManual.manualPreparing) requestLayout(app);
  app.redrawRequest = true;
}

// The total must be above 0, which pollManualJobs checks first. The division drops the fraction: 7
// of 30 gives 23%.
std::string percentOf(const ManualProgress& progress) {
  return std::to_string(progress.done * 100 / progress.total) + "%";
}

// The zoom choice shown for a stored scale.
std::int64_t zoomChoice(double zoom, double scale) {
  // Stored zooms include the UI scale, so it is divided out first. At scale 2 the 75% choice is
  // stored as 5.66, comes back as 2.83 and falls between 2.5 and 3.3. The limits lie between the
  // values of kZoomScales, so rounding cannot pick a neighbour.
  const double z = zoom / scale;
  if (z <= 0) return 0;
  if (z < 2.5) return 1;
  if (z < 3.3) return 2;
  return 3;
}

void layoutProgressView(AppState& app, const UiRect& p) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  fillRect(*ui.renderer, p, ui.theme.disabledFill);
  const ManualProgress progress = manualProgress();
  const double pw = std::max(0.0, std::min(360 * s, p.w - 48 * s));
  beginArea(ui, UiRect{p.x + (p.w - pw) * 0.5, p.y + p.h * 0.4, pw, 3 * rowPx(ui)});
  // Until the worker has set a total there is nothing to divide by, and a moving bar without
  // numbers is shown instead.
  if (progress.kind == kManualBuild && progress.total > 0) {
    const std::int64_t t = progress.total;
    label(ui,
          "Laying out the manual: chapter " + std::to_string(std::min(progress.done + 1, t)) +
              " of " + std::to_string(t),
          0, 0, false, false, {});
    progressBar(ui, static_cast<double>(progress.done) / static_cast<double>(t), "");
  } else {
    label(ui, "Laying out the manual...", 0, 0, false, false, {});
    progressBar(ui, std::fmod(0.7 * ui.time, 1.0), "");
  }
  endArea(ui);
  // Asks for another frame, because the progress changes on the worker thread without any user
  // input.
  ui.needsFrame = true;
}

// The texture of a page at z pixels per mm, made when missing; at most one is made a frame.
const GpuTexture* previewTexture(AppState& app, const PageDoc& doc, std::size_t page, double z,
                                 bool& madeOne) {
  std::vector<ManualPreviewPage>& previews = app.printedManual.previews;
  // Keeps one slot per page; a document with another page count starts with empty slots.
  if (previews.size() != doc.pages.size()) previews.assign(doc.pages.size(), {});
  ManualPreviewPage& entry = previews[page];
  if (entry.texture && entry.doc == &doc && entry.scale == z) return &entry.texture;
  if (madeOne) {
    app.ui->needsFrame = true;
    // Once this frame's page has been made, a texture of the same document at the old zoom is
    // shown stretched until its turn comes. Without one the page stays a white sheet for now.
    return entry.texture && entry.doc == &doc ? &entry.texture : nullptr;
  }
  madeOne = true;
  try {
    // Converts pixels per mm to dots per inch: 3.78 * 25.4 is about 96.
    const ImagePtr image = rasterizePage(doc, static_cast<std::int64_t>(page), z * 25.4);
    const auto count = static_cast<std::size_t>(image->width * image->height);
    Bytes rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
      // The raster is read as three bytes per pixel and widened to four, with full alpha, for the
      // RGBA texture.
      rgba[i * 4] = image->pixels[i * 3];
      rgba[i * 4 + 1] = image->pixels[i * 3 + 1];
      rgba[i * 4 + 2] = image->pixels[i * 3 + 2];
      rgba[i * 4 + 3] = 255;
    }
    entry.texture = newGpuTexture(image->width, image->height, tfRGBA8,
                                  std::as_bytes(std::span<const std::uint8_t>(rgba)), true, true);
    entry.doc = &doc;
    entry.scale = z;
  } catch (const std::exception&) {
    entry = {};
  }
  return entry.texture ? &entry.texture : nullptr;
}

void drawPreview(AppState& app, const PageDoc& doc, const UiRect& p) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const double sb = ui.theme.scrollBarWidth * s;
  double z = app.printedManual.manualZoom;
  // A stored zoom of 0 means fit to width, worked out from the first page. In a panel 674 wide at
  // scale 1 with a 12 pixel scroll bar, (674 - 12 - 32) / 210 gives 3 pixels per mm.
  if (z <= 0 && !doc.pages.empty()) z = (p.w - sb - 2 * 16 * s) / doc.pages.front().width;
  // Keeps the scale positive when the panel is narrower than its margins or the document has no
  // pages.
  z = std::max(z, 0.1);
  const UiRect area = beginScroll(ui, "manualpages", p, ui.theme.disabledFill, false);
  const double top = cursorY(ui);
  double y = top + 16 * s;
  bool madeOne = false;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    const DocPage& page = doc.pages[i];
    const double w = z * page.width, h = z * page.height;
    const UiRect rect{std::round(p.x + std::max(16 * s, (p.w - sb - w) / 2)), std::round(y),
                      std::round(w), std::round(h)};
    // Only pages that touch the visible area ask for a texture, so a long manual is not rasterized
    // as a whole.
    if (rect.y + rect.h >= area.y && rect.y <= area.y + area.h) {
      Color shadow = ui.theme.shadowColor;
      shadow.a = 0.25f;
      drawShadow(r, rect, 0, 10 * s, shadow);
      fillRect(r, rect, Color{1, 1, 1, 1});
      if (const GpuTexture* texture = previewTexture(app, doc, i, z, madeOne))
        drawTexture(r, *texture, rect, Color{1, 1, 1, 1}, 0, 0, 1, 1);
    }
    // Adds the unrounded height, so the rounding of each sheet does not build up over many pages.
    y += h + 16 * s;
  }
  setCursorY(ui, y);
  noteContentBottom(ui, y);
  endScroll(ui, "manualpages");
}

}  // namespace

// Reads the fonts here and sends their bytes along, so the worker needs no access to the
// application state. The request number stays 0; requestLayout sets its own afterwards.
ManualJob makeManualJob(AppState& app, const std::string& outputPath) {
  ManualJob job;
  job.kind = kManualBuild;
  const std::filesystem::path fonts = std::filesystem::path(app.assetsDir) / "fonts";
  for (std::size_t i = 0; i < job.fonts.size(); ++i) {
    try {
      job.fonts[i] = readWholeFile(fonts / kFontFiles[i]);
    } catch (const std::exception&) {
      job.fonts[i].clear();  // the worker stands another face in for it
    }
  }
  const PaperSize paper = portraitPaperSize(app.settings);
  job.pageWidth = paper.width;
  job.pageHeight = paper.height;
  job.coverPath = (std::filesystem::path(app.assetsDir) / "icon.png").string();
  job.version = kManualVersion;
  job.outputPath = outputPath;
  job.requestNumber = 0;
  return job;
}

void openPrintManual(AppState& app) { openDialog(app); }

void openPrintManualFromHelp(AppState& app) {
  openDialog(app);
  if (app.settings.helpPlace != 1 && app.window) bringToFront(*app.window);
  app.redrawRequest = true;
}

void saveManualPdf(AppState& app, const std::string& path) {
  // Counts saves rather than setting a flag, since several files can be queued and each gets its
  // own result.
  app.printedManual.manualSaves += 1;
  showStatus(app, "Saving the manual as a PDF...");
  postManualJob(makeManualJob(app, path));
  app.redrawRequest = true;
}

bool manualWorkOutstanding(const AppState& app) {
  const PrintedManualState& m = app.printedManual;
  return app.helpViewer.helpLoading || m.manualPreparing || m.manualSaves > 0 ||
         app.print.manualPending || printHandOffWaits(app);
}

void pollManualJobs(AppState& app) {
  PrintedManualState& m = app.printedManual;
  PrintState& print = app.print;
  // The print job is posted before the early return below, so that this same call already counts
  // the hand-off as waiting.
  if (print.manualPending) {
    print.manualPending = false;
    postManualJob(makeManualJob(app, print.manualPdfPath));
  }
  // Remembered before the results are handled, because the loop may end the wait by setting
  // manualReady or manualError.
  const bool handOffWaited = printHandOffWaits(app);
  if (!(app.helpViewer.helpLoading || m.manualPreparing || m.manualSaves > 0 || handOffWaited))
    return;
  app.redrawRequest = true;
  for (ManualResult& result : takeManualResults()) {
    if (result.kind == kManualLoadBook) {
      if (result.book && result.error.empty())
        installHelpBook(app, std::move(result.book));
      else
        installHelpBook(app, loadHelpBook());
    } else if (result.outputPath.empty()) {
      // The skipped result leaves manualPreparing set, since the newer layout is still to come.
      if (result.requestNumber != m.manualRequestCount) continue;  // an older layout
      m.manualPreparing = false;
      if (result.error.empty()) {
        m.manualDoc = std::move(result.doc);
      } else {
        showStatus(app, "Could not lay out the manual: " + result.error);
        // Closing the window also stops a retry: with no pages and no layout under way,
        // printManualWindow would otherwise request the same failing layout again in the next
        // frame.
        closeDialog(app);
      }
    } else if (result.outputPath != print.manualPdfPath) {
      // A path other than the printer's file belongs to a save by the user. The count is held at 0
      // or above.
      m.manualSaves = std::max<std::int64_t>(0, m.manualSaves - 1);
      if (result.error.empty())
        showStatus(app, "Saved " + std::filesystem::path(result.outputPath).filename().string() +
                            " (" + std::to_string(result.pageCount) + " pages)");
      else
        showStatus(app, "PDF failed: " + result.error);
    } else if (!result.error.empty()) {
      print.manualError = result.error;
    } else {
      print.manualReady = true;
    }
  }
  if (m.manualSaves > 0 || handOffWaited) {
    const ManualProgress progress = manualProgress();
    if (progress.kind == kManualBuild && progress.total > 0)
      showStatus(app, std::string(m.manualSaves > 0 ? "Saving the manual as a PDF... "
                                                    : "Preparing the manual for the printer... ") +
                          percentOf(progress));
  }
}

// Blocks the calling thread and polls by itself, as the outstanding flags change only when results
// are taken. It may return at the time limit with work still open, so callers that need to know
// must ask manualWorkOutstanding again.
void waitForManualWork(AppState& app, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (manualWorkOutstanding(app)) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
      return;
    pollManualJobs(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void printManualWindow(AppState& app) {
  PrintedManualState& m = app.printedManual;
  if (!app.ui || !m.window || !m.window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (m.window->footerHeight <= 0) m.window->footerHeight = rowPx(ui) + 2 * gapPx(ui);
  if (!beginWindow(ui, "manual", "Print Manual", m.window, 900 * s, 720 * s, false, true, true,
                   false))
    return;
  ui.labelContext = "manual";
  const UiRect c = windowContentRect(ui);
  // The limit grows with the UI scale: 560 pixels at scale 1, 840 at 1.5. Below it the options
  // take the full width and the preview moves underneath them.
  const bool narrow = c.w < 560 * s;
  const double cw = narrow ? c.w : 200 * s;

  beginArea(ui, UiRect{c.x, c.y, cw, c.h});
  heading(ui, "Manual");
  std::int64_t paper = app.settings.sheetPaper == 1 ? 1 : 0;
  const bool paperChanged = comboRow(ui, "Paper", paper, {"A4", "Letter"}, 2, 60 * s);
  std::int64_t zoom = zoomChoice(m.manualZoom, s);
  if (comboRow(ui, "Zoom", zoom, {"Fit width", "50%", "75%", "100%"}, 4, 60 * s))
    m.manualZoom = zoom <= 0 ? 0 : s * kZoomScales[zoom - 1];
  if (m.manualDoc)
    label(ui, std::to_string(m.manualDoc->pages.size()) + " pages", 0, 0, true, false, {});
  if (!narrow) {
    space(ui, 6 * s);
    paragraph(ui,
              "The contents and the links between topics work in the PDF, and its side bar lists "
              "the chapters.",
              true, 0, {});
  }
  const LayoutArea options = endArea(ui);
  const double optionsEnd = narrow ? options.usedBottom : c.y;

  if (paperChanged) {
    // The setting must change before the request, because makeManualJob takes the page size from
    // it. A layout for the old paper that is still running is dropped by its number.
    app.settings.sheetPaper = paper;
    requestLayout(app);
    saveSettings(app);
  } else if (!m.manualDoc && !m.manualPreparing) {
    requestLayout(app);
  }

  const UiRect p = narrow ? UiRect{c.x, optionsEnd, c.w, std::max(0.0, c.y + c.h - optionsEnd)}
                          : UiRect{c.x + cw + 12 * s, c.y, std::max(0.0, c.w - cw - 12 * s), c.h};
  if (m.manualDoc)
    drawPreview(app, *m.manualDoc, p);
  else
    layoutProgressView(app, p);

  windowFooter(ui);
  if (narrow) {
    row(ui, rowPx(ui), {-1, -1, -1});
  } else {
    row(ui, rowPx(ui), {-1, 100 * s, 120 * s, 90 * s});
    const std::string hint = printHint();
    label(ui, hint.empty() ? "Print the manual, or save it as a PDF to read it anywhere." : hint, 0,
          0, true, false, {});
  }
  // Printing needs the finished pages, so the button waits for them. Saving does not, as it queues
  // a separate job that lays the manual out again.
  if (button(ui, "Print...", bkPrimary, icPrint, 0, !m.manualDoc || isPrinting(app)))
    startPrinting(app, pkManual, m.manualDoc);
  if (button(ui, "Save PDF...", bkNormal, icSave)) {
    static const std::string kTypes[] = {".pdf"};
    chooseSaveFile(app, foSaveManualPdf, kTypes, kManualFileName, "");
  }
  if (button(ui, "Close")) closeDialog(app);
  endRow(ui);
  endWindow(ui);
}

}  // namespace torlen
