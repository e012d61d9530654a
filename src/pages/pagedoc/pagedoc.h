#pragma once

// Page documents: pages of a given size in millimetres (from the top-left corner, y down), each
// an ordered list of drawing items and link areas, with bookmarks, three information strings
// and five faces. Text is measured here exactly as the PDF writer writes it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/ttf/ttf.h"
#include "geometry/core/vec.h"
#include "pages/pagedoc/page_image.h"

namespace torlen {

inline constexpr double kPointsPerMm = 72.0 / 25.4;  // 2.834645669291339
inline constexpr int kPageFontCount = 5;             // regular, bold, italic, bold italic, mono

enum PageItemKind : std::uint8_t {
  pikText = 0,
  pikLine = 1,
  pikRect = 2,
  pikPath = 3,
  pikImage = 4
};

// r, g, b meant to lie in 0..1; the writer clamps them.
struct PageColor {
  double r = 0, g = 0, b = 0;
};

// One drawing item; each kind uses its own fields and leaves the others zero or empty.
struct PageItem {
  PageItemKind kind = pikText;
  double x = 0, y = 0;  // text: baseline start; line: first end; rect, image: top-left corner
  double w = 0, h = 0;  // line: second end minus first; rect, image: size
  std::string text;     // UTF-8, never empty
  std::uint8_t font = 0;
  double size = 0;  // points
  PageColor color;
  bool fill = false;
  double lineWidth = 0;  // mm; for a rectangle 0 means no outline
  std::vector<Vec2> points;
  bool closed = false;
  std::uint8_t style = 0;  // lines: 0 solid, anything else dashed
  PageImage image;
};

// A clickable area: a jump to a page of the document when uri is empty, else an address.
struct PageLink {
  double x = 0, y = 0, w = 0, h = 0;
  std::int64_t page = -1;
  double targetY = 0;
  std::string uri;
};

// A bookmark; its parent is the nearest earlier entry with a smaller level.
struct PageOutlineEntry {
  std::string title;
  std::int64_t level = 1;
  std::int64_t page = 0;
  double y = 0;
};

struct DocPage {
  double width = 0, height = 0;
  std::vector<PageItem> items;
  std::vector<PageLink> links;
};

struct PageDoc {
  std::vector<DocPage> pages;
  FontPtr regular;  // never empty
  FontPtr bold;
  FontPtr italic, boldItalic, mono;  // may be empty
  std::string title;
  std::string author = "Torlen";
  std::string subject;
  bool compress = true;
  std::vector<PageOutlineEntry> outline;  // callers append to it
};
using PageDocPtr = std::shared_ptr<PageDoc>;

// A document without pages; bold is the regular face when none is given. Raises ValueError
// "page document: no regular face" when regular is empty.
PageDocPtr newPageDoc(FontPtr regular, FontPtr bold = nullptr);
// Appends an empty page and returns its index.
std::int64_t addPage(PageDoc& doc, double widthMm, double heightMm);

// Drawing appends to the page; a page index outside the document raises IndexError "page
// index N is outside the document". Items whose position, size, points or font size are not
// finite are skipped, as are empty texts, paths of fewer than two points and images without
// pixels. A font index above 4 raises ValueError "page text: font index N is not 0 to 4".
void drawPageText(PageDoc& doc, std::int64_t page, double x, double y, std::string_view text,
                  double size, int font, PageColor color);
enum PageAlign : int { paLeft = 0, paCentre = 1, paRight = 2 };
void drawPageTextAligned(PageDoc& doc, std::int64_t page, double x, double y, double boxWidth,
                         std::string_view text, double size, int alignment, int font,
                         PageColor color);
void drawPageLine(PageDoc& doc, std::int64_t page, double x1, double y1, double x2, double y2,
                  double lineWidth, PageColor color, int style);
void drawPageRect(PageDoc& doc, std::int64_t page, double x, double y, double width, double height,
                  bool fill, PageColor color, double lineWidth);
void drawPagePath(PageDoc& doc, std::int64_t page, std::span<const Vec2> points, double lineWidth,
                  PageColor color, bool closed, bool fill);
void drawPageImage(PageDoc& doc, std::int64_t page, const PageImage& image, double x, double y,
                   double width, double height);
void addPageLink(PageDoc& doc, std::int64_t page, double x, double y, double w, double h,
                 std::string_view uri);
void addPageDestLink(PageDoc& doc, std::int64_t page, double x, double y, double w, double h,
                     std::int64_t targetPage, double targetY);

// The face of a font index: 2 italic else regular; 3 bold italic, else italic, else bold;
// 4 mono else regular; any other index as 2.
// Lookups fill the face's caches, so a document and its faces serve one thread at a time.
const FontPtr& pageFont(const PageDoc& doc, int font);

// The one reading of page text: lenient UTF-8 (a lead byte not followed by its continuation
// bytes stands for its own value), with surrogates and values above U+10FFFF as U+FFFD.
char32_t nextPageCodePoint(std::string_view text, std::size_t& pos);

// Advance width in mm, with the face's kerning (none after a glyph the face lacks).
double measurePageText(const PageDoc& doc, std::string_view text, double size, int font);
double pageFontAscent(const PageDoc& doc, double size, int font);
double pageFontDescent(const PageDoc& doc, double size, int font);  // positive depth
inline double ptToMm(double points) { return points / kPointsPerMm; }
// The text, or its longest prefix that fits with "…" after it.
std::string fitPageText(const PageDoc& doc, std::string_view text, double maxWidth, double size,
                        int font);
// The text broken at single spaces into lines no wider than maxWidth where words allow; LF
// ends a paragraph, CR is dropped, runs of spaces inside a line survive.
std::vector<std::string> wrapPageLines(const PageDoc& doc, std::string_view text, double maxWidth,
                                       double size, int font);

}  // namespace torlen
