/*
 * Links the label under the pointer to its manual topic, then shows that topic as a hover card or
 * opens it on F1. The hook set by installHelpHooks answers label lookups from the book in
 * app.helpViewer, and gives -1 until one is there. drawHelpCard reads the topic index and label
 * rectangle from the UI context, and the F1 handlers ask helpLabelIndex, so both depend on the
 * labels reported there. A second, optional hook logs labels to a file and affects neither.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/utf8.h"
#include "help/context/context.h"
#include "help/context/context_steps.h"
#include "help/viewer/viewer.h"
#include "paperwork/notes/notes.h"
#include "state/app/app.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/render/renderer2d.h"

namespace torlen {

namespace {

constexpr double kCardDelaySeconds = 0.6;

bool isBookTopic(const HelpBook& book, std::int64_t topic) {
  return topic >= 0 && topic < static_cast<std::int64_t>(book.topics.size());
}

// The text cut at a code point boundary with "..." so that it fits the width.
std::string fitTitle(GlyphAtlas& atlas, std::string_view text, double width, double size) {
  if (measureText(atlas, text, size) <= width) return std::string(text);
  std::string out(text);
  // Each pass drops one whole character: with "é" (C3 A9) last, the cut starts at A9, steps back
  // over that continuation byte and removes both. If nothing fits, the result is "..." alone, even
  // when that is wider than the width.
  while (!out.empty()) {
    std::size_t cut = out.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    if (measureText(atlas, out + "...", size) <= width) break;
  }
  return out + "...";
}

// The card's text layout for the topic at the width, kept until either changes.
const RichLayout& cardLayout(AppState& app, const HelpTopic& topic, std::int64_t t, double tw) {
  HelpViewerState& h = app.helpViewer;
  if (h.helpCardKeyTopic == t && h.helpCardKeyWidth == tw) return h.helpCardLayout;
  std::string markdown;
  // The blank line makes the picture a paragraph of its own above the summary. Either may be
  // empty; drawHelpCard returns before this call when both are.
  if (!topic.picture.empty()) markdown = "![](" + topic.picture + ")\n\n";
  markdown += topic.summary;
  const RichDocRef doc = richDocFromMarkdown(markdown);
  h.helpCardLayout = RichLayout{};
  layoutRichText(*doc, richMetricsFor(app, textPx(*app.ui)), tw, {}, h.helpCardLayout);
  h.helpCardKeyTopic = t;
  h.helpCardKeyWidth = tw;
  return h.helpCardLayout;
}

}  // namespace

std::string helpLabelLine(std::string_view scope, std::string_view label) {
  std::string line(scope);
  line += '\t';
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == '\r' || c == '\n') {
      line += "\\n";
      // A "\r\n" pair is one line break, so its second byte is skipped: "a\r\nb" gets one escape,
      // while "a\n\rb" gets two.
      if (c == '\r' && i + 1 < label.size() && label[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  return line;
}

void collectHelpLabel(HelpLabelCollector& collector, std::string_view scope,
                      std::string_view label) {
  if (collector.path.empty()) return;
  std::string line = helpLabelLine(scope, label);
  // The line is remembered before the file is opened, so a failed open or write is not tried again
  // for that pair.
  if (!collector.written.insert(line).second) return;
  line += '\n';
  const int fd = ::open(collector.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write a line: runs and windows appending to the same file never interleave a line.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

int helpLabelLookup(const AppState& app, std::string_view scope, std::string_view label) {
  const HelpBook* book = app.helpViewer.helpBook.get();
  if (!book) return -1;
  return static_cast<int>(topicForLabel(book, scope, label));
}

void installHelpHooks(AppState& app) {
  startHelpLoading(app);
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  AppState* state = &app;
  // The hook holds a plain pointer, so the AppState must outlive every context that has a copy. It
  // looks the book up at each call and therefore starts answering once loading is done.
  ui.helpHook = [state](std::string_view scope, std::string_view label) {
    return helpLabelLookup(*state, scope, label);
  };
  const char* path = std::getenv("TORLEN_HELP_LABELS");
  if (!path || !*path) return;
  // Shared ownership lets copies of the hook use one set of written lines, so a label met in two
  // windows is logged once.
  auto collector = std::make_shared<HelpLabelCollector>();
  collector->path = path;
  collector->written.reserve(64);
  ui.labelHook = [collector](std::string_view scope, std::string_view label) {
    collectHelpLabel(*collector, scope, label);
  };
}

void drawHelpCard(AppState& app) {
  HelpViewerState& h = app.helpViewer;
  // Cleared first, so every early return below leaves "no card"; the topic is set only once the
  // card's place is known.
  h.helpCardTopic = -1;
  if (!app.ui || !app.ui->renderer || !app.ui->regularAtlas) return;
  UiContext& ui = *app.ui;
  const std::int64_t t = ui.helpIndex;
  if (t < 0 || !h.helpBook || !isBookTopic(*h.helpBook, t) || !app.settings.hoverHelp) return;
  if (ui.buttonsHeld[kLeftButton] || ui.buttonsHeld[kRightButton]) return;
  if (ui.popupId != 0 && !ui.helpOnMenuItem) return;
  if (helpHoverTime(ui) < kCardDelaySeconds) {
    ui.needsFrame = true;  // the pointer rests: a frame must come when the delay is over
    return;
  }
  if (isHelpShown(app) && t == h.helpTopic) return;
  const HelpTopic& topic = h.helpBook->topics[static_cast<std::size_t>(t)];
  if (topic.summary.empty() && topic.picture.empty()) return;

  const double s = ui.scale;
  const double W = static_cast<double>(ui.windowWidth), H = static_cast<double>(ui.windowHeight);
  // At scale 1 a 300 wide window gives a 284 wide card, 8 free on each side, and 260 for the text.
  const double cw = std::min(380 * s, W - 16 * s);
  const double p = 12 * s;
  // A window too narrow for any text leaves no card rather than one of negative width.
  if (cw <= 2 * p) return;
  const double tw = cw - 2 * p;
  const double ts = std::round(1.08 * textPx(ui));
  const GlyphAtlasPtr bold = loadPageFonts(app, pfBold);
  GlyphAtlas& titleFont = bold ? *bold : *ui.regularAtlas;
  const double tlh = fontLineHeight(*ui.regularAtlas, ts);
  const double slh = fontLineHeight(*ui.regularAtlas, smallTextPx(ui));
  const RichLayout& layout = cardLayout(app, topic, t, tw);
  const double ch = p + tlh + 6 * s + layout.height + 8 * s + slh + p / 2;

  const UiRect& label = ui.helpRect;
  // Right of the label is tried first, then left, then below it near the pointer. At scale 1 with
  // a window 800 wide and a card of 380, a label at 500 of width 100 would end the card at 990,
  // past 796, so it goes left to 110.
  double x = label.x + label.w + 10 * s, y = 0;
  if (x + cw > W - 4 * s) x = label.x - cw - 10 * s;
  if (x < 4 * s) {
    x = std::clamp(ui.mouse.x + 12 * s, 4 * s, std::max(4 * s, W - cw - 4 * s));
    y = label.y + label.h + 6 * s;
  } else {
    y = label.y - 4 * s;
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. A card taller than the window stays at the top margin and runs off the bottom.
  y = std::clamp(y, 4 * s, std::max(4 * s, H - ch - 4 * s));
  h.helpCardTopic = t;

  Renderer2D& r = *ui.renderer;
  const int saved = currentLayer(r);
  setLayer(r, kTooltipLayer);
  const Theme& theme = ui.theme;
  const double radius = 2 * theme.radius;
  const UiRect card{x, y, cw, ch};
  drawShadow(r, card, radius, 10 * s, withAlpha(theme.shadowColor, 0.28));
  fillRoundRect(r, card, radius, theme.panelFill);
  strokeRoundRect(r, card, radius, 1, theme.borderColor);
  fillRoundRect(r, UiRect{x, y, 4 * s, ch}, 2 * s, theme.accentColor);
  drawText(r, titleFont, fitTitle(titleFont, topic.title, tw, ts), x + p,
           y + p + fontAscent(titleFont, ts), ts, theme.textColor);
  const double top = y + p + tlh + 6 * s;
  for (const RichLine& line : layout.lines)
    for (const RichItem& item : line.items) drawRichRun(app, item, x + p, top + line.y);
  // The rule lies 4 * s under the body, halfway into the 8 * s gap that the card's height reserves
  // above the footer.
  fillRect(r, UiRect{x + p, y + ch - p / 2 - 4 * s - slh, tw, 1}, theme.borderColor);
  drawText(r, *ui.regularAtlas, "F1  more in Help", x + p, y + ch - p / 2 - 6 * s, smallTextPx(ui),
           theme.dimTextColor);
  setLayer(r, saved);
}

void helpF1Key(AppState& app) {
  if (!app.ui || !keyPressed(*app.ui, keyF1, 0, false)) return;
  UiContext& ui = *app.ui;
  // Consumed before the topic is known, since F1 does something here even with no topic under the
  // pointer.
  consumeKey(ui, keyF1);
  const int t = helpLabelIndex(ui);
  if (t >= 0) {
    if (ui.popupId != 0) closePopup(ui);
    showHelpTopic(app, t);
  } else if (app.settings.helpPlace == 1 && panelShown(app, kHelpPanelId)) {
    closeHelp(app);
  } else {
    showHelpTopic(app, -1);
  }
}

void helpF1InOtherWindow(AppState& app) {
  if (!app.ui || !keyPressed(*app.ui, keyF1, 0, false)) return;
  UiContext& ui = *app.ui;
  const int t = helpLabelIndex(ui);
  if (t < 0) return;
  // Only reached with a topic; otherwise the key stays unconsumed in this window.
  consumeKey(ui, keyF1);
  ui.needsFrame = true;
  app.redrawRequest = true;
  app.helpViewer.helpF1Topic = t;
}

}  // namespace torlen
