#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "tools/tool.h"

namespace torlen {

// Side profiles of form tools and thread mills: x the radius from the axis,
// y the height above the tip, mm. The solid lies between the polyline and the
// axis; above the last point the tool goes on as neck and shank.

// Parametric form profiles of the built-in set and the Form Tool Designer.
enum FormProfileKind : std::uint8_t {
  fpTSlot = 0,
  fpKeyhole = 1,
  fpDovetail = 2,
  fpBarrel = 3,
  fpBullnose = 4,
  fpEdgeRound = 5,
};

// The normal form of a stored profile: shifted so the lowest y is 0, x below
// 0 or NaN made 0, points within 1e-6 of the last point kept dropped, and
// reversed when it runs downwards. A normal form is its own normal form (the
// shift is made again when the lowest point was dropped).
std::vector<Vec2> normalizeProfile(std::span<const Vec2> points);

// Stores the normalised points, then fitToProfile.
void setProfile(Tool& tool, std::span<const Vec2> points);
// With more than one stored point: diameter = 2 × profileMaxRadius and
// fluteLength = profileHeight.
void fitToProfile(Tool& tool);

// A Form Tool with more than one stored point.
inline bool hasFormProfile(const Tool& tool) {
  return tool.kind == tkFormTool && tool.profile.size() > 1;
}
// hasFormProfile, or a Thread Mill of positive diameter: the tools whose
// shape comes from a profile and an outline.
inline bool hasShapeProfile(const Tool& tool) {
  return hasFormProfile(tool) || (tool.kind == tkThreadMill && tool.diameter > 0);
}

// threadProfile for a Thread Mill, else a copy of the stored profile.
std::vector<Vec2> toolProfile(const Tool& tool);
// Over toolProfile: the largest x (0 without points, NaN passed over), the
// largest y (0 without points), and the last x (half the diameter without
// points), which the neck continues.
double profileMaxRadius(const Tool& tool);
double profileHeight(const Tool& tool);
double profileTopRadius(const Tool& tool);

// The numbers threadProfile lays its points out from: a root point at height
// 0, three points per tooth (root, tip, root) about heights (i + 0.5) × pitch,
// and a root point at the top. teeth is threadMillTeeth (at most
// kMaxThreadTeeth) for a thread mill with a pitch, else 1.
struct ThreadForm {
  double tipRadius = 0;   // half the diameter, at least 0.05
  double rootRadius = 0;  // tipRadius less the tooth depth
  double pitch = 0;
  double halfWidth = 0;  // of a tooth at its root
  double top = 0;        // height of the last point
  std::int64_t teeth = 1;
};

ThreadForm threadForm(const Tool& tool);
inline std::int64_t threadPointCount(const ThreadForm& form) { return 3 * form.teeth + 2; }
// Calls visit(Vec2) for each point of the thread profile, in order, without
// building it.
template <typename Visit>
void forEachThreadPoint(const ThreadForm& form, Visit&& visit) {
  visit(Vec2{form.rootRadius, 0});
  for (std::int64_t i = 0; i < form.teeth; ++i) {
    double centre = (static_cast<double>(i) + 0.5) * form.pitch;
    visit(Vec2{form.rootRadius, centre - form.halfWidth});
    visit(Vec2{form.tipRadius, centre});
    visit(Vec2{form.rootRadius, centre + form.halfWidth});
  }
  visit(Vec2{form.rootRadius, form.top});
}
// A row of teeth of the tool's included angle (60° unless 1° to 179°) on a
// cylinder; not normalised: it starts at the root radius, not at the axis.
std::vector<Vec2> threadProfile(const Tool& tool);

// "T-slot cutter", "Keyhole cutter", "Dovetail", "Undercut cove (barrel)",
// "Half-round edge (bullnose)", "Round-over"; the empty text out of range.
std::string_view formProfileKindName(FormProfileKind kind);
// A normalised profile of the kind. Width and height count as at least 0.1
// (NaN too), the neck diameter is held within the width; only the dovetail
// reads the angle (degrees, held within 1 to 60).
std::vector<Vec2> formProfile(FormProfileKind kind, double width, double height,
                              double neckDiameter, double angle);
// A drawn section (u across, v up, the axis at the end point that lies on the
// far side of the mean u) as a normalised profile; empty below 2 points.
std::vector<Vec2> profileFromSection(std::span<const Vec2> section);
// Scales the stored profile, the neck and a set shank so the widest radius
// becomes half of newDiameter, then fitToProfile. Nothing changes when the
// tool has no width or newDiameter is not a positive finite number.
void scaleProfile(Tool& tool, double newDiameter);

}  // namespace torlen
