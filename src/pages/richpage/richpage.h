#pragma once

// Rich text on pages: metrics that measure in a page document's faces and in millimetres, so
// that the rich-text layout gives page units, and the drawing of one laid-out item as page
// items. Paging belongs to the callers.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "pages/pagedoc/page_cursor.h"
#include "pages/pagedoc/pagedoc.h"
#include "richtext/layout/layout.h"

namespace torlen {

// A picture reference to its image, or nullptr when it cannot be had.
using PageImageSource = std::function<PageImage(std::string_view ref)>;

// The metrics hold a reference to the document and the callback for as long as they live.
RichMetrics pageRichMetrics(PageDocPtr doc, PageImageSource images, double fontSize);
// Adds the page items of one laid-out item, moved by (dx, dy) mm, to the cursor's page.
void drawRichRunOnPage(const PageCursor& cursor, const RichItem& item, double dx, double dy,
                       const PageImageSource& images);
// Hands a "#id" link's area (mm on the cursor's page) to its caller.
using PageAnchorLink =
    std::function<void(std::string_view id, double x, double y, double w, double h)>;
// The link areas of one laid-out line, moved by (dx, dy) mm: runs of characters with one link.
// Web and mail targets become the page's link annotations; "#id" targets go to `anchor` (none
// when it is empty); other targets make no area.
void addRichLineLinks(const PageCursor& cursor, const RichDoc& doc, const RichLine& line, double dx,
                      double dy, const PageAnchorLink& anchor);
// "help:" (exactly) and, in ASCII lower case, ending in ".svg".
bool isHelpSvgRef(std::string_view ref);
// The density a picture is rendered at: 2 for help SVG pictures, 1 for the others.
double helpImageScale(std::string_view ref);
PageColor pageRunColor(std::uint8_t code);
// The size in mm of a picture: help SVGs at 110 units to the inch (rendered at twice their
// size), other images at 150 pixels to the inch; 0 x 0 without an image.
std::pair<double, double> pageImageSize(const PageImageSource& images, std::string_view ref);

}  // namespace torlen
