/*
 * Lays out the wizard window each frame: the two copies, a settings column, a fit check column
 * with its pictures, and the footer that creates the toolpaths. The widgets write straight into
 * the toolpath form and the wizard state; updateInlayWizard runs before the columns are drawn,
 * notices changed settings and brings in finished results. The settings column comes before the
 * fit column, because the latter reads the form and, in a narrow window, is placed below it. The
 * height of the columns is measured in one frame and used in the next.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/inlaywizard/inlaywizard.h"
#include "document/units.h"
#include "geometry/polygon/polyline.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/stores/stores.h"
#include "state/units/units.h"
#include "toolpaths/generators/islands.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Rounds to the nearest whole percent: 0.126 gives "13".
std::string percent(double fraction) { return std::to_string(std::lround(fraction * 100)); }

// The help label over what was drawn in the area since top.
void reportGroup(UiContext& ui, std::string_view help, double top) {
  // The label's height is the distance the cursor has moved, so top must be taken before the
  // widgets are drawn and this called after them.
  const UiRect area = areaRect(ui);
  reportLabel(ui, help, {area.x, top, area.w, cursorY(ui) - top});
}

void note(UiContext& ui, const std::string& text, bool warning, std::string_view help) {
  const double top = cursorY(ui);
  iconParagraph(ui, text, warning ? icWarning : icInfo);
  reportGroup(ui, help, top);
}

void dimLabel(UiContext& ui, const std::string& text) {
  row(ui, rowPx(ui), {-1});
  label(ui, text, 0, 0, true, false, {});
  endRow(ui);
}

// Chooses one sentence by the first case that applies. Different shapes come first, even if the
// result says it fits, and warning stays true for every answer but a fit.
std::string verdict(const InlayWizardState& w, const InlayFitResult& r, const Tool& tool,
                    const JobSetup& job, bool& warning) {
  warning = true;
  if (!w.shapeMatch.sameShape) return "Won't fit: the two copies are different shapes.";
  const bool cone = isConeTool(&tool);
  if (r.fits) {
    warning = false;
    return cone ? "Fits: the walls meet and fill the pocket at the surface."
                : "Fits: the piece drops into the pocket all the way.";
  }
  // The piece stops short and something is in its way. With a target of 5 and a seat of 3.2, the
  // text reports the missing 1.8.
  if (r.seat < r.targetSeat - 1e-6 && r.hitCount > 0) {
    std::string extra;
    if (!cone) {
      // When the mill reaches at least 95% of the design, only rounded corners are blamed; below
      // that, parts too narrow for the bit.
      if (r.coverage >= 0.95)
        extra = " The pocket's corners are rounded to " + formatLength(job, tool.diameter / 2, 2) +
                " but the piece's are sharp.";
      else
        extra = " The end mill only gets into " + percent(r.coverage) +
                "% of the design: parts of it are narrower than the bit (" +
                formatLength(job, tool.diameter, 2) + ").";
    }
    return "Won't fit: the piece stops " + formatLength(job, r.targetSeat - r.seat, 2) +
           " short of where it should sit, hitting the pocket at the red marks." + extra +
           " Click Auto settings to find settings that fit.";
  }
  // Left for a piece that does not fit although it went deep enough or no collision was marked.
  return "Won't fit well: see the notes and the cross-section below. Click Auto settings to find "
         "settings that fit.";
}

// Nothing here starts a fit check: the edits change the key that updateInlayWizard compares, and
// that leads to a new one.
void settingsColumn(AppState& app, const JobSetup& job) {
  UiContext& ui = *app.ui;
  InlayWizardState& w = app.inlayWizard;
  ToolpathParams& form = app.toolpathForm;
  InlayParams& p = form.inlay;
  row(ui, rowPx(ui), {-1, 130 * ui.scale});
  heading(ui, "Settings");
  if (button(ui, w.searching ? "Searching..." : "Auto settings", bkNormal, icNone, 0,
             w.searching || !w.selectionMessage.empty()))
    suggestInlaySettings(app);
  endRow(ui);
  // The icon depends on the wording of the message. "none fit" and the opening "Auto settings
  // failed" must stay in step with the texts written by startInlayAutoSettings and
  // takeInlaySearchResult.
  if (!w.autoMessage.empty())
    note(ui, w.autoMessage,
         w.autoMessage.find("none fit") != std::string::npos ||
             w.autoMessage.rfind("Auto settings failed", 0) == 0,
         "Auto settings");
  double top = cursorY(ui);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  reportGroup(ui, "Tool", top);
  // Looked up after the tool section, which works on form.toolIdx, so the fields below match the
  // index as it stands now.
  const ToolPtr tool = toolAt(app, form.toolIdx);
  const bool cone = isConeTool(tool.get());
  if (!cone && tool)
    note(ui,
         "End mill: a straight-walled inlay. The pocket's corners come out rounded to the bit's "
         "radius (" +
             formatLength(job, tool->diameter / 2, 2) +
             ") while the piece's stay sharp, so sharp designs need the side gap or a V-bit.",
         false, "Tool");
  top = cursorY(ui);
  toolSection(app, "Clear", form.clearanceToolIdx, 2, true);
  reportGroup(ui, "Clear", top);
  const double width = 150 * ui.scale;
  lengthField(app, cone ? "Flat depth" : "Pocket depth", p.depth, 0.01, 1000, 3, width);
  lengthField(app, "Side glue gap", p.sideGap, 0, 10, 3, width);
  lengthField(app, "Bottom gap", p.bottomGap, 0, 100, 3, width);
  if (cone)
    lengthField(app, "Gap above surface", p.surfaceGap, 0, 100, 3, width);
  else
    lengthField(app, "Extra step depth", p.stepHeight, 0, 100, 3, width);
  lengthField(app, "Step width", p.stepWidth, 0.1, 1000, 2, width);
  if (cone && tool) {
    dimLabel(ui, "  Male start depth " + formatLength(job, inlayContactDepth(tool.get(), p), 3) +
                     ", cut depth " + formatLength(job, inlayMaleDepth(tool.get(), p), 3));
    const double full = coneDepthAtFullWidth(*tool);
    // The cone must reach as deep as the deeper of the two cuts. If it ends at 6 while the male
    // needs 7 and the pocket 5, the note appears; the 1e-6 keeps an exactly equal depth from
    // raising it.
    if (full + 1e-6 < std::max(inlayMaleDepth(tool.get(), p), p.depth))
      note(ui,
           "The V-bit's cone ends at " + formatLength(job, full, 3) +
               " deep: use Auto settings, a shallower pocket or a larger V-bit.",
           true, "Gap above surface");
  }
}

// Shows one status, by priority: no usable selection, a running search, an error, a pending check,
// then the verdict. The pictures below are laid out in every case, so the column keeps its shape
// while results come and go.
void fitColumn(AppState& app, const JobSetup& job) {
  UiContext& ui = *app.ui;
  InlayWizardState& w = app.inlayWizard;
  const ToolpathParams& form = app.toolpathForm;
  const ToolPtr tool = toolAt(app, form.toolIdx);
  heading(ui, "Fit check");
  // A result counts as stale while the worker has something to do or while the key of the last
  // answer differs from that of the present settings.
  const bool stale =
      inlayWorkerBusy(app) || (w.selectionMessage.empty() && w.fitKey != w.fitResultKey);
  const InlayFitResult& r = w.fitResult;  // nothing below replaces it this frame
  const bool cone = isConeTool(tool.get());
  if (!w.selectionMessage.empty()) {
    dimLabel(ui, "Select the two copies first.");
  } else if (w.searching) {
    note(ui, "Auto settings is trying settings on the fit check until the piece fits...", false,
         "Fit check");
  } else if (!w.fitError.empty() && !stale) {
    note(ui, "Fit check failed: " + w.fitError, true, "Fit check");
  } else if (stale || !r.valid) {
    note(ui,
         "Recalculating the fit for these settings: cutting both halves and pressing the male "
         "in...",
         false, "Fit check");
  } else if (tool) {
    bool warning = false;
    const std::string text = verdict(w, r, *tool, job, warning);
    note(ui, text, warning, "Fit check");
    std::string seat =
        "  Male face sits " + formatLength(job, std::max(r.seat, 0.0), 3) + " into the pocket";
    // The target depth is shown only when the piece misses it; the surface fill matters only for
    // sloped walls.
    if (!r.fits)
      seat += " (it should go " + formatLength(job, r.targetSeat, 3) + ")";
    else if (cone)
      seat += "; pocket filled at the surface " + percent(r.surfaceFill) + "%";
    dimLabel(ui, seat);
    if (r.fits)
      dimLabel(ui, "  Glue gap under the piece up to " + formatLength(job, r.glueGap, 2) +
                       (cone ? "; backing " + formatLength(job, r.backing, 2) + " above the surface"
                             : std::string("; the backing rests on the board")));
    if (cone && r.backing <= 0.2)
      note(ui, "The backing reaches the surface before the walls meet: raise Gap above surface.",
           true, "Fit check");
    if (cone && !r.restsOnWalls)
      note(ui, "The piece rests on the pocket floor, not on its walls: raise Bottom gap.", true,
           "Fit check");
  }
  const PolygonSet regions = w.selectionMessage.empty()
                                 ? closedPathsToPolygons(objectsPaths(app, w.femaleIds), 0.01)
                                 : PolygonSet{};
  // The unit box stands in when there are no regions, so the section position can still be worked
  // out.
  Rect box = regions.empty() ? Rect{0, 0, 1, 1} : polylinesBounds(regions);
  // sectionPos is a fraction of the design's height: 0.25 of a box from 20 to 60 puts the cut at
  // 30.
  const double sectionY = box.minY + (box.maxY - box.minY) * w.sectionPos;
  const UiRect top = nextRect(ui, 170 * ui.scale, 0);
  const FitViewMapping map = drawInlayTopView(app, top, regions, sectionY, r);
  reportLabel(ui, "Cross-section", top);

  row(ui, rowPx(ui), {110 * ui.scale, -1, 90 * ui.scale, 120 * ui.scale});
  label(ui, "Cross-section", 0, 0, false, false, {});
  // The slider works on a copy, so the running animation is paused only when the user really moves
  // it.
  double pos = w.sectionPos;
  if (slider(ui, "inlaycut", pos, 0, 1, 0, false)) {
    w.playing = false;
    w.sectionPos = pos;
  }
  if (button(ui, w.playing ? "Pause" : "Play", bkNormal, icNone, 0, !r.valid))
    w.playing = !w.playing;
  tickBox(ui, "True scale", w.trueScale);
  endRow(ui);
  if (w.playing) {
    // One sweep takes 1 / 0.125 = 8 units of ui.dt. Subtracting 1 instead of setting 0 keeps the
    // overshoot, so the motion stays even. The cut of this frame was already computed above, so
    // the step shows in the next.
    w.sectionPos += ui.dt * 0.125;
    if (w.sectionPos > 1) w.sectionPos -= 1;
    ui.needsFrame = true;
    app.redrawRequest = true;
  }
  std::int64_t gridRow = 0;
  // An infinite limit means that no gap counts as unreached, which holds for a piece that fits.
  double gapLimit = INFINITY;
  if (r.valid) {
    // The nearest grid row to the cut: with y0 at 10 and cells of 0.5, a cut at 12.3 gives 4.6 and
    // so row 5.
    gridRow = std::lround((sectionY - r.pocketHeights.y0) / r.pocketHeights.cell);
    if (!r.fits) {
      double side = form.inlay.sideGap;
      // On a sloped wall the side gap is turned into the height it opens up: 0.1 with a half-angle
      // tangent of 0.5 becomes 0.2. The limit then adds the bottom gap and a slack of at least 0.1
      // or one cell.
      if (cone) side /= std::tan(halfAngle(*tool));
      gapLimit = side + form.inlay.bottomGap + std::max(r.pocketHeights.cell, 0.1);
    }
  }
  const UiRect section = nextRect(ui, 230 * ui.scale, 0);
  // Uses the mapping the top view returned in this frame, so both pictures line up.
  drawInlayCrossSection(app, section, r, gridRow, w.trueScale, map, gapLimit);
  if (w.selectionMessage.empty() && !r.valid)
    drawUiText(ui, w.searching ? "Searching for settings that fit..." : "Recalculating...", section,
               ui.theme.dimTextColor, 0.5, 0, false);
  reportLabel(ui, "Cross-section", section);
  paragraph(ui,
            "Above: orange where a gap shows at the surface with the piece pressed in. Below: "
            "light is the base board with its pocket, dark the male piece pressed in, orange glue "
            "gaps, red pocket the piece doesn't reach, dashed the surface to plane down to.",
            true, smallTextPx(ui) + 1, {});
}

}  // namespace

void drawInlayWizard(AppState& app) {
  InlayWizardState& w = app.inlayWizard;
  if (!w.window || !w.window->open || !app.ui) {
    // Stops the animation, so a window opened again does not start in motion.
    w.playing = false;
    return;
  }
  UiContext& ui = *app.ui;
  if (!beginWindow(ui, "inlaywizard", "Inlay Wizard", w.window, 1080 * ui.scale, 760 * ui.scale,
                   false, true, true, false))
    return;
  // This call polls the worker and submits jobs, so the wizard makes progress only in frames where
  // the window is drawn.
  updateInlayWizard(app);
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};

  if (w.selectionMessage.empty()) {
    heading(ui, "Copies");
    row(ui, rowPx(ui), {-1, 110 * ui.scale});
    label(ui,
          "Female (pocket): " + std::to_string(w.femaleIds.size()) +
              " vector(s)   Male (inlay piece): " + std::to_string(w.maleIds.size()) + " vector(s)",
          0, 0, false, false, {});
    if (button(ui, "Swap")) {
      std::swap(w.femaleIds, w.maleIds);
      // The comparison has to precede the suggestion, which reads its result to set the mirror
      // flag.
      compareInlayCopies(app);
      suggestInlaySettings(app);
    }
    endRow(ui);
    const InlayShapeMatch& m = w.shapeMatch;
    if (!m.sameShape) {
      char diff[32];
      std::snprintf(diff, sizeof diff, "%.1f", m.areaDiff * 100);
      note(ui,
           std::string("The copies are not the same shape (") + diff +
               "% of the area differs). The male will not fit the pocket: copy the female design "
               "for the male.",
           true, "Copies");
    } else if (m.maleMirrored) {
      note(ui, "Same shape. The male copy is already mirrored, so it is cut as drawn.", false,
           "Copies");
    } else {
      note(ui, "Same shape. The male piece is mirrored for you, so it fits once turned over.",
           false, "Copies");
    }
  } else {
    note(ui, w.selectionMessage, true, "Copies");
  }
  separator(ui);

  // Used until a height has been measured; the negated test also catches a value that is not a
  // number.
  if (!(w.columnsHeight > 0)) w.columnsHeight = 560 * ui.scale;
  const UiRect block = nextRect(ui, w.columnsHeight, 0);
  const bool wide = block.w >= 640 * ui.scale;
  // At UI scale 1 a block 800 wide gives the settings min(360, 400) = 360, and the fit column
  // starts 374 in with a width of 426. Below 640 the columns are stacked.
  const double settingsW = wide ? std::min(0.45 * block.w, 400 * ui.scale) : block.w;
  beginArea(ui, {block.x, block.y, settingsW, block.h});
  settingsColumn(app, job);
  const LayoutArea left = endArea(ui);
  const double leftH = left.usedBottom - block.y;
  UiRect fitRect = wide ? UiRect{block.x + settingsW + 14 * ui.scale, block.y,
                                 block.w - settingsW - 14 * ui.scale, block.h}
                        : UiRect{block.x, block.y + leftH + 14 * ui.scale, block.w, block.h};
  beginArea(ui, fitRect);
  fitColumn(app, job);
  const LayoutArea right = endArea(ui);
  const double height = std::max(leftH, right.usedBottom - block.y) + gapPx(ui);
  // This frame was laid out with the old height, so another is requested. The half-pixel tolerance
  // keeps rounding from requesting frames without end.
  if (std::abs(height - w.columnsHeight) > 0.5) {
    w.columnsHeight = height;
    ui.needsFrame = true;
  }

  windowFooter(ui);
  row(ui, rowPx(ui), {60 * ui.scale, 160 * ui.scale, -1, 150 * ui.scale, 90 * ui.scale});
  label(ui, "Name", 0, 0, false, false, {});
  textInput(ui, "inlayname", w.toolpathName);
  label(ui, "", 0, 0, false, false, {});
  // createInlayToolpaths runs only once the button has been pressed, and if it returns false the
  // window stays open with the settings kept.
  if (button(ui, "Create Toolpaths", bkPrimary, icNone, 0,
             !w.selectionMessage.empty() || app.calcQueue.calcRunning) &&
      createInlayToolpaths(app)) {
    w.window->open = false;
    w.playing = false;
  }
  if (button(ui, "Close")) {
    w.window->open = false;
    w.playing = false;
  }
  endRow(ui);
  endWindow(ui);
}

}  // namespace torlen
