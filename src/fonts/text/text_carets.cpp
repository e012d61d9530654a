/*
 * Works out where carets stand in a laid-out text and finds a stop by byte offset or by nearest
 * point. layoutCarets repeats the pen arithmetic of layoutText and layoutTextOnCurve with the same
 * helpers, so a change to the layout there has to be made here too or the carets drift from the
 * letters. textObjectCarets resolves and loads the font under the library lock and passes it on.
 * The two lookups need only the finished layout, whose stops run in pen order within a line.
 */
#include "fonts/text/text_carets.h"

#include <algorithm>
#include <cmath>

#include "document/text_curve.h"
#include "fonts/text/text_outlines.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

// Has to equal kTextCurveTolerance in text_outlines.cpp: another tolerance gives another polyline,
// on which the same distance is another point.
constexpr double kCurveTolerance = 0.02;  // mm

Vec2 rotated(Vec2 v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

struct CurvePoints {
  Polyline points;
  double length = 0;
  bool usable = false;
};
// The length is that of the flattened points, not of the true curve, because pointAlongPolyline
// walks those points. Callers must test usable before asking for a point.
CurvePoints flattenedCurve(const TextSettings& text) {
  CurvePoints c;
  if (text.curve.verts.size() < 2) return c;
  c.points = flattenPath(text.curve, kCurveTolerance);
  if (c.points.size() < 2) return c;
  c.length = polylineLength(c.points, text.curve.closed);
  c.usable = true;
  return c;
}

CaretStop curveStop(const TextSettings& text, const CurvePoints& curve, double d,
                    std::size_t byteIndex) {
  const PolylinePoint at = pointAlongPolyline(curve.points, curve.length, text.curve.closed, d);
  // The direction turned a quarter counterclockwise: (1, 0) gives (0, 1), so on a curve running
  // right a positive curveOffset lifts the text.
  const Vec2 normal{-at.dir.y, at.dir.x};
  return {0, static_cast<std::int64_t>(byteIndex), at.point + normal * text.curveOffset, at.dir,
          normal};
}

}  // namespace

TextCaretLayout layoutCarets(const TextSettings& text, Font* font) {
  TextCaretLayout layout;
  if (!font) return layout;
  const double scale = textScale(text, *font);
  layout.ascent = font->ascender * scale;
  layout.descent = font->descender * scale;
  const std::vector<std::string> lines = textLines(text.text);
  if (text.onCurve) {
    layout.lines.resize(lines.size());
    const CurvePoints curve = flattenedCurve(text);
    if (!curve.usable) return layout;
    const std::vector<PlacedGlyph> placed = placeTextLine(*font, lines[0], scale, text.charSpacing);
    const double width = placed.empty() ? 0 : placed.back().pen + placed.back().advance;
    const double start = textCurvePos(text) + alignOffset(text.align, width);
    std::vector<CaretStop>& stops = layout.lines[0];
    for (const PlacedGlyph& g : placed)
      stops.push_back(curveStop(text, curve, start + g.pen, g.byteIndex));
    // The stop after the last glyph; on an empty line it is the only one, at byte 0.
    stops.push_back(curveStop(text, curve, start + width, lines[0].size()));
    return layout;
  }
  const double step = textLineStep(text, *font, scale);
  const Vec2 xDir = rotated({1, 0}, text.rotation), upDir = rotated({0, 1}, text.rotation);
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const std::vector<PlacedGlyph> placed = placeTextLine(*font, lines[j], scale, text.charSpacing);
    const double width = placed.empty() ? 0 : placed.back().pen + placed.back().advance;
    const double x0 = alignOffset(text.align, width);
    // Lines run down while y points up: with a step of 10 the third line lies at -20, before the
    // rotation about the anchor.
    const double y = -static_cast<double>(j) * step;
    const auto line = static_cast<std::int64_t>(j);
    std::vector<CaretStop>& stops = layout.lines.emplace_back();
    for (const PlacedGlyph& g : placed) {
      stops.push_back({line, static_cast<std::int64_t>(g.byteIndex),
                       text.anchor + rotated({x0 + g.pen, y}, text.rotation), xDir, upDir});
    }
    stops.push_back({line, static_cast<std::int64_t>(lines[j].size()),
                     text.anchor + rotated({x0 + width, y}, text.rotation), xDir, upDir});
  }
  return layout;
}

TextCaretLayout textObjectCarets(FontLibrary& library, const DocObject* object) {
  if (!object || object->kind != okText) return {};
  // resolveTextFont takes this lock again on the same thread, so library.lock has to be recursive.
  std::lock_guard guard(library.lock);
  const std::string spec = resolveTextFont(library, object->text);
  if (spec.empty()) return {};
  FontPtr font = loadFont(library, spec);
  return layoutCarets(object->text, font.get());
}

CaretMatch caretStopAt(const TextCaretLayout& layout, std::int64_t line, std::int64_t byteIndex) {
  if (line < 0 || line >= static_cast<std::int64_t>(layout.lines.size())) return {};
  const std::vector<CaretStop>& stops = layout.lines[static_cast<std::size_t>(line)];
  if (stops.empty()) return {};
  // An offset inside a multi-byte character moves on to the next boundary: with stops at 0, 1 and
  // 3, byte 2 gives the stop at 3.
  for (const CaretStop& s : stops) {
    if (s.byteIndex >= byteIndex) return {true, s};
  }
  return {true, stops.back()};
}

CaretHit nearestCaret(const TextCaretLayout& layout, Vec2 p) {
  CaretHit hit;
  for (const std::vector<CaretStop>& stops : layout.lines) {
    for (const CaretStop& s : stops) {
      const Vec2 a = s.position + s.upDir * layout.descent;
      const Vec2 b = s.position + s.upDir * layout.ascent;
      const Vec2 ab{b.x - a.x, b.y - a.y};
      double lengthSq = ab.x * ab.x + ab.y * ab.y;
      if (std::isnan(lengthSq)) lengthSq = 1e-12;
      // Projects the point onto the caret segment, 0 at the descent end and 1 at the ascent end.
      // The floor of 1e-12 avoids a division by zero when both ends coincide.
      const double t = std::clamp(
          ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / std::max(lengthSq, 1e-12), 0.0, 1.0);
      const double dx = p.x - (a.x + t * ab.x), dy = p.y - (a.y + t * ab.y);
      const double distance = std::sqrt(dx * dx + dy * dy);
      // The strict comparison keeps the earlier stop when two are equally near.
      if (!hit.found || distance < hit.distance) hit = {true, s.line, s.byteIndex, distance};
    }
  }
  return hit;
}

CurveHandle curveStartHandle(const TextSettings& text) {
  if (!text.onCurve) return {};
  const CurvePoints curve = flattenedCurve(text);
  if (!curve.usable) return {};
  // Taken at the curve position itself, without the alignment offset, so for centred text the
  // handle marks the middle of the line, not its first letter.
  const PolylinePoint at =
      pointAlongPolyline(curve.points, curve.length, text.curve.closed, textCurvePos(text));
  return {true, at.point + Vec2{-at.dir.y, at.dir.x} * text.curveOffset, at.dir};
}

}  // namespace torlen
