#pragma once

// Where page output continues: the document, its current page and y, and the texts of the page
// header. Builders of pages share one cursor through their steps.

#include <cstdint>
#include <memory>
#include <string>

#include "pages/pagedoc/pagedoc.h"

namespace torlen {

struct PageCursor {
  PageDocPtr doc;
  std::int64_t page = -1;  // -1 before the first page
  double y = 0;            // mm from the top of the current page where the next block goes
  double pageWidth = 0, pageHeight = 0;
  std::string title;
  std::string sheetLabel;
  std::int64_t pageNumber = 0;  // pages started; the manual keeps the 1-based page number here
  std::string date;             // empty: the current local date and time
  std::string headerLine;       // when not empty, the header's third line
};
using PageCursorRef = std::shared_ptr<PageCursor>;

}  // namespace torlen
