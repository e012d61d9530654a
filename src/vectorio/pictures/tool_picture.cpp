// The tool file's picture, a few tools hanging from a holder bar.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "base/constants.h"
#include "imaging/png/png.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/pictures/pictures_steps.h"

namespace torlen {
namespace {

constexpr PictureColor kToolColor{0.16, 0.17, 0.19};
constexpr std::size_t kMaxPictureTools = 5;

// The kinds of the first pick, in their order; thread mills come only in the second.
constexpr std::array<ToolKind, 9> kPickOrder{
    tkEndMill,   tkBallNose,        tkFormTool, tkVBit, tkTaperedBallNose,
    tkEngraving, tkRadiusedEndMill, tkDrill,    tkLaser};

}  // namespace

// Joins four quarter circles of radius 0.025, 7 points each at steps of 15 degrees, into one
// rounded bar; the straight sides come from linking the end of one arc to the start of the next.
// It spans 0.1 to 0.9 of the size across and 0.12 to 0.21 down.
std::vector<Polyline> toolHolderOutline(double size) {
  struct Corner {
    double cx, cy, start;
  };
  constexpr std::array<Corner, 4> corners{
      {{0.875, 0.145, -90}, {0.875, 0.185, 0}, {0.125, 0.185, 90}, {0.125, 0.145, 180}}};
  Polyline bar;
  bar.reserve(28);
  for (const Corner& c : corners) {
    for (int i = 0; i < 7; ++i) {
      const double t = (c.start + 15.0 * i) * std::numbers::pi / 180;
      bar.push_back({(c.cx + 0.025 * std::cos(t)) * size, (c.cy + 0.025 * std::sin(t)) * size});
    }
  }
  return {bar};
}

// Takes the first tool of each listed kind, then fills the remaining places one per group in turn.
// Three end mills followed by a drill give the first end mill and the drill, then the other two
// end mills. Null entries are skipped.
std::vector<ToolPtr> pickToolsForPicture(std::span<const ToolPtr> tools) {
  // Groups of input indices by kind, in the order of each kind's first appearance.
  std::vector<ToolKind> kinds;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (!tools[i]) continue;
    const auto at = std::find(kinds.begin(), kinds.end(), tools[i]->kind);
    if (at == kinds.end()) {
      kinds.push_back(tools[i]->kind);
      groups.push_back({i});
    } else {
      groups[static_cast<std::size_t>(at - kinds.begin())].push_back(i);
    }
  }
  std::vector<bool> picked(tools.size(), false);
  // The next untaken member of each group. Kinds absent from kPickOrder stay at 0, so their first
  // tool is still available to the second pass.
  std::vector<std::size_t> next(groups.size(), 0);
  std::size_t count = 0;
  for (ToolKind kind : kPickOrder) {
    if (count >= kMaxPictureTools) break;
    const auto at = std::find(kinds.begin(), kinds.end(), kind);
    if (at == kinds.end()) continue;
    const auto g = static_cast<std::size_t>(at - kinds.begin());
    picked[groups[g][0]] = true;
    next[g] = 1;
    ++count;
  }
  // A round that adds nothing ends the loop, which is what stops it when there are fewer tools
  // than places.
  for (bool progress = true; progress && count < kMaxPictureTools;) {
    progress = false;
    for (std::size_t g = 0; g < groups.size() && count < kMaxPictureTools; ++g) {
      if (next[g] >= groups[g].size()) continue;
      picked[groups[g][next[g]++]] = true;
      ++count;
      progress = true;
    }
  }
  std::vector<ToolPtr> out;
  // Returns the picks in input order, not in the order they were picked.
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (picked[i]) out.push_back(tools[i]);
  }
  return out;
}

bool drawToolSilhouette(Image& canvas, const Tool& tool, std::span<const Vec2> profile, double cx,
                        double f) {
  if (profile.size() < 2) return false;
  // Starting from minus infinity means that a profile with only NaN values fails the test below.
  double c = -kInf, r = -kInf;
  for (Vec2 p : profile) {
    c = maxSkipNaN(c, p.y);
    r = maxSkipNaN(r, p.x);
  }
  if (!(c > 0) || !(r > 0) || !std::isfinite(c) || !std::isfinite(r)) return false;
  const double D = 2 * r;
  double l = 0;
  if (hasFormProfile(tool)) {
    l = profileHeight(tool);
  } else {
    l = tool.fluteLength > 0 ? tool.fluteLength : c;
  }
  const double neck = tool.neckLength > 0 ? tool.neckLength : 0;
  // The height shown, at most 4.5 diameters. A tool 60 high, with diameter 6, flutes of 20 and no
  // neck, gives min(60, 27, 44) = 27 and is cut off there.
  const double v = std::min({c, 4.5 * D, neck + l + std::max(1.2 * l, 1.5 * D)});
  double s = 0.78 * f / D;
  bool cut = false;
  if (v < c - 1e-9) {
    cut = true;
    // From here c is the height shown, not the full one; the mapping to y below depends on that.
    c = v;
    s = std::min(s, 0.7 / v);
  } else {
    s = std::min(s, 0.7 / c);
  }
  const double e = std::max(1.0, std::min(0.22 * f, 0.03) / (D * s));
  const double size = static_cast<double>(canvas.width);
  std::vector<Polyline> shank, cutting;
  for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
    const double r0 = profile[i].x, r1 = profile[i + 1].x;
    const double h0 = cut ? std::min(profile[i].y, v) : profile[i].y;
    const double h1 = cut ? std::min(profile[i + 1].y, v) : profile[i + 1].y;
    // The top of the shown part lies at 0.2, just inside the holder bar that ends at 0.21, so no
    // gap appears. The tip hangs at 0.2 + c x s, at most 0.9.
    const double y0 = (0.2 + (c - h0) * s) * size, y1 = (0.2 + (c - h1) * s) * size;
    const double a0 = r0 * s * e, a1 = r1 * s * e;
    Polyline quad{{(cx + a0) * size, y0},
                  {(cx + a1) * size, y1},
                  {(cx - a1) * size, y1},
                  {(cx - a0) * size, y0}};
    (std::max(h0, h1) <= l + 1e-9 ? cutting : shank).push_back(std::move(quad));
  }
  // Parts reaching above the cutting length l are painted at half opacity and the rest in full, so
  // a segment that crosses l counts as shank.
  fillPolygonsOnCanvas(canvas, shank, kToolColor, 0.5, false);
  fillPolygonsOnCanvas(canvas, cutting, kToolColor, 1, false);
  return true;
}

ImagePtr drawToolsPicture(std::span<const ToolPtr> tools, int size) {
  const ImagePtr canvasPtr = newPictureCanvas(size);
  Image& canvas = *canvasPtr;
  fillPolygonsOnCanvas(canvas, toolHolderOutline(size), kToolColor, 1, false);
  std::vector<ToolPtr> shown = pickToolsForPicture(tools);
  if (shown.empty()) {
    shown = {newTool("End Mill", tkEndMill, 6), newTool("Ball Nose", tkBallNose, 6),
             newTool("V-Bit", tkVBit, 12)};
  }
  // Divides the width of the bar into equal slots: three tools get 0.267 each, centred at 0.233,
  // 0.5 and 0.767.
  const double f = 0.8 / static_cast<double>(shown.size());
  for (std::size_t j = 0; j < shown.size(); ++j) {
    const std::vector<Vec2> profile = toolSideOutline(*shown[j], 16);
    // The result is ignored, so a tool with a degenerate profile leaves its slot empty and the
    // others keep their places.
    drawToolSilhouette(canvas, *shown[j], profile, 0.1 + (static_cast<double>(j) + 0.5) * f, f);
  }
  return canvasToImage(canvas);
}

Bytes toolsPicturePng(std::span<const ToolPtr> tools) {
  return encodePng(*drawToolsPicture(tools, 256), true);
}

}  // namespace torlen
