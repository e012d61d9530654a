/*
 * Generates the toolpaths that cut a moulding: an optional clearance pass with a larger or rougher
 * tool, then the finishing pass. generateMoulding fills one MouldingLayout in a fixed order,
 * placing the profile and its table first, then preparing the rails, then sampling tip heights, as
 * each step reads what the former stored. Both passes turn positions u across the profile into tip
 * heights and hand them to cutRailPasses, which follows every rail at each position. The clearance
 * pass also reports the flats it machined, so that finishing can leave them out.
 */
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

// A range of u on a flat that the clearance tool has covered, its flat radius included at both
// ends.
struct MouldingFlatSpan {
  double from = 0, to = 0;
};

// The moves a pass series may add along the rail: its loops and their entries.
double railPassMoves(const MouldingRail& rail, std::size_t passes) {
  // Counted in double so that a huge product cannot wrap round before it is checked; the 4 allows
  // for entry moves.
  double points = 0;
  for (const Polyline& line : rail.outline) points += static_cast<double>(line.size()) + 4;
  return points * static_cast<double>(passes);
}

// An empty toolpath has no last point to rise from.
void riseAtMouldingEnd(Toolpath& tp, double safeZ) {
  if (tp.moves.empty()) return;
  Vec3 at = lastToolpathPoint(tp);
  addRapid(tp, at.x, at.y, safeZ);
}

}  // namespace

// us, zs and links are read by the same index and must be equally long. us[m] is the position
// across the profile, zs[m] the tip Z there and links[m] the height for crossing from the pass
// before, with -infinity for crossing at depth. The next loop is reached by a raised link, by a
// feed at depth or, when it is not near, over the safe Z.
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
    // Every second pass on an open rail runs backwards so that it starts near the end of the last.
    // cutPasses counts only passes that had loops, so an empty one does not upset the alternation.
    // Both the order of the loops and the points in them must turn.
    if (!rail.closed && cutPasses % 2 == 1) {
      std::reverse(loops.begin(), loops.end());
      for (Polyline& loop : loops) std::reverse(loop.begin(), loop.end());
    }
    ++cutPasses;
    for (Polyline& loop : loops) {
      // Starting the ring close to where the tool stands keeps the link short.
      if (rail.closed) loop = startRingNear(loop, previousEnd);
      // Checked before the loop's moves are added, so the list stops growing in time.
      double size = static_cast<double>(tp.moves.size()) + static_cast<double>(loop.size()) + 4;
      if (size > static_cast<double>(kMaxOperationMoves)) failOperationMoves(kMoulding, "Stepover");
      const Vec2 start = loop.front();
      const double z = zs[m];
      std::size_t k = 0;
      // Near means within 1.5 times the step between passes plus a little slack: a step of 1 at
      // tolerance 0.01 allows 1.601. m > 0 protects us[m - 1], so further loops of the very first
      // pass are reached over the safe Z.
      bool near =
          m > 0 && havePrevious &&
          std::abs(us[m] - us[m - 1]) * 1.5 + 10 * tolerance + 0.001 >= length(start - previousEnd);
      if (near && links[m] > -kInf) {
        // The crossing is a feed: below the safe Z the tool may still touch standing stock.
        double linkZ = std::max(previousZ, std::min(links[m], cut.safeZ));
        // Straight up from the end of the last loop, and only if the link is higher. With
        // previousZ -5, a link of -3 and safe Z 5 the tool rises to -3, crosses there and then
        // goes down to z.
        if (linkZ > previousZ + 1e-9) addRapid(tp, previousEnd.x, previousEnd.y, linkZ);
        addFeed(tp, start.x, start.y, linkZ, 0);
        addPlunge(tp, start.x, start.y, z, 0);
      } else if (near) {
        addFeed(tp, start.x, start.y, z, 0);
      } else {
        travelAtSafeZ(tp, start.x, start.y);
        if (ramp.kind != rkNone && startZ > z + 1e-9) {
          // The ramp starts at the height already cleared, but not above the safe Z the tool has
          // just travelled at.
          double h = std::min(startZ, cut.safeZ);
          addPlunge(tp, start.x, start.y, h, 0);
          k = static_cast<std::size_t>(rampInto(tp, loop, rail.closed, h, z, ramp, 0));
        } else {
          addPlunge(tp, start.x, start.y, z, 0);
        }
      }
      const std::size_t count = loop.size();
      if (rail.closed) {
        // k is where the ramp left off on the ring, or 0. Running i up to count covers the ring
        // once and ends on point k again: with 4 points and k = 1 the order is 2, 3, 0, 1.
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

namespace {

// What the clearance and finishing passes share: the profile placed at its height with its
// table, the span [uLo, uHi] the finishing tool covers, the tip heights sampled across it, and
// the rails prepared for that span.
struct MouldingLayout {
  MouldingProfile prof;
  // Added to a height on the profile to give its Z.
  double offset = 0;
  double R = 0;
  std::shared_ptr<Tool> clearance;
  // Rc stays 0 without a clearance tool, and generateMoulding then skips the clearance pass.
  double allowance = 0, Rc = 0;
  ProfileTable table;
  double step = 0;  // the table's sample step
  double uLo = 0, uHi = 0;
  // Sample positions in ascending order and the finishing tool's tip height at each.
  std::vector<double> us, zs;
  std::vector<MouldingRail> prepared;
};

// Places the profile, checks the radii and margins, and builds the table wide enough for both
// tools past the boundary.
void placeMouldingProfile(MouldingLayout& m, const Tool& tool, const MouldingParams& params,
                          const CutSetup& cut) {
  const MouldingProfile& prof = m.prof;
  const double tol = cut.tolerance;
  const double top = mouldingProfileTopZ(prof, params, cut.topZ, cut.bottomZ);
  // Example: a top of 0 with vMax 12 gives -12, so the profile's height 5 lies at Z -7.
  m.offset = top - prof.vMax;
  if (!std::isfinite(m.offset)) mouldingFail("the profile's placement is not finite");
  m.R = toolRadius(tool);
  const double R = m.R;
  if (!std::isfinite(R)) mouldingFail("the tool radius is not finite");
  m.clearance = params.useClearance ? params.clearanceTool : nullptr;
  double W = 0;
  if (params.useClearance) {
    if (!std::isfinite(params.allowance)) mouldingFail("the allowance is not finite");
    m.allowance = params.allowance > 0 ? params.allowance : 0;
  }
  if (m.clearance) {
    m.Rc = toolRadius(*m.clearance);
    if (!std::isfinite(m.Rc)) mouldingFail("the clearance tool radius is not finite");
    // How far the clearance tool and its allowance reach sideways; the table must extend at least
    // this far.
    W = m.Rc + m.allowance;
  }
  const double B =
      params.autoBoundary ? 1.1 * R : (params.boundaryOffset > 0 ? params.boundaryOffset : 0);
  if (!std::isfinite(B)) mouldingFail("the boundary offset is not finite");
  const double width = mouldingProfileWidth(prof);
  // One fortieth of the smaller of width and radius, within 0.005 to 0.05. For width 30, radius 1
  // gives 0.025, while radius 3 would give 0.075 and is held at 0.05.
  const double S = std::clamp(std::min(width, R) / 40, 0.005, 0.05);
  m.step = S;
  // With the tool centred on the outermost position its whole radius still lies over the table,
  // with two samples to spare.
  const double M = 2 * S + std::max(R, W);
  m.table = buildProfileTable(prof, m.offset, prof.uMin - B - M, prof.uMax + B + M, S);

  double leftMargin = B, rightMargin = B;
  if (params.autoBoundary) {
    const double g = std::max(tol, 0.01);
    // The automatic boundary is kept only on a side where the tool, centred on the edge, is held
    // up above it by more than g; going further out lets it come down. An edge at Z -10 with the
    // tip at -8 gets the margin, with the tip at -10 none. The table above already covers both
    // margins, so this test can use it.
    leftMargin = prof.leftEdgeV + m.offset + g < toolTipZAt(m.table, tool, prof.uMin, 0) ? B : 0;
    rightMargin = prof.rightEdgeV + m.offset + g < toolTipZAt(m.table, tool, prof.uMax, 0) ? B : 0;
  }
  m.uLo = prof.uMin - leftMargin;
  m.uHi = prof.uMax + rightMargin;
}

std::vector<MouldingRail> prepareMouldingRails(std::span<const Path* const> kept, double tol,
                                               double uHi, const MouldingParams& params) {
  std::vector<MouldingRail> prepared;
  for (const Path* rail : kept) {
    // The floor keeps the reach passed on above 0 when the span ends at or below 0.
    MouldingRail r = prepareMouldingRail(*rail, tol, std::max(uHi, 0.001), params);
    // A closed rail needs three points to enclose anything, an open one two.
    if (r.points.size() >= (r.closed ? 3u : 2u) && !r.outline.empty())
      prepared.push_back(std::move(r));
  }
  return prepared;
}

// The finishing tool's tip heights at the table's step across [uLo, uHi].
void sampleMouldingTool(MouldingLayout& m, const Tool& tool) {
  const double uLo = m.uLo, uHi = m.uHi, S = m.step;
  // The table bounds the sample count: uHi - uLo lies inside its range at the same step.
  const auto n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((uHi - uLo) / S)));
  // n intervals need n + 1 samples, so both ends are hit exactly. A span of 1.01 at step 0.05
  // gives 21 intervals of about 0.048. As n is at least 1, there are two samples or more, which
  // mouldingSurfaceSteps relies on.
  m.us.assign(static_cast<std::size_t>(n + 1), 0);
  m.zs.assign(m.us.size(), 0);
  for (std::int64_t k = 0; k <= n; ++k) {
    auto i = static_cast<std::size_t>(k);
    m.us[i] = uLo + static_cast<double>(k) * (uHi - uLo) / static_cast<double>(n);
    m.zs[i] = toolTipZAt(m.table, tool, m.us[i], 0);
  }
}

// The clearance levels from the top down: pass depths to the lowest clearance height, and the
// profile's flats below the top; a flat after a pass depth at the same Z.
std::vector<MouldingLevel> mouldingClearanceLevels(const MouldingLayout& m, double zmin,
                                                   const MouldingParams& params,
                                                   const CutSetup& cut) {
  // Pass depths are measured downwards from the top and turned back into Z. There are none when
  // the lowest clearance height is not below the top, and flats within 1e-6 of the top are left
  // out as well.
  std::vector<MouldingLevel> levels;
  if (zmin < cut.topZ - 1e-9)
    for (double d : depthLevels(0, cut.topZ - zmin, m.clearance->passDepth))
      levels.push_back({cut.topZ - d, false});
  if (params.machineFlat)
    for (double level : m.prof.flatLevels)
      if (level + m.offset < cut.topZ - 1e-6) levels.push_back({level + m.offset, true});
  std::stable_sort(levels.begin(), levels.end(),
                   [](const MouldingLevel& a, const MouldingLevel& b) {
                     // Highest first, because each pass depth ramps down from the level cleared
                     // before it.
                     if (a.z != b.z) return a.z > b.z;
                     return !a.flat && b.flat;
                   });
  return levels;
}

// The clearance tool's passes, level by level, over the runs of samples it reaches at each;
// the spans it machines on the flats go to spans.
ToolpathPtr cutMouldingClearance(const MouldingLayout& m, const MouldingParams& params,
                                 const CutSetup& cut, const std::string& name,
                                 std::vector<MouldingFlatSpan>& spans) {
  const std::shared_ptr<Tool>& clearance = m.clearance;
  const std::vector<double>& us = m.us;
  const double tol = cut.tolerance, R = m.R, Rc = m.Rc;
  ToolpathPtr clear = newOperationToolpath(name + " [Clear]", kMoulding, clearance, cut);
  // Pass depths use the height with the allowance, so stock is left on the shape. Flats use the
  // bare height, as they are cut to their final level.
  std::vector<double> withAllowance(us.size()), bare(us.size());
  double zmin = kInf;
  for (std::size_t k = 0; k < us.size(); ++k) {
    withAllowance[k] = toolTipZAt(m.table, *clearance, us[k], m.allowance);
    bare[k] = toolTipZAt(m.table, *clearance, us[k], 0);
    zmin = std::min(zmin, withAllowance[k]);
  }
  std::vector<MouldingLevel> levels = mouldingClearanceLevels(m, zmin, params, cut);
  // Without a stepover the passes lie 40% of the diameter apart, 4 mm for a 10 mm tool.
  const double c = clearance->stepover > 0 ? clearance->stepover : 0.4 * clearance->diameter;
  const double f = toolFlatRadius(*clearance);
  // The clearance tool's edge may go no further out than the finishing tool's. With uLo 0, R 3 and
  // Rc 5 its centre starts at 2, which puts both edges at -3.
  const double lo = m.uLo - R + Rc - 1e-9, hi = m.uHi + R - Rc + 1e-9;
  RampSettings ramp;
  if (params.rampPlunge && params.rampDistance > 1e-6) ramp.distance = params.rampDistance;
  // The Z down to which pass depths have cleared, starting at the stock top; ramps begin here.
  double s = cut.topZ;
  for (const MouldingLevel& level : levels) {
    auto reachable = [&](std::int64_t k) {
      auto i = static_cast<std::size_t>(k);
      if (!(us[i] >= lo && us[i] <= hi)) return false;
      // At a pass depth the tool may go where its resting height is at or below the level: at
      // level -4, a tip height of -4.5 is cut and one of -3 left standing. A flat instead needs
      // the tip to rest on it within 1e-4.
      return level.flat ? std::abs(bare[i] - level.z) <= 1e-4 : withAllowance[i] <= level.z + 1e-9;
    };
    // Each run of neighbouring samples is cut by its own cutRailPasses call, which starts with a
    // travel at the safe Z, so the tool does not feed through a ridge between two runs.
    for (auto [i, j] : indexRuns(static_cast<std::int64_t>(us.size()), reachable)) {
      std::vector<double> positions =
          evenSteps(us[static_cast<std::size_t>(i)], us[static_cast<std::size_t>(j)], c);
      if (level.flat)
        spans.push_back({us[static_cast<std::size_t>(i)] - f, us[static_cast<std::size_t>(j)] + f});
      // All positions of a run share one Z, so no lift is needed between near passes; -infinity
      // asks for the crossing at depth.
      std::vector<double> heights(positions.size(), level.z), links(positions.size(), -kInf);
      for (const MouldingRail& rail : m.prepared) {
        // Counts what is already in the toolpath plus this rail, before cutting it.
        checkOperationMoves(
            static_cast<double>(clear->moves.size()) + railPassMoves(rail, positions.size()),
            kMoulding, "Stepover");
        RampSettings railRamp = ramp;
        // A closed rail can ramp on along its ring, while an open one has to go back and forth.
        if (params.rampPlunge && params.rampDistance > 1e-6)
          railRamp.kind = rail.closed ? rkLinear : rkZigzag;
        cutRailPasses(*clear, rail, positions, heights, links, cut, tol, railRamp,
                      level.flat ? cut.topZ : s);
      }
    }
    // A flat clears only its own runs, so it must not lower the start of later ramps elsewhere.
    // For the same reason its own ramp starts from the stock top.
    if (!level.flat) s = level.z;
  }
  return clear;
}

// Finishing passes at equal distances along the profile's surface, about Q apart.
std::vector<double> mouldingSurfaceSteps(const MouldingLayout& m, double Q) {
  const std::vector<double>& us = m.us;
  const std::vector<double>& zs = m.zs;
  std::vector<double> positions;
  // a[k] is the distance along the sampled tip heights from the first sample to sample k, so steep
  // parts get more passes than equal steps of u would give.
  std::vector<double> a(us.size(), 0);
  for (std::size_t k = 1; k < us.size(); ++k)
    a[k] = a[k - 1] + std::hypot(us[k] - us[k - 1], zs[k] - zs[k - 1]);
  const double total = a.back();
  // Rounded up so that steps do not exceed Q: a length of 10 at Q 3 gives 4 steps of 2.5. Taking
  // off 1e-9 stops a rounding error from adding a step when Q divides the length evenly.
  const double intervals = std::max(1.0, std::ceil(total / std::max(Q, 0.001) - 1e-9));
  const std::int64_t P = checkedCount(intervals, kMaxPassLevels, "Stepover", "passes");
  // l only moves forward, as t grows with i, and it stops short of the last sample so that l + 1
  // stays valid.
  std::size_t l = 0;
  const std::size_t last = us.size() - 1;
  for (std::int64_t i = 0; i <= P; ++i) {
    double t = static_cast<double>(i) * total / static_cast<double>(P);
    while (l + 1 < last && a[l + 1] < t) ++l;
    double run = a[l + 1] - a[l];
    // Where t falls between two samples: from 4 to 4.2, t = 4.05 gives 0.25. Two samples at
    // practically the same distance would divide by 0, so the first is taken.
    double frac = run <= 1e-12 ? 0 : std::clamp((t - a[l]) / run, 0.0, 1.0);
    positions.push_back(us[l] + (us[l + 1] - us[l]) * frac);
  }
  return positions;
}

// The positions without those on a flat the clearance tool has already machined.
std::vector<double> mouldingPositionsOffFlats(const MouldingLayout& m, const Tool& tool,
                                              const std::vector<double>& positions,
                                              const std::vector<MouldingFlatSpan>& spans) {
  const MouldingProfile& prof = m.prof;
  std::vector<double> keptPositions;
  for (double p : positions) {
    double z = toolTipZAt(m.table, tool, p, 0);
    bool onFlat = std::any_of(prof.flatLevels.begin(), prof.flatLevels.end(),
                              [&](double l) { return std::abs(z - (l + m.offset)) <= 1e-4; });
    bool inSpan = std::any_of(spans.begin(), spans.end(), [&](const MouldingFlatSpan& sp) {
      return p >= sp.from - 1e-9 && p <= sp.to + 1e-9;
    });
    // Both tests are needed. A span is widened by the tool's flat radius and may take in positions
    // where the finishing tool rests on a neighbouring slope, and a flat may have parts the
    // clearance tool did not reach.
    if (!(onFlat && inSpan)) keptPositions.push_back(p);
  }
  return keptPositions;
}

ToolpathPtr cutMouldingFinish(const MouldingLayout& m, const std::shared_ptr<Tool>& tool,
                              const CutSetup& cut, const std::string& name,
                              const std::vector<double>& positions, double Q) {
  ToolpathPtr finish = newOperationToolpath(name, kMoulding, tool, cut);
  std::vector<double> heights(positions.size()), links(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    heights[i] = toolTipZAt(m.table, *tool, positions[i], 0);
    // The link clears the height between the two positions by the stepover or their distance,
    // whichever is larger: Q 0.5 with positions 0.8 apart adds 0.8. The first entry is a filler,
    // since cutRailPasses reads no link for pass 0.
    links[i] = i == 0 ? cut.safeZ
                      : mouldingLinkZ(positions[i - 1], positions[i], m.table, *tool, m.us, m.zs) +
                            std::max(Q, std::abs(positions[i] - positions[i - 1]));
  }
  double estimate = 0;
  // All rails are added up before the first is cut, so an oversized job fails early.
  for (const MouldingRail& rail : m.prepared) estimate += railPassMoves(rail, positions.size());
  checkOperationMoves(estimate, kMoulding, "Stepover");
  for (const MouldingRail& rail : m.prepared)
    cutRailPasses(*finish, rail, positions, heights, links, cut, cut.tolerance,
                  RampSettings{rkNone, 0}, cut.topZ);
  riseAtMouldingEnd(*finish, cut.safeZ);
  updateToolpathSeconds(*finish, kDefaultRapidRate);
  return finish;
}

}  // namespace

// Gives an empty list without a tool, a valid profile or a usable rail, but throws for values that
// are not finite. Otherwise the finishing toolpath comes last, after the clearance one if that has
// moves.
std::vector<ToolpathPtr> generateMoulding(std::span<const Path> rails, const Path& profile,
                                          const std::shared_ptr<Tool>& tool,
                                          const MouldingParams& params, const CutSetup& cut,
                                          const std::string& name) {
  checkSafeZAboveMaterial(cut);
  std::vector<ToolpathPtr> result;
  if (!tool) return result;
  const double tol = cut.tolerance;
  MouldingLayout m;
  m.prof = analyseMouldingProfile(profile, tol);
  for (Vec2 q : m.prof.points)
    if (!isFinitePoint(q)) mouldingFail("the profile is not finite");
  if (!mouldingProfileValid(m.prof)) return result;
  std::vector<const Path*> kept;
  for (const Path& rail : rails)
    if (rail.verts.size() >= 2) kept.push_back(&rail);
  if (kept.empty()) return result;

  // This order matters: placement sets the span and the table, the rails are prepared for uHi, and
  // sampling needs both ends of the span.
  placeMouldingProfile(m, *tool, params, cut);
  m.prepared = prepareMouldingRails(kept, tol, m.uHi, params);
  if (m.prepared.empty()) return result;
  sampleMouldingTool(m, *tool);

  std::vector<MouldingFlatSpan> spans;
  // The clearance pass runs before finishing both for the machine and for the code, as it fills
  // spans.
  if (m.clearance && m.Rc > 0) {
    ToolpathPtr clear = cutMouldingClearance(m, params, cut, name, spans);
    if (!clear->moves.empty()) {
      riseAtMouldingEnd(*clear, cut.safeZ);
      updateToolpathSeconds(*clear, kDefaultRapidRate);
      result.push_back(std::move(clear));
    }
  }

  // Without a stepover, a tenth of the diameter: 0.6 mm for a 6 mm tool.
  const double Q = tool->stepover > 0 ? tool->stepover : 0.1 * tool->diameter;
  std::vector<double> positions =
      params.varyStepover ? mouldingSurfaceSteps(m, Q) : evenSteps(m.uLo, m.uHi, Q);
  // With no recorded span there is nothing to leave out, so the positions stay as they are.
  if (params.skipFlat && params.machineFlat && m.clearance && m.Rc > 0 && !spans.empty())
    positions = mouldingPositionsOffFlats(m, *tool, positions, spans);
  result.push_back(cutMouldingFinish(m, tool, cut, name, positions, Q));
  return result;
}

}  // namespace torlen
