/*
 * Draws the help viewer for one frame: a toolbar on top and, below it, a list beside the page, or
 * just one of the two when the area is narrow. The typed text is read back from the toolbar's
 * field and handed to the search worker, whose answer is picked up in a later frame and kept in
 * app.helpViewer for the results list. The toolbar must run before the query is read, because
 * Escape, Enter and the Contents button change what the rest of the frame shows. While no book is
 * loaded, only a loading notice is drawn.
 */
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

// Called each frame while there is a query; it posts what changed and takes whatever answer is
// ready. It needs a loaded book, which drawHelpBody checks first.
void updateHelpSearch(AppState& app, std::string_view query) {
  HelpViewerState& h = app.helpViewer;
  // The entries go out before the query, so that the worker searches the new book. Clearing the
  // posted query makes the same text count as new below, and the old hits go because their topic
  // numbers belong to the other book.
  if (h.helpBook != h.helpPostedBook) {
    postHelpSearchEntries(h.helpBook->searchEntries);
    h.helpPostedBook = h.helpBook;
    h.helpPostedQuery.clear();
    h.helpResultsQuery.clear();
    h.helpResults.clear();
  }
  // Posts once per change of the text. Posting every frame would advance the worker's counter and
  // cancel the search under way again and again.
  if (query != h.helpPostedQuery) {
    postHelpSearchQuery(query);
    h.helpPostedQuery = std::string(query);
  }
  HelpSearchResults results = takeHelpSearchResults();
  if (results.ready) {
    h.helpResults = std::move(results.hits);
    h.helpResultsQuery = std::move(results.query);
    // The wrapped snippets are dropped even when the query is the same, since another book can
    // answer it with equally many hits.
    h.helpSnippetLines.clear();
    h.helpSnippetWidth = -1;
  }
  // The answer comes from another thread, so frames are requested until the results match the
  // typed text.
  if (h.helpResultsQuery != query && app.ui) app.ui->needsFrame = true;
}

namespace {

void drawHelpLoading(AppState& app, const UiRect& rect) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const double row = rowPx(ui);
  startHelpLoading(app);
  beginArea(ui,
            UiRect{rect.x + 12 * s, rect.y + 16 * s, std::max(60 * s, rect.w - 24 * s), 3 * row});
  label(ui, "Loading the help...", 0, 0, false, false, {});
  // The bar shows activity, not measured progress: its value runs from 0 towards 1 and starts
  // over, so a time of 2 gives 1.4 and shows as 0.4.
  progressBar(ui, std::fmod(0.7 * ui.time, 1.0), "");
  endArea(ui);
  // Keeps the bar moving and lets a following frame notice that the book has arrived.
  ui.needsFrame = true;
}

// The button at the toolbar's right end and its menu: where Help is shown, or print and close.
void helpPlaceButton(AppState& app, const UiRect& placeRect, bool wide) {
  UiContext& ui = *app.ui;
  const double row = rowPx(ui);
  if (toolButtonAt(ui, widgetId(ui, "helpplace"),
                   app.settings.helpPlace == 1 ? icPanelDock : icPanelPopOut, placeRect,
                   supportsMultipleWindows()
                       ? "Where Help is shown: in its own window or in the side panel"
                       : "Print the manual, or close Help",
                   false, false))
    openContextMenu(ui, "helpplace", Vec2{placeRect.x, placeRect.y + row + 2 * ui.scale});
  if (beginContextMenu(ui, "helpplace", 250 * ui.scale, false)) {
    // The menu is told when the toolbar is narrow, as helpContentsButtons then draws no print
    // button.
    helpPlaceMenu(app, !wide);
    endMenu(ui);
  }
}

// What the toolbar's search field and Contents button did this frame.
struct HelpToolbarResult {
  TextFieldResult edited = tfNone;
  bool contents = false;
  WidgetId searchId = 0;
};

// Contents and Print Manual as buttons when wide; Contents as a tool button when narrow.
bool helpContentsButtons(AppState& app, const UiRect& field, bool wide) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const double row = rowPx(ui), y = field.y;
  // These offsets and widths must agree with the room that helpToolbar leaves to the right of the
  // field.
  const double cx = field.x + field.w + 6 * s;
  if (!wide)
    return toolButtonAt(ui, widgetId(ui, "helphome"), icListBullet, UiRect{cx, y, row, row},
                        "Contents", app.helpViewer.helpShowContents, false);
  const bool contents = buttonAt(ui, widgetId(ui, "helphome"), "Contents",
                                 UiRect{cx, y, 84 * s, row}, bkNormal, icNone, false, false);
  if (buttonAt(ui, widgetId(ui, "helpprint"), "Print Manual...",
               UiRect{cx + 84 * s + 6 * s, y, 130 * s, row}, bkNormal, icPrint, false, false))
    openPrintManualFromHelp(app);
  tooltipLast(ui, "The whole manual as pages: save it as a PDF to print it");
  return contents;
}

// Back, Forward, the search field, Contents (and Print when wide) and the place button.
HelpToolbarResult helpToolbar(AppState& app, const UiRect& rect, bool wide) {
  UiContext& ui = *app.ui;
  HelpViewerState& h = app.helpViewer;
  const double s = ui.scale;
  const double row = rowPx(ui);
  const double x = rect.x, y = rect.y, w = rect.w;
  HelpToolbarResult out;
  if (toolButtonAt(ui, widgetId(ui, "helpback"), icChevronLeft, UiRect{x, y, row, row}, "Back",
                   false, h.helpBack.empty()))
    helpGoBack(app);
  if (toolButtonAt(ui, widgetId(ui, "helpfwd"), icChevronRight,
                   UiRect{x + row + 2 * s, y, row, row}, "Forward", false, h.helpForward.empty()))
    helpGoForward(app);
  const double placeX = x + w - row;
  helpPlaceButton(app, UiRect{placeX, y, row, row}, wide);
  const double searchX = x + 2 * row + 10 * s;
  // The field takes what the buttons leave. At scale 1 with x 0, a width of 700 and a row of 24,
  // placeX is 676 and searchX 58, so the field is 386 wide and ends at 444; Contents then fills
  // 450 to 534 and Print Manual 540 to 670.
  const double searchW =
      wide ? std::max(80 * s, placeX - 6 * s - 130 * s - 6 * s - 84 * s - 6 * s - searchX)
           : std::max(80 * s, placeX - 6 * s - row - 6 * s - searchX);
  const UiRect field{searchX, y, searchW, row};
  out.searchId = widgetId(ui, "helpsearch");
  // A one-time request, met before the field is drawn so that it has the focus in the same frame.
  if (h.helpFocusSearch) {
    setFocus(ui, out.searchId);
    h.helpFocusSearch = false;
  }
  out.edited = textField(ui, out.searchId, h.helpQuery, field,
                         wide ? "Search the help (Ctrl+F)" : "Search the help");
  drawIcon(*ui.renderer, icSearch,
           UiRect{field.x + field.w - row + 5 * s, y + 5 * s, row - 10 * s, row - 10 * s},
           ui.theme.dimTextColor, 1.0);
  out.contents = helpContentsButtons(app, field, wide);
  return out;
}

// The query as typed: the live edit while the field has the focus.
std::string helpTypedQuery(UiContext& ui, const HelpViewerState& h, WidgetId searchId) {
  std::string query = h.helpQuery;
  // Reading the edit buffer lets the results follow each keystroke instead of waiting for the
  // field to hand over its text.
  if (hasFocus(ui, searchId)) {
    const auto st = textFieldState(ui, searchId);
    if (st->editing) query = st->buffer;
  }
  return query;
}

// Enter opens the first result; returns whether the results still show.
bool helpEnterQuery(AppState& app, const HelpBook& book, const std::string& query, bool wide) {
  HelpViewerState& h = app.helpViewer;
  // When the worker has not answered this very text yet, the search runs here at once, so Enter
  // right after typing does not open a hit of an older query.
  std::vector<HelpSearchHit> hits =
      h.helpResultsQuery == query ? h.helpResults : searchHelp(&book, query, kHelpSearchLimit);
  if (hits.empty()) return true;
  h.helpTerms = helpQueryWords(query);
  navigateHelp(app, hits.front().topic, true);
  // Narrow, the list would hide the page that Enter opened: as choosing the first result.
  if (wide) return true;
  h.helpQuery.clear();
  h.helpShowContents = false;
  return false;
}

// The contents' row to mark: the topic scrolled to on the page shown, else the current topic.
std::int64_t helpContentsHighlight(AppState& app, const HelpBook& book) {
  HelpViewerState& h = app.helpViewer;
  // After a jump to another chapter the layout can still be that of the old one, and its scroll
  // position would then mark a wrong topic.
  return h.helpLayoutChapter == chapterOfTopic(book, h.helpTopic) && !h.helpLayout.lines.empty()
             ? helpTopicAtScroll(app, h.helpLayout, h.helpScroll)
             : h.helpTopic;
}

// Narrow, the body shows one of the results, the contents or the page; choosing a result or a
// topic goes to the page.
void drawHelpNarrowBody(AppState& app, const HelpBook& book, const UiRect& all, bool hasQuery,
                        const std::string& query, WidgetId searchId) {
  UiContext& ui = *app.ui;
  HelpViewerState& h = app.helpViewer;
  // The lists return nothing, so a change of this counter across the drawing is the sign that a
  // row was chosen.
  const std::int64_t before = h.helpNavCount;
  if (hasQuery) {
    drawHelpResults(app, all, query);
    if (h.helpNavCount != before) {
      h.helpShowContents = false;
      h.helpQuery.clear();
      const auto st = textFieldState(ui, searchId);
      // The edit buffer has to be emptied too: helpTypedQuery prefers it to helpQuery, and the old
      // text would bring the results back over the page in the next frame.
      st->buffer.clear();
      st->editing = false;
      if (hasFocus(ui, searchId)) setFocus(ui, 0);
    }
  } else if (h.helpShowContents) {
    drawHelpContents(app, all, helpContentsHighlight(app, book));
    if (h.helpNavCount != before) h.helpShowContents = false;
  } else {
    drawHelpPage(app, all);
  }
}

}  // namespace

void drawHelpBody(AppState& app, const UiRect& rect) {
  UiContext& ui = *app.ui;
  HelpViewerState& h = app.helpViewer;
  const double s = ui.scale;
  const double row = rowPx(ui);
  const double x = rect.x, y = rect.y, w = rect.w;
  if (!h.helpBook) {
    drawHelpLoading(app, rect);
    return;
  }
  const HelpBook& book = *h.helpBook;
  // A topic number the present book does not have goes back to the first topic, before anything
  // uses it as an index.
  if (h.helpTopic < 0 || h.helpTopic >= static_cast<std::int64_t>(book.topics.size()))
    h.helpTopic = 0;
  const bool wide = w >= 620 * s;

  // Ctrl+F anywhere while Help is drawn.
  if (keyPressed(ui, keyF, keyModCtrl, true)) {
    // Set ahead of helpToolbar, which acts on it in this same frame.
    h.helpFocusSearch = true;
    consumeKey(ui, keyF);
    ui.needsFrame = true;
  }

  const HelpToolbarResult bar = helpToolbar(app, rect, wide);
  if (bar.edited == tfEscape) h.helpQuery.clear();
  // The query is cleared because results take precedence over the contents in both layouts. Wide,
  // the contents show anyway and the button goes to the first topic; narrow, it switches between
  // the contents and the page.
  if (bar.contents) {
    h.helpQuery.clear();
    h.helpTerms.clear();
    if (wide)
      navigateHelp(app, 0, true);
    else
      h.helpShowContents = !h.helpShowContents;
  }

  const std::string query = helpTypedQuery(ui, h, bar.searchId);
  // Trimming only decides whether there is a query. The text itself is posted and compared as
  // typed, so that "print " finds its own answer again under helpResultsQuery.
  bool hasQuery = !trimHelpQuery(query).empty();
  if (hasQuery) updateHelpSearch(app, query);
  if (bar.edited == tfEnter && hasQuery) hasQuery = helpEnterQuery(app, book, query, wide);

  // Body.
  const double top = y + row + 8 * s;
  const double height = std::max(60 * s, y + rect.h - top);
  if (!wide) {
    drawHelpNarrowBody(app, book, UiRect{x, top, w, height}, hasQuery, query, bar.searchId);
    return;
  }
  // The list takes 27 percent of the width within limits: at scale 1, a width of 700 gives 200
  // instead of 189, 1000 gives 270, and 1200 gives 300.
  const double lw = std::clamp(0.27 * w, 200 * s, 300 * s);
  const UiRect left{x, top, lw, height};
  const UiRect page{x + lw + 8 * s, top, std::max(0.0, w - lw - 8 * s), height};
  if (hasQuery)
    drawHelpResults(app, left, query);
  else
    drawHelpContents(app, left, helpContentsHighlight(app, book));
  drawHelpPage(app, page);
}

}  // namespace torlen
