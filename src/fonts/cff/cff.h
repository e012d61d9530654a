#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"

namespace torlen {

// The error of the CFF reader and the charstring interpreter; its message is
// "CFF: " and the reason.
struct CffError : ValueError {
  explicit CffError(std::string_view reason);
};

// One INDEX item: absolute byte positions in the font data, end exclusive.
struct CffRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
using CffRanges = std::vector<CffRange>;
// INDEXes are read once per position and shared by every dict that names them.
using SharedCffRanges = std::shared_ptr<const CffRanges>;

// The outline tables of one "CFF " or "CFF2" table, read once and never
// changed. Positions are absolute positions in `data`; every read lies in
// [tableStart, tableEnd).
struct CffReader {
  std::shared_ptr<const Bytes> data;  // the whole font file, shared with its Font
  std::int64_t tableStart = 0;
  std::int64_t tableEnd = 0;
  bool isCff2 = false;
  SharedCffRanges charStrings;  // one per glyph, in glyph-id order
  SharedCffRanges globalSubrs;
  std::vector<SharedCffRanges> fdLocalSubrs;  // per font dict; never null
  std::vector<std::int64_t> fdVsindex;        // per font dict
  std::vector<std::uint16_t> fdSelect;        // font dict per glyph; empty with one font dict
  std::vector<std::int64_t> regionCounts;     // CFF2: region count per ItemVariationData
  double scale = 1;                           // charstring units to font units
};
using CffReaderPtr = std::shared_ptr<const CffReader>;

// Reads the table data[tableOffset, tableOffset + tableLength) (cut at the end
// of the data) for outlines. Raises CffError with one of: "table too short",
// "unexpected version N", "no top dict", "no charstrings", "read past the
// table", "offset out of range", "index too large", "bad offset size", "bad
// index offsets", "blend without a count", "bad blend", "unknown FDSelect
// format N". The INDEXes read for one table may hold at most as many items as
// the table has bytes ("index too large").
CffReaderPtr parseCff(std::shared_ptr<const Bytes> data, std::int64_t tableOffset,
                      std::int64_t tableLength, bool isCff2, std::int64_t unitsPerEm);

std::int64_t charstringCount(const CffReader& reader);

// One outline point in font units; control marks a cubic Bezier control point.
struct CffPoint {
  double x = 0;
  double y = 0;
  bool control = false;
};
using CffContour = std::vector<CffPoint>;

// The contours of a glyph of the default instance, in the order they were
// finished. A glyph id outside the font, a charstring that fails (any
// CffError) or one that makes a point that is not a finite number gives no
// contours.
std::vector<CffContour> charstringOutline(const CffReader& reader, std::int64_t glyphId);

}  // namespace torlen
