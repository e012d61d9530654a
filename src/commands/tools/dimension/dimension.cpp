/*
 * Turns clicked points into a finished dimension in the document. createDimension copies the
 * settings and the job, refuses points that are not finite, and has linearParts, angleParts or
 * addText collect loose objects in a list. A builder that meets degenerate points leaves the list
 * empty, which tells createDimension to stop before it touches the document. Otherwise the undo
 * step comes first, then the parts are added, grouped and selected.
 */
#include "commands/tools/dimension/dimension.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document/units.h"
#include "fonts/library/font_library.h"
#include "fonts/text/text_outlines.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

constexpr double kPi = std::numbers::pi;

DocObjectPtr pathPart(const Path& path, const char* name) {
  auto object = std::make_shared<DocObject>();
  object->kind = okPath;
  object->name = name;
  object->path = path;
  return object;
}

void addLine(std::vector<DocObjectPtr>& parts, Vec2 a, Vec2 b) {
  const std::vector<Vec2> points{a, b};
  parts.push_back(pathPart(pathFromPoints(points, false), "Dimension line"));
}

// The text part; nothing for an empty text.
void addText(std::vector<DocObjectPtr>& parts, const std::string& text, Vec2 at, double angle,
             const DimensionSettings& settings, TextAlign align) {
  if (text.empty()) return;
  FontLibrary& fonts = fontLibrary();
  // Held to the end of the function, because the calls below work on the shared font library.
  const std::lock_guard<std::recursive_mutex> hold(fonts.lock);
  ensureFontList(fonts);
  DocObjectPtr object =
      newTextObject(fonts, text, settings.textHeight, at, "", false, false, align);
  object->text.rotation = angle;
  updateTextOutlines(fonts, *object);
  object->name = "Dimension text";
  parts.push_back(object);
}

// A length, height or width dimension.
void linearParts(std::vector<DocObjectPtr>& parts, std::span<const Vec2> p,
                 const DimensionSettings& settings, const JobSetup& job) {
  // p0 and p1 are the measured points; p2 only places the dimension line.
  const Vec2 p0 = p[0], p1 = p[1], p2 = p[2];
  double value = 0;
  Vec2 d, n, s, e;
  if (settings.kind == 0) {
    value = length(p1 - p0);
    // Guards the division below; written as a negation so that NaN is turned away too.
    if (!(value >= 1e-9)) return;
    d = (p1 - p0) / value;
    n = {-d.y, d.x};
    // Signed distance of the third click from the line p0 to p1. With p0 (0,0), p1 (10,0) and p2
    // (4,5), n is (0,1) and o is 5, so the dimension line runs from (0,5) to (10,5).
    const double o = dot(p2 - p0, n);
    s = p0 + n * o;
    e = p1 + n * o;
  } else if (settings.kind == 1) {
    value = std::fabs(p1.y - p0.y);
    d = {0, p0.y <= p1.y ? 1.0 : -1.0};
    n = {-d.y, 0};
    s = {p2.x, p0.y};
    e = {p2.x, p1.y};
  } else {
    value = std::fabs(p1.x - p0.x);
    d = {p0.x <= p1.x ? 1.0 : -1.0, 0};
    n = {0, d.x};
    s = {p0.x, p2.y};
    e = {p1.x, p2.y};
  }
  if (!(value >= 1e-9)) return;
  // Carries the extension lines half an arrow size past the dimension line. The side is judged at
  // p0 and the same h serves both ends.
  const double h = (dot(s - p0, n) >= 0 ? 0.5 : -0.5) * settings.arrowSize;
  addLine(parts, p0, s + n * h);
  addLine(parts, p1, e + n * h);
  addLine(parts, s, e);
  addArrow(parts, s, -d, settings);
  addArrow(parts, e, d, settings);
  // Angle of the text along the line. A line drawn right to left has g = 180° and is turned to 0°;
  // one drawn straight down has -90° and becomes 90°, the same as one drawn upwards, so vertical
  // texts all read the same way.
  double g = std::atan2(d.y, d.x);
  // Never upside down.
  if (g > kPi / 2 + 1e-9 || g <= -kPi / 2 + 1e-9) g += g > 0 ? -kPi : kPi;
  const Vec2 mid = (s + e) * 0.5;
  // Taken from the corrected g, not from n, so the text is shifted to its own upper side whichever
  // way the points were clicked.
  const Vec2 up{std::cos(g + kPi / 2), std::sin(g + kPi / 2)};
  addText(parts, dimensionLengthText(job, value, settings.decimals),
          mid + up * (0.4 * settings.textHeight), g, settings, taCenter);
}

void angleParts(std::vector<DocObjectPtr>& parts, std::span<const Vec2> p,
                const DimensionSettings& settings) {
  // The first click is the apex, the second gives the direction of one leg, and the third gives
  // both the other leg and the radius of the arc.
  const Vec2 c = p[0], a = p[1], b = p[2];
  const double r = length(b - c);
  if (!(r >= 1e-9) || !(length(a - c) >= 1e-9)) return;
  const double a0 = std::atan2(a.y - c.y, a.x - c.x);
  // Signed sweep from the first leg to the second, brought into (-180°, 180°] so that the smaller
  // angle is measured: legs at 170° and -170° give -340° at first, then 20°.
  double s = std::atan2(b.y - c.y, b.x - c.x) - a0;
  while (s > kPi) s -= 2 * kPi;
  while (s <= -kPi) s += 2 * kPi;
  const double a1 = a0 + s;
  const double reach = r + settings.arrowSize;
  addLine(parts, c, pointOnCircle(c, reach, a0));
  addLine(parts, c, pointOnCircle(c, reach, a1));
  Path arc;
  Vertex start;
  start.p = pointOnCircle(c, r, a0);
  start.kind = skArc;
  // A bulge is the tangent of a quarter of the sweep: 90° gives about 0.414, 180° gives 1, and a
  // clockwise sweep comes out negative.
  start.bulge = std::tan(s / 4);
  Vertex end;
  end.p = pointOnCircle(c, r, a1);
  arc.verts = {start, end};
  parts.push_back(pathPart(arc, "Dimension arc"));
  // Counter-clockwise tangents at the two ends of the arc. Multiplied by the sign of the sweep,
  // they make the arrows point outwards from the arc, away from each other.
  const Vec2 t0{std::cos(a0 + kPi / 2), std::sin(a0 + kPi / 2)};
  const Vec2 t1{std::cos(a1 + kPi / 2), std::sin(a1 + kPi / 2)};
  const double sign = s >= 0 ? 1.0 : -1.0;
  addArrow(parts, start.p, t0 * -sign, settings);
  addArrow(parts, end.p, t1 * sign, settings);
  // -1 is the default format: two decimals, trailing zeros cut.
  const int decimals =
      settings.decimals < 0 ? 2 : static_cast<int>(std::min<std::int64_t>(settings.decimals, 32));
  addText(parts, formatNumber(std::fabs(s) * 180 / kPi, decimals) + "\u00b0",
          pointOnCircle(c, r + 0.6 * settings.textHeight, a0 + s / 2), 0, settings, taCenter);
}

}  // namespace

int dimensionClicks(std::uint8_t kind) { return kind == 4 ? 1 : 3; }

// For tip (0,0), direction (1,0) and size 10 the corners are (0,0), (-10,3) and (-10,-3).
Path arrowPath(Vec2 tip, Vec2 direction, double size) {
  const Vec2 u = normalisedOrZero(direction);
  const Vec2 v{-u.y, u.x};
  const std::vector<Vec2> points{tip, tip - u * size + v * (0.3 * size),
                                 tip - u * size - v * (0.3 * size)};
  return pathFromPoints(points, true);
}

void addArrow(std::vector<DocObjectPtr>& parts, Vec2 tip, Vec2 direction,
              const DimensionSettings& settings) {
  parts.push_back(pathPart(arrowPath(tip, direction, settings.arrowSize), "Arrow"));
}

std::string dimensionLengthText(const JobSetup& job, double mm, std::int64_t decimals) {
  if (decimals < 0) decimals = job.units == unInches ? 3 : 2;
  // The cap at 32 comes before the cast, so a huge 64-bit setting cannot be cut to a wrong int.
  return formatLength(job, mm, static_cast<int>(std::min<std::int64_t>(decimals, 32)));
}

bool createDimension(AppState& app, std::span<const Vec2> points) {
  if (!app.doc) return false;
  // A snapshot: the text layout may run long, and the panel must not change it meanwhile.
  const DimensionSettings settings = app.drawTools.dimension;
  const JobSetup job = app.doc->job;
  for (const Vec2& p : points)
    if (!isFinitePoint(p)) return false;
  // Filled before the document is touched, so an empty result needs nothing undone.
  std::vector<DocObjectPtr> parts;
  if (settings.kind <= 2) {
    if (points.size() >= 3) linearParts(parts, points, settings, job);
  } else if (settings.kind == 3) {
    if (points.size() >= 3) angleParts(parts, points, settings);
  } else if (!points.empty()) {
    addText(parts, settings.noteText, points[0], 0, settings, taLeft);
  }
  if (parts.empty()) return false;
  Document& doc = *app.doc;
  pushUndo(doc, "Dimension");
  // Clears the old selection first, so that the new group ends up as the selected object.
  deselectAll(doc);
  for (const DocObjectPtr& part : parts) addObject(doc, part);
  DocObjectPtr group = groupObjects(doc, parts);
  if (group) {
    group->name = "Dimension";
    group->selected = true;
  }
  markDocumentChanged(app);
  return true;
}

}  // namespace torlen
