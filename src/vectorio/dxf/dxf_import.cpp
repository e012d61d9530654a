// The import: groups, the header's unit, the walk over the ENTITIES section and the entities
// other than SPLINE.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <system_error>

#include "base/constants.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "base/int_cast.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "vectorio/decimal_text.h"
#include "vectorio/dxf/dxf_steps.h"

namespace torlen {

namespace {

using Entity = std::span<const DxfGroup>;

[[noreturn]] void dxfFail(std::string_view text) { throw ValueError(std::string(text)); }

// The whole text as an int64: an optional sign and digits only.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so the plus is removed first. The second test
  // refuses "+-5", which would otherwise read as -5.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the text: "12a", "1.0", an empty line and a value beyond int64 all give
  // none.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The next line from pos (ends at CR LF, LF or CR); pos moves past its end.
std::string_view nextLine(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  std::size_t i = start;
  while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
  std::string_view line = text.substr(start, i - start);
  if (i < text.size()) {
    // CR LF counts as one line end: for "0\r\nLINE" pos moves from 0 to 3. Counting it as two
    // would produce an empty line and throw codes and values out of step. A last line without an
    // end leaves pos at the text's size.
    i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  }
  pos = i;
  return line;
}

// When a code is repeated the first group wins. The pointer refers into the caller's groups, and
// is null when the code is absent.
const DxfGroup* firstGroup(Entity e, std::int64_t code) {
  for (const DxfGroup& g : e) {
    if (g.code == code) return &g;
  }
  return nullptr;
}

// The fallback counts only when the code is absent. A group whose value is no number gives 0, not
// the fallback.
double firstFloat(Entity e, std::int64_t code, double fallback = 0) {
  const DxfGroup* g = firstGroup(e, code);
  return g ? dxfFloat(g->value) : fallback;
}

std::int64_t firstInt(Entity e, std::int64_t code) {
  const DxfGroup* g = firstGroup(e, code);
  return g ? dxfInt(g->value) : 0;
}

// A section's name stands in the group right after its 0 group, as in 0 SECTION, 2 HEADER. A
// different code there, or no group at all, gives an empty name.
std::string_view entitySecondValue(Entity e, std::int64_t code) {
  return e.size() > 1 && e[1].code == code ? e[1].value : std::string_view{};
}

// The factor of the last $INSUNITS of the HEADER sections before EOF.
double headerUnitFactor(std::span<const DxfGroup> groups) {
  // A drawing without $INSUNITS is taken to be in millimetres.
  double factor = 1;
  std::size_t i = 0;
  while (i < groups.size()) {
    std::size_t end = i + 1;
    while (end < groups.size() && groups[end].code != 0) ++end;
    Entity e = groups.subspan(i, end - i);
    if (e[0].value == "EOF") break;
    if (e[0].value == "SECTION" && entitySecondValue(e, 2) == "HEADER") {
      for (std::size_t k = 1; k < e.size(); ++k) {
        if (e[k].code != 9 || e[k].value != "$INSUNITS") continue;
        // A header variable's values run up to the next group 9. Stopping there keeps the 70 of a
        // later variable from being taken for the unit.
        for (std::size_t m = k + 1; m < e.size() && e[m].code != 9; ++m) {
          if (e[m].code == 70) {
            factor = dxfUnitFactor(dxfInt(e[m].value));
            break;
          }
        }
      }
    }
    i = end;
  }
  return factor;
}

// The angle in [0, turn); not finite stays not finite.
double reducedAngle(double angle, double turn) {
  // std::fmod keeps the sign of the angle, so one turn is added to negative results: with a turn
  // of 360, 450 gives 90 and -90 gives 270.
  double r = std::fmod(angle, turn);
  if (r < 0) r += turn;
  return r < turn ? r : 0;  // -1e-300 + turn rounds to turn
}

Path linePath(Entity e) {
  Path path = newPath(false);
  addVertex(path, {firstFloat(e, 10), firstFloat(e, 20)});
  lineTo(path, {firstFloat(e, 11), firstFloat(e, 21)});
  return path;
}

// A missing, zero or negative radius gives an empty path, which emitDxfEntityPath drops.
Path circleEntityPath(Entity e) {
  const DxfGroup* radius = firstGroup(e, 40);
  if (!radius) return {};
  double r = dxfFloat(radius->value);
  if (!(r > 0)) return {};
  return circlePath({firstFloat(e, 10), firstFloat(e, 20)}, r);
}

// The angles are in degrees and the arc runs counterclockwise from start to end, so 350 to 10 is
// an arc of 20 degrees. Without a positive radius the path is empty, as for a circle.
Path arcEntityPath(Entity e) {
  const DxfGroup* radius = firstGroup(e, 40);
  if (!radius) return {};
  double r = dxfFloat(radius->value);
  if (!(r > 0)) return {};
  constexpr double kRadians = std::numbers::pi / 180;
  // Angles count modulo a full turn; equal ones after that make a full turn.
  double start = reducedAngle(firstFloat(e, 50), 360) * kRadians;
  // A start of 0 and an end of 360 both become 0, which the sweep test below takes for a full
  // turn.
  double end = reducedAngle(firstFloat(e, 51), 360) * kRadians;
  Path path = arcPath({firstFloat(e, 10), firstFloat(e, 20)}, r, start, end, true);
  // A full turn is a circle: closed, like CIRCLE's path, so that it can be cut inside or out.
  if (std::abs(std::abs(sweepBetween(start, end, true)) - kTwoPi) < 1e-9) closePath(path);
  return path;
}

// All vertices of an LWPOLYLINE stand in one entity: each group 10 starts a vertex, and a 20 or 42
// belongs to the vertex begun last. Those before the first 10 are ignored. Points and bulges grow
// together, so their indices match.
Path lwPolylinePath(Entity e) {
  std::vector<Vec2> points;
  std::vector<double> bulges;
  for (const DxfGroup& g : e) {
    if (g.code == 10) {
      points.push_back({dxfFloat(g.value), 0});
      bulges.push_back(0);
    } else if (g.code == 20 && !points.empty()) {
      points.back().y = dxfFloat(g.value);
    } else if (g.code == 42 && !points.empty()) {
      bulges.back() = dxfFloat(g.value);
    }
  }
  return bulgePolylinePath(points, bulges, (firstInt(e, 70) & 1) != 0);
}

Path polylineEntityPath(Entity polyline, std::span<const Entity> vertices) {
  const std::int64_t flags = firstInt(polyline, 70);
  if ((flags & (16 | 64)) != 0) return {};  // polygon and polyface meshes
  std::vector<std::int64_t> vertexFlags;
  vertexFlags.reserve(vertices.size());
  bool anyFitted = false;
  // Vertex flag 8 marks points of a fitted spline curve, 16 the control points of its frame. If
  // there are fitted points only they are used; otherwise everything but the control points is.
  // This keeps the frame from being mixed into the curve.
  for (Entity v : vertices) {
    vertexFlags.push_back(firstInt(v, 70));
    anyFitted = anyFitted || (vertexFlags.back() & 8) != 0;
  }
  auto used = [&](std::size_t i) {
    return anyFitted ? (vertexFlags[i] & 8) != 0 : (vertexFlags[i] & 16) == 0;
  };
  bool any = false;
  // If the rule would leave no vertex, as when each has flag 16 and none has 8, all of them are
  // used rather than losing the polyline.
  for (std::size_t i = 0; i < vertices.size() && !any; ++i) any = used(i);
  std::vector<Vec2> points;
  std::vector<double> bulges;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (any && !used(i)) continue;
    points.push_back({firstFloat(vertices[i], 10), firstFloat(vertices[i], 20)});
    bulges.push_back(firstFloat(vertices[i], 42));
  }
  return bulgePolylinePath(points, bulges, (flags & 1) != 0);
}

// Builds a unit circle or arc over the parameter range, then maps it with the two axes. The major
// axis is given relative to the centre, and the ratio is the minor axis length over the major one.
Path ellipseEntityPath(Entity e) {
  const Vec2 centre{firstFloat(e, 10), firstFloat(e, 20)};
  const Vec2 major{firstFloat(e, 11), firstFloat(e, 21)};
  const double ratio = firstFloat(e, 40, 1.0);
  // Parameters count modulo a full turn; equal ones after that make the whole ellipse.
  const double start = reducedAngle(firstFloat(e, 41, 0.0), kTwoPi);
  // For the default range, 0 to one turn, the end reduces to 0 as well; the turn added below
  // restores the whole ellipse.
  double end = reducedAngle(firstFloat(e, 42, kTwoPi), kTwoPi);
  if (!(std::hypot(major.x, major.y) >= 1e-12) || !(std::abs(ratio) >= 1e-12)) return {};
  // The minor axis is the major one turned a quarter counterclockwise and scaled: a major axis of
  // (4, 0) with ratio 0.5 gives (0, 2). An extrusion pointing down turns it round, which reverses
  // the direction of travel.
  Vec2 minor{-major.y * ratio, major.x * ratio};
  if (firstFloat(e, 230) < 0) minor = {-minor.x, -minor.y};
  // An end at or before the start lies in the next turn: 270 to 90 degrees becomes 270 to 450,
  // half an ellipse.
  if (!(end > start + 1e-12)) end += kTwoPi;
  Path unit = std::abs(end - start - kTwoPi) <= 1e-9 ? circlePath({0, 0}, 1)
                                                     : arcPath({0, 0}, 1, start, end, true);
  // The point (cos t, sin t) goes to centre + cos t * major + sin t * minor, so the ellipse's
  // parameters serve directly as angles on the unit circle.
  return transformPath(unit, Affine2{major.x, major.y, minor.x, minor.y, centre.x, centre.y});
}

// Appends the shape of an entity's path in millimetres, named by its layer.
void emitDxfEntityPath(Path path, Entity e, bool mirror, double factor,
                       std::vector<ImportedShape>& shapes, PointBudget& budget, bool counted) {
  if (path.verts.size() < 2) return;
  // The points are charged before the shape is stored. counted is true for splines, whose reader
  // was already given the budget; charging them here would count them twice.
  if (!counted) budget.take(static_cast<std::int64_t>(path.verts.size()));
  // With a downward extrusion the entity's own x axis points the other way. In an inch drawing the
  // point (2, 1) then becomes (-50.8, 25.4).
  const double sx = mirror && firstFloat(e, 230) < 0 ? -factor : factor;
  if (sx != 1 || factor != 1) path = transformPath(path, scaleAffine(sx, factor));
  const DxfGroup* layer = firstGroup(e, 8);
  shapes.push_back({std::move(path), std::string(layer ? layer->value : "0")});
}

// Entities of the ENTITIES section that belong to one that is read or counted: a polyline's
// vertices and end, a block reference's attributes, paper-space viewports.
bool isDxfPartEntity(std::string_view name) {
  return name == "VERTEX" || name == "SEQEND" || name == "ATTRIB" || name == "VIEWPORT";
}

// Entity types of three-dimensional objects (sorted).
constexpr std::array<std::string_view, 9> kDxf3dEntities = {"3DFACE", "3DSOLID",      "BODY",
                                                            "MESH",   "PLANESURFACE", "POLYFACE",
                                                            "REGION", "SOLID3D",      "SURFACE"};
// The binary search in DxfWalk::entity needs this order; a name added in the wrong place stops the
// build.
static_assert(std::is_sorted(kDxf3dEntities.begin(), kDxf3dEntities.end()));

// Receives the drawing's entities one by one in file order and collects shapes and counts of what
// is left out. Its one piece of look-behind is a POLYLINE, whose vertices arrive as entities of
// their own. It keeps spans into the groups and a reference to the budget, so both must outlive
// it, and finish is called once at the end.
class DxfWalk {
 public:
  DxfWalk(double factor, PointBudget& budget) : factor_(factor), budget_(budget) {}

  void entity(Entity e) {
    std::string_view name = e[0].value;
    // Entities of other sections are passed over, so the contents of block definitions are not
    // drawn.
    if (section_ != "ENTITIES") return;
    if (pending_) {
      if (name == "VERTEX") {
        vertices_.push_back(e);
        return;
      }
      // Anything but a VERTEX ends the polyline, even without a SEQEND. The entity that ended it
      // is then handled below like any other.
      finishPolyline();
      if (name == "SEQEND") return;
    }
    if (name == "LINE") {
      emit(linePath(e), e, false);
    } else if (name == "CIRCLE") {
      // CIRCLE, ARC and the polylines give coordinates in the entity's own system, so they are
      // mirrored when extruded downwards. LINE, ELLIPSE and SPLINE use world coordinates and pass
      // false.
      emit(circleEntityPath(e), e, true);
    } else if (name == "ARC") {
      emit(arcEntityPath(e), e, true);
    } else if (name == "LWPOLYLINE") {
      emit(lwPolylinePath(e), e, true);
    } else if (name == "POLYLINE") {
      pending_ = e;
      vertices_.clear();
    } else if (name == "ELLIPSE") {
      emit(ellipseEntityPath(e), e, false);
    } else if (name == "SPLINE") {
      // The tolerance is divided by the factor because the spline is read in drawing units: for
      // inches it is 0.01 / 25.4, about 0.0004, which becomes 0.01 mm after scaling.
      emitDxfEntityPath(readSplineEntity(e, 0.01 / factor_, budget_), e, false, factor_,
                        result_.shapes, budget_, true);
    } else if (name == "INSERT") {
      ++result_.leftOut[loBlockReference];
    } else if (std::binary_search(kDxf3dEntities.begin(), kDxf3dEntities.end(), name) ||
               name.ends_with("SURFACE")) {
      ++result_.leftOut[lo3dContent];
    } else if (!isDxfPartEntity(name)) {
      ++result_.leftOut[loUnreadEntity];
    }
  }

  // ENDSEC passes an empty name, which stops reading until the next SECTION. A pending polyline is
  // kept; finish emits it if no later entity does.
  void section(std::string_view name) { section_ = name; }

  VectorImport finish() {
    if (pending_) finishPolyline();
    // Coordinates such as 1e999 read as infinity, so shapes are checked once more after all
    // scaling is done.
    dropNonFiniteShapes(result_.shapes);
    return std::move(result_);
  }

 private:
  void emit(Path path, Entity e, bool mirror) {
    emitDxfEntityPath(std::move(path), e, mirror, factor_, result_.shapes, budget_, false);
  }

  void finishPolyline() {
    // A mesh is counted here, and polylineEntityPath returns an empty path for it, so no shape is
    // added. The two flag tests must stay alike.
    if ((firstInt(*pending_, 70) & (16 | 64)) != 0) ++result_.leftOut[lo3dContent];
    emit(polylineEntityPath(*pending_, vertices_), *pending_, true);
    pending_.reset();
    vertices_.clear();
  }

  // Millimetres per drawing unit.
  double factor_;
  PointBudget& budget_;
  std::string_view section_;
  // The POLYLINE whose vertices are still being gathered in vertices_; empty when there is none.
  std::optional<Entity> pending_;
  std::vector<Entity> vertices_;
  VectorImport result_;
};

}  // namespace

std::vector<DxfGroup> readDxfGroups(std::string_view text) {
  // A UTF-8 byte order mark would make the first code line unreadable as a number.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<DxfGroup> groups;
  std::size_t pos = 0;
  bool inEntity = false;
  while (pos < text.size()) {
    std::size_t valueStart = pos;
    std::optional<std::int64_t> code = wholeInteger(trimDecimalSpace(nextLine(text, valueStart)));
    if (!code) {
      // Passing over a single line lets the reader fall back into step: after a stray text line,
      // "0" is read as the code and "SECTION" as its value.
      pos = valueStart;  // that one line is passed over
      continue;
    }
    if (valueStart >= text.size()) break;  // no value line left
    pos = valueStart;
    std::string_view value = trimDecimalSpace(nextLine(text, pos));
    // Groups before the first code 0 are dropped. Every run that importDxf cuts out therefore
    // starts with a 0 group, and e[0].value is its type.
    inEntity = inEntity || *code == 0;
    if (inEntity) groups.push_back({*code, value});
  }
  return groups;
}

double dxfFloat(std::string_view value) { return parseDecimal(value).value_or(0.0); }

// Integers written as decimals are accepted: "4.0" is no whole integer but parses as 4 and is
// truncated. Text that is no number gives 0.
std::int64_t dxfInt(std::string_view value) {
  value = trimDecimalSpace(value);
  if (std::optional<std::int64_t> i = wholeInteger(value)) return *i;
  if (std::optional<double> f = parseDecimal(value)) return truncateToInt64(*f);
  return 0;
}

double dxfUnitFactor(std::int64_t code) {
  // Millimetres per unit of the $INSUNITS codes 1 to 17.
  static constexpr double kFactors[] = {25.4,      304.8,   1609344.0, 1.0,      10.0, 1000.0,
                                        1000000.0, 2.54e-5, 0.0254,    914.4,    1e-7, 1e-6,
                                        0.001,     100.0,   10000.0,   100000.0, 1e12};
  // Code 0 (no unit) and unknown codes leave the numbers as millimetres. Codes start at 1, hence
  // the shifted index: 1 gives 25.4 and 6 gives 1000.
  if (code < 1 || code > 17) return 1.0;
  return kFactors[code - 1];
}

// Builds a path from points and the bulges of the segments leaving them. Repeated points are
// merged first, since a segment without length has no arc.
Path bulgePolylinePath(std::span<const Vec2> points, std::span<const double> bulges, bool closed) {
  std::vector<Vec2> p;
  std::vector<double> b;
  p.reserve(points.size());
  b.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double bulge = i < bulges.size() ? bulges[i] : 0;
    if (!p.empty() && std::abs(points[i].x - p.back().x) <= 1e-9 &&
        std::abs(points[i].y - p.back().y) <= 1e-9) {
      // The merged point's bulge describes the segment that really leaves this place, so it is
      // taken over unless the kept point has one. (0, 0) with bulge 0, (0, 0) with bulge 1 and (2,
      // 0) become a half circle from (0, 0) to (2, 0).
      if (std::abs(b.back()) < 1e-12) b.back() = bulge;
      continue;
    }
    p.push_back(points[i]);
    b.push_back(bulge);
  }
  if (closed && p.size() >= 2 && std::abs(p.back().x - p.front().x) <= 1e-9 &&
      std::abs(p.back().y - p.front().y) <= 1e-9) {
    // A closed outline that repeats its first point at the end loses that copy with its bulge. For
    // (0, 0), (1, 0), (1, 1), (0, 0) the closing segment then starts at (1, 1) and uses the bulge
    // given there.
    p.pop_back();
    b.pop_back();
  }
  if (p.size() < 2) return {};
  Path path = newPath(false);
  path.verts.reserve(p.size() + 1);
  addVertex(path, p[0]);
  // The segment ending at point i takes the bulge of the point it starts from, i - 1.
  for (std::size_t i = 1; i < p.size(); ++i) arcTo(path, p[i], b[i - 1]);
  if (closed) {
    arcTo(path, p[0], b.back());
    closePath(path);
  }
  return path;
}

VectorImport importDxf(std::string_view text, std::int64_t maxPoints) {
  if (text.starts_with(kBinaryDxfSentinel)) {
    dxfFail("binary DXF is not read: save the drawing as ASCII DXF");
  }
  const std::vector<DxfGroup> groups = readDxfGroups(text);
  const std::span<const DxfGroup> all(groups);
  PointBudget budget(maxPoints, "the drawing");
  // The unit is found in a pass of its own before the walk, because every shape is scaled as soon
  // as it is emitted.
  DxfWalk walk(headerUnitFactor(all), budget);
  std::size_t i = 0;
  while (i < all.size()) {
    std::size_t end = i + 1;
    while (end < all.size() && all[end].code != 0) ++end;
    Entity e = all.subspan(i, end - i);
    i = end;
    std::string_view name = e[0].value;
    // Whatever follows EOF is ignored, here as in headerUnitFactor.
    if (name == "EOF") break;
    if (name == "SECTION") {
      walk.section(entitySecondValue(e, 2));
    } else if (name == "ENDSEC") {
      walk.section({});
    } else {
      walk.entity(e);
    }
  }
  return walk.finish();
}

VectorImport importDxf(std::string_view text) { return importDxf(text, kMaxImportPoints); }

VectorImport importDxfFile(const std::filesystem::path& path) {
  // The text is a temporary that lives until importDxf has returned.
  return importDxf(readWholeTextFile(path));
}

}  // namespace torlen
