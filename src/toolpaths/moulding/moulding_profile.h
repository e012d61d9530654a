#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "geometry/path/path.h"
#include "toolpaths/moulding/moulding_params.h"

namespace torlen {

// The profile in its own frame: u across from the rail (from the first point, which hangs on the
// rail, towards the last), v its height.
struct MouldingProfile {
  Polyline points;  // (u, v)
  double uMin = kInf, uMax = -kInf;
  double vMin = kInf, vMax = -kInf;
  double leftEdgeV = kInf;         // lowest v within max(tolerance, 1e-6) of uMin
  double rightEdgeV = kInf;        // lowest v within max(tolerance, 1e-6) of uMax
  std::vector<double> flatLevels;  // heights of horizontal stretches, none two within 1e-4
};

// The upper envelope of the placed profile (Z, offset included) sampled at start + i step,
// continued level past its ends at the height of the end's lowest point.
struct ProfileTable {
  double start = 0;
  double step = 1;
  std::vector<double> heights;
  Polyline points;  // (u, v + offset), sorted by u (stable)
};

// The most samples of a profile table: ValueError "Moulding profile: more than 10000000
// samples" beyond it.
inline constexpr std::int64_t kMaxProfileSamples = 10'000'000;

// Flattened within tolerance, duplicates within 1e-9 dropped; empty below 2 points.
MouldingProfile analyseMouldingProfile(const Path& profile, double tolerance);
// At least 2 points and wider than 1e-6.
bool mouldingProfileValid(const MouldingProfile& p);
// uMax - uMin, or 0 when not valid.
double mouldingProfileWidth(const MouldingProfile& p);
// vMax - vMin, or 0 when not valid.
double mouldingProfileHeight(const MouldingProfile& p);
// The Z of the profile's highest point: top - gapAbove, or bottom + gapBelow + height.
double mouldingProfileTopZ(const MouldingProfile& p, const MouldingParams& params, double top,
                           double bottom);
// top minus the Z of the profile's lowest point.
double mouldingCutDepth(const MouldingProfile& p, const MouldingParams& params, double top,
                        double bottom);

// The envelope over [from, to]. ValueError "Moulding profile: ... is not finite" for a profile,
// offset or range that is not finite, and past kMaxProfileSamples.
ProfileTable buildProfileTable(const MouldingProfile& p, double offset, double from, double to,
                               double step);
// The tip height of the tool dropped onto the envelope at u, kept allowance away across and in
// height (allowance 0 or less, or NaN, is none).
double toolTipZAt(const ProfileTable& table, const Tool& tool, double u, double allowance);
// The highest tip height between two passes: at u1, at u2 and at the samples strictly between.
double mouldingLinkZ(double u1, double u2, const ProfileTable& table, const Tool& tool,
                     std::span<const double> us, std::span<const double> zs);

// The radius of the tool's flat bottom to within 1 % of its radius, from toolHeightAt: 0 for a
// ball nose or a V-bit. Not the radius clearing works with, toolFlatRadius(tool, fallback).
double toolFlatRadius(const Tool& tool);

// The maximal runs of consecutive indices in 0 .. count - 1 that pass the test, as (first, last).
std::vector<std::pair<std::int64_t, std::int64_t>> indexRuns(
    std::int64_t count, const std::function<bool(std::int64_t)>& test);
// [a] when b - a <= 1e-9, else k + 1 equal steps from a to b, each at most max(step, 0.001).
// ValueError "Stepover: more than 10000 passes" past kMaxPassLevels.
std::vector<double> evenSteps(double a, double b, double step);

}  // namespace torlen
