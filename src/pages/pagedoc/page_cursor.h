#pragma once

// Where page output continues, and the canvas that draws icons onto a page. Plain records: the
// builders of sheets, quotes and the manual fill and advance them.

#include <cstdint>
#include <memory>
#include <string>

#include "pages/pagedoc/pagedoc.h"

namespace torlen {

struct PageCursor {
  PageDocPtr doc;
  std::int64_t page = -1;  // the current page; -1 before the first
  double y = 0;            // mm from the page's top where the next block goes
  double pageWidth = 0, pageHeight = 0;
  std::string title;            // the header's title
  std::string sheetLabel;       // which sheet and side the pages describe; shown after the job name
  std::int64_t pageNumber = 0;  // pages begun by the sheet header; the manual's 1-based number
  std::string date;             // the header's date line; empty: now, as "d MMMM yyyy  HH:mm"
  std::string headerLine;       // when set, replaces the header's job name and sheet label
};
using PageCursorPtr = std::shared_ptr<PageCursor>;

// An icon point p lands on the page at origin + scale × p (mm).
struct PageCanvas {
  PageDocPtr doc;
  std::int64_t page = 0;
  double originX = 0, originY = 0;
  double scale = 1;  // mm per icon unit
};

}  // namespace torlen
