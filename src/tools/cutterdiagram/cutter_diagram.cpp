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
constexpr std::int64_t kFluteSamples = 32;
constexpr int kCrossingHalvings = 10;

struct SideLabel {
  std::string text;
  double z = 0;
  std::uint8_t kind = dkNormal;
};

// The layout's margins, with the tool-to-picture mapping.
struct Layout {
  double u = 1, left = 0;
  double bigR = 0, bigH = 0;
  DiagramAxes axes;
  double X(double r) const { return mapDiagramX(axes, r); }
  double Y(double z) const { return mapDiagramY(axes, z); }
};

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
  const double x = std::clamp((x1 + x2) / 2 - w / 2, 0.0, std::max(0.0, diagram.width - w));
  diagram.labels.push_back(
      {text, x, above ? y - 5 * u - style.textHeight : y + 5 * u, w, style.textHeight, dkNormal});
}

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
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Vec2 a = ring[i], b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

Vec2 bezier(Vec2 a, Vec2 c, Vec2 b, double t) {
  const double s = 1 - t;
  return {s * s * a.x + 2 * s * t * c.x + t * t * b.x, s * s * a.y + 2 * s * t * c.y + t * t * b.y};
}

// The stretches of the curve inside the ring.
void addFluteMark(CutterDiagram& diagram, Vec2 a, Vec2 c, Vec2 b) {
  Polyline stretch;
  auto finish = [&] {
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
      double lo = lastT, hi = t;
      for (int h = 0; h < kCrossingHalvings; ++h) {
        const double mid = (lo + hi) / 2;
        (insidePolygon(diagram.cuttingPart, bezier(a, c, b, mid)) == lastInside ? lo : hi) = mid;
      }
      // The end of the bracket on the inside, so every mark ends within the cutting part.
      stretch.push_back(bezier(a, c, b, lastInside ? lo : hi));
      if (lastInside) finish();
    }
    if (inside) stretch.push_back(p);
    lastInside = inside;
    lastT = t;
  }
  finish();
}

// The half-profile (radius, height) mapped to the right half in profile order, then mirrored to
// the left half in reverse order.
template <class MapX, class MapY>
std::vector<Vec2> mirrored(std::span<const Vec2> points, const MapX& mapX, const MapY& mapY) {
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
    if (i > 0 && std::abs(label.z - lastZ) <= 1e-9) y = lastY + style.textHeight + 2 * at.u;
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
  if (std::abs(rounded - std::round(rounded)) <= 1e-9 && std::abs(rounded) < 1e15) {
    text = std::to_string(static_cast<std::int64_t>(std::round(rounded)));
  } else {
    char buffer[64];
    text.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, rounded).ptr);
  }
  return text + "\u00B0";
}

void spreadLabels(std::vector<DiagramLabel>& labels, std::span<const std::size_t> indices,
                  double gap, double topLimit, double bottomLimit) {
  if (indices.empty()) return;
  std::vector<std::size_t> order(indices.begin(), indices.end());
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
  for (std::size_t i : order) labels[i].y = std::max(labels[i].y, topLimit);
}

CutterDiagram buildCutterDiagram(const Tool& tool, const DiagramStyle& style) {
  const std::vector<Vec2> outline = toolSideOutline(tool, kOutlineSteps);
  CutterDiagram diagram;
  if (outline.size() < 2) return diagram;
  const double u = style.unit;
  const auto fmt = [&](double mm) { return style.lengthLabel(mm); };

  Layout at;
  at.u = u;
  double bigR = 0.05, bigH = 0.1;
  for (Vec2 p : outline) {
    bigR = std::max(bigR, p.x);
    bigH = std::max(bigH, p.y);
  }
  at.bigR = bigR;
  at.bigH = bigH;
  at.axes.topValue = bigH;

  double c = 0;
  if (hasShapeProfile(tool)) {
    c = profileHeight(tool);
  } else if (tool.fluteLength > 0) {
    c = tool.fluteLength;
  } else {
    c = toolRadius(tool) >= 0.05 ? 3 * toolRadius(tool) : 0.15;
  }
  c = std::min(c, bigH);
  const double n = tool.neckLength > 0 ? tool.neckLength : 0;
  const double s = shankRadius(tool);
  const bool laser = tool.kind == tkLaser;

  std::vector<SideLabel> left, right;
  if (hasAngleLabel(tool.kind)) {
    left.push_back({tool.kind == tkTaperedBallNose
                        ? formatDegrees(tool.includedAngle * 0.5) + " taper"
                        : formatDegrees(tool.includedAngle),
                    0.45 * c});
    if (tool.kind != tkDrill && tool.tipDiameter > 0) {
      left.push_back({"tip " + fmt(tool.tipDiameter), 0.45 * c});
    }
  } else if (tool.kind == tkThreadMill) {
    left.push_back({formatDegrees(tool.includedAngle), 0.45 * c});
    left.push_back(
        {tool.threadPitch > 0 ? "pitch " + fmt(tool.threadPitch) : "any pitch", 0.45 * c});
  } else if (tool.kind == tkRadiusedEndMill && tool.cornerRadius > 0) {
    left.push_back({"r " + fmt(tool.cornerRadius), 0.45 * c});
  }
  const bool overall = tool.overallLength > 0;
  if (overall) left.push_back({fmt(bigH), bigH / 2});

  const bool fluteLabel = c > 0 && !laser;
  if (fluteLabel) right.push_back({fmt(c), c / 2});
  if (n > 0) right.push_back({"neck " + fmt(n), c + n / 2});
  const double reach = toolReach(tool);
  const bool reachOn = style.showReach && shankRubsWalls(tool) && reach < bigH;
  if (reachOn && std::abs(reach - c) > 1e-6 && std::abs(reach - (c + n)) > 1e-6) {
    right.push_back({"reach " + fmt(reach), reach, dkReach});
  }

  const double wL = widest(left, style), wR = widest(right, style);
  double leftMargin = left.empty() ? 10 * u : (overall ? 24 * u + wL : 4 * u + wL + 8 * u);
  const double rightMargin = right.empty() ? 10 * u : 24 * u + wR;
  const bool labelAbove = laser || s > 0;
  at.axes.topY = labelAbove ? 13 * u + style.textHeight : 8 * u;
  const double bottom = 17 * u + style.textHeight;

  double k = std::min((style.height - at.axes.topY - bottom) / bigH,
                      (style.width - leftMargin - rightMargin) / (2 * bigR));
  if (style.maxToolWidth > 0) k = std::min(k, style.maxToolWidth / (2 * bigR));
  if (!(k >= 1e-6)) k = 1e-6;
  at.axes.scale = k;

  const double diameter = hasShapeProfile(tool) ? 2 * profileMaxRadius(tool) : tool.diameter;
  const std::string below = "\u00D8 " + fmt(diameter);
  std::string aboveText;
  if (laser) {
    aboveText = "laser";
    if (tool.focalLength > 0) aboveText += ", focus " + fmt(tool.focalLength);
  } else {
    aboveText = "shank " + fmt(2 * s);
  }

  diagram.width = leftMargin + 2 * bigR * k + rightMargin;
  const double textWidth = std::max(style.labelWidth(below), style.labelWidth(aboveText)) + 4 * u;
  if (diagram.width < textWidth) {
    leftMargin += (textWidth - diagram.width) / 2;
    diagram.width = textWidth;
  }
  diagram.height = bigH * k + at.axes.topY + bottom;
  at.left = leftMargin;
  at.axes.originX = leftMargin + bigR * k;

  const auto mapX = [&at](double value) { return mapDiagramX(at.axes, value); };
  const auto mapY = [&at](double value) { return mapDiagramY(at.axes, value); };
  diagram.outline = mirrored(outline, mapX, mapY);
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
    const double q = hasShapeProfile(tool) ? profileTopRadius(tool)
                                           : 0.85 * std::min(std::max(toolRadius(tool), 0.05), s);
    diagram.neck = {
        {at.X(-q), at.Y(c + n)}, {at.X(q), at.Y(c + n)}, {at.X(q), at.Y(c)}, {at.X(-q), at.Y(c)}};
  }

  if (!laser && tool.numFlutes >= 1 && c > 0) {
    const std::int64_t m = std::min<std::int64_t>(tool.numFlutes, 6);
    for (std::int64_t i = 0; i < m; ++i) {
      const double a = (static_cast<double>(i) + 0.15) / static_cast<double>(m);
      const double b = a + 0.55 - std::floor(a + 0.55);
      const double xa = 2 * bigR * a - bigR, xb = 2 * bigR * b - bigR;
      addFluteMark(diagram, {at.X(xa), at.Y(0)}, {at.X((xa + xb) / 2 + 0.3 * bigR), at.Y(c / 2)},
                   {at.X(xb), at.Y(c)});
    }
  }

  diagram.lines.push_back(
      {{at.axes.originX, at.Y(bigH) - 6 * u}, {at.axes.originX, at.Y(0) + 6 * u}, dlCentre});
  if (diameter > 0) {
    addHorizontalDimension(diagram, style, u, at.X(-diameter / 2), at.X(diameter / 2),
                           at.Y(0) + 12 * u, below, false);
  }
  if (laser) {
    const double w = style.labelWidth(aboveText);
    diagram.labels.push_back(
        {aboveText, std::clamp(at.axes.originX - w / 2, 0.0, std::max(0.0, diagram.width - w)),
         at.Y(bigH) - 8 * u - style.textHeight, w, style.textHeight, dkNormal});
  } else if (s > 0) {
    addHorizontalDimension(diagram, style, u, at.X(-s), at.X(s), at.Y(bigH) - 8 * u, aboveText,
                           true);
  }

  const double xR = at.X(bigR) + 14 * u, xL = at.X(-bigR) - 14 * u;
  if (fluteLabel) addVerticalDimension(diagram, at, 0, c, xR);
  if (n > 0) addVerticalDimension(diagram, at, c, c + n, xR);
  if (overall) addVerticalDimension(diagram, at, 0, bigH, xL);
  if (reachOn) {
    diagram.lines.push_back(
        {{at.X(-bigR) - 4 * u, at.Y(reach)}, {at.X(bigR) + 4 * u, at.Y(reach)}, dlReach});
  }

  std::vector<std::size_t> leftIndices, rightIndices;
  placeSideLabels(diagram, style, at, left, at.X(-bigR) - (overall ? 20 : 8) * u, true,
                  leftIndices);
  placeSideLabels(diagram, style, at, right, at.X(bigR) + 20 * u, false, rightIndices);
  const double topLimit = labelAbove ? at.Y(bigH) - 7 * u : 0;
  const double bottomLimit = std::min(diagram.height, at.Y(0) + 11 * u);
  spreadLabels(diagram.labels, leftIndices, 2 * u, topLimit, bottomLimit);
  spreadLabels(diagram.labels, rightIndices, 2 * u, topLimit, bottomLimit);
  return diagram;
}

}  // namespace torlen
