/*
 * Turns a tool's half-profile into a mirrored, dimensioned picture made of plain coordinates.
 * buildCutterDiagram passes one Layout and one CutterParts through its steps: the outline gives
 * the extents, the label texts set the margins, and the margins set the scale. Everything after
 * fitCutterDiagram maps tool heights and radii through the finished axes, so nothing can be placed
 * before it. The flutes are clipped against the cutting part, which must exist by then, and the
 * side labels come last because they are spread apart after being placed.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "tools/cutterdiagram/cutterdiagram.h"
#include "tools/cutterdiagram/diagram_axes.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

constexpr std::int64_t kOutlineSteps = 16;
// Steps of the curve parameter per flute mark. A crossing in and back out within one step goes
// unnoticed.
constexpr std::int64_t kFluteSamples = 32;
// Ten halvings narrow a bracket of 1/32 to 1/32768 of the curve.
constexpr int kCrossingHalvings = 10;

// A side label before placement: z is the tool height it stands beside, and neighbours in a list
// with the same z are stacked.
struct SideLabel {
  std::string text;
  double z = 0;
  std::uint8_t kind = dkNormal;
};

// The layout's margins, with the tool-to-picture mapping.
struct Layout {
  double u = 1, left = 0;
  double bigR = 0, bigH = 0;
  // Usable only after fitCutterDiagram: outlineLayout sets topValue alone, leaving the scale at 1
  // and the origin at 0.
  DiagramAxes axes;
  double X(double r) const { return mapDiagramX(axes, r); }
  double Y(double z) const { return mapDiagramY(axes, z); }
};

// Thread mills are left out because addLeftSideLabels pairs their angle with a pitch in its own
// branch.
bool hasAngleLabel(ToolKind kind) {
  return kind == tkVBit || kind == tkEngraving || kind == tkDrill || kind == tkTaperedBallNose;
}

double widest(const std::vector<SideLabel>& labels, const DiagramStyle& style) {
  double w = 0;
  for (const SideLabel& label : labels) w = std::max(w, style.labelWidth(label.text));
  return w;
}

void addHorizontalDimension(CutterDiagram& diagram, const DiagramStyle& style, double u, double x1,
                            double x2, double y, const std::string& text, bool above) {
  diagram.lines.push_back({{x1, y}, {x2, y}, dlDimension});
  diagram.lines.push_back({{x1, y - 4 * u}, {x1, y + 4 * u}, dlDimension});
  diagram.lines.push_back({{x2, y - 4 * u}, {x2, y + 4 * u}, dlDimension});
  const double w = style.labelWidth(text);
  // Centred on the line, then kept inside the picture, so diagram.width must already be set. The
  // inner max keeps the upper bound from dropping below 0 when the text is wider than the picture,
  // which std::clamp does not allow.
  const double x = std::clamp((x1 + x2) / 2 - w / 2, 0.0, std::max(0.0, diagram.width - w));
  diagram.labels.push_back(
      {text, x, above ? y - 5 * u - style.textHeight : y + 5 * u, w, style.textHeight, dkNormal});
}

// Draws no text: the matching label belongs to a side list, where it can still be moved clear of
// its neighbours.
void addVerticalDimension(CutterDiagram& diagram, const Layout& at, double z1, double z2,
                          double x) {
  const double u = at.u;
  diagram.lines.push_back({{x, at.Y(z1)}, {x, at.Y(z2)}, dlDimension});
  diagram.lines.push_back({{x - 4 * u, at.Y(z1)}, {x + 4 * u, at.Y(z1)}, dlDimension});
  diagram.lines.push_back({{x - 4 * u, at.Y(z2)}, {x + 4 * u, at.Y(z2)}, dlDimension});
}

// Even-odd rule.
bool insidePolygon(std::span<const Vec2> ring, Vec2 p) {
  bool inside = false;
  // Starting j at the last point includes the closing edge. For an empty ring j wraps around, but
  // the loop never runs and the answer is false.
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Vec2 a = ring[i], b = ring[j];
    // The first test is true only when the edge's ends differ in y, so the division never meets a
    // zero. It also counts a vertex level with p for just one of two edges passing through it.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

// A quadratic curve from a (t = 0) to b (t = 1), drawn toward c without generally touching it.
Vec2 bezier(Vec2 a, Vec2 c, Vec2 b, double t) {
  const double s = 1 - t;
  return {s * s * a.x + 2 * s * t * c.x + t * t * b.x, s * s * a.y + 2 * s * t * c.y + t * t * b.y};
}

// The stretches of the curve inside the ring.
void addFluteMark(CutterDiagram& diagram, Vec2 a, Vec2 c, Vec2 b) {
  Polyline stretch;
  auto finish = [&] {
    // A single point makes no line, so it is dropped.
    if (stretch.size() > 1) diagram.flutes.push_back(stretch);
    stretch.clear();
  };
  double lastT = 0;
  bool lastInside = insidePolygon(diagram.cuttingPart, a);
  if (lastInside) stretch.push_back(a);
  for (std::int64_t i = 1; i <= kFluteSamples; ++i) {
    const double t = static_cast<double>(i) / kFluteSamples;
    const Vec2 p = bezier(a, c, b, t);
    const bool inside = insidePolygon(diagram.cuttingPart, p);
    if (inside != lastInside) {
      // lo keeps the previous sample's state and hi the new one. Each midpoint replaces the end
      // whose state it shares, so the crossing stays between them.
      double lo = lastT, hi = t;
      for (int h = 0; h < kCrossingHalvings; ++h) {
        const double mid = (lo + hi) / 2;
        (insidePolygon(diagram.cuttingPart, bezier(a, c, b, mid)) == lastInside ? lo : hi) = mid;
      }
      // The end of the bracket on the inside, so every mark ends within the cutting part.
      stretch.push_back(bezier(a, c, b, lastInside ? lo : hi));
      // On the way out the crossing point closes the stretch; on the way in it opens one, and p
      // follows it below.
      if (lastInside) finish();
    }
    if (inside) stretch.push_back(p);
    lastInside = inside;
    lastT = t;
  }
  // A curve that ends inside still has an open stretch.
  finish();
}

// The half-profile (radius, height) mapped to the right half in profile order, then mirrored to
// the left half in reverse order.
template <class MapX, class MapY>
std::vector<Vec2> mirrored(std::span<const Vec2> points, const MapX& mapX, const MapY& mapY) {
  // The ring closes implicitly, without repeating its first point. A point at radius 0 comes out
  // twice, which does not disturb insidePolygon, as an edge of no length is never crossed.
  std::vector<Vec2> ring;
  ring.reserve(2 * points.size());
  for (Vec2 p : points) ring.push_back({mapX(p.x), mapY(p.y)});
  for (auto p = points.rbegin(); p != points.rend(); ++p) ring.push_back({mapX(-p->x), mapY(p->y)});
  return ring;
}

// Places one side's labels: right-aligned to x when alignRight, else starting at x.
void placeSideLabels(CutterDiagram& diagram, const DiagramStyle& style, const Layout& at,
                     const std::vector<SideLabel>& side, double x, bool alignRight,
                     std::vector<std::size_t>& indices) {
  double lastZ = 0, lastY = 0;
  for (std::size_t i = 0; i < side.size(); ++i) {
    const SideLabel& label = side[i];
    const double w = style.labelWidth(label.text);
    double y = at.Y(label.z) - style.textHeight / 2;
    // A label at its predecessor's height goes one line below it: with text 10 high and u = 1, 12
    // lower. This also gives spreadLabels distinct positions to sort by.
    if (i > 0 && std::abs(label.z - lastZ) <= 1e-9) y = lastY + style.textHeight + 2 * at.u;
    // Taken before the push, so it names the label about to be added. The list may already hold
    // dimension texts.
    indices.push_back(diagram.labels.size());
    diagram.labels.push_back(
        {label.text, alignRight ? x - w : x, y, w, style.textHeight, label.kind});
    lastZ = label.z;
    lastY = y;
  }
}

}  // namespace

std::string formatDegrees(double angle) {
  const double rounded = std::round(angle * 10) / 10;
  std::string text;
  // Whole values go through an integer, which also turns a negative zero into 0, so -0.04 reads
  // "0°". The 1e15 bound keeps the cast within int64.
  if (std::abs(rounded - std::round(rounded)) <= 1e-9 && std::abs(rounded) < 1e15) {
    text = std::to_string(static_cast<std::int64_t>(std::round(rounded)));
  } else {
    char buffer[64];
    text.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, rounded).ptr);
  }
  return text + "\u00B0";
}

// Pushes labels down from the top, then up from the bottom limit if the last one overshoots. With
// height 10, gap 2, tops at 0 and 5 and limits 0 and 20, the first pass gives 0 and 12, the second
// -2 and 10, and the top limit ends at 0 and 10.
void spreadLabels(std::vector<DiagramLabel>& labels, std::span<const std::size_t> indices,
                  double gap, double topLimit, double bottomLimit) {
  if (indices.empty()) return;
  std::vector<std::size_t> order(indices.begin(), indices.end());
  // Sorts positions, not labels, so the caller's indices stay valid. Being stable, it keeps the
  // given order for equal heights.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return labels[a].y < labels[b].y; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    const DiagramLabel& above = labels[order[i - 1]];
    DiagramLabel& label = labels[order[i]];
    label.y = std::max(label.y, above.y + above.height + gap);
  }
  DiagramLabel& last = labels[order.back()];
  if (last.y + last.height > bottomLimit) {
    last.y = bottomLimit - last.height;
    for (std::size_t i = order.size() - 1; i-- > 0;) {
      DiagramLabel& label = labels[order[i]];
      const DiagramLabel& below = labels[order[i + 1]];
      label.y = std::min(label.y, below.y - gap - label.height);
    }
  }
  // Applied last, so the top limit wins: when a column has too little room, the gaps shrink or
  // labels overlap.
  for (std::size_t i : order) labels[i].y = std::max(labels[i].y, topLimit);
}

namespace {

// What the picture shows of one tool: its lengths, which parts and labels it draws, their texts.
struct CutterParts {
  double cut = 0;  // the cutting length
  double neck = 0;
  double shank = 0;  // the shank's radius
  bool laser = false;
  bool overall = false;
  bool fluteLabel = false;
  // addRightSideLabels sets reach and reachOn; the reach line depends on reachOn, not on whether a
  // label was added.
  double reach = 0;
  bool reachOn = false;
  bool labelAbove = false;
  double diameter = 0;
  std::string below, above;
  std::vector<SideLabel> left, right;
};

// The outline's widest radius and its height, never quite zero.
Layout outlineLayout(const std::vector<Vec2>& outline, double u) {
  Layout at;
  at.u = u;
  // These floors keep fitCutterDiagram from dividing by zero.
  double bigR = 0.05, bigH = 0.1;
  for (Vec2 p : outline) {
    bigR = std::max(bigR, p.x);
    bigH = std::max(bigH, p.y);
  }
  at.bigR = bigR;
  at.bigH = bigH;
  at.axes.topValue = bigH;
  return at;
}

// A shaped profile's own height comes before the stored flute length. With neither, three radii
// stand in, so a radius of 3 gives 9. The cap keeps the cutting part within the outline.
double diagramCuttingLength(const Tool& tool, double bigH) {
  double c = 0;
  if (hasShapeProfile(tool)) {
    c = profileHeight(tool);
  } else if (tool.fluteLength > 0) {
    c = tool.fluteLength;
  } else {
    c = toolRadius(tool) >= 0.05 ? 3 * toolRadius(tool) : 0.15;
  }
  return std::min(c, bigH);
}

// Left of the tool: its angles, tip, pitch or corner radius, and the overall length.
void addLeftSideLabels(CutterParts& p, const Tool& tool, const DiagramStyle& style, double bigH) {
  const auto fmt = [&](double mm) { return style.lengthLabel(mm); };
  const double c = p.cut;
  if (hasAngleLabel(tool.kind)) {
    // The taper is measured per side: an included angle of 10 reads "5° taper".
    p.left.push_back({tool.kind == tkTaperedBallNose
                          ? formatDegrees(tool.includedAngle * 0.5) + " taper"
                          : formatDegrees(tool.includedAngle),
                      0.45 * c});
    if (tool.kind != tkDrill && tool.tipDiameter > 0) {
      p.left.push_back({"tip " + fmt(tool.tipDiameter), 0.45 * c});
    }
  } else if (tool.kind == tkThreadMill) {
    p.left.push_back({formatDegrees(tool.includedAngle), 0.45 * c});
    p.left.push_back(
        {tool.threadPitch > 0 ? "pitch " + fmt(tool.threadPitch) : "any pitch", 0.45 * c});
  } else if (tool.kind == tkRadiusedEndMill && tool.cornerRadius > 0) {
    p.left.push_back({"r " + fmt(tool.cornerRadius), 0.45 * c});
  }
  if (p.overall) p.left.push_back({fmt(bigH), bigH / 2});
}

// Right of the tool: the flute and neck lengths and the reach where it differs from both.
void addRightSideLabels(CutterParts& p, const Tool& tool, const DiagramStyle& style, double bigH) {
  const auto fmt = [&](double mm) { return style.lengthLabel(mm); };
  const double c = p.cut, n = p.neck;
  if (p.fluteLabel) p.right.push_back({fmt(c), c / 2});
  if (n > 0) p.right.push_back({"neck " + fmt(n), c + n / 2});
  p.reach = toolReach(tool);
  p.reachOn = style.showReach && shankRubsWalls(tool) && p.reach < bigH;
  // Left out where the reach meets the end of the flutes or neck, since the lengths there already
  // show it.
  if (p.reachOn && std::abs(p.reach - c) > 1e-6 && std::abs(p.reach - (c + n)) > 1e-6) {
    p.right.push_back({"reach " + fmt(p.reach), p.reach, dkReach});
  }
}

CutterParts cutterParts(const Tool& tool, const DiagramStyle& style, double bigH) {
  const auto fmt = [&](double mm) { return style.lengthLabel(mm); };
  CutterParts p;
  p.cut = diagramCuttingLength(tool, bigH);
  p.neck = tool.neckLength > 0 ? tool.neckLength : 0;
  p.shank = shankRadius(tool);
  p.laser = tool.kind == tkLaser;
  p.overall = tool.overallLength > 0;
  p.fluteLabel = p.cut > 0 && !p.laser;
  p.labelAbove = p.laser || p.shank > 0;
  // Both calls read the lengths and flags set above, so they must follow them.
  addLeftSideLabels(p, tool, style, bigH);
  addRightSideLabels(p, tool, style, bigH);
  p.diameter = hasShapeProfile(tool) ? 2 * profileMaxRadius(tool) : tool.diameter;
  p.below = "\u00D8 " + fmt(p.diameter);
  if (p.laser) {
    p.above = "laser";
    if (tool.focalLength > 0) p.above += ", focus " + fmt(tool.focalLength);
  } else {
    p.above = "shank " + fmt(2 * p.shank);
  }
  return p;
}

// The margins the labels need, the scale that fits the tool between them, and the picture's size.
void fitCutterDiagram(CutterDiagram& diagram, Layout& at, const CutterParts& p,
                      const DiagramStyle& style) {
  const double u = at.u, bigR = at.bigR, bigH = at.bigH;
  const double wL = widest(p.left, style), wR = widest(p.right, style);
  // Labels end 20u from the tool when the overall dimension line stands between, else 8u; both
  // cases leave 4u at the picture's edge.
  double leftMargin = p.left.empty() ? 10 * u : (p.overall ? 24 * u + wL : 4 * u + wL + 8 * u);
  const double rightMargin = p.right.empty() ? 10 * u : 24 * u + wR;
  // The shank's line lies 8u above the tool and its text another 5u up, so the text's top lands at
  // 0. Below, 12u and 5u add up the same way to 17u.
  at.axes.topY = p.labelAbove ? 13 * u + style.textHeight : 8 * u;
  const double bottom = 17 * u + style.textHeight;

  double k = std::min((style.height - at.axes.topY - bottom) / bigH,
                      (style.width - leftMargin - rightMargin) / (2 * bigR));
  if (style.maxToolWidth > 0) k = std::min(k, style.maxToolWidth / (2 * bigR));
  // Written as a negation so that a NaN is caught along with a zero or negative scale, which
  // arises when the margins exceed the space.
  if (!(k >= 1e-6)) k = 1e-6;
  at.axes.scale = k;

  diagram.width = leftMargin + 2 * bigR * k + rightMargin;
  const double textWidth = std::max(style.labelWidth(p.below), style.labelWidth(p.above)) + 4 * u;
  if (diagram.width < textWidth) {
    // Half the missing width goes to each side: 80 wide with 100 needed moves the tool 10 to the
    // right.
    leftMargin += (textWidth - diagram.width) / 2;
    diagram.width = textWidth;
  }
  diagram.height = bigH * k + at.axes.topY + bottom;
  at.left = leftMargin;
  at.axes.originX = leftMargin + bigR * k;
}

// The outline, its cutting part, the shank and the neck in picture coordinates.
void addCutterShapes(CutterDiagram& diagram, const Layout& at, const std::vector<Vec2>& outline,
                     const Tool& tool, const CutterParts& p) {
  const double c = p.cut, n = p.neck, s = p.shank, bigH = at.bigH;
  const auto mapX = [&at](double value) { return mapDiagramX(at.axes, value); };
  const auto mapY = [&at](double value) { return mapDiagramY(at.axes, value); };
  diagram.outline = mirrored(outline, mapX, mapY);
  // Stops at the first point that reaches the cutting length, or at the last point. At least two
  // points are kept, which the outline has because buildCutterDiagram returns early otherwise.
  std::size_t cutEnd = 0;
  while (cutEnd + 1 < outline.size() && outline[cutEnd].y < c - 1e-9) ++cutEnd;
  cutEnd = std::max<std::size_t>(cutEnd, 1);
  diagram.cuttingPart = mirrored(std::span(outline).first(cutEnd + 1), mapX, mapY);

  if (s > 0 && c + n < bigH) {
    diagram.shank = {{at.X(-s), at.Y(bigH)},
                     {at.X(s), at.Y(bigH)},
                     {at.X(s), at.Y(c + n)},
                     {at.X(-s), at.Y(c + n)}};
  }
  if (n > 0) {
    // Without a shape profile the neck is drawn at 85% of the smaller radius: tool 4 and shank 3
    // give 2.55.
    const double q = hasShapeProfile(tool) ? profileTopRadius(tool)
                                           : 0.85 * std::min(std::max(toolRadius(tool), 0.05), s);
    diagram.neck = {
        {at.X(-q), at.Y(c + n)}, {at.X(q), at.Y(c + n)}, {at.X(q), at.Y(c)}, {at.X(-q), at.Y(c)}};
  }
}

// Up to six flute curves across the cutting part.
void addCutterFlutes(CutterDiagram& diagram, const Layout& at, const Tool& tool,
                     const CutterParts& p) {
  const double c = p.cut, bigR = at.bigR;
  if (p.laser || tool.numFlutes < 1 || !(c > 0)) return;
  const std::int64_t m = std::min<std::int64_t>(tool.numFlutes, 6);
  for (std::int64_t i = 0; i < m; ++i) {
    const double a = (static_cast<double>(i) + 0.15) / static_cast<double>(m);
    // Ends 0.55 of the width further on, wrapped into 0 to 1. With two flutes, the first runs from
    // 0.075 to 0.625 and the second from 0.575 back to 0.125, leaning the other way.
    const double b = a + 0.55 - std::floor(a + 0.55);
    const double xa = 2 * bigR * a - bigR, xb = 2 * bigR * b - bigR;
    addFluteMark(diagram, {at.X(xa), at.Y(0)}, {at.X((xa + xb) / 2 + 0.3 * bigR), at.Y(c / 2)},
                 {at.X(xb), at.Y(c)});
  }
}

// The centre line, the diameter below, the shank or laser text above, the lengths beside.
void addCutterDimensions(CutterDiagram& diagram, const DiagramStyle& style, const Layout& at,
                         const CutterParts& p) {
  const double u = at.u, bigR = at.bigR, bigH = at.bigH, c = p.cut, n = p.neck, s = p.shank;
  diagram.lines.push_back(
      {{at.axes.originX, at.Y(bigH) - 6 * u}, {at.axes.originX, at.Y(0) + 6 * u}, dlCentre});
  if (p.diameter > 0) {
    addHorizontalDimension(diagram, style, u, at.X(-p.diameter / 2), at.X(p.diameter / 2),
                           at.Y(0) + 12 * u, p.below, false);
  }
  if (p.laser) {
    const double w = style.labelWidth(p.above);
    diagram.labels.push_back(
        {p.above, std::clamp(at.axes.originX - w / 2, 0.0, std::max(0.0, diagram.width - w)),
         at.Y(bigH) - 8 * u - style.textHeight, w, style.textHeight, dkNormal});
  } else if (s > 0) {
    addHorizontalDimension(diagram, style, u, at.X(-s), at.X(s), at.Y(bigH) - 8 * u, p.above, true);
  }

  const double xR = at.X(bigR) + 14 * u, xL = at.X(-bigR) - 14 * u;
  if (p.fluteLabel) addVerticalDimension(diagram, at, 0, c, xR);
  if (n > 0) addVerticalDimension(diagram, at, c, c + n, xR);
  if (p.overall) addVerticalDimension(diagram, at, 0, bigH, xL);
  if (p.reachOn) {
    diagram.lines.push_back(
        {{at.X(-bigR) - 4 * u, at.Y(p.reach)}, {at.X(bigR) + 4 * u, at.Y(p.reach)}, dlReach});
  }
}

// The side labels beside their heights, spread so none overlaps inside the picture.
void placeCutterLabels(CutterDiagram& diagram, const DiagramStyle& style, const Layout& at,
                       const CutterParts& p) {
  const double u = at.u;
  std::vector<std::size_t> leftIndices, rightIndices;
  placeSideLabels(diagram, style, at, p.left, at.X(-at.bigR) - (p.overall ? 20 : 8) * u, true,
                  leftIndices);
  placeSideLabels(diagram, style, at, p.right, at.X(at.bigR) + 20 * u, false, rightIndices);
  // Keeps side labels 1u clear of the shank's line at 8u above the tool and of the diameter's line
  // at 12u below the tip.
  const double topLimit = p.labelAbove ? at.Y(at.bigH) - 7 * u : 0;
  const double bottomLimit = std::min(diagram.height, at.Y(0) + 11 * u);
  // Each side is spread on its own through its indices, so the diameter and shank texts stay where
  // they are.
  spreadLabels(diagram.labels, leftIndices, 2 * u, topLimit, bottomLimit);
  spreadLabels(diagram.labels, rightIndices, 2 * u, topLimit, bottomLimit);
}

}  // namespace

CutterDiagram buildCutterDiagram(const Tool& tool, const DiagramStyle& style) {
  const std::vector<Vec2> outline = toolSideOutline(tool, kOutlineSteps);
  CutterDiagram diagram;
  if (outline.size() < 2) return diagram;
  Layout at = outlineLayout(outline, style.unit);
  const CutterParts parts = cutterParts(tool, style, at.bigH);
  fitCutterDiagram(diagram, at, parts, style);
  addCutterShapes(diagram, at, outline, tool, parts);
  addCutterFlutes(diagram, at, tool, parts);
  addCutterDimensions(diagram, style, at, parts);
  placeCutterLabels(diagram, style, at, parts);
  return diagram;
}

}  // namespace torlen
