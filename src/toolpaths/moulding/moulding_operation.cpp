#include "toolpaths/moulding/moulding_operation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "toolpaths/generators/pass_depths.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/moulding/moulding_profile.h"
#include "toolpaths/move_limit.h"
#include "toolpaths/pocket/ramp_entry.h"
#include "toolpaths/pocket/ring_start.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr const char* kMoulding = "Moulding";

[[noreturn]] void mouldingFail(std::string_view text) {
  throw ValueError("Moulding: " + std::string(text));
}

// A clearance level: its Z, and whether it lies at one of the profile's flats.
struct MouldingLevel {
  double z = 0;
  bool flat = false;
};

struct MouldingFlatSpan {
  double from = 0, to = 0;
};

// The moves a pass series may add along the rail: its loops and their entries.
double railPassMoves(const MouldingRail& rail, std::size_t passes) {
  double points = 0;
  for (const Polyline& line : rail.outline) points += static_cast<double>(line.size()) + 4;
  return points * static_cast<double>(passes);
}

void riseAtMouldingEnd(Toolpath& tp, double safeZ) {
  if (tp.moves.empty()) return;
  Vec3 at = lastToolpathPoint(tp);
  addRapid(tp, at.x, at.y, safeZ);
}

}  // namespace

void cutRailPasses(Toolpath& tp, const MouldingRail& rail, std::span<const double> us,
                   std::span<const double> zs, std::span<const double> links, const CutSetup& cut,
                   double tolerance, const RampSettings& ramp, double startZ) {
  bool havePrevious = false;
  Vec2 previousEnd = rail.points.empty() ? Vec2{} : rail.points.front();
  double previousZ = 0;
  std::size_t cutPasses = 0;
  for (std::size_t m = 0; m < us.size(); ++m) {
    std::vector<Polyline> loops = railPassLoops(rail, us[m], tolerance);
    if (loops.empty()) continue;
    if (!rail.closed && cutPasses % 2 == 1) {
      std::reverse(loops.begin(), loops.end());
      for (Polyline& loop : loops) std::reverse(loop.begin(), loop.end());
    }
    ++cutPasses;
    for (Polyline& loop : loops) {
      if (rail.closed) loop = startRingNear(loop, previousEnd);
      double size = static_cast<double>(tp.moves.size()) + static_cast<double>(loop.size()) + 4;
      if (size > static_cast<double>(kMaxOperationMoves)) failOperationMoves(kMoulding, "Stepover");
      const Vec2 start = loop.front();
      const double z = zs[m];
      std::size_t k = 0;
      bool near =
          m > 0 && havePrevious &&
          std::abs(us[m] - us[m - 1]) * 1.5 + 10 * tolerance + 0.001 >= length(start - previousEnd);
      if (near && links[m] > -kInf) {
        // The crossing is a feed: below the safe Z the tool may still touch standing stock.
        double linkZ = std::max(previousZ, std::min(links[m], cut.safeZ));
        if (linkZ > previousZ + 1e-9) addRapid(tp, previousEnd.x, previousEnd.y, linkZ);
        addFeed(tp, start.x, start.y, linkZ, 0);
        addPlunge(tp, start.x, start.y, z, 0);
      } else if (near) {
        addFeed(tp, start.x, start.y, z, 0);
      } else {
        travelAtSafeZ(tp, start.x, start.y);
        if (ramp.kind != rkNone && startZ > z + 1e-9) {
          double h = std::min(startZ, cut.safeZ);
          addPlunge(tp, start.x, start.y, h, 0);
          k = static_cast<std::size_t>(rampInto(tp, loop, rail.closed, h, z, ramp, 0));
        } else {
          addPlunge(tp, start.x, start.y, z, 0);
        }
      }
      const std::size_t count = loop.size();
      if (rail.closed) {
        for (std::size_t i = 1; i <= count; ++i) {
          Vec2 q = loop[(k + i) % count];
          addFeed(tp, q.x, q.y, z, 0);
        }
      } else {
        for (std::size_t i = 1; i < count; ++i) addFeed(tp, loop[i].x, loop[i].y, z, 0);
      }
      Vec3 end = lastToolpathPoint(tp);
      previousEnd = {end.x, end.y};
      previousZ = z;
      havePrevious = true;
    }
  }
}

std::vector<ToolpathPtr> generateMoulding(std::span<const Path> rails, const Path& profile,
                                          const std::shared_ptr<Tool>& tool,
                                          const MouldingParams& params, const CutSetup& cut,
                                          const std::string& name) {
  checkSafeZAboveMaterial(cut);
  std::vector<ToolpathPtr> result;
  if (!tool) return result;
  const double tol = cut.tolerance;
  MouldingProfile prof = analyseMouldingProfile(profile, tol);
  for (Vec2 q : prof.points)
    if (!isFinitePoint(q)) mouldingFail("the profile is not finite");
  if (!mouldingProfileValid(prof)) return result;
  std::vector<const Path*> kept;
  for (const Path& rail : rails)
    if (rail.verts.size() >= 2) kept.push_back(&rail);
  if (kept.empty()) return result;

  const double top = mouldingProfileTopZ(prof, params, cut.topZ, cut.bottomZ);
  const double offset = top - prof.vMax;
  if (!std::isfinite(offset)) mouldingFail("the profile's placement is not finite");
  const double R = toolRadius(*tool);
  if (!std::isfinite(R)) mouldingFail("the tool radius is not finite");
  std::shared_ptr<Tool> clearance = params.useClearance ? params.clearanceTool : nullptr;
  double allowance = 0, W = 0, Rc = 0;
  if (params.useClearance) {
    if (!std::isfinite(params.allowance)) mouldingFail("the allowance is not finite");
    allowance = params.allowance > 0 ? params.allowance : 0;
  }
  if (clearance) {
    Rc = toolRadius(*clearance);
    if (!std::isfinite(Rc)) mouldingFail("the clearance tool radius is not finite");
    W = Rc + allowance;
  }
  const double B =
      params.autoBoundary ? 1.1 * R : (params.boundaryOffset > 0 ? params.boundaryOffset : 0);
  if (!std::isfinite(B)) mouldingFail("the boundary offset is not finite");
  const double width = mouldingProfileWidth(prof);
  const double S = std::clamp(std::min(width, R) / 40, 0.005, 0.05);
  const double M = 2 * S + std::max(R, W);
  ProfileTable table = buildProfileTable(prof, offset, prof.uMin - B - M, prof.uMax + B + M, S);

  double leftMargin = B, rightMargin = B;
  if (params.autoBoundary) {
    const double g = std::max(tol, 0.01);
    leftMargin = prof.leftEdgeV + offset + g < toolTipZAt(table, *tool, prof.uMin, 0) ? B : 0;
    rightMargin = prof.rightEdgeV + offset + g < toolTipZAt(table, *tool, prof.uMax, 0) ? B : 0;
  }
  const double uLo = prof.uMin - leftMargin, uHi = prof.uMax + rightMargin;

  std::vector<MouldingRail> prepared;
  for (const Path* rail : kept) {
    MouldingRail r = prepareMouldingRail(*rail, tol, std::max(uHi, 0.001), params);
    if (r.points.size() >= (r.closed ? 3u : 2u) && !r.outline.empty())
      prepared.push_back(std::move(r));
  }
  if (prepared.empty()) return result;

  // The table bounds the sample count: uHi - uLo lies inside its range at the same step.
  const auto n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((uHi - uLo) / S)));
  std::vector<double> us(static_cast<std::size_t>(n + 1)), zs(us.size());
  for (std::int64_t k = 0; k <= n; ++k) {
    auto i = static_cast<std::size_t>(k);
    us[i] = uLo + static_cast<double>(k) * (uHi - uLo) / static_cast<double>(n);
    zs[i] = toolTipZAt(table, *tool, us[i], 0);
  }

  std::vector<MouldingFlatSpan> spans;
  if (clearance && Rc > 0) {
    ToolpathPtr clear = newOperationToolpath(name + " [Clear]", kMoulding, clearance, cut);
    std::vector<double> withAllowance(us.size()), bare(us.size());
    double zmin = kInf;
    for (std::size_t k = 0; k < us.size(); ++k) {
      withAllowance[k] = toolTipZAt(table, *clearance, us[k], allowance);
      bare[k] = toolTipZAt(table, *clearance, us[k], 0);
      zmin = std::min(zmin, withAllowance[k]);
    }
    std::vector<MouldingLevel> levels;
    if (zmin < cut.topZ - 1e-9)
      for (double d : depthLevels(0, cut.topZ - zmin, clearance->passDepth))
        levels.push_back({cut.topZ - d, false});
    if (params.machineFlat)
      for (double level : prof.flatLevels)
        if (level + offset < cut.topZ - 1e-6) levels.push_back({level + offset, true});
    std::stable_sort(levels.begin(), levels.end(),
                     [](const MouldingLevel& a, const MouldingLevel& b) {
                       if (a.z != b.z) return a.z > b.z;
                       return !a.flat && b.flat;
                     });
    const double c = clearance->stepover > 0 ? clearance->stepover : 0.4 * clearance->diameter;
    const double f = toolFlatRadius(*clearance);
    const double lo = uLo - R + Rc - 1e-9, hi = uHi + R - Rc + 1e-9;
    RampSettings ramp;
    if (params.rampPlunge && params.rampDistance > 1e-6) ramp.distance = params.rampDistance;
    double s = cut.topZ;
    for (const MouldingLevel& level : levels) {
      auto reachable = [&](std::int64_t k) {
        auto i = static_cast<std::size_t>(k);
        if (!(us[i] >= lo && us[i] <= hi)) return false;
        return level.flat ? std::abs(bare[i] - level.z) <= 1e-4
                          : withAllowance[i] <= level.z + 1e-9;
      };
      for (auto [i, j] : indexRuns(static_cast<std::int64_t>(us.size()), reachable)) {
        std::vector<double> positions =
            evenSteps(us[static_cast<std::size_t>(i)], us[static_cast<std::size_t>(j)], c);
        if (level.flat)
          spans.push_back(
              {us[static_cast<std::size_t>(i)] - f, us[static_cast<std::size_t>(j)] + f});
        std::vector<double> heights(positions.size(), level.z), links(positions.size(), -kInf);
        for (const MouldingRail& rail : prepared) {
          checkOperationMoves(
              static_cast<double>(clear->moves.size()) + railPassMoves(rail, positions.size()),
              kMoulding, "Stepover");
          RampSettings railRamp = ramp;
          if (params.rampPlunge && params.rampDistance > 1e-6)
            railRamp.kind = rail.closed ? rkLinear : rkZigzag;
          cutRailPasses(*clear, rail, positions, heights, links, cut, tol, railRamp,
                        level.flat ? cut.topZ : s);
        }
      }
      if (!level.flat) s = level.z;
    }
    if (!clear->moves.empty()) {
      riseAtMouldingEnd(*clear, cut.safeZ);
      updateToolpathSeconds(*clear, kDefaultRapidRate);
      result.push_back(std::move(clear));
    }
  }

  const double Q = tool->stepover > 0 ? tool->stepover : 0.1 * tool->diameter;
  std::vector<double> positions;
  if (params.varyStepover) {
    std::vector<double> a(us.size(), 0);
    for (std::size_t k = 1; k < us.size(); ++k)
      a[k] = a[k - 1] + std::hypot(us[k] - us[k - 1], zs[k] - zs[k - 1]);
    const double total = a.back();
    const double intervals = std::max(1.0, std::ceil(total / std::max(Q, 0.001) - 1e-9));
    const std::int64_t P = checkedCount(intervals, kMaxPassLevels, "Stepover", "passes");
    std::size_t l = 0;
    const std::size_t last = us.size() - 1;
    for (std::int64_t i = 0; i <= P; ++i) {
      double t = static_cast<double>(i) * total / static_cast<double>(P);
      while (l + 1 < last && a[l + 1] < t) ++l;
      double run = a[l + 1] - a[l];
      double frac = run <= 1e-12 ? 0 : std::clamp((t - a[l]) / run, 0.0, 1.0);
      positions.push_back(us[l] + (us[l + 1] - us[l]) * frac);
    }
  } else {
    positions = evenSteps(uLo, uHi, Q);
  }
  if (params.skipFlat && params.machineFlat && clearance && Rc > 0 && !spans.empty()) {
    std::vector<double> keptPositions;
    for (double p : positions) {
      double z = toolTipZAt(table, *tool, p, 0);
      bool onFlat = std::any_of(prof.flatLevels.begin(), prof.flatLevels.end(),
                                [&](double l) { return std::abs(z - (l + offset)) <= 1e-4; });
      bool inSpan = std::any_of(spans.begin(), spans.end(), [&](const MouldingFlatSpan& sp) {
        return p >= sp.from - 1e-9 && p <= sp.to + 1e-9;
      });
      if (!(onFlat && inSpan)) keptPositions.push_back(p);
    }
    positions = std::move(keptPositions);
  }

  ToolpathPtr finish = newOperationToolpath(name, kMoulding, tool, cut);
  std::vector<double> heights(positions.size()), links(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    heights[i] = toolTipZAt(table, *tool, positions[i], 0);
    links[i] = i == 0 ? cut.safeZ
                      : mouldingLinkZ(positions[i - 1], positions[i], table, *tool, us, zs) +
                            std::max(Q, std::abs(positions[i] - positions[i - 1]));
  }
  double estimate = 0;
  for (const MouldingRail& rail : prepared) estimate += railPassMoves(rail, positions.size());
  checkOperationMoves(estimate, kMoulding, "Stepover");
  for (const MouldingRail& rail : prepared)
    cutRailPasses(*finish, rail, positions, heights, links, cut, tol, RampSettings{rkNone, 0},
                  cut.topZ);
  riseAtMouldingEnd(*finish, cut.safeZ);
  updateToolpathSeconds(*finish, kDefaultRapidRate);
  result.push_back(std::move(finish));
  return result;
}

}  // namespace torlen
