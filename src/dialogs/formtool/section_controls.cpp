/*
 * Edits the form designer's working cutter section, the (r, z) points in the tool's profile, from
 * buttons, presets, a drawn vector and typed numbers. Point edits and new sections end in
 * normalizeWorkingSection, which puts the lowest point at z 0 and brings the tool and the diameter
 * field into step. The preset, vector and scaling paths skip it and copy the tool's diameter into
 * the field themselves. The canvas shares the snapping and the normalizing, but normalizes a
 * dragged point only on release. sectionControls draws the panel and applies each edit at once; it
 * needs a designer that holds a tool.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/constants.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/formtool/formtool_steps.h"
#include "dialogs/formtool/formtool_ui.h"
#include "geometry/path/flatten.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

bool hasWorkingSection(const FormDesigner& d) { return d.tool && !d.tool->profile.empty(); }

// The kind is kept as a plain integer so that the combo box can edit it; the clamp brings an
// out-of-range value to the nearer end before the cast.
FormProfileKind clampedPresetKind(std::int64_t kind) {
  return static_cast<FormProfileKind>(std::clamp<std::int64_t>(kind, fpTSlot, fpEdgeRound));
}

}  // namespace

// Works in two passes, since the shift needs the lowest z of all points first: heights -1, 0 and 3
// become 0, 1 and 4.
void normalizeWorkingSection(FormDesigner& designer) {
  if (!hasWorkingSection(designer)) return;
  Tool& tool = *designer.tool;
  double lowest = kInf;
  for (const Vec2& p : tool.profile)
    if (std::isfinite(p.y)) lowest = std::min(lowest, p.y);
  // Still infinite here means that no point had a finite z; the shift is then 0 and the loop below
  // sets each z to 0.
  if (!std::isfinite(lowest)) lowest = 0;
  for (Vec2& p : tool.profile) {
    // The max lifts negative radii to the axis but lets positive infinity through, which the next
    // line turns into 0.
    p.x = std::isnan(p.x) ? 0 : std::max(p.x, 0.0);
    if (!std::isfinite(p.x)) p.x = 0;
    p.y = std::isfinite(p.y) ? p.y - lowest : 0;
  }
  // Fitted after the points are corrected and before the diameter is copied, so the field shows
  // the diameter of the finished section.
  fitToProfile(tool);
  designer.diameterField = tool.diameter;
}

// With snap, r 3.26 becomes 3.5; without it, 3.264 becomes 3.26. A negative z is let through,
// because normalizing shifts the whole section later.
Vec2 snapSectionPoint(Vec2 point, bool snap) {
  double r = std::max(finiteOrZero(point.x), 0.0);
  double z = finiteOrZero(point.y);
  if (snap) {
    r = std::round(2 * r) / 2;
    z = std::round(2 * z) / 2;
  } else {
    r = std::round(100 * r) / 100;
    z = std::round(100 * z) / 100;
  }
  // Pulls points close to the axis onto it. On the half-millimetre grid this changes nothing, as r
  // is already 0 or at least 0.5: an r of 0.3 becomes 0.5 with snap and 0 without.
  if (r < 0.35) r = 0;
  return {r, z};
}

// Starts a flat-bottomed cylinder from the diameter field: 6 gives (0, 0), (3, 0), (3, 4.5).
void newWorkingSection(FormDesigner& designer) {
  if (!designer.tool) return;
  const double r = designer.diameterField / 2;
  // Written as a negated comparison so that a NaN diameter also takes the smallest section.
  if (!(r > 0.5))
    setProfile(*designer.tool, std::vector<Vec2>{{0, 0}, {0.5, 0}, {0.5, 2}});
  else
    setProfile(*designer.tool, std::vector<Vec2>{{0, 0}, {r, 0}, {r, std::max(1.5 * r, 2.0)}});
  // The old index would point into a profile that has just been replaced.
  designer.selected = -1;
  normalizeWorkingSection(designer);
}

// The section is built aside first, so a path that yields fewer than two points returns false and
// leaves the tool as it was.
bool sectionFromVector(FormDesigner& designer, const Path& path) {
  if (!designer.tool) return false;
  const std::vector<Vec2> section = profileFromSection(flattenPath(path, 0.02));
  if (section.size() < 2) return false;
  setProfile(*designer.tool, section);
  designer.diameterField = designer.tool->diameter;
  return true;
}

std::string_view presetSizeLabel(std::int64_t kind) {
  switch (clampedPresetKind(kind)) {
    case fpTSlot:
    case fpKeyhole:
      return "Blade thickness";
    case fpDovetail:
    case fpBarrel:
      return "Cutting height";
    case fpBullnose:
      return "Groove diameter";
    case fpEdgeRound:
      return "Rounding radius";
  }
  return "Blade thickness";
}

// Replaces the profile and shank diameter but keeps a neck length that is already positive.
void applyFormPreset(FormDesigner& designer) {
  if (!designer.tool) return;
  Tool& tool = *designer.tool;
  const FormProfileKind kind = clampedPresetKind(designer.presetKind);
  setProfile(tool, formProfile(kind, designer.presetDiameter, designer.presetSize,
                               designer.presetNeckDiameter, designer.presetSideAngle));
  // An edge rounding cutter has no neck field in the panel, so its shank is set to 0, which stands
  // for the neck's diameter.
  tool.shankDiameter = kind == fpEdgeRound ? 0 : designer.presetNeckDiameter;
  // A missing neck takes the preset size but at least 5: size 3 gives 5, size 8 gives 8. NaN is
  // tested apart because std::max would return it.
  if (!(tool.neckLength > 0))
    tool.neckLength = std::isnan(designer.presetSize) ? 5 : std::max(designer.presetSize, 5.0);
  designer.selected = -1;
  designer.diameterField = tool.diameter;
}

void scaleWorkingSection(FormDesigner& designer, double diameter) {
  if (!designer.tool) return;
  scaleProfile(*designer.tool, diameter);
  // Read back from the tool rather than taken from the argument, so the field shows what the
  // scaling produced.
  designer.diameterField = designer.tool->diameter;
}

void setSectionR(FormDesigner& designer, std::int64_t index, double r) {
  if (!designer.tool || index < 0 || index >= std::ssize(designer.tool->profile)) return;
  // The comparison is false for NaN too, so both NaN and negative radii land on the axis.
  designer.tool->profile[static_cast<std::size_t>(index)].x = r >= 0 ? r : 0;
  designer.selected = index;
  normalizeWorkingSection(designer);
}

// The typed height may not be the one shown afterwards, since normalizing shifts every point: with
// heights 0 and 5, typing 2 for the first gives 0 and 3.
void setSectionZ(FormDesigner& designer, std::int64_t index, double z) {
  if (!designer.tool || index < 0 || index >= std::ssize(designer.tool->profile)) return;
  designer.tool->profile[static_cast<std::size_t>(index)].y = z;
  designer.selected = index;
  normalizeWorkingSection(designer);
}

// Refuses to go below two points, the fewest the canvas draws. The selection is cleared because
// later points move down one index.
bool removeSectionPoint(FormDesigner& designer, std::int64_t index) {
  if (!designer.tool) return false;
  std::vector<Vec2>& points = designer.tool->profile;
  if (points.size() <= 2 || index < 0 || index >= std::ssize(points)) return false;
  points.erase(points.begin() + index);
  designer.selected = -1;
  normalizeWorkingSection(designer);
  return true;
}

// Continues the section straight up by 2 from its last point. The guard also covers an empty
// profile, where back() would be undefined.
void addSectionPoint(FormDesigner& designer) {
  if (!hasWorkingSection(designer)) return;
  std::vector<Vec2>& points = designer.tool->profile;
  points.push_back({points.back().x, points.back().y + 2});
  designer.selected = std::ssize(points) - 1;
  normalizeWorkingSection(designer);
}

void sectionControls(AppState& app, FormDesigner& designer, bool vectorFound) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const double labelWidth = 120 * s;
  Tool& tool = *designer.tool;

  row(ui, rowPx(ui), {-1, -1});
  tickBox(ui, "Snap to 0.5 mm", designer.snapHalfMm);
  if (button(ui, "New section", bkNormal, icNew)) newWorkingSection(designer);
  endRow(ui);
  separator(ui);
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Profile from the selected vector", bkNormal, icShape, 0, !vectorFound)) {
    // The path is looked up only on the click and may be absent; the section then stays unchanged.
    if (const std::optional<Path> path = selectedVectorPath(app))
      sectionFromVector(designer, *path);
  }
  endRow(ui);
  paragraph(ui,
            vectorFound ? "The selected vector is read as the section: the ends on the axis side, "
                          "the lowest point as the tip (drawn facing either way)."
                        : "Draw the section as an open vector in the 2D view, select it, then open "
                          "this designer.",
            true, smallTextPx(ui), {});

  separator(ui);
  heading(ui, "Preset");
  std::vector<std::string> names;
  for (int k = fpTSlot; k <= fpEdgeRound; ++k)
    names.emplace_back(formProfileKindName(static_cast<FormProfileKind>(k)));
  // Clamped before the combo box uses it and read again afterwards, so a new choice decides the
  // label and fields below in the same frame.
  designer.presetKind = clampedPresetKind(designer.presetKind);
  comboRow(ui, "Cutter", designer.presetKind, names, static_cast<int>(names.size()), labelWidth);
  const FormProfileKind kind = clampedPresetKind(designer.presetKind);
  lengthField(app, "Diameter", designer.presetDiameter, 0.1, 500, 2, labelWidth, false, {}, 0.5);
  lengthField(app, presetSizeLabel(kind), designer.presetSize, 0.1, 500, 2, labelWidth, false, {},
              0.5);
  if (kind != fpEdgeRound)
    lengthField(app, "Neck diameter", designer.presetNeckDiameter, 0, 500, 2, labelWidth, false, {},
                0.5);
  if (kind == fpDovetail)
    numberRow(ui, "Side angle", designer.presetSideAngle, 1, 60, 1, 1, "°", labelWidth);
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Use this preset: " + std::string(formProfileKindName(kind)), bkNormal, icTool))
    applyFormPreset(designer);
  endRow(ui);

  separator(ui);
  heading(ui, "Size");
  // A copy is edited, so the field itself changes only through the scaling.
  double diameter = designer.diameterField;
  if (lengthField(app, "Diameter (scales)", diameter, 0.1, 500, 2, labelWidth, false, {}, 0.5))
    scaleWorkingSection(designer, diameter);
  lengthField(app, "Neck length", tool.neckLength, 0, 500, 2, labelWidth, false, {}, 1);
  lengthField(app, "Shank diameter", tool.shankDiameter, 0, 500, 2, labelWidth, false, {}, 0.5);
  row(ui, rowPx(ui), {labelWidth, -1});
  label(ui, "Flutes", 0, 0, false, false, {});
  // Corrects a stored count outside 1 to 12 even when nobody edits the field.
  tool.numFlutes = std::clamp<std::int64_t>(tool.numFlutes, 1, 12);
  intField(ui, "formflutes", tool.numFlutes, 1, 12);
  endRow(ui);
  paragraph(ui,
            "The neck is the section's top radius carried up; 0 shank = the neck's diameter. The "
            "neck and shank are solid too: the simulation cuts with them, so a cutter run inside "
            "the material from above shows the gouge.",
            true, smallTextPx(ui), {});

  separator(ui);
  heading(ui, "Points (r, z)");
  // A removal waits until the loop is over; erasing inside it would shift the points under the
  // rows still to be drawn.
  std::int64_t marked = -1;
  const bool removable = tool.profile.size() > 2;
  for (std::int64_t i = 0; i < std::ssize(tool.profile); ++i) {
    row(ui, rowPx(ui), {28 * s, -1, -1, 26 * s});
    label(ui, std::to_string(i + 1), 0, 0, i != designer.selected, false, {});
    const std::string index = std::to_string(i);
    double r = tool.profile[static_cast<std::size_t>(i)].x;
    if (bareLengthField(app, "fpr" + index, r, 0, 500, 2)) setSectionR(designer, i, r);
    // Read after the radius edit above, which may have normalized the section.
    double z = tool.profile[static_cast<std::size_t>(i)].y;
    if (bareLengthField(app, "fpz" + index, z, -500, 500, 2)) setSectionZ(designer, i, z);
    if (iconButton(ui, icClose, "Remove this point", rowPx(ui), false, !removable)) marked = i;
    endRow(ui);
  }
  if (marked >= 0) removeSectionPoint(designer, marked);
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Add a point", bkNormal, icPlus)) addSectionPoint(designer);
  endRow(ui);
}

}  // namespace torlen
