#pragma once

// Page documents as PDF 1.4 files, built whole in memory.

#include "base/bytes.h"
#include "pages/pagedoc/pagedoc.h"

namespace torlen {

// The bytes of the PDF file of the document: one content stream per page, each distinct picture
// once, every used face embedded as a TrueType subset with a ToUnicode map, link annotations,
// the bookmark tree and the document information. Only the images' id fields change. Raises
// ValueError "PDF: the font <family> has no TrueType outlines" for a written face without glyf
// data ("damaged font file (head)" and the face's read errors pass through), and "PDF: page N is
// W x H mm: a page must be 1.06 to 5080 mm on each side" for a page PDF cannot hold, before
// anything is written.
Bytes pageDocToPdf(const PageDoc& doc);

}  // namespace torlen
