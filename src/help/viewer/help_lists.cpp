/*
 * Draws the two lists of the help viewer, the contents tree and the search results, and works out
 * which topic the page is scrolled to. That topic reaches the tree as its highlight, while the
 * results come from the hits kept in app.helpViewer. Both lists remember a clicked row while they
 * draw and navigate only after their scroll area is closed, so the state they read stays the same
 * for the whole pass. Each also sets or clears the search terms just before it navigates.
 */
#include <algorithm>

#include "help/search/search.h"
#include "help/viewer/viewer.h"
#include "help/viewer/viewer_steps.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// Draws one row of the contents and returns whether it was clicked. The id and value together name
// the widget, so the value must be unique among the rows that share an id.
bool drawHelpTreeRow(AppState& app, std::string_view id, std::int64_t value, std::string_view title,
                     const UiRect& row, bool selected, bool bold, bool dimmed) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const Interaction it = interact(ui, widgetIdNum(ui, id, value), row);
  if (selected)
    fillRoundRect(r, row, 3 * s, ui.theme.selectionFill);
  else if (it.hovered)
    fillRoundRect(r, row, 3 * s, ui.theme.hoverFill);
  const double size = textPx(ui);
  // A bold title is handled apart because ellipsize is given no face to measure with.
  std::string shown = bold ? std::string(title) : ellipsize(ui, title, row.w - 10 * s, size);
  if (bold && textWidth(ui, title, size, true) > row.w - 10 * s) {
    // Ellipsized in the bold face: drop characters until it fits with the ellipsis.
    shown = std::string(title);
    while (!shown.empty() && textWidth(ui, shown + "\xE2\x80\xA6", size, true) > row.w - 10 * s) {
      shown.pop_back();
      while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
        shown.pop_back();
    }
    shown += "\xE2\x80\xA6";
  }
  drawUiText(ui, shown, UiRect{row.x + 6 * s, row.y, row.w - 8 * s, row.h},
             dimmed ? ui.theme.dimTextColor : ui.theme.textColor, 0, size, bold);
  reportLabel(ui, title, row);
  // Only a shortened title gets a tooltip, as a whole one would just be repeated.
  if (shown != title) tooltipRegion(ui, title, row);
  return it.clicked;
}

// The layout must be that of the current topic's chapter, since its lines are matched with that
// chapter's blocks; helpContentsHighlight checks this before calling.
std::int64_t helpTopicAtScroll(AppState& app, const RichLayout& layout, double scroll) {
  const HelpBook& book = *app.helpViewer.helpBook;
  const double s = app.ui ? app.ui->scale : 1.0;
  const std::int64_t c = chapterOfTopic(book, app.helpViewer.helpTopic);
  if (c < 0 || c >= static_cast<std::int64_t>(book.chapters.size())) return 0;
  const HelpChapter& chapter = book.chapters[static_cast<std::size_t>(c)];
  std::int64_t result = chapter.firstTopic;
  for (std::int64_t i = chapter.firstTopic; i <= chapter.lastTopic; ++i) {
    const std::int64_t block = book.topics[static_cast<std::size_t>(i)].block;
    double y = 0;
    for (const RichLine& line : layout.lines)
      if (line.block == block) {
        // A heading wrapped over several lines counts from its first line.
        y = line.y;
        break;
      }
    // The last topic to pass wins. At scale 1 and scroll 300 the limit is 324, so of headings at
    // 0, 310 and 500 the second is chosen: a heading just below the top edge already counts as
    // reached.
    if (y <= scroll + 24 * s) result = i;
  }
  return result;
}

void drawHelpContents(AppState& app, const UiRect& rect, std::int64_t highlight) {
  UiContext& ui = *app.ui;
  HelpViewerState& h = app.helpViewer;
  const HelpBookRef bookRef = h.helpBook;  // navigation below may not free it mid-draw
  const HelpBook& book = *bookRef;
  const double s = ui.scale;
  const double box = boxPx(ui);
  const UiRect area = beginScroll(ui, "helptoc", rect, Color{0, 0, 0, 0}, false);
  const std::int64_t cur = chapterOfTopic(book, h.helpTopic);
  double y = cursorY(ui);
  std::int64_t chosen = -1;
  for (std::size_t c = 0; c < book.chapters.size(); ++c) {
    const HelpChapter& chapter = book.chapters[c];
    const UiRect row{area.x, y, area.w, box + 2 * s};
    // The chapter's row is marked only while its own first topic is the highlight; further down,
    // the mark moves to a section row.
    if (drawHelpTreeRow(app, "htc", static_cast<std::int64_t>(c), chapter.title, row,
                        static_cast<std::int64_t>(c) == cur && highlight == chapter.firstTopic,
                        true, false))
      chosen = chapter.firstTopic;
    y += row.h;
    // Only the current chapter is unfolded.
    if (static_cast<std::int64_t>(c) != cur) continue;
    // The level-2 section holding the highlight.
    std::int64_t section = -1;
    // Walks back from the highlight to the section around it. With levels 1, 2, 3, 3 for topics 10
    // to 13 and the highlight at 13, it passes 12 and stops at 11. It ends before the chapter's
    // first topic, which leaves -1 and no section marked.
    for (std::int64_t t = highlight; t > chapter.firstTopic; --t)
      if (t < static_cast<std::int64_t>(book.topics.size()) &&
          book.topics[static_cast<std::size_t>(t)].level < 3) {
        section = t;
        break;
      }
    for (std::int64_t t = chapter.firstTopic + 1; t <= chapter.lastTopic; ++t) {
      const HelpTopic& topic = book.topics[static_cast<std::size_t>(t)];
      // Deeper topics get no row; the section above them is marked in their place.
      if (topic.level != 2) continue;
      const UiRect sub{area.x + 14 * s, y, std::max(0.0, area.w - 14 * s), box};
      const bool selected = t == section;
      if (drawHelpTreeRow(app, "hts", t, topic.title, sub, selected, false, !selected)) chosen = t;
      y += sub.h;
    }
  }
  setCursorY(ui, y);
  noteContentBottom(ui, y);
  endScroll(ui, "helptoc");
  if (chosen >= 0) {
    // A topic picked from the contents has nothing to do with an earlier search, so its terms are
    // dropped.
    h.helpTerms.clear();
    navigateHelp(app, chosen, true);
  }
}

// Draws the hits held in app.helpViewer, which may still answer an older query than the one passed
// in; that one serves only for the messages shown when there are no hits.
void drawHelpResults(AppState& app, const UiRect& rect, std::string_view query) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  HelpViewerState& h = app.helpViewer;
  const HelpBookRef bookRef = h.helpBook;
  const HelpBook& book = *bookRef;
  const double s = ui.scale;
  const double box = boxPx(ui);
  const double small = smallTextPx(ui);
  const double lh = small * 1.3;
  const UiRect area = beginScroll(ui, "helpresults", rect, Color{0, 0, 0, 0}, false);
  beginArea(ui, area);
  setCursorY(ui, area.y);
  const std::size_t count = h.helpResults.size();
  // Hits of the previous query stay listed until the next answer replaces them, so "Searching..."
  // appears only when there is nothing to show.
  if (count > 0) {
    label(ui, std::to_string(count) + (count == 1 ? " topic" : " topics"), 0, 0, true, false, {});
  } else {
    space(ui, 6 * s);
    paragraph(ui,
              h.helpResultsQuery != query
                  ? std::string("Searching...")
                  : "Nothing found for \"" + std::string(trimHelpQuery(query)) + "\".",
              true, 0, {});
  }
  const double wrap = availableWidth(ui) - 14 * s;
  // Snippets are wrapped again only when the query, the width or the number of hits changes. The
  // check of the number also keeps the index k below valid for both lists.
  if (h.helpSnippetQuery != h.helpResultsQuery || h.helpSnippetWidth != wrap ||
      h.helpSnippetLines.size() != count) {
    h.helpSnippetLines.clear();
    // A hit without a snippet still adds an empty entry, so that lines and hits stay in step.
    for (const HelpSearchHit& hit : h.helpResults)
      h.helpSnippetLines.push_back(hit.snippet.empty() ? std::vector<std::string>{}
                                                       : wrapText(ui, hit.snippet, wrap, small));
    h.helpSnippetQuery = h.helpResultsQuery;
    h.helpSnippetWidth = wrap;
  }
  std::int64_t chosen = -1;
  double y = cursorY(ui);
  const double ascent = small * 0.76;
  for (std::size_t k = 0; k < count; ++k) {
    const HelpSearchHit& hit = h.helpResults[k];
    if (hit.topic < 0 || hit.topic >= static_cast<std::int64_t>(book.topics.size())) continue;
    const HelpTopic& topic = book.topics[static_cast<std::size_t>(hit.topic)];
    const std::vector<std::string>& lines = h.helpSnippetLines[k];
    const std::size_t shown = std::min<std::size_t>(lines.size(), 2);
    // Room for the title, the chapter line and up to two snippet lines. At scale 1 with a box of
    // 20 and lh 13, two lines give 4 + 26 + 20 + 13 = 63.
    const UiRect row{area.x, y, area.w, 4 * s + static_cast<double>(shown) * lh + box + lh};
    const Interaction it = interact(ui, widgetIdNum(ui, "hres", static_cast<std::int64_t>(k)), row);
    if (it.hovered) fillRoundRect(r, row, 3 * s, ui.theme.hoverFill);
    // Filled after the hover colour, so the current topic's mark lies on top.
    if (hit.topic == h.helpTopic) fillRoundRect(r, row, 3 * s, ui.theme.selectionFill);
    drawUiText(ui, ellipsize(ui, topic.title, row.w - 12 * s, textPx(ui)),
               UiRect{row.x + 6 * s, row.y, row.w - 8 * s, box}, ui.theme.textColor, 0, 0, false);
    const std::string& chapterTitle =
        book.chapters[static_cast<std::size_t>(std::clamp<std::int64_t>(
                          topic.chapter, 0, static_cast<std::int64_t>(book.chapters.size()) - 1))]
            .title;
    double baseline = row.y + box + ascent - 2 * s;
    drawUiTextAt(ui, ellipsize(ui, chapterTitle, row.w - 12 * s, small), row.x + 6 * s, baseline,
                 ui.theme.accentColor, small, false);
    for (std::size_t i = 0; i < shown; ++i) {
      baseline += lh;
      std::string text = lines[i];
      // The dots are added even if the second line would fit, to show that the snippet goes on.
      if (i == 1 && lines.size() > 2) text = ellipsize(ui, text + " ...", row.w - 12 * s, small);
      drawUiTextAt(ui, text, row.x + 6 * s, baseline, ui.theme.dimTextColor, small, false);
    }
    if (it.clicked) chosen = hit.topic;
    y += row.h;
  }
  setCursorY(ui, y);
  noteContentBottom(ui, y);
  endArea(ui);
  endScroll(ui, "helpresults");
  if (chosen >= 0) {
    // The terms come from the query these hits answer, not from the typed text, which may already
    // be newer.
    h.helpTerms = helpQueryWords(h.helpResultsQuery);
    navigateHelp(app, chosen, true);
  }
}

}  // namespace torlen
