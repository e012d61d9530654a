/*
 * Draws the moulding form: rail and profile, position in the stock, tools, corners and boundary.
 * The last selected vector is the profile and the others are rails, as selectionWithBoundary
 * splits them. Analysing the profile is kept out of the frame loop by a one-entry cache on the
 * app, renewed when the object or the design's change counter differs. The width found there
 * decides whether the depth figures further down are worked out at all.
 */
#include <memory>
#include <string>
#include <vector>

#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/markers/markers.h"
#include "document/change_counters.h"
#include "document/document.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/moulding/moulding_profile.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// The moulding form's profile as the design stood at the objects change counter: the form is
// drawn every frame, the profile changes only with the design. UI thread only.
struct MouldingFormKept {
  // Weak, so the cache does not keep a deleted object alive. Once the object is gone, or before
  // the first use, lock() gives null and the entry matches no real object.
  std::weak_ptr<DocObject> object;
  // The counter value at which the profile was analysed.
  std::int64_t objects = 0;
  MouldingProfile profile;
};

namespace {

// Sharp and inside are separate tallies over the same corners, so one corner can add to both.
// Round and outside are what is left of all.
struct CornerCount {
  std::size_t sharp = 0, inside = 0, all = 0;
};

// Sharpness is looked up by the corner's point through the params, while inside comes with the
// corner itself.
CornerCount countCorners(const MouldingParams& p, const std::vector<MouldingRailCorner>& corners) {
  CornerCount n;
  n.all = corners.size();
  for (const MouldingRailCorner& c : corners) {
    n.sharp += cornerIsSharp(p, c.point) ? 1 : 0;
    n.inside += c.inside ? 1 : 0;
  }
  return n;
}

// The profile of the object as the design stood at the objects change counter.
const MouldingProfile& keptProfile(AppState& app, const DocObjectPtr& object) {
  // Made on first use and then held by the app, so the entry outlives the frame.
  if (!app.mouldingForm) app.mouldingForm = std::make_shared<MouldingFormKept>();
  MouldingFormKept& kept = *app.mouldingForm;
  const std::int64_t objects = objectsCounter(*app.doc);
  // Both tests are needed: another object can be selected while the counter stands still, and the
  // same object can be edited. The caller passes a non-null object, so an empty entry misses.
  if (kept.object.lock() != object || kept.objects != objects) {
    kept.profile = analyseMouldingProfile(object->path, 0.01);
    kept.object = object;
    kept.objects = objects;
  }
  // The reference points into the cache and shows the new profile after the next renewal; use it
  // within the frame.
  return kept.profile;
}

}  // namespace

void mouldingFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  MouldingParams& p = form.moulding;
  const double w = formLabelWidth(ui);

  boldLabel(ui, "Drive Rail");
  const BoundarySplit split = selectionWithBoundary(app);
  const MouldingProfile none;
  const MouldingProfile* kept = &none;
  bool hasWidth = false;
  if (split.last) {
    kept = &keptProfile(app, split.last);
    const double width = mouldingProfileWidth(*kept);
    hasWidth = width > 0;
    const std::size_t rails = split.others.size();
    formNote(ui, "  " + std::to_string(rails) + (rails == 1 ? " rail" : " rails") + ", profile " +
                     jobLengthText(app, width, 2) + " wide, " +
                     jobLengthText(app, mouldingProfileHeight(*kept), 2) + " high");
    // A closed vector is reported first, since opening it comes before any question of its width.
    if (split.last->path.closed)
      formWarning(ui, "The profile (the last selected vector) must be an open vector.", icWarning);
    else if (!hasWidth)
      formWarning(ui, "The profile has no width across the rail.", icWarning);
  } else {
    formWarning(ui,
                "Select the drive rail(s), then the profile last. The profile's start point hangs "
                "on the rail's start point, off to the right of an open rail and outside a closed "
                "one.",
                icInfo);
  }
  row(ui, rowPx(ui), {-1, -1});
  // Both buttons need a selected profile and are disabled without one. The flag picks what is
  // turned: false the rail, true the profile.
  if (button(ui, "Reverse Rail", bkNormal, icNone, 0, !split.last))
    reverseRailOrProfile(app, false);
  if (button(ui, "Reverse Profile", bkNormal, icNone, 0, !split.last))
    reverseRailOrProfile(app, true);
  endRow(ui);
  separator(ui);

  boldLabel(ui, "Toolpath Position");
  enumChoiceRow(ui, p.position, {"Gap Above Toolpath", "Gap Below Toolpath"});
  // Only the gap that the chosen position uses is shown; the other keeps its value for switching
  // back.
  if (p.position == mpFromBottom)
    lengthField(app, "Gap below", p.gapBelow, 0, 10000, 3, w);
  else
    lengthField(app, "Gap above", p.gapAbove, 0, 10000, 3, w);
  if (hasWidth) {
    // Measured after the position and gap rows, so the depth shown follows an edit in the same
    // draw.
    const double top = currentStockTopZ(app), bottom = currentStockBottomZ(app);
    const double cut = mouldingCutDepth(*kept, p, top, bottom);
    const double topZ = mouldingProfileTopZ(*kept, p, top, bottom);
    (void)label(ui, "Cut Depth: " + jobLengthText(app, cut, 3), 0, 0, false, false, {});
    const bool above = topZ > top + 1e-6;
    // Either the cut is deeper than the stock or the profile stands out above it. With the top at
    // 0 and the bottom at -18, a cut of 20 warns, and so does a cut of 10 whose profile top is at
    // 2. The 1e-6 keeps rounding from warning about an exact fit.
    if (cut > (top - bottom) + 1e-6 || above) {
      std::string text =
          "The profile does not fit in the material. Change the gap, the material thickness "
          "(Job Setup) or the profile vector.";
      if (above && form.rest)
        text +=
            " With Rest machining the part above the material top is "
            "left out.";
      formWarning(ui, text, icWarning);
    }
  }

  tickBox(ui, "Rest machining", form.rest);
  separator(ui);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  if (tool.kind != tkBallNose && tool.kind != tkTaperedBallNose)
    formWarning(ui, "A ball nose or tapered ball nose gives the smoothest moulding.", icInfo);
  tickBox(ui, "Vary Stepover", p.varyStepover);
  // This tick's state hangs on two ticks drawn further down, so a change there reaches it with the
  // next draw.
  tickBox(ui, "Skip Flat Regions", p.skipFlat, !(p.useClearance && p.machineFlat));
  tickBox(ui, "Use Larger Area Clearance Tool", p.useClearance);
  if (p.useClearance) {
    toolSection(app, "Clearance tool", form.clearanceToolIdx, 2, true);
    if (form.clearanceToolIdx == 0)
      formWarning(ui, "Pick the clearance tool (usually a larger end mill).", icWarning);
    tickBox(ui, "Machine Flat Regions", p.machineFlat);
    tickBox(ui, "Ramp Plunge Moves", p.rampPlunge);
    if (p.rampPlunge) lengthField(app, "Distance", p.rampDistance, 0.1, 10000, 2, w);
    lengthField(app, "Machining Allowance", p.allowance, 0, 100, 3, w);
  }
  separator(ui);
  tickBox(ui, "Create Sharp Corners", p.sharpCorners);

  const std::vector<MouldingRailCorner> corners = mouldingCorners(app);
  const CornerCount n = countCorners(p, corners);
  // The brackets split all corners, not just the round ones: 6 corners with 4 sharp and 1 inside
  // read "4 sharp, 2 round (1 inside, 5 outside)".
  if (n.all > 0)
    formNote(ui, "  Corners: " + std::to_string(n.sharp) + " sharp, " +
                     std::to_string(n.all - n.sharp) + " round (" + std::to_string(n.inside) +
                     " inside, " + std::to_string(n.all - n.inside) + " outside)");
  // A reference, so the buttons below switch the app's own pick mode.
  bool& picking = app.pointer.mouldingCornerPick;
  if (picking)
    formParagraph(ui,
                  "Click a corner of a drive rail to switch it between sharp and round. Squares "
                  "are sharp corners, circles round ones.");
  row(ui, rowPx(ui), {-1, -1});
  // Tested before the corner count, so Done stays within reach even if the corners vanish while
  // picking.
  if (picking) {
    if (button(ui, "Done", bkPrimary)) picking = false;
  } else if (button(ui, "Pick Corners", bkNormal, icNone, 0, n.all == 0)) {
    picking = true;
    app.view.activeView = 0;
  }
  if (button(ui, "Reset Corners", bkNormal, icNone, 0, p.corners.empty())) resetCorners(app);
  endRow(ui);
  // The automatic tick comes after this row, so switching it changes the row's state with the next
  // draw.
  lengthField(app, "Boundary Offset", p.boundaryOffset, 0, 1000, 3, w, p.autoBoundary);
  tickBox(ui, "Use automatic boundary offset", p.autoBoundary);
}

}  // namespace torlen
