#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "tools/tool.h"

namespace torlen {

// The outline of a profile-based tool (hasShapeProfile): for each of 256
// radius levels, the heights where the tool is solid at least that wide, neck
// and shank included. Built on first use and kept in the tool's outlineCache;
// afterwards every query is a check that the shape is unchanged plus table
// look-ups.

inline constexpr int kOutlineSamples = 512;  // even heights i × height ÷ 511
inline constexpr int kOutlineLevels = 256;   // radii h × maxRadius ÷ 255
// An interval's high of kOutlineTop: solid on up through the shank.
inline constexpr double kOutlineTop = 1e6;
// A high at or above this counts as reaching up into the shank.
inline constexpr double kOutlineIntoShank = 500000;

struct OutlineInterval {
  double low = 0;
  double high = 0;
  friend bool operator==(const OutlineInterval&, const OutlineInterval&) = default;
};

// Neighbouring levels with identical intervals, covering radii rLow to rHigh.
struct OutlineBand {
  double rLow = 0;
  double rHigh = 0;
  std::vector<OutlineInterval> intervals;
};

// The inputs an outline was built from, kept to tell bit for bit whether a
// tool still has that shape: a thread mill's profile follows from its numbers,
// any other tool's from its stored profile.
struct OutlineSource {
  bool threadMill = false;
  // Bit patterns of diameter, shank diameter and neck length; then for a
  // thread mill pitch, teeth, flute length and included angle.
  std::array<std::uint64_t, 7> numbers{};
  std::vector<Vec2> profile;  // the stored profile, for other kinds
};

// Never changed once built: tools and their clones share it.
struct ToolOutline {
  std::int64_t key = 0;                           // shapeKey of the tool it was built from
  double height = 0;                              // profileHeight
  double maxRadius = 0;                           // profileMaxRadius
  // profileRadiusAt at sampleHeights, -1 where no solid: the kOutlineSamples even heights and
  // every corner of the profile between them, so that no sharp tip falls between two samples.
  std::vector<double> samples;
  std::vector<double> sampleHeights;  // increasing
  // In increasing height; the tool is at least h × maxRadius ÷ 255 wide.
  std::array<std::vector<OutlineInterval>, kOutlineLevels> levels;
  std::vector<OutlineBand> bands;
  // Some level's lowest solid stops below the shank: something narrower
  // sits above something wider.
  bool undercut = false;
  OutlineSource source;
};

// A hash of the points of toolProfile (their count, each x and y), the shank
// diameter and the neck length; -0 and +0 hash alike.
std::int64_t shapeKey(const Tool& tool);
// Makes the tool's cache hold the outline of its current shape and returns
// it. The reference lives until a query rebuilds the cache after a change of
// shape, or the tool goes.
const ToolOutline& buildToolOutline(const Tool& tool);
// A profile-based tool whose outline undercuts; false for every other tool.
bool toolUndercuts(const Tool& tool);

// The lowest height at which the tool is solid at radius |r|, interpolated
// between levels; +infinity beyond the widest radius.
double formHeightAt(const Tool& tool, double r);
// The height from which the tool is solid at radius |r| all the way up into
// the shank; +infinity where there is none.
double solidStartAt(const Tool& tool, double r);
// The top of the lowest solid at radius |r|; -infinity where there is none.
double solidTopAt(const Tool& tool, double r);
// A copy of the outline's bands for a profile-based tool, else none.
std::vector<OutlineBand> outlineBands(const Tool& tool);
// The lowest top of the first interval over levels 1 … 255 (the top of the
// lowest blade); kOutlineTop when there is none or the tool has no profile.
double lowestBladeTop(const Tool& tool);

}  // namespace torlen
