#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "tools/tool.h"

namespace torlen {

// The dimensioned side view of one tool, laid out for a window (pixels) or a page (mm): x to
// the right and y down from the top-left corner. It draws nothing; the caller fills, strokes
// and colours the parts.

struct DiagramStyle {
  double unit = 1;        // u, the spacing of every margin and gap
  double textHeight = 0;  // the height of every label
  std::function<double(const std::string&)> labelWidth;
  std::function<std::string(double mm)> lengthLabel;  // a length as the user reads it
  double width = 0, height = 0;                       // the space available
  double maxToolWidth = 0;                            // 0 for no limit
  bool showReach = false;
};

enum DiagramLineKind : std::uint8_t { dlDimension = 0, dlCentre = 1, dlReach = 2 };
enum DiagramLabelKind : std::uint8_t { dkNormal = 0, dkReach = 2 };

struct DiagramLine {
  Vec2 from, to;
  std::uint8_t kind = dlDimension;
};

struct DiagramLabel {
  std::string text;
  double x = 0, y = 0;  // top-left corner
  double width = 0, height = 0;
  std::uint8_t kind = dkNormal;
};

struct CutterDiagram {
  double width = 0, height = 0;
  std::vector<Vec2> outline;      // the closed silhouette of the whole tool
  std::vector<Vec2> cuttingPart;  // from the tip to the end of the flutes
  std::vector<Vec2> shank;        // 4 points or none
  std::vector<Vec2> neck;         // 4 points or none
  std::vector<Polyline> flutes;
  std::vector<DiagramLine> lines;
  std::vector<DiagramLabel> labels;
};

// Empty for a tool whose side outline has fewer than 2 points.
CutterDiagram buildCutterDiagram(const Tool& tool, const DiagramStyle& style);
// Rounded to one decimal and followed by "°": 90°, 22.5°, 7.1°.
std::string formatDegrees(double angle);
// Moves one side's labels apart by gap g, then within the top and bottom limits.
void spreadLabels(std::vector<DiagramLabel>& labels, std::span<const std::size_t> indices,
                  double gap, double topLimit, double bottomLimit);

}  // namespace torlen
