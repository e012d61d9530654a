#include "tools/tool_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/constants.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr double kTan30 = 0.5773502691896257;

// Calls visit for each point of toolProfile without copying it.
template <typename Visit>
void forEachProfilePoint(const Tool& tool, Visit&& visit) {
  if (tool.kind == tkThreadMill) {
    forEachThreadPoint(threadForm(tool), visit);
  } else {
    for (Vec2 p : tool.profile) visit(p);
  }
}

// The smallest y, NaN passed over; +infinity when there is none.
double lowestHeight(std::span<const Vec2> points) {
  double lowest = std::numeric_limits<double>::infinity();
  for (Vec2 p : points) lowest = minSkipNaN(lowest, p.y);
  return lowest;
}

// Shifts the lowest y to 0, makes x below 0 or NaN 0, drops points within
// 1e-6 of the last point kept, and reverses a profile that runs downwards.
std::vector<Vec2> normalizePass(std::span<const Vec2> points) {
  double lowest = lowestHeight(points);
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (Vec2 p : points) {
    // + 0.0 turns -0 (from -0 - +0) into +0, so that the normal form is its own
    // normal form and reads back to the same text.
    Vec2 q{p.x > 0 ? p.x : 0, p.y - lowest + 0.0};
    if (!out.empty() && !(length(q - out.back()) > 1e-6)) continue;
    out.push_back(q);
  }
  if (out.size() > 1 && out.front().y > out.back().y + 1e-9) std::reverse(out.begin(), out.end());
  return out;
}

// Half of a width or height given to formProfile: at least 0.1, NaN too.
double atLeastTenth(double value) { return value >= 0.1 ? value : 0.1; }

}  // namespace

std::vector<Vec2> normalizeProfile(std::span<const Vec2> points) {
  std::vector<Vec2> out = normalizePass(points);
  // A pass that drops the lowest point (within 1e-6 of the point before it)
  // leaves the lowest kept point a little above 0 and would change again on
  // the next pass, so a tool read back from its JSON would differ. A pass that
  // keeps the lowest point gives its own normal form. After the first pass a
  // drop needs a distance within rounding of 1e-6, so two passes are the
  // rule; the bound only stops a crafted file.
  constexpr int kMaxPasses = 16;
  for (int pass = 1; pass < kMaxPasses; ++pass) {
    double lowest = lowestHeight(out);
    if (lowest == 0 || !std::isfinite(lowest)) break;
    out = normalizePass(out);
  }
  return out;
}

void setProfile(Tool& tool, std::span<const Vec2> points) {
  tool.profile = normalizeProfile(points);
  fitToProfile(tool);
}

void fitToProfile(Tool& tool) {
  if (tool.profile.size() <= 1) return;
  tool.diameter = 2 * profileMaxRadius(tool);
  tool.fluteLength = profileHeight(tool);
}

std::vector<Vec2> toolProfile(const Tool& tool) {
  return tool.kind == tkThreadMill ? threadProfile(tool) : tool.profile;
}

double profileMaxRadius(const Tool& tool) {
  double widest = 0;
  forEachProfilePoint(tool, [&](Vec2 p) { widest = maxSkipNaN(widest, p.x); });
  return widest;
}

double profileHeight(const Tool& tool) {
  double top = 0;
  forEachProfilePoint(tool, [&](Vec2 p) { top = maxSkipNaN(top, p.y); });
  return top;
}

double profileTopRadius(const Tool& tool) {
  if (tool.kind == tkThreadMill) return threadForm(tool).rootRadius;
  return tool.profile.empty() ? tool.diameter / 2 : tool.profile.back().x;
}

ThreadForm threadForm(const Tool& tool) {
  ThreadForm form;
  double radius = tool.diameter / 2;
  if (radius < 0.05) radius = 0.05;
  form.pitch = tool.threadPitch > 0 ? tool.threadPitch : std::max(radius / 2, 0.5);
  form.teeth = tool.kind == tkThreadMill && tool.threadPitch > 0 ? threadMillTeeth(tool) : 1;
  double depth = std::min(0.45 * radius, 0.6134 * form.pitch);
  double angle = tool.includedAngle;
  double slope = angle > 1 && angle < 179 ? std::tan(angle / 2 * kPi / 180) : kTan30;
  form.halfWidth = std::min(depth * slope, form.pitch / 2);
  form.tipRadius = radius;
  form.rootRadius = radius - depth;
  form.top = std::max(static_cast<double>(form.teeth) * form.pitch, tool.fluteLength);
  return form;
}

std::vector<Vec2> threadProfile(const Tool& tool) {
  ThreadForm form = threadForm(tool);
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(threadPointCount(form)));
  forEachThreadPoint(form, [&](Vec2 p) { points.push_back(p); });
  return points;
}

std::string_view formProfileKindName(FormProfileKind kind) {
  static constexpr std::string_view kNames[] = {
      "T-slot cutter",
      "Keyhole cutter",
      "Dovetail",
      "Undercut cove (barrel)",
      "Half-round edge (bullnose)",
      "Round-over",
  };
  return kind < std::size(kNames) ? kNames[kind] : std::string_view{};
}

std::vector<Vec2> formProfile(FormProfileKind kind, double width, double height,
                              double neckDiameter, double angle) {
  double radius = atLeastTenth(width / 2);
  double neck = neckDiameter / 2 > 0 ? std::min(neckDiameter / 2, radius) : 0;
  double tall = atLeastTenth(height);
  double half = tall / 2;
  std::vector<Vec2> points;
  switch (kind) {
    case fpTSlot:
    case fpKeyhole:
      points = {{0, 0}, {radius, 0}, {radius, tall}, {neck, tall}};
      break;
    case fpDovetail: {
      double degrees = clampValue(angle, 1, 60);
      double top = radius - tall * std::tan(degrees * kPi / 180);
      points = {{0, 0}, {radius, 0}, {top > neck ? top : neck, tall}};
      break;
    }
    case fpBarrel: {
      // An ellipse of half axes radius across and half up, centred at half,
      // cut off where it narrows to the neck.
      points = {{0, 0}};
      for (int i = 1; i <= 31; ++i) {
        double theta = i * kPi / 32 - kPi / 2;
        double x = radius * std::cos(theta);
        if (theta > 0 && !(x > neck)) break;
        points.push_back({x, half * std::sin(theta) + half});
      }
      points.push_back({neck, std::min(tall, points.back().y + 0.01)});
      break;
    }
    case fpBullnose: {
      double groove = std::min(half, 0.9 * radius);
      double flange = std::max(0.15 * radius, 0.5);
      points = {{0, 0}, {radius, 0}, {radius, flange}};
      for (int i = 1; i <= 15; ++i) {
        double theta = i * kPi / 16 - kPi / 2;
        points.push_back(
            {radius - groove * std::cos(theta), flange + groove + groove * std::sin(theta)});
      }
      double top = 2 * flange + 2 * groove;
      points.push_back({radius, 2 * groove + flange});
      points.push_back({radius, top});
      points.push_back({neck, top});
      break;
    }
    case fpEdgeRound: {
      double round = std::min(tall, 0.95 * radius);
      double straight = std::max(0.3 * radius, 1.0);
      points = {{0, 0}, {radius - round, 0}};
      for (int i = 1; i <= 12; ++i) {
        double theta = i * (kPi / 2) / 12;
        points.push_back({radius - round * std::cos(theta), round * std::sin(theta)});
      }
      points.push_back({radius, straight + round});
      break;
    }
  }
  return normalizeProfile(points);
}

std::vector<Vec2> profileFromSection(std::span<const Vec2> section) {
  if (section.size() < 2) return {};
  double last = section.back().x, first = section.front().x;
  double mean = 0;
  for (Vec2 p : section) mean += p.x;
  mean /= static_cast<double>(section.size());
  bool axisAtRight = std::min(last, first) > mean;
  double axis = axisAtRight ? std::max(last, first) : std::min(last, first);
  std::vector<Vec2> points;
  points.reserve(section.size());
  for (Vec2 p : section) {
    double radius = axisAtRight ? axis - p.x : p.x - axis;
    points.push_back({std::max(radius, 0.0), p.y});
  }
  return normalizeProfile(points);
}

void scaleProfile(Tool& tool, double newDiameter) {
  double widest = profileMaxRadius(tool);
  if (!(widest > 1e-9) || !std::isfinite(widest)) return;
  if (!(newDiameter > 0) || !std::isfinite(newDiameter)) return;
  double factor = newDiameter / 2 / widest;
  for (Vec2& p : tool.profile) p = p * factor;
  tool.neckLength *= factor;
  if (tool.shankDiameter > 0) tool.shankDiameter *= factor;
  if (tool.profile.size() >= 2) fitToProfile(tool);
}

}  // namespace torlen
