/*
 * Draws the Setup and Tool Sheets window anew each frame: choices at the side, page preview beside
 * them and the buttons in the footer. drawSheetChoices edits the options and settings directly and
 * reports whether the pages are affected; rebuildSheets then runs before drawSheetPages, so the
 * preview follows in the same frame. All of them share app.setupSheets, which holds the document,
 * the build failure and the view.
 */
#include "paperwork/setupsheets/sheets_window.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogs/common/common.h"
#include "document/document.h"
#include "document/sheets.h"
#include "pages/print/print.h"
#include "paperwork/pagekit/page_preview.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

// These sizes are for UI scale 1 and are multiplied by ui.scale where they are used.
constexpr double kChoicesWidth = 220;
constexpr double kSheetsNarrowBelow = 560;
constexpr double kChoiceLabelWidth = 84;
constexpr double kPreviewGap = 16;

// Pixels per mm at UI scale 1 of each zoom choice; 0 fits the width.
constexpr std::array<double, 5> kZoomSteps = {0, 1.89, 2.83, 3.78, 5.67};

// Maps the stored zoom back to its place in kZoomSteps. The limits lie between neighbouring steps,
// so rounding cannot pick the wrong one: 5.67 at UI scale 1.5 is 3.78, which is choice 3, "100%".
std::int64_t zoomChoice(double zoom, double uiScale) {
  const double z = zoom / uiScale;
  // Written as a negation so that a value that is not a number also means fit width.
  if (!(z > 0)) return 0;
  if (z < 2.5) return 1;
  if (z < 3.3) return 2;
  if (z < 4.5) return 3;
  return 4;
}

std::string companyLogoLine(const Settings& settings) {
  if (settings.companyLogo.empty()) return "Logo: built-in Torlen logo";
  // With an error code exists does not throw; a path that cannot be checked is reported as not
  // found.
  std::error_code error;
  if (!std::filesystem::exists(settings.companyLogo, error))
    return "Logo file not found: the built-in logo is used";
  return "Logo: " + std::filesystem::path(settings.companyLogo).filename().string();
}

// The choices; true when one that shapes the pages changed or "Rebuild" was pressed.
bool drawSheetChoices(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  SheetOptions& options = app.sheetOptions;
  Settings& settings = app.settings;
  bool changed = false;

  heading(ui, "Sheets");
  // changed |= calls the widget every time. A short-circuiting || would leave out the remaining
  // widgets in the frame where one changes.
  changed |= tickBox(ui, "Setup sheet", options.setupSheet);
  changed |= tickBox(ui, "Tool sheet", options.toolSheet);
  changed |= tickBox(ui, "Layout drawing", options.layoutDrawing);
  const bool notes = app.doc && hasProjectNotes(*app.doc);
  changed |= tickBox(ui, "Project notes", options.projectNotes, !notes);
  // A disabled tick box is never hot: the hint is a region of its own.
  if (!notes) tooltipRegion(ui, "File > Project Notes... to write them", ui.lastRect);
  // The choice between one sheet and all is offered only when the job has more than one.
  if (app.doc && app.doc->sheetNames.size() > 1) {
    static const std::vector<std::string> kSheets = {"This sheet", "All sheets"};
    std::int64_t all = options.allSheets ? 1 : 0;
    if (comboRow(ui, "Sheets", all, kSheets, 2, kChoiceLabelWidth * s)) {
      options.allSheets = all == 1;
      changed = true;
    }
  }
  static const std::vector<std::string> kPaper = {"A4", "Letter"};
  // A stored value other than 1 is shown as A4, and the setting is written only when the user
  // picks something. The order of kPaper has to match the stored numbers.
  std::int64_t paper = settings.sheetPaper == 1 ? 1 : 0;
  if (comboRow(ui, "Paper", paper, kPaper, 2, kChoiceLabelWidth * s)) {
    settings.sheetPaper = paper;
    changed = true;
  }
  static const std::vector<std::string> kOrientation = {"Portrait", "Landscape"};
  std::int64_t landscape = settings.sheetLandscape ? 1 : 0;
  if (comboRow(ui, "Orientation", landscape, kOrientation, 2, kChoiceLabelWidth * s)) {
    settings.sheetLandscape = landscape == 1;
    changed = true;
  }
  label(ui, "Notes for the operator", 0, 0, true, false, {});
  const TextFieldResult notesField =
      textField(ui, widgetIdFrom(0, "sheetnotes"), options.operatorNotes,
                nextRect(ui, rowPx(ui), 0), "added to the setup sheet");
  // Each edit of the text counts, not just Enter, so the preview follows the typing.
  changed |= notesField == tfEnter || notesField == tfChanged;

  space(ui, 6 * s);
  heading(ui, "Company");
  if (settings.companyName.empty())
    label(ui, "No company set", 0, 0, true, false, {});
  else
    label(ui, settings.companyName, 0, 0, false, false, {});
  label(ui, companyLogoLine(settings), 0, 0, true, false, {});
  if (button(ui, "Company settings...", bkNormal, icSettings)) openPreferences(app, true, -1);

  space(ui, 6 * s);
  heading(ui, "View");
  static const std::vector<std::string> kZoom = {"Fit width", "50%", "75%", "100%", "150%"};
  SheetsView& view = app.setupSheets.sheetsView;
  // The zoom is stored with the UI scale multiplied in. Changing it does not set changed, because
  // it affects the preview's size and not the pages.
  std::int64_t zoom = zoomChoice(view.zoom, s);
  if (comboRow(ui, "Zoom", zoom, kZoom, static_cast<int>(kZoom.size()), kChoiceLabelWidth * s))
    view.zoom = kZoomSteps[static_cast<std::size_t>(zoom)] * s;
  // This is the count from before a rebuild in this frame; the new one appears with the next
  // frame.
  if (const PageDocPtr& doc = app.setupSheets.sheetsDoc; doc && !app.setupSheets.buildFailed)
    label(ui, std::to_string(doc->pages.size()) + " page(s)", 0, 0, true, false, {});
  // Pressing it counts as a change, so the caller builds again even when no choice differs.
  changed |= button(ui, "Rebuild", bkNormal, icReset);
  paragraph(ui, "The preview is the PDF: the same pages, laid out once.", true, 0, {});
  return changed;
}

// A failed build leaves the previous document in place but sets buildFailed, which hides it and
// keeps the window from building again each frame.
void rebuildSheets(AppState& app) {
  SetupSheetsState& st = app.setupSheets;
  try {
    st.sheetsDoc = buildSetupSheets(app);
  } catch (const std::exception& error) {
    st.buildFailed = true;
    st.buildError = error.what();
    return;
  }
  st.buildFailed = false;
  st.buildError.clear();
  // Paper and orientation are part of the settings, so they are saved once the sheets have been
  // built with them.
  const std::string failure = saveSettings(app);
  if (!failure.empty()) showStatus(app, "Saving settings failed: " + failure);
}

void drawSheetPages(AppState& app, const UiRect& area) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  SetupSheetsState& st = app.setupSheets;
  if (st.buildFailed) {
    beginArea(ui, area);
    const std::string message = "The sheets could not be built: " + st.buildError;
    paragraph(ui, message, false, 0, {});
    reportLabel(ui, message, ui.lastRect);
    endArea(ui);
    return;
  }
  // Holding the pointer here keeps the document alive until the pages are drawn.
  const PageDocPtr doc = st.sheetsDoc;
  if (!doc) return;
  const double bar = ui.theme.scrollBarWidth * s;
  double scale = st.sheetsView.zoom;
  // Fit width goes by the first page; buildSetupSheets gives all pages one size. An area 700 wide
  // with a bar of 10 at UI scale 1 leaves 658, so a page 210 wide gets about 3.13 pixels per mm.
  if (!(scale > 0) && !doc->pages.empty() && doc->pages[0].width > 0)
    scale = (area.w - bar - 2 * kPreviewGap * s) / doc->pages[0].width;
  // An area narrower than its gaps would otherwise give a zero or negative scale.
  scale = std::max(scale, 0.1);
  beginScroll(ui, "sheetpages", area, Color{0, 0, 0, 0}, false);
  dropStalePreviewTextures(app);
  double y = cursorY(ui) + kPreviewGap * s;
  const Color shadow{ui.theme.shadowColor.r, ui.theme.shadowColor.g, ui.theme.shadowColor.b, 0.25F};
  for (std::size_t p = 0; p < doc->pages.size(); ++p) {
    const DocPage& page = doc->pages[p];
    const double w = scale * page.width, h = scale * page.height;
    // Centres the page beside the scroll bar. A page wider than the area starts one gap from the
    // left edge, so its left side stays in view.
    const double x = area.x + std::max(kPreviewGap * s, (area.w - bar - w) / 2);
    const UiRect rect{x, y, w, h};
    // Only the pages that meet the visible part of the area are queued.
    if (rect.y + rect.h + 10 * s >= area.y && rect.y - 10 * s <= area.y + area.h) {
      drawShadow(*ui.renderer, rect, 0, 10 * s, shadow);
      drawPagePreview(app, *doc, static_cast<std::int64_t>(p), rect, scale);
    }
    // Advances for skipped pages too, so that the scroll range covers the whole document and each
    // page keeps its place.
    y += h + kPreviewGap * s;
  }
  noteContentBottom(ui, y);
  endScroll(ui, "sheetpages");
}

}  // namespace

void setupSheetsWindow(AppState& app) {
  SetupSheetsState& st = app.setupSheets;
  const UiWindowRef& window = st.sheetsWindow;
  if (!app.ui || !window || !window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  // The footer's height has to be known before beginWindow; a height that is already set is kept.
  if (window->footerHeight <= 0) window->footerHeight = rowPx(ui) + 2 * gapPx(ui);
  if (!beginWindow(ui, "sheets", "Setup and Tool Sheets", window, 960 * s, 720 * s, false, true,
                   true, false))
    return;
  // The caller's label context is put aside and restored before endWindow. The early return above
  // comes before this, so it has nothing to restore.
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "sheets";
  const UiRect content = windowContentRect(ui);
  // Uses the same limit as splitSidePanel below, so the button to show the pages appears exactly
  // when the panel and pages take turns.
  const bool narrow = content.w < kSheetsNarrowBelow * s;
  const SidePanelSplit split =
      splitSidePanel(ui, content, kChoicesWidth * s, 12 * s, kSheetsNarrowBelow * s,
                     st.sheetsView.showPages, "Choices");
  bool rebuild = false;
  if (split.showPanel) {
    if (narrow) {
      const UiRect inner = beginScroll(ui, "sheetopts", split.panel, Color{0, 0, 0, 0}, false);
      // The height is practically unlimited because the content scrolls; noteContentBottom reports
      // the real end afterwards.
      beginArea(ui, UiRect{inner.x, cursorY(ui), inner.w - 12 * s, 1e9});
      if (button(ui, "Show the pages", bkNormal, icNone, inner.w - 12 * s))
        st.sheetsView.showPages = true;
      rebuild = drawSheetChoices(app);
      endArea(ui);
      noteContentBottom(ui, cursorY(ui));
      endScroll(ui, "sheetopts");
    } else {
      beginArea(ui, split.panel);
      rebuild = drawSheetChoices(app);
      endArea(ui);
    }
  }
  // Also builds when the window has no sheets yet. After a failure it waits for a changed choice
  // or "Rebuild".
  if (rebuild || (!st.sheetsDoc && !st.buildFailed)) rebuildSheets(app);
  if (split.showMain) drawSheetPages(app, split.main);

  // After a failed build the older document still exists, but it must not be printed or saved as
  // if it matched the choices.
  const PageDocPtr doc = st.buildFailed ? nullptr : st.sheetsDoc;
  const bool noPages = !doc || doc->pages.empty();
  windowFooter(ui);
  // The number of columns must match the widgets that follow: three buttons when narrow, the hint
  // and three buttons otherwise.
  if (narrow) {
    row(ui, rowPx(ui), {-1, -1, -1});
  } else {
    row(ui, rowPx(ui), {-1, 100 * s, 120 * s, 90 * s});
    const std::string hint = printHint();
    label(ui,
          hint.empty() ? "Print the sheets, or save them as a PDF to send them to the shop floor."
                       : hint,
          0, 0, true, false, {});
  }
  // The presses are only noted here and acted on after endWindow, so printing and the file dialog
  // start once the window's drawing is finished.
  const bool print = button(ui, "Print...", bkNormal, icPrint, 0, isPrinting(app) || noPages);
  const bool save = button(ui, "Save PDF...", bkNormal, icSave, 0, noPages);
  const bool close = button(ui, "Close");
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
  if (print) startPrinting(app, pkSheets, doc);
  if (save) {
    static const std::vector<std::string> kTypes = {".pdf"};
    chooseSaveFile(app, foSaveSheetsPdf, kTypes, sheetsPdfName(app), "Save Sheets as PDF");
  }
  // Takes effect in the next frame, as this one has already been drawn.
  if (close) window->open = false;
}

}  // namespace torlen
