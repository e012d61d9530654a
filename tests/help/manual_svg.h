// The small pieces that every diagram of the manual writes: numbers, point lists and text in
// SVG, and the shapes a diagram's document starts from.

#pragma once

#include <string>
#include <vector>

#include "document/document.h"
#include "geometry/core/vec.h"
#include "geometry/path/path.h"
#include "state/app_state.h"

namespace torlen::manual {

// DejaVu Sans at the labels' size: its average advance is about 0.56 of the font size.
constexpr double kFontSize = 13;
constexpr double kAdvance = 0.56 * kFontSize;

// One decimal, as every coordinate of a diagram is written.
std::string number(double value);
// "x,y x,y ..." of the points moved by at.
std::string points(const std::vector<Vec2>& list, Vec2 at);
// The text with &, < and > escaped for an SVG text element.
std::string escaped(const std::string& text);
// Adds a shape to the document with the next id.
DocObjectPtr addShape(AppState& app, Path path);
// A five-pointed star, its first point straight up.
std::vector<Vec2> starPoints(Vec2 c, double outer, double inner);
// A circle of 48 points.
std::vector<Vec2> circlePoints(Vec2 c, double r);

}  // namespace torlen::manual
