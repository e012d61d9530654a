/*
 * Measures a text's curve and picks where along it the text starts.
 */
#include "document/text_curve.h"

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

double curveLength(const Path& path) {
  if (path.verts.size() < 2) return 0;
  // Arcs and curves are measured along their chords, so the result depends on this tolerance.
  Polyline points = flattenPath(path, 0.02);
  if (points.size() < 2) return 0;
  return polylineLength(points, path.closed);
}

double curveAlignPos(const Path& curve, std::uint8_t align) {
  switch (align) {
    case taLeft:
      return 0;
    case taCenter:
      return curveLength(curve) / 2;
    case taRight:
      return curveLength(curve);
  }
  // An align value read as a plain number may match no case.
  return 0;
}

double textCurvePos(const TextSettings& text) {
  return text.hasCurvePos ? text.curvePos : curveAlignPos(text.curve, text.align);
}

}  // namespace torlen
