#pragma once

// The names and icons that every place showing drawing tools, toolpath kinds, dock panels and
// Preferences sections uses.

#include <cstdint>
#include <string_view>

#include "ui/widgets/icons/icons.h"

namespace torlen {

struct Toolpath;

// The drawing tools of the 2D view, in their fixed order.
enum DrawTool : std::uint8_t {
  dtSelect = 0,
  dtNodeEdit = 1,
  dtRectangle = 2,
  dtCircle = 3,
  dtEllipse = 4,
  dtPolygon = 5,
  dtStar = 6,
  dtPolyline = 7,
  dtText = 8,
  dtMeasure = 9,
  dtPan = 10,
  dtArc = 11,
  dtDimension = 12,
  dtBezier = 13,
  dtFreehand = 14,
  dtSmartCut = 15,
  dtFillet = 16,
};

// "" for a value outside the tools.
std::string_view drawToolName(DrawTool tool);
// The tools that add a shape, text, a measure or a dimension by clicks in the view (not Select,
// Node Edit, Pan, Smart Cut or Fillet).
constexpr bool isDrawingTool(std::uint8_t tool) {
  return (tool >= dtRectangle && tool <= dtMeasure) || (tool >= dtArc && tool <= dtFreehand);
}
// By the exact, case-sensitive opKind; icProfile for any other.
Icon toolpathTypeIcon(const Toolpath& toolpath);
// The built-in panels' and the Help panel's icons; icFolder for any other id.
Icon panelIcon(std::int64_t panelId);
// "" for a number outside the sections.
std::string_view prefsSectionName(std::uint8_t section);

}  // namespace torlen
