// Page metrics and the drawing of laid-out rich text onto pages.

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "pages/richpage/richpage.h"

namespace torlen {

namespace {

// The colour codes of the rich-text layout as page colours.
constexpr std::array<PageColor, 18> kRunColors = {{
    {0.12, 0.13, 0.15},
    {0.42, 0.45, 0.5},
    {0.18, 0.5, 0.88},
    {0.12, 0.13, 0.15},
    {0.95, 0.955, 0.965},
    {0.176, 0.498, 0.878},
    {0.72, 0.75, 0.79},
    {0.72, 0.75, 0.79},
    {0.94, 0.95, 0.97},
    {0.42, 0.45, 0.5},
    {0.42, 0.45, 0.5},
    {0.8, 0.16, 0.16},
    {0.894, 0.914, 0.941},
    {0.184, 0.659, 0.294},
    {0.941, 0.573, 0.169},
    {0.986, 0.941, 0.894},
    {0.722, 0.502, 0.243},
    {0.976, 0.889, 0.88},
}};

constexpr PageColor kPlaceholderFrame = {0.72, 0.75, 0.79};
constexpr PageColor kMutedText = {0.42, 0.45, 0.5};
constexpr PageColor kTickedBox = {0.18, 0.5, 0.88};
constexpr PageColor kWhite = {1, 1, 1};

// The environment the four closures share.
struct PageMetricsEnv {
  PageDocPtr doc;
  PageImageSource images;
};

// Sixteen points, 22.5 degrees apart, starting to the right of the centre; with radius 1, i = 4
// gives (cx, cy + 1). The start point is not repeated at the end.
std::vector<Vec2> bulletCircle(double cx, double cy, double radius) {
  std::vector<Vec2> points;
  for (int i = 0; i < 16; ++i) {
    const double t = i * 2 * std::numbers::pi / 16;
    points.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
  }
  return points;
}

// The placeholder covers both an empty image source and a source that returns no image. It is a
// frame of the item's own size, so the surrounding layout stays the same whether or not the
// picture can be had.
void drawImageItem(PageDoc& doc, std::int64_t page, const RichItem& item, double x, double y,
                   const PageImageSource& images) {
  const PageImage image = images ? images(item.image) : nullptr;
  if (image) {
    drawPageImage(doc, page, image, x, y, item.w, item.h);
    return;
  }
  drawPageRect(doc, page, x, y, item.w, item.h, false, kPlaceholderFrame, 0.25);
  // The label is the item's text, or the picture reference when that is empty. The 4 taken off the
  // width leaves 2 free on each side, matching the x + 2 below.
  const std::string label =
      fitPageText(doc, item.text.empty() ? item.image : item.text, item.w - 4, 8, 0);
  drawPageText(doc, page, x + 2, y + 0.5 * item.h + 1.2, label, 8, 0, kMutedText);
}

void drawCheckbox(PageDoc& doc, std::int64_t page, const RichItem& item, double x, double y) {
  const double w = item.w, h = item.h;
  if (!item.checked) {
    drawPageRect(doc, page, x, y, w, h, false, kMutedText, 0.25);
    return;
  }
  drawPageRect(doc, page, x, y, w, h, true, kTickedBox, 0);
  // The corners are fractions of the box, so the tick scales with it: in a 4 x 4 box they lie at
  // (0.8, 2.08), (1.68, 2.96) and (3.2, 1.12) from its origin.
  const Vec2 tick[] = {
      {x + 0.2 * w, y + 0.52 * h}, {x + 0.42 * w, y + 0.74 * h}, {x + 0.8 * w, y + 0.28 * h}};
  drawPagePath(doc, page, tick, 0.35, kWhite, false, false);
}

void drawBullet(PageDoc& doc, std::int64_t page, const RichItem& item, double x, double y,
                PageColor color) {
  const double w = item.w, h = item.h;
  const double cx = x + w / 2, cy = y + h / 2;
  // Style 1 is a ring, style 2 a square inset by a tenth on each side, and every other value a
  // filled disc. The ring's smaller radius leaves room for its stroke: at w = 2 the radius 0.9
  // plus half the 0.2 line just reaches the box edge. Both circles take their radius from the
  // width alone, so a differing height only moves the centre.
  if (item.bulletStyle == 1) {
    drawPagePath(doc, page, bulletCircle(cx, cy, 0.45 * w), 0.2, color, true, false);
  } else if (item.bulletStyle == 2) {
    drawPageRect(doc, page, x + 0.1 * w, y + 0.1 * h, 0.8 * w, 0.8 * h, true, color, 0);
  } else {
    drawPagePath(doc, page, bulletCircle(cx, cy, 0.5 * w), 0, color, true, true);
  }
}

}  // namespace

// The prefix is compared case-sensitively and the ending is not: "help:a.SVG" passes, "Help:a.svg"
// does not. Letters are lowered by hand, so the result does not depend on the locale.
bool isHelpSvgRef(std::string_view ref) {
  if (!ref.starts_with("help:") || ref.size() < 4) return false;
  std::string tail(ref.substr(ref.size() - 4));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".svg";
}

// Tied to the factor 0.5 in pageImageSize, which undoes this density; changing one without the
// other changes the printed size of help pictures.
double helpImageScale(std::string_view ref) { return isHelpSvgRef(ref) ? 2.0 : 1.0; }

// A code past the end of the table takes the first colour instead of reading outside it.
PageColor pageRunColor(std::uint8_t code) {
  return code < kRunColors.size() ? kRunColors[code] : kRunColors[0];
}

std::pair<double, double> pageImageSize(const PageImageSource& images, std::string_view ref) {
  // Calling an empty std::function throws, so the source is tested first.
  const PageImage image = images ? images(ref) : nullptr;
  if (!image) return {0, 0};
  const auto w = static_cast<double>(image->width), h = static_cast<double>(image->height);
  // A help SVG of 220 x 110 pixels counts as 110 x 55 units and gives 25.4 x 12.7 mm; any other
  // picture of 300 x 150 pixels gives 50.8 x 25.4 mm.
  if (isHelpSvgRef(ref)) return {w * 0.5 * 25.4 / 110, h * 0.5 * 25.4 / 110};
  return {w * 25.4 / 150, h * 25.4 / 150};
}

RichMetrics pageRichMetrics(PageDocPtr doc, PageImageSource images, double fontSize) {
  // Each closure captures the shared pointer by value, so the environment lives until the last
  // copy of the last closure is gone, even after this function has returned.
  auto env = std::make_shared<PageMetricsEnv>(PageMetricsEnv{std::move(doc), std::move(images)});
  RichMetrics metrics;
  // The layout passes font before size while the page functions take size before font. Both are
  // numbers that convert silently, so a mix-up would still compile.
  metrics.widthOf = [env](std::string_view text, std::uint8_t font, double size) {
    return measurePageText(*env->doc, text, size, font);
  };
  metrics.ascentOf = [env](std::uint8_t font, double size) {
    return pageFontAscent(*env->doc, size, font);
  };
  metrics.descentOf = [env](std::uint8_t font, double size) {
    return pageFontDescent(*env->doc, size, font);
  };
  metrics.imageSizeOf = [env](std::string_view ref) { return pageImageSize(env->images, ref); };
  metrics.fontSize = fontSize;
  metrics.sizeScale = ptToMm(1);
  return metrics;
}

void drawRichRunOnPage(const PageCursor& cursor, const RichItem& item, double dx, double dy,
                       const PageImageSource& images) {
  const PageDocPtr held = cursor.doc;
  PageDoc& doc = *held;
  const std::int64_t page = cursor.page;
  const double x = item.x + dx, y = item.y + dy;
  // Looked up for every item, but pictures and checkboxes ignore it and use the fixed colours
  // above.
  const PageColor color = pageRunColor(item.colour);
  switch (item.kind) {
    case RichItemKind::riText:
      if (!item.text.empty()) drawPageText(doc, page, x, y, item.text, item.size, item.font, color);
      break;
    case RichItemKind::riRect:
      drawPageRect(doc, page, x, y, item.w, item.h, true, color, 0);
      break;
    case RichItemKind::riLine:
      // Here w and h are offsets to the far end rather than a box: h = 0 gives a horizontal line,
      // w = 0 a vertical one.
      drawPageLine(doc, page, x, y, x + item.w, y + item.h, 0.2, color, 0);
      break;
    case RichItemKind::riImage:
      drawImageItem(doc, page, item, x, y, images);
      break;
    case RichItemKind::riCheckbox:
      drawCheckbox(doc, page, item, x, y);
      break;
    case RichItemKind::riBullet:
      drawBullet(doc, page, item, x, y, color);
      break;
  }
}

// Each caret line is cut into maximal runs of characters with the same link number, and a run
// gives at most one area. A link that spans several caret lines therefore gets a separate area on
// each.
void addRichLineLinks(const PageCursor& cursor, const RichDoc& doc, const RichLine& line, double dx,
                      double dy, const PageAnchorLink& anchor) {
  for (const CaretLine& caret : line.carets) {
    if (!hasRichTextAt(doc, caret.pos)) continue;
    const RichText& text = richTextAt(doc, caret.pos);
    const auto first = static_cast<std::size_t>(caret.pos.offset);
    // Stops are the edges between characters, one more than the characters themselves. The test
    // for empty keeps the unsigned subtraction from wrapping round.
    const std::size_t count = caret.stops.empty() ? 0 : caret.stops.size() - 1;
    std::size_t i = 0;
    while (i < count && first + i < text.size()) {
      const std::int64_t link = text[first + i].link;
      std::size_t end = i + 1;
      while (end < count && first + end < text.size() && text[first + end].link == link) ++end;
      // Link numbers count from 1. Zero, negative and too large numbers make no area, but their
      // characters are still stepped over.
      if (link > 0 && link <= static_cast<std::int64_t>(doc.links.size())) {
        const RichLink& record = doc.links[static_cast<std::size_t>(link - 1)];
        const double x = dx + caret.stops[i];
        // With links 0, 3, 3, 0 and stops 0, 2, 4, 6, 8, the run of link 3 has i = 1 and end = 3,
        // so it starts at dx + 2 and is 4 wide.
        const double w = caret.stops[end] - caret.stops[i];
        const double y = dy + caret.top, h = caret.bottom - caret.top;
        // Tested before the web form, so a target starting with "#" goes to the anchor callback
        // even if it contains "://". The id passed on is a view into the record's url, without the
        // "#".
        if (record.kind == 0 && record.url.starts_with('#')) {
          if (anchor) anchor(std::string_view(record.url).substr(1), x, y, w, h);
        } else if (record.kind == 0 && (record.url.find("://") != std::string::npos ||
                                        record.url.starts_with("mailto:"))) {
          addPageLink(*cursor.doc, cursor.page, x, y, w, h, record.url);
        }
      }
      i = end;
    }
  }
}

}  // namespace torlen
