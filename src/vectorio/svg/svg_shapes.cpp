// The seven shape elements as Paths in their user units.

#include <algorithm>
#include <cmath>

#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {

namespace {

std::vector<Path> rectPaths(XmlNode e) {
  double x = svgLengthAttr(e, "x", 0), y = svgLengthAttr(e, "y", 0);
  double w = svgLengthAttr(e, "width", 0), h = svgLengthAttr(e, "height", 0);
  // Written as a negated test so that a NaN size is refused along with zero and negative ones.
  if (!(w > 0 && h > 0)) return {};
  // A negative radius stands for one not given; one given serves for both.
  double rx = svgLengthAttr(e, "rx", -1), ry = svgLengthAttr(e, "ry", -1);
  if (rx < 0 && ry < 0) {
    rx = ry = 0;
  } else if (rx < 0) {
    rx = ry;
  } else if (ry < 0) {
    ry = rx;
  }
  // Each radius is limited on its own, so equal radii can differ afterwards: rx = ry = 10 on a 40
  // by 12 rectangle becomes 10 and 6. The comparisons below therefore have to follow the limiting.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  // One vanishing radius makes all corners sharp, and it must not reach the divisions by rx and ry
  // below.
  if (rx <= 1e-12 || ry <= 1e-12) return {rectPath(x, y, w, h)};
  // Unequal radii go the other way: a 40 by 20 rectangle with radii 4 and 2 is built as 10 by 10
  // with radius 1, then stretched by 4 and 2.
  if (std::abs(rx - ry) < 1e-9) return {roundedRectPath(x, y, w, h, rx)};
  // Elliptical corners: unit-radius corners on a rectangle scaled back.
  return {transformPath(roundedRectPath(0, 0, w / rx, h / ry, 1),
                        mulAffine(translateAffine({x, y}), scaleAffine(rx, ry)))};
}

std::vector<Path> pointPaths(XmlNode e, bool closed) {
  std::vector<double> v = parseSvgNumberList(xmlAttribute(e, "points"));
  std::vector<Vec2> points;
  points.reserve(v.size() / 2);
  // Numbers are taken in pairs and an odd last one is dropped: "0,0 10,0 5" gives two points.
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) points.push_back({v[i], v[i + 1]});
  if (points.size() < 2) return {};
  return {pathFromPoints(points, closed)};
}

}  // namespace

// The name is compared in lower case, as svgLocalName returns it. Results are in the element's
// user units; walkShape applies the transform.
std::vector<Path> svgShapePaths(XmlNode e, std::string_view localName) {
  if (localName == "path") return parseSvgPathData(xmlAttribute(e, "d"));
  if (localName == "rect") return rectPaths(e);
  if (localName == "circle") {
    double r = svgLengthAttr(e, "r", 0);
    if (!(r > 0)) return {};
    return {circlePath({svgLengthAttr(e, "cx", 0), svgLengthAttr(e, "cy", 0)}, r)};
  }
  if (localName == "ellipse") {
    double rx = svgLengthAttr(e, "rx", 0), ry = svgLengthAttr(e, "ry", 0);
    if (!(rx > 0 && ry > 0)) return {};
    Vec2 centre{svgLengthAttr(e, "cx", 0), svgLengthAttr(e, "cy", 0)};
    // Nearly equal radii take the circle's path builder, so such an ellipse comes out just like a
    // circle element.
    if (std::abs(rx - ry) < 1e-9) return {circlePath(centre, rx)};
    return {ellipsePath(centre, rx, ry)};
  }
  if (localName == "line") {
    Vec2 points[] = {{svgLengthAttr(e, "x1", 0), svgLengthAttr(e, "y1", 0)},
                     {svgLengthAttr(e, "x2", 0), svgLengthAttr(e, "y2", 0)}};
    return {pathFromPoints(points, false)};
  }
  if (localName == "polyline") return pointPaths(e, false);
  if (localName == "polygon") return pointPaths(e, true);
  return {};
}

}  // namespace torlen
