#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "help/printmanual/printmanual.h"
#include "help/search/search.h"
#include "help/viewer/viewer.h"
#include "help/viewer/viewer_steps.h"
#include "platform/platform.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

std::string trimHelpQuery(std::string_view query) { return std::string(trimUnicodeSpace(query)); }

void updateHelpSearch(AppState& app, std::string_view query) {
  HelpViewerState& h = app.helpViewer;
  if (h.helpBook != h.helpPostedBook) {
    postHelpSearchEntries(h.helpBook->searchEntries);
    h.helpPostedBook = h.helpBook;
    h.helpPostedQuery.clear();
    h.helpResultsQuery.clear();
    h.helpResults.clear();
  }
  if (query != h.helpPostedQuery) {
    postHelpSearchQuery(query);
    h.helpPostedQuery = std::string(query);
  }
  HelpSearchResults results = takeHelpSearchResults();
  if (results.ready) {
    h.helpResults = std::move(results.hits);
    h.helpResultsQuery = std::move(results.query);
    h.helpSnippetLines.clear();
    h.helpSnippetWidth = -1;
  }
  if (h.helpResultsQuery != query && app.ui) app.ui->needsFrame = true;
}

void drawHelpBody(AppState& app, const UiRect& rect) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  HelpViewerState& h = app.helpViewer;
  const double s = ui.scale;
  const double row = rowPx(ui);
  const double x = rect.x, y = rect.y, w = rect.w;
  if (!h.helpBook) {
    startHelpLoading(app);
    beginArea(ui, UiRect{x + 12 * s, y + 16 * s, std::max(60 * s, w - 24 * s), 3 * row});
    label(ui, "Loading the help...", 0, 0, false, false, {});
    progressBar(ui, std::fmod(0.7 * ui.time, 1.0), "");
    endArea(ui);
    ui.needsFrame = true;
    return;
  }
  const HelpBook& book = *h.helpBook;
  if (h.helpTopic < 0 || h.helpTopic >= static_cast<std::int64_t>(book.topics.size()))
    h.helpTopic = 0;
  const bool wide = w >= 620 * s;

  // Ctrl+F anywhere while Help is drawn.
  if (keyPressed(ui, keyF, keyModCtrl, true)) {
    h.helpFocusSearch = true;
    consumeKey(ui, keyF);
    ui.needsFrame = true;
  }

  // Toolbar.
  if (toolButtonAt(ui, widgetId(ui, "helpback"), icChevronLeft, UiRect{x, y, row, row}, "Back",
                   false, h.helpBack.empty()))
    helpGoBack(app);
  if (toolButtonAt(ui, widgetId(ui, "helpfwd"), icChevronRight,
                   UiRect{x + row + 2 * s, y, row, row}, "Forward", false, h.helpForward.empty()))
    helpGoForward(app);
  const double placeX = x + w - row;
  const UiRect placeRect{placeX, y, row, row};
  if (toolButtonAt(ui, widgetId(ui, "helpplace"),
                   app.settings.helpPlace == 1 ? icPanelDock : icPanelPopOut, placeRect,
                   supportsMultipleWindows()
                       ? "Where Help is shown: in its own window or in the side panel"
                       : "Print the manual, or close Help",
                   false, false))
    openContextMenu(ui, "helpplace", Vec2{placeX, y + row + 2 * s});
  if (beginContextMenu(ui, "helpplace", 250 * s, false)) {
    helpPlaceMenu(app, !wide);
    endMenu(ui);
  }
  const double searchX = x + 2 * row + 10 * s;
  const double searchW =
      wide ? std::max(80 * s, placeX - 6 * s - 130 * s - 6 * s - 84 * s - 6 * s - searchX)
           : std::max(80 * s, placeX - 6 * s - row - 6 * s - searchX);
  const UiRect field{searchX, y, searchW, row};
  const WidgetId searchId = widgetId(ui, "helpsearch");
  if (h.helpFocusSearch) {
    setFocus(ui, searchId);
    h.helpFocusSearch = false;
  }
  const TextFieldResult edited = textField(ui, searchId, h.helpQuery, field,
                                           wide ? "Search the help (Ctrl+F)" : "Search the help");
  drawIcon(r, icSearch,
           UiRect{field.x + field.w - row + 5 * s, y + 5 * s, row - 10 * s, row - 10 * s},
           ui.theme.dimTextColor, 1.0);
  bool contents = false;
  if (wide) {
    const double cx = field.x + field.w + 6 * s;
    contents = buttonAt(ui, widgetId(ui, "helphome"), "Contents", UiRect{cx, y, 84 * s, row},
                        bkNormal, icNone, false, false);
    if (buttonAt(ui, widgetId(ui, "helpprint"), "Print Manual...",
                 UiRect{cx + 84 * s + 6 * s, y, 130 * s, row}, bkNormal, icPrint, false, false))
      openPrintManualFromHelp(app);
    tooltipLast(ui, "The whole manual as pages: save it as a PDF to print it");
  } else {
    contents = toolButtonAt(ui, widgetId(ui, "helphome"), icListBullet,
                            UiRect{field.x + field.w + 6 * s, y, row, row}, "Contents",
                            h.helpShowContents, false);
  }
  if (edited == tfEscape) h.helpQuery.clear();
  if (contents) {
    h.helpQuery.clear();
    h.helpTerms.clear();
    if (wide)
      navigateHelp(app, 0, true);
    else
      h.helpShowContents = !h.helpShowContents;
  }

  // The query as typed: the live edit while the field has the focus.
  std::string query = h.helpQuery;
  if (hasFocus(ui, searchId)) {
    const auto st = textFieldState(ui, searchId);
    if (st->editing) query = st->buffer;
  }
  bool hasQuery = !trimHelpQuery(query).empty();
  if (hasQuery) updateHelpSearch(app, query);
  if (edited == tfEnter && hasQuery) {
    std::vector<HelpSearchHit> hits =
        h.helpResultsQuery == query ? h.helpResults : searchHelp(&book, query, kHelpSearchLimit);
    if (!hits.empty()) {
      h.helpTerms = helpQueryWords(query);
      navigateHelp(app, hits.front().topic, true);
      // Narrow, the list would hide the page that Enter opened: as choosing the first result.
      if (!wide) {
        h.helpQuery.clear();
        h.helpShowContents = false;
        hasQuery = false;
      }
    }
  }

  // Body.
  const double top = y + row + 8 * s;
  const double height = std::max(60 * s, y + rect.h - top);
  const auto highlight = [&] {
    return h.helpLayoutChapter == chapterOfTopic(book, h.helpTopic) && !h.helpLayout.lines.empty()
               ? helpTopicAtScroll(app, h.helpLayout, h.helpScroll)
               : h.helpTopic;
  };
  if (wide) {
    const double lw = std::clamp(0.27 * w, 200 * s, 300 * s);
    const UiRect left{x, top, lw, height};
    const UiRect page{x + lw + 8 * s, top, std::max(0.0, w - lw - 8 * s), height};
    if (hasQuery)
      drawHelpResults(app, left, query);
    else
      drawHelpContents(app, left, highlight());
    drawHelpPage(app, page);
  } else {
    const UiRect all{x, top, w, height};
    const std::int64_t before = h.helpNavCount;
    if (hasQuery) {
      drawHelpResults(app, all, query);
      if (h.helpNavCount != before) {
        h.helpShowContents = false;
        h.helpQuery.clear();
        const auto st = textFieldState(ui, searchId);
        st->buffer.clear();
        st->editing = false;
        if (hasFocus(ui, searchId)) setFocus(ui, 0);
      }
    } else if (h.helpShowContents) {
      drawHelpContents(app, all, highlight());
      if (h.helpNavCount != before) h.helpShowContents = false;
    } else {
      drawHelpPage(app, all);
    }
  }
}

}  // namespace torlen
