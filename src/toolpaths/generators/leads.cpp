/*
 * Works out the points of lead-ins and lead-outs and the side they lie on, without emitting moves.
 * Arcs run on a circle centred one lead length from the cut point along c, so the circle touches
 * the cut there. Tangent and normal must be unit vectors, or the lengths come out scaled.
 */
#include "toolpaths/generators/leads.h"

#include <cmath>
#include <numbers>

namespace torlen {
namespace {

constexpr int kArcSteps = 12;

// The quarter turn's sign: the lead turns towards the cut.
double quarterTurn(Vec2 tangent, Vec2 normal) {
  // Tangent (1, 0) with normal (0, 1) gives -1 and so a negative turn: the lead-in then starts at
  // (-L, L) from the cut point, behind it.
  return tangent.y * normal.x - normal.y * tangent.x < 0 ? -std::numbers::pi / 2
                                                         : std::numbers::pi / 2;
}

}  // namespace

std::vector<Vec2> leadInPoints(Vec2 a, Vec2 b, Vec2 c, const LeadSettings& lead) {
  double len = lead.length;
  if (lead.kind == lkStraight) return {a - len * b + (len / 2) * c};
  if (lead.kind != lkArc) return {};
  Vec2 g = a + len * c;
  double h = std::atan2(a.y - g.y, a.x - g.x);
  double m = quarterTurn(b, c);
  std::vector<Vec2> out;
  out.reserve(kArcSteps);
  // Runs from the full quarter turn back to one twelfth of it, so the point on the cut itself is
  // left out.
  for (int i = 0; i < kArcSteps; ++i) out.push_back(pointOnCircle(g, len, h + m * (1 - i / 12.0)));
  return out;
}

std::vector<Vec2> leadOutPoints(Vec2 a, Vec2 b, Vec2 c, const LeadSettings& lead) {
  double len = lead.length;
  if (lead.kind == lkStraight) return {a + len * b + (len / 2) * c};
  if (lead.kind != lkArc) return {};
  Vec2 g = a + len * c;
  double h = std::atan2(a.y - g.y, a.x - g.x);
  // The opposite sign carries the arc onwards in the direction of travel, ending at (L, L) in the
  // same example.
  double m = -quarterTurn(b, c);
  std::vector<Vec2> out;
  out.reserve(kArcSteps);
  for (int i = 1; i <= kArcSteps; ++i) out.push_back(pointOnCircle(g, len, h + m * (i / 12.0)));
  return out;
}

bool cutDirectionSense(const ProfileParams& params) {
  // Inside with climb gives true and outside with climb false; conventional swaps the two.
  const bool sense = params.side == csOnLine
                         ? params.direction == cdClimb
                         : (params.side == csInside) != (params.direction == cdConventional);
  return sense != params.reverse;
}

Vec2 leadSideNormal(Vec2 direction, CutSide side, bool sense) {
  return (side != csOutside) == sense ? leftNormal(direction) : rightNormal(direction);
}

}  // namespace torlen
