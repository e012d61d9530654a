#pragma once

// The stock, units and Z zero named in a foreign program's header comments, and a stock fitted
// to the program's cuts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct GcodeHeaderInfo {
  std::vector<double> stock;  // empty, width and height, or width, height and thickness (mm)
  int zZero = -1;             // -1 not stated, 0 the material's top, 1 the machine bed
};

// A number of a comment: letter 'X', 'Y' or 'Z' for an axis-lettered value, else ' '.
struct CommentNumber {
  char letter = ' ';
  double value = 0;
};

struct FittedStock {
  bool ok = false;
  double width = 0, height = 0, thickness = 0;  // mm
  // 0 bottom left, 1 bottom right, 2 top right, 3 top left, 4 centre.
  std::uint8_t origin = 0;
  std::uint8_t zZero = 0;  // 0 the material's top, 1 the machine bed
  bool inches = false;
  bool sizeFromHeader = false;
  bool thicknessFromHeader = false;
  bool zZeroFromHeader = false;
  double overhang = 0;  // mm the cuts stand out of a header's stock at the chosen origin
};

// The header of the first `lineCount` lines; `inches` are the units of comments naming none.
GcodeHeaderInfo readGcodeHeader(std::string_view text, bool inches, std::int64_t lineCount);
// The line's comments in order, "(...)" with nesting and ";" to the end, each stripped.
std::vector<std::string> commentsOfLine(std::string_view line);
int zZeroVerdict(std::string_view comment);
std::vector<CommentNumber> commentNumbers(std::string_view comment);
// Millimetres per unit of the comment's numbers: 1 or 25.4.
double commentUnitFactor(std::string_view comment, bool inches);
// A stock for the bounds of the program's moves; `cutTop` the highest Z of a feed or arc move
// that also moves in XY (-infinity when none).
FittedStock fitStockToGcode(const GcodeHeaderInfo& header, const Box3& bounds, double cutTop,
                            bool inches, double defaultThickness);

}  // namespace torlen
