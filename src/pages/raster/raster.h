#pragma once

// Pages as pictures: one page of a page document drawn onto a white RGB canvas with
// anti-aliasing, for printers that take pictures rather than PDF.

#include <cstdint>

#include "imaging/image.h"
#include "pages/pagedoc/pagedoc.h"

namespace torlen {

// The page at dpi: round(size / 25.4 x dpi) pixels each way, at least 1, 3 channels. A page
// index outside the document raises IndexError "page index N is outside the document".
ImagePtr rasterizePage(const PageDoc& doc, std::int64_t page, double dpi);

}  // namespace torlen
