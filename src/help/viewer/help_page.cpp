#include <algorithm>
#include <cmath>

#include "base/unicode_case.h"
#include "base/utf8.h"
#include "help/viewer/viewer.h"
#include "help/viewer/viewer_steps.h"
#include "platform/platform.h"
#include "paperwork/notes/notes.h"
#include "ui/render/primitives.h"
#include "ui/render/renderer2d.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The page's scroll-bar drag, one for every help page view.
struct HelpScrollDrag {
  bool dragging = false;
  double startY = 0, startScroll = 0;
};
HelpScrollDrag gScrollDrag;

// The y of the first layout line of the block; 0 when none belongs to it.
double blockY(const RichLayout& layout, std::int64_t block) {
  for (const RichLine& line : layout.lines)
    if (line.block == block) return line.y;
  return 0;
}

}  // namespace

std::int64_t helpLinkAt(const RichDoc& doc, const RichLayout& layout, double x, double y) {
  for (const RichLine& line : layout.lines) {
    if (y < line.y || y > line.y + line.height) continue;
    for (const CaretLine& run : line.carets) {
      if (run.stops.size() < 2) continue;
      if (x < run.stops.front() || x > run.stops.back()) continue;
      if (y < line.y + run.top || y > line.y + run.bottom) continue;
      std::int64_t k = 0;
      for (std::size_t i = 0; i + 1 < run.stops.size(); ++i)
        if (run.stops[i] < x) k = static_cast<std::int64_t>(i);
      if (!hasRichTextAt(doc, run.pos)) continue;
      const RichText& text = richTextAt(doc, run.pos);
      const std::int64_t at = run.pos.offset + k;
      if (at < 0 || at >= static_cast<std::int64_t>(text.size())) continue;
      const std::int64_t link = text[static_cast<std::size_t>(at)].link;
      if (link >= 1 && link <= static_cast<std::int64_t>(doc.links.size())) return link;
    }
  }
  return 0;
}

void followHelpLink(AppState& app, std::string_view target) {
  if (target.empty() || target.starts_with("help:")) return;
  if (target.front() == '#') {
    const HelpBookRef book = ensureHelpBook(app);
    const std::int64_t topic = book ? topicIndexById(*book, target.substr(1)) : -1;
    if (topic < 0) {
      showStatus(app, "No help topic " + std::string(target));
      return;
    }
    app.helpViewer.helpTerms.clear();
    navigateHelp(app, topic, true);
    return;
  }
  try {
    openUrl(target);
  } catch (const std::exception&) {
    showStatus(app, "Could not open " + std::string(target));
  }
}

void drawTermHighlights(AppState& app, const RichDoc& doc, const RichLine& line, double ox,
                        double oy, const std::vector<std::string>& words) {
  if (words.empty()) return;
  Renderer2D& r = *app.ui->renderer;
  std::vector<std::u32string> needles;
  for (const std::string& w : words)
    if (!w.empty()) needles.push_back(decodeUtf8(w));
  for (const CaretLine& run : line.carets) {
    if (run.stops.size() < 2 || !hasRichTextAt(doc, run.pos)) continue;
    const RichText& text = richTextAt(doc, run.pos);
    const auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, run.pos.offset));
    if (from >= text.size()) continue;
    const std::size_t count = std::min(run.stops.size() - 1, text.size() - from);
    std::u32string chars(count, U' ');
    for (std::size_t i = 0; i < count; ++i)
      chars[i] = simpleLowercase(static_cast<char32_t>(text[from + i].rune));
    for (const std::u32string& word : needles) {
      std::size_t at = 0;
      while ((at = chars.find(word, at)) != std::u32string::npos) {
        const std::size_t end = std::min(at + word.size(), count);
        const double x0 = ox + run.stops[at] - 1, x1 = ox + run.stops[end] + 1;
        const double top = oy + line.y + run.top, bottom = oy + line.y + run.bottom;
        fillRoundRect(r, UiRect{x0, top, x1 - x0, bottom - top}, 2, kHelpHighlight);
        at += word.size();
      }
    }
  }
}

void drawHelpPage(AppState& app, const UiRect& rect) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  HelpViewerState& h = app.helpViewer;
  const HelpBook& book = *h.helpBook;
  const double s = ui.scale;
  const double sb = ui.theme.scrollBarWidth * s;
  const double margin = 28 * s;
  const std::int64_t chapterIndex = chapterOfTopic(book, h.helpTopic);
  if (chapterIndex < 0 || chapterIndex >= static_cast<std::int64_t>(book.chapters.size())) return;
  const HelpChapter& chapter = book.chapters[static_cast<std::size_t>(chapterIndex)];
  if (!chapter.doc) return;
  const RichDoc& doc = *chapter.doc;
  const double tw = std::max(200 * s, std::min(780 * s, rect.w - sb - 2 * margin));

  if (chapterIndex != h.helpLayoutChapter || tw != h.helpLayoutWidth ||
      h.helpLayout.lines.empty()) {
    const RichMetrics metrics = richMetricsFor(app, std::round(1.1 * textPx(ui)));
    RichLayout fresh;
    layoutRichText(doc, metrics, tw, chapter.boxes, fresh, &h.helpLayoutCache);
    h.helpLayout = std::move(fresh);
    h.helpLayoutChapter = chapterIndex;
    h.helpLayoutWidth = tw;
  }
  const RichLayout& layout = h.helpLayout;
  const double ch = layout.height + 2 * margin;
  const double maxScroll = std::max(0.0, ch - rect.h);

  if (h.helpScrollTo >= 0) {
    if (h.helpScrollTo == chapter.firstTopic ||
        h.helpScrollTo >= static_cast<std::int64_t>(book.topics.size()))
      h.helpScroll = 0;
    else
      h.helpScroll = blockY(layout, book.topics[static_cast<std::size_t>(h.helpScrollTo)].block) +
                     margin - 12 * s;
    h.helpScrollTo = -1;
  }
  const WidgetId pageId = widgetId(ui, "helppage");
  if (maxScroll > 0) h.helpScroll -= wheelScroll(ui, pageId, rect, 48 * s, 0);
  const bool over = hovering(ui, rect);
  if (over && ui.focusId == 0) {
    struct PageKey {
      KeyCode key;
      double delta;
    };
    const PageKey keys[] = {{keyPageDown, 0.9 * rect.h},
                            {keyPageUp, -0.9 * rect.h},
                            {keyDown, 40 * s},
                            {keyUp, -40 * s}};
    for (const PageKey& k : keys)
      if (keyPressed(ui, k.key, 0, true)) {
        h.helpScroll += k.delta;
        consumeKey(ui, k.key);
      }
    if (keyPressed(ui, keyHome, 0, true)) {
      h.helpScroll = 0;
      consumeKey(ui, keyHome);
    }
    if (keyPressed(ui, keyEnd, 0, true)) {
      h.helpScroll = maxScroll;
      consumeKey(ui, keyEnd);
    }
  }
  h.helpScroll = std::clamp(h.helpScroll, 0.0, maxScroll);
  const double ox = rect.x + std::max(margin, (rect.w - sb - tw) / 2);
  const double oy = rect.y + margin - h.helpScroll;

  fillRect(r, rect, ui.theme.popupFill);
  strokeRect(r, rect, 1, ui.theme.borderColor);

  std::int64_t hovered = 0;
  if (over && ui.mouse.x < rect.x + rect.w - sb) {
    const std::int64_t n = helpLinkAt(doc, layout, ui.mouse.x - ox, ui.mouse.y - oy);
    if (n >= 1 && doc.links[static_cast<std::size_t>(n - 1)].kind != 1) {
      hovered = n;
      ui.cursor = curHand;
      if (ui.buttonsPressed[kLeftButton] && ui.activeId == 0) setActive(ui, pageId);
      if (ui.buttonsReleased[kLeftButton] && ui.activeId == pageId)
        followHelpLink(app, doc.links[static_cast<std::size_t>(n - 1)].url);
    }
  }
  if (ui.activeId == pageId && !ui.buttonsHeld[kLeftButton]) setActive(ui, 0);

  pushClip(r, UiRect{rect.x + 1, rect.y + 1, rect.w - sb - 2, rect.h - 2});
  for (const RichLine& line : layout.lines) {
    const double top = oy + line.y;
    if (top + line.height < rect.y || top > rect.y + rect.h) continue;
    drawTermHighlights(app, doc, line, ox, oy, h.helpTerms);
    for (const RichItem& item : line.items) drawRichRun(app, item, ox, top);
  }
  popClip(r);
  if (hovered > 0) {
    const std::string& url = doc.links[static_cast<std::size_t>(hovered - 1)].url;
    if (!url.starts_with("#")) tooltipRegion(ui, url, rect);
  }

  if (maxScroll > 0) {
    const UiRect track{rect.x + rect.w - sb, rect.y + 1, sb - 1, rect.h - 2};
    const double tl = std::max(24 * s, rect.h * (rect.h - 2) / ch);
    const UiRect thumb{rect.x + rect.w - sb + 2 * s,
                       rect.y + 1 + (rect.h - 2 - tl) * h.helpScroll / maxScroll, sb - 1 - 4 * s,
                       tl};
    const Interaction bar = interact(ui, widgetId(ui, "helpscroll"), track);
    const double room = std::max(1.0, track.h - tl);
    if (bar.pressed) {
      if (ui.mouse.y < thumb.y || ui.mouse.y > thumb.y + thumb.h)
        h.helpScroll =
            std::clamp((ui.mouse.y - track.y - tl / 2) / room * maxScroll, 0.0, maxScroll);
      gScrollDrag = {true, ui.mouse.y, h.helpScroll};
    } else if (ui.buttonsHeld[kLeftButton] && gScrollDrag.dragging) {
      h.helpScroll =
          std::clamp((ui.mouse.y - gScrollDrag.startY) * maxScroll / room + gScrollDrag.startScroll,
                     0.0, maxScroll);
    }
    if (!ui.buttonsHeld[kLeftButton]) gScrollDrag.dragging = false;
    fillRoundRect(r, thumb, 3 * s,
                  bar.hovered || bar.held ? ui.theme.thumbHoverColor : ui.theme.thumbColor);
  }
}

}  // namespace torlen
