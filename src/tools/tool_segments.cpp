#include "tools/tool_segments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/constants.h"
#include "tools/tool.h"
#include "tools/tool_outline.h"

namespace torlen {
namespace {

constexpr double kPieceSweep = std::numbers::pi / 32;

bool isFinite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The arc from `from` to `to` about centre in pieces; nothing when its radius
// or sweep does not come out finite.
void appendArc(std::vector<ToolSegment>& out, Vec3 from, Vec3 to, Vec2 centre, bool clockwise,
               std::int64_t move) {
  double radius = length(Vec2{to.x, to.y} - centre);
  double startAngle = std::atan2(from.y - centre.y, from.x - centre.x);
  double sweep = std::atan2(to.y - centre.y, to.x - centre.x) - startAngle;
  if (!std::isfinite(radius) || !std::isfinite(sweep)) return;
  // Both angles lie in [-π, π], so one or two turns bring the sweep round.
  if (clockwise) {
    while (sweep >= -1e-9) sweep -= kTwoPi;
  } else {
    while (sweep <= 1e-9) sweep += kTwoPi;
  }
  // |sweep| is below 4π here, so the count is small and converts safely.
  auto pieces = std::max<std::int64_t>(
      2, static_cast<std::int64_t>(std::ceil(std::fabs(sweep) / kPieceSweep)));
  Vec3 previous = from;
  for (std::int64_t j = 1; j <= pieces; ++j) {
    double f = static_cast<double>(j) / static_cast<double>(pieces);
    double angle = startAngle + f * sweep;
    Vec3 next{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle),
              from.z + f * (to.z - from.z)};
    out.push_back({previous, next, move});
    previous = next;
  }
}

}  // namespace

std::vector<ToolSegment> toolpathSegments(const Toolpath& toolpath) {
  std::vector<ToolSegment> out;
  if (!toolpath.tool || !toolUndercuts(*toolpath.tool)) return out;
  Vec3 current{toolpath.homeX, toolpath.homeY, toolpath.homeZ};
  for (std::size_t i = 0; i < toolpath.moves.size(); ++i) {
    const Move& move = toolpath.moves[i];
    Vec3 end{move.x, move.y, move.z};
    auto index = static_cast<std::int64_t>(i);
    bool finite = isFinite(current) && isFinite(end);
    bool vertical = std::fabs(end.x - current.x) <= 1e-9 && std::fabs(end.y - current.y) <= 1e-9;
    switch (move.kind) {
      case mkFeed:
      case mkPlunge:
        if (finite && !vertical) out.push_back({current, end, index});
        break;
      case mkArcCW:
      case mkArcCCW: {
        Vec2 centre{move.cx, move.cy};
        bool centreFinite = std::isfinite(centre.x) && std::isfinite(centre.y);
        // An arc back to its start is a full circle unless it has no radius.
        bool noRadius = length(Vec2{end.x, end.y} - centre) <= 1e-9;
        if (finite && centreFinite && !(vertical && noRadius)) {
          appendArc(out, current, end, centre, move.kind == mkArcCW, index);
        }
        break;
      }
      default:  // rapids and unknown kinds cut nothing
        break;
    }
    current = end;
  }
  return out;
}

std::vector<ToolSegment> segmentsBelow(const Toolpath& toolpath, double topZ) {
  std::vector<ToolSegment> segments = toolpathSegments(toolpath);
  if (!(topZ < std::numeric_limits<double>::infinity()) || segments.empty()) return segments;
  double bladeTop = lowestBladeTop(*toolpath.tool);
  std::erase_if(segments, [&](const ToolSegment& s) {
    return !(std::min(s.start.z, s.end.z) + bladeTop < topZ - 0.001);
  });
  return segments;
}

}  // namespace torlen
