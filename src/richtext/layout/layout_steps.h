#pragma once

// The flow of one text into lines: pieces, their measurement, line breaking and the laid lines.

#include <cstdint>
#include <string>
#include <vector>

#include "richtext/layout/layout.h"

namespace torlen {

// code: monospaced, every space kept, no tab stops (code and HTML blocks).
struct RichFlowStyle {
  double size = 0;
  bool bold = false;
  std::uint8_t colour = 0;
  bool code = false;
};

// An unbreakable unit of the flow: characters start..stop of the text in one font.
struct RichPiece {
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::string text;
  std::uint8_t font = 0;
  double size = 0;
  std::uint8_t colour = 0;
  RichStyle style = 0;
  std::int64_t link = 0;
  double width = 0;
  std::vector<double> stops;
  bool isImage = false;
  double imageW = 0, imageH = 0;
  std::string image;
  bool isSpace = false;
  bool isTab = false;
  bool isBreak = false;
};

struct FlowLine {
  std::vector<RichPiece> pieces;
  double width = 0;
  double ascent = 0, descent = 0;
};

struct LaidLine {
  double height = 0;
  std::vector<RichItem> items;
  CaretLine caret;
};

// Pieces of a longer text are measured in windows of this many characters, each from its own
// start, so that measuring stays linear in the piece's length.
inline constexpr std::size_t richMeasureWindow = 256;

// align: 2 centres, 3 right-aligns, anything else left-aligns. At least one line.
// The cache, when given, lends the stops of pieces measured before.
std::vector<LaidLine> layoutRichParagraph(const RichDoc& doc, const RichMetrics& metrics,
                                          const RichText& text, const RichFlowStyle& style,
                                          const RichPos& pos, double x0, double width,
                                          std::uint8_t align, RichLayoutCache* cache = nullptr);
std::vector<RichPiece> splitRichPieces(const RichMetrics& metrics, const RichDoc& doc,
                                       const RichText& text, const RichFlowStyle& style,
                                       double maxImageWidth);
void measureRichPiece(const RichMetrics& metrics, RichPiece& piece,
                      RichLayoutCache* cache = nullptr);
std::vector<FlowLine> breakRichLines(const RichMetrics& metrics, std::vector<RichPiece> pieces,
                                     const RichFlowStyle& style, double width,
                                     RichLayoutCache* cache = nullptr);
void appendRichPiece(RichPiece piece, std::vector<FlowLine>& lines, double tabWidth);
// The font of characters with these style bits in a flow of this style.
std::uint8_t richPieceFont(RichStyle bits, const RichFlowStyle& style);

}  // namespace torlen
