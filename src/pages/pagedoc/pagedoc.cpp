/*
 * Builds page documents in memory and measures, shortens and wraps their text. Each drawing
 * function checks the page index first, then appends a record to that page, so items keep the
 * order of the calls. Nothing is rendered here. All measuring goes through one decoder and one
 * running width with kerning, which keeps alignment, fitting and wrapping in agreement.
 */
#include "pages/pagedoc/pagedoc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/utf8.h"

namespace torlen {
namespace {

// Must stay the same character as the glyph that fitPageText measures.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// The reference holds only until a page is added, since that may move the pages in memory.
DocPage& pageAt(PageDoc& doc, std::int64_t page) {
  if (page < 0 || page >= static_cast<std::int64_t>(doc.pages.size()))
    throw IndexError("page index " + std::to_string(page) + " is outside the document");
  return doc.pages[static_cast<std::size_t>(page)];
}

bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Running width of a text in font units, glyph by glyph, with the kerning that the writer puts
// between a glyph and the one before it (none after a glyph the face lacks).
struct TextWidth {
  Font* face;
  double units = 0;
  // Glyph 0 is the missing glyph, so 0 serves both for the start of the text and after a gap, and
  // either way no kerning is looked up.
  std::int64_t previous = 0;

  // The width after adding the glyph, without adding it.
  double with(std::int64_t glyph) const {
    double total = units;
    if (previous != 0) total += lookupKerning(*face, previous, glyph);
    return total + glyphAdvance(*face, glyph);
  }
  void add(std::int64_t glyph) {
    units = with(glyph);
    previous = glyph;
  }
};

double unitsToMm(const Font& face, double units, double size) {
  // Font units to points by the em, then points to mm. At 12 points, 1000 units of a 1000-unit em
  // are 12 points, or about 4.23 mm.
  return units * size / face.unitsPerEm / kPointsPerMm;
}

}  // namespace

// Moves pos past what it read; the measuring loops depend on that to reach the end of the text.
char32_t nextPageCodePoint(std::string_view text, std::size_t& pos) {
  const char32_t c = nextLenientCodePoint(text, pos);
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return kReplacementChar;
  return c;
}

PageDocPtr newPageDoc(FontPtr regular, FontPtr bold) {
  if (!regular) throw ValueError("page document: no regular face");
  auto doc = std::make_shared<PageDoc>();
  // bold must be set first, because the next line moves regular away.
  doc->bold = bold ? std::move(bold) : regular;
  doc->regular = std::move(regular);
  return doc;
}

std::int64_t addPage(PageDoc& doc, double widthMm, double heightMm) {
  doc.pages.push_back({widthMm, heightMm, {}, {}});
  return static_cast<std::int64_t>(doc.pages.size()) - 1;
}

void drawPageText(PageDoc& doc, std::int64_t page, double x, double y, std::string_view text,
                  double size, int font, PageColor color) {
  DocPage& target = pageAt(doc, page);
  if (font < 0 || font >= kPageFontCount)
    throw ValueError("page text: font index " + std::to_string(font) + " is not 0 to 4");
  // Comes after the index checks, so a wrong page or font raises an error even for text that would
  // be skipped.
  if (text.empty() || !finite({x, y, size})) return;
  PageItem item;
  item.kind = pikText;
  item.x = x;
  item.y = y;
  item.text = std::string(text);
  item.font = static_cast<std::uint8_t>(font);
  item.size = size;
  item.color = color;
  target.items.push_back(std::move(item));
}

void drawPageTextAligned(PageDoc& doc, std::int64_t page, double x, double y, double boxWidth,
                         std::string_view text, double size, int alignment, int font,
                         PageColor color) {
  // Called only for its check, so that a wrong page is reported before any measuring.
  pageAt(doc, page);
  if (font < 0 || font >= kPageFontCount)
    throw ValueError("page text: font index " + std::to_string(font) + " is not 0 to 4");
  if (alignment == paCentre || alignment == paRight) {
    const double width = measurePageText(doc, text, size, font);
    // In a box of 100, a text 40 wide shifts by 30 when centred and by 60 when set right. A text
    // wider than the box gets a negative shift and sticks out on the left. Other alignment values
    // leave x as it is.
    x += alignment == paCentre ? (boxWidth - width) * 0.5 : boxWidth - width;
  }
  drawPageText(doc, page, x, y, text, size, font, color);
}

void drawPageLine(PageDoc& doc, std::int64_t page, double x1, double y1, double x2, double y2,
                  double lineWidth, PageColor color, int style) {
  DocPage& target = pageAt(doc, page);
  if (!finite({x1, y1, x2, y2})) return;
  PageItem item;
  item.kind = pikLine;
  item.x = x1;
  item.y = y1;
  // Stored as a difference that may be negative, which keeps the line's direction.
  item.w = x2 - x1;
  item.h = y2 - y1;
  item.lineWidth = lineWidth;
  item.color = color;
  item.style = static_cast<std::uint8_t>(style != 0);
  target.items.push_back(std::move(item));
}

void drawPageRect(PageDoc& doc, std::int64_t page, double x, double y, double width, double height,
                  bool fill, PageColor color, double lineWidth) {
  DocPage& target = pageAt(doc, page);
  if (!finite({x, y, width, height})) return;
  PageItem item;
  item.kind = pikRect;
  item.x = x;
  item.y = y;
  item.w = width;
  item.h = height;
  item.fill = fill;
  item.color = color;
  item.lineWidth = lineWidth;
  target.items.push_back(std::move(item));
}

void drawPagePath(PageDoc& doc, std::int64_t page, std::span<const Vec2> points, double lineWidth,
                  PageColor color, bool closed, bool fill) {
  DocPage& target = pageAt(doc, page);
  if (points.size() < 2) return;
  // One point that is not finite drops the whole path, not just that point.
  for (const Vec2& p : points)
    if (!finite({p.x, p.y})) return;
  PageItem item;
  item.kind = pikPath;
  item.points.assign(points.begin(), points.end());
  item.lineWidth = lineWidth;
  item.color = color;
  item.closed = closed;
  item.fill = fill;
  target.items.push_back(std::move(item));
}

void drawPageImage(PageDoc& doc, std::int64_t page, const PageImage& image, double x, double y,
                   double width, double height) {
  DocPage& target = pageAt(doc, page);
  if (!image || image->width <= 0 || image->height <= 0 || !finite({x, y, width, height})) return;
  PageItem item;
  item.kind = pikImage;
  item.x = x;
  item.y = y;
  item.w = width;
  item.h = height;
  // Shares the image instead of copying its pixels, so one image can stand on many pages at little
  // cost.
  item.image = image;
  target.items.push_back(std::move(item));
}

void addPageLink(PageDoc& doc, std::int64_t page, double x, double y, double w, double h,
                 std::string_view uri) {
  DocPage& target = pageAt(doc, page);
  if (!finite({x, y, w, h})) return;
  // The values follow the field order of PageLink; -1 stands for no target page.
  target.links.push_back({x, y, w, h, -1, 0, std::string(uri)});
}

// Only the page that carries the link is checked. The target is stored as given, so a link can be
// made before its target page is added.
void addPageDestLink(PageDoc& doc, std::int64_t page, double x, double y, double w, double h,
                     std::int64_t targetPage, double targetY) {
  DocPage& target = pageAt(doc, page);
  if (!finite({x, y, w, h, targetY})) return;
  target.links.push_back({x, y, w, h, targetPage, targetY, {}});
}

// Returns a reference into the document, which must outlive it.
const FontPtr& pageFont(const PageDoc& doc, int font) {
  switch (font) {
    case 0:
      return doc.regular;
    case 1:
      return doc.bold;
    case 3:
      return doc.boldItalic ? doc.boldItalic : doc.italic ? doc.italic : doc.bold;
    case 4:
      return doc.mono ? doc.mono : doc.regular;
    default:
      return doc.italic ? doc.italic : doc.regular;
  }
}

// Adds up in font units and converts once at the end. Line breaks get no special treatment, so
// callers split the text first.
double measurePageText(const PageDoc& doc, std::string_view text, double size, int font) {
  Font& face = *pageFont(doc, font);
  TextWidth width{&face};
  for (std::size_t pos = 0; pos < text.size();)
    width.add(glyphIndex(face, nextPageCodePoint(text, pos)));
  return unitsToMm(face, width.units, size);
}

double pageFontAscent(const PageDoc& doc, double size, int font) {
  const Font& face = *pageFont(doc, font);
  return unitsToMm(face, face.ascender, size);
}

double pageFontDescent(const PageDoc& doc, double size, int font) {
  const Font& face = *pageFont(doc, font);
  // Fonts give the descender as a negative number, hence the sign change to a depth.
  return unitsToMm(face, -face.descender, size);
}

// The prefix's width grows glyph by glyph instead of being measured again for every candidate,
// so a long text costs one pass; the additions are those measuring would make, in its order.
std::string fitPageText(const PageDoc& doc, std::string_view text, double maxWidth, double size,
                        int font) {
  if (maxWidth >= measurePageText(doc, text, size, font)) return std::string(text);
  Font& face = *pageFont(doc, font);
  const std::int64_t ellipsis = glyphIndex(face, 0x2026);
  TextWidth prefix{&face};
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::int64_t glyph = glyphIndex(face, nextPageCodePoint(text, pos));
    TextWidth candidate = prefix;
    candidate.add(glyph);
    // Tests the prefix together with the ellipsis and its kerning. For a limit of 20 and an
    // ellipsis of 4, the prefix may take 16, kerning aside.
    if (unitsToMm(face, candidate.with(ellipsis), size) > maxWidth) break;
    prefix = candidate;
    // pos already stands after the glyph just read, so the cut never splits a character's bytes.
    kept = pos;
  }
  // When not even one glyph fits, the result is the ellipsis alone, even if that is wider than the
  // limit.
  return std::string(text.substr(0, kept)) + std::string(kEllipsis);
}

std::vector<std::string> wrapPageLines(const PageDoc& doc, std::string_view text, double maxWidth,
                                       double size, int font) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    // A search without a hit gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(clean.find('\n', start), clean.size());
    const std::string_view paragraph = std::string_view(clean).substr(start, end - start);
    std::string line;
    std::size_t wordStart = 0;
    while (true) {
      const std::size_t wordEnd = std::min(paragraph.find(' ', wordStart), paragraph.size());
      const std::string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
      // An empty word means a further space. "a  b" gives "a", an empty word and "b", and the line
      // grows from "a" to "a " to "a  b". Spaces at the start of a line are dropped.
      if (word.empty()) {
        if (!line.empty()) line.push_back(' ');
      } else if (line.empty()) {
        line = std::string(word);
      } else {
        std::string candidate = line + " " + std::string(word);
        // Only a line that already has text is tested, so a word wider than the limit gets a line
        // of its own and is never split.
        if (measurePageText(doc, candidate, size, font) > maxWidth) {
          lines.push_back(std::move(line));
          line = std::string(word);
        } else {
          line = std::move(candidate);
        }
      }
      if (wordEnd >= paragraph.size()) break;
      wordStart = wordEnd + 1;
    }
    // Runs once per paragraph, even an empty one: empty text gives one empty line, and a final
    // line feed adds an empty line at the end.
    lines.push_back(std::move(line));
    if (end >= clean.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace torlen
