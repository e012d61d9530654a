/*
 * Edits one library tool in place and shows its picture beside or below the rows. toolEditor draws
 * the identity rows, then the geometry rows that suit the tool's kind, then the rates section, and
 * returns whether a value changed. Most rows write straight into the tool and report through that
 * result. The folder row and the shank confirmation save for themselves and so do not count as
 * changes.
 */
#include <algorithm>
#include <cmath>

#include "dialogs/common/common.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"
#include "ui/widgets/combos/combos.h"
#include "ui/widgets/forms/forms.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kEditorLabelWidth = 120;

// tool and ref are the same tool; the pointer is there for moveToolToFolder.
void identityRows(AppState& app, Tool& tool, const ToolPtr& ref, bool& changed) {
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  std::string name = tool.name;
  if (labelledTextRow(ctx, "Name", "toolname", name, "", kEditorLabelWidth)) {
    tool.name = name;
    changed = true;
  }

  const std::vector<std::string> paths = toolFolderPaths(app);
  std::vector<std::string> folders{"No folder"};
  folders.insert(folders.end(), paths.begin(), paths.end());
  const auto found = std::find(paths.begin(), paths.end(), tool.folder);
  // Row 0 is "No folder", so the path at position 2 is row 3. A folder that is not in the list
  // shows as row 0 as well.
  std::int64_t folder =
      tool.folder.empty() || found == paths.end() ? 0 : (found - paths.begin()) + 1;
  if (comboRow(ctx, "Folder", folder, folders, static_cast<int>(folders.size()),
               kEditorLabelWidth * s))
    moveToolToFolder(app, ref, folder > 0 ? folders[static_cast<std::size_t>(folder)] : "");

  std::vector<std::string> kinds;
  // The row number is used as the ToolKind value and back again. This needs tkEndMill to be 0 and
  // the kinds up to tkLaser to have no gaps.
  for (int k = tkEndMill; k <= tkLaser; ++k)
    kinds.emplace_back(toolKindName(static_cast<ToolKind>(k)));
  std::int64_t kind = tool.kind;
  if (comboRow(ctx, "Tool type", kind, kinds, static_cast<int>(kinds.size()),
               kEditorLabelWidth * s)) {
    tool.kind = static_cast<ToolKind>(kind);
    changed = true;
  }

  const std::vector<std::string> units{"mm", "inches"};
  std::int64_t inch = tool.inchUnits ? 1 : 0;
  if (comboRow(ctx, "Units", inch, units, 2, kEditorLabelWidth * s)) {
    setInchUnits(tool, inch == 1);
    changed = true;
  }
  // 1 shows everything in mm and 2 in inches. A note appears only where that differs from the
  // tool's own units.
  const std::int64_t shownIn = app.settings.toolDbUnits;
  if (shownIn == 1 && tool.inchUnits)
    toolDbParagraph(ctx, "Kept in inches, shown in mm (Show sizes in, at the bottom).");
  else if (shownIn == 2 && !tool.inchUnits)
    toolDbParagraph(ctx, "Kept in mm, shown in inches (Show sizes in, at the bottom).");
  separator(ctx);
  heading(ctx, "Geometry");
}

bool editorIntRow(UiContext& ctx, std::string_view text, std::string_view id, std::int64_t& value,
                  std::int64_t min, std::int64_t max) {
  row(ctx, rowPx(ctx), {kEditorLabelWidth * ctx.scale, -1});
  label(ctx, text, 0, 0, false, false, {});
  const bool changed = intField(ctx, id, value, min, max);
  endRow(ctx);
  return changed;
}

void threadText(UiContext& ctx, const Tool& tool, bool inches) {
  // Written as a negation so that a pitch that is not a number takes this branch too.
  if (!(tool.threadPitch > 0)) {
    toolDbParagraph(
        ctx,
        "Pitch 0: a single-point thread mill, one row of teeth that cuts any pitch, one "
        "turn of thread per turn round.");
    return;
  }
  const std::int64_t n = threadMillTeeth(tool);
  toolDbParagraph(
      ctx, "Cuts " + std::to_string(n) + (n == 1 ? " turn" : " turns") +
               " of thread per turn round, " + formatLengthAs(tool.threadPitch, inches, 3) +
               " apart" +
               (tool.threadTeeth < 1 ? " (rows 0: as many as the flute length holds)" : "") + ".");
}

void profileText(AppState& app, const ToolPtr& ref, bool inches) {
  UiContext& ctx = *app.ui;
  const Tool& tool = *ref;
  if (hasFormProfile(tool)) {
    toolDbParagraph(ctx, "Profile: " + std::to_string(tool.profile.size()) + " points, \u00d8 " +
                             formatLengthAs(tool.diameter, inches, 2) + " x " +
                             formatLengthAs(profileHeight(tool), inches, 2) + " high" +
                             (toolUndercuts(tool) ? ", undercut cutter" : ""));
  } else {
    toolDbParagraph(ctx,
                    "No profile yet: the tool cuts as a flat end mill of its diameter. Design the "
                    "cutter's half-section, from a drawn vector or a preset.");
  }
  // Stands outside the branches above, so a profile can be started as well as reworked.
  if (button(ctx, "Design profile...", bkNormal, icShape)) designToolProfile(app, ref);
}

// The geometry rows of the kind; true when a value changed.
bool geometryRows(AppState& app, const ToolPtr& ref, bool inches) {
  UiContext& ctx = *app.ui;
  Tool& tool = *ref;
  const double w = kEditorLabelWidth * ctx.scale;
  bool changed = false;
  // Edits the bound field directly and collects the result in changed. It also returns the result,
  // for rows that must do more after an edit.
  const auto length = [&](std::string_view text, double& value, double min, double max,
                          int decimals, double step) {
    const bool moved =
        lengthRowAs(app, text, value, inches, min, max, decimals, w, false, {}, step);
    changed = changed || moved;
    return moved;
  };
  const auto angle = [&](std::string_view text, double& value, double min, double max, int decimals,
                         double step) {
    const bool moved = numberRow(ctx, text, value, min, max, step, decimals, "\u00b0", w);
    changed = changed || moved;
  };
  // A laser has just a beam width: no flutes, shank or reach, so the rows below do not apply.
  if (tool.kind == tkLaser) {
    length("Beam width (kerf)", tool.diameter, 0.01, 10, 3, 0.01);
    return changed;
  }
  // Edited as a copy, so scaleProfile still finds the old diameter in the tool when it is handed
  // the new one. Writing the field first would lose the ratio between them.
  double diameter = tool.diameter;
  if (length("Diameter (D)", diameter, 0.01, 500, 3, 0.5)) {
    if (hasFormProfile(tool))
      scaleProfile(tool, diameter);
    else
      tool.diameter = diameter;
  }
  // Adds the rows that only some kinds need; kinds that fall to the default are described by the
  // common rows.
  switch (tool.kind) {
    case tkTaperedBallNose:
      length("Ball diameter", tool.tipDiameter, 0.01, 100, 3, 0.1);
      angle("Taper angle (incl.)", tool.includedAngle, 0.5, 90, 2, 0.5);
      break;
    case tkRadiusedEndMill:
      length("Corner radius", tool.cornerRadius, 0, 100, 3, 0.1);
      break;
    case tkVBit:
    case tkEngraving:
    case tkDrill:
      angle("Included angle (A)", tool.includedAngle, 1, 179, 1, 1);
      length("Tip (flat) diameter", tool.tipDiameter, 0, 100, 3, 0.1);
      break;
    case tkThreadMill:
      angle("Included angle (A)", tool.includedAngle, 1, 179, 1, 1);
      length("Pitch", tool.threadPitch, 0, 20, 4, 0.05);
      if (editorIntRow(ctx, "Rows of teeth", "threadrows", tool.threadTeeth, 0, 200))
        changed = true;
      threadText(ctx, tool, inches);
      break;
    case tkFormTool:
      profileText(app, ref, inches);
      break;
    default:
      break;
  }
  // With a profile the flute length follows from its height, so it is shown as text and cannot be
  // typed.
  if (hasFormProfile(tool))
    toolDbParagraph(ctx, "Flute length " + formatLengthAs(tool.fluteLength, inches, 2) +
                             " (the profile's height)");
  else
    length("Flute length", tool.fluteLength, 0, 500, 2, 0);
  // Typing a size settles the guess, and the caller learns of it through changed. The button below
  // alters no length and leaves changed as it is, so it has to save the tools itself.
  if (length("Shank diameter", tool.shankDiameter, 0, 100, 3, 0.5)) {
    tool.shankGuessed = false;
  } else if (tool.shankGuessed) {
    toolDbWarning(ctx, std::string("The tool library this came from has no shank size for it") +
                           (tool.shankDiameter > 0 ? ", so the shank is a guess" : "") +
                           ": check it against the bit and type the size, or say it is right.");
    row(ctx, rowPx(ctx), {160 * ctx.scale, -1});
    if (button(ctx, "The Shank Is Right")) {
      tool.shankGuessed = false;
      saveTools(app);
    }
    skipCell(ctx);
    endRow(ctx);
  }
  length("Neck length", tool.neckLength, 0, 500, 2, 1);
  length("Overall length", tool.overallLength, 0, 1000, 2, 1);
  // The small margin keeps rounding from calling equal radii wider: 3 against 3 reads "as wide
  // as", 4 against 3 "wider than".
  if (shankRubsWalls(tool))
    toolDbParagraph(
        ctx, std::string("The shank is ") +
                 (shankRadius(tool) > toolRadius(tool) + 1e-6 ? "wider than" : "as wide as") +
                 " the cut: the tool reaches " + formatLengthAs(toolReach(tool), inches, 2) +
                 " below it. Toolpaths that go deeper next to standing material are flagged.");
  if (editorIntRow(ctx, "Number of flutes", "flutes", tool.numFlutes, 1, 12)) changed = true;
  return changed;
}

}  // namespace

bool toolEditor(AppState& app, const ToolPtr& ref, bool wide) {
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  Tool& tool = *ref;
  bool changed = false;
  identityRows(app, tool, ref, changed);
  // Worked out after the identity rows, so a change of units there already shows in the geometry
  // rows of the same pass.
  const bool inches = toolDbDisplayInches(app, tool);

  if (tool.kind == tkLaser) {
    // The call stands first in the "or", here and below: with changed in front, an earlier edit
    // would skip the call and its rows would not be drawn.
    changed = geometryRows(app, ref, inches) || changed;
  } else if (wide) {
    LayoutArea& area = currentArea(ctx);
    const double fullWidth = area.w;
    const double width = availableWidth(ctx);
    // Two fifths of the width within limits: at scale 1, a width of 600 gives 240, 400 is raised
    // to 200 and 900 is held to 280.
    const double side = std::clamp(width * 0.4, 200 * s, 280 * s);
    const double top = cursorY(ctx);
    const double right = area.x + fullWidth;
    // The rows are laid out in a narrowed area, which keeps the picture's column and a gap of 10
    // free on the right.
    area.w = std::max(0.0, fullWidth - side - 10 * s);
    changed = geometryRows(app, ref, inches) || changed;
    // The full width has to come back here, or the rates section would be squeezed into the narrow
    // column too.
    currentArea(ctx).w = fullWidth;
    const double rowsEnd = cursorY(ctx);
    // Starts level with the first geometry row and is as tall as the rows, but at least 240 scaled
    // pixels.
    const UiRect picture{right - side, top, side, std::max(rowsEnd - top, 240 * s)};
    cutterPicture(app, tool, picture);
    // Goes on below whichever is taller. With rows 180 high and a picture of 240, the next row
    // starts at top + 240 plus the gap.
    setCursorY(ctx, std::max(rowsEnd, picture.y + picture.h + gapPx(ctx)));
    // The picture was placed by hand, outside the row layout, so its lower edge has to be reported
    // separately.
    noteContentBottom(ctx, picture.y + picture.h);
  } else {
    changed = geometryRows(app, ref, inches) || changed;
    const UiRect picture = nextRect(ctx, 240 * s, 0);
    cutterPicture(app, tool, picture);
  }
  return toolRatesSection(app, ref, wide) || changed;
}

}  // namespace torlen
