/*
 * Runs the form tool designer's window from opening to OK or Cancel. Opening clones a library tool
 * into a working copy, which the canvas, controls and preview share during each frame; OK copies
 * the shape fields back to the source and saves the library, while Cancel just closes. A tool can
 * also be made from the selected vector, and then joins the library before the designer opens on
 * it. Whichever way the window closes, the window function releases the preview's GPU objects, so
 * it has to keep being called after closing.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialogs/common/common_steps.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/formtool/formtool_steps.h"
#include "dialogs/formtool/formtool_ui.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/units.h"
#include "geometry/path/flatten.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/units/units.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"
#include "ui/widgets/widgets.h"

namespace torlen {

std::string designerLength(const AppState& app, double mm, int decimals) {
  return app.doc ? formatLength(app.doc->job, mm, decimals) : formatLengthAs(mm, false, decimals);
}

void initFormToolDesigner(AppState& app) {
  auto designer = std::make_shared<FormDesigner>();
  // An existing window object is reused, so other holders of the pointer keep seeing the same
  // window; the designer's own state starts afresh.
  if (!app.dialogWindows.formToolDesigner)
    app.dialogWindows.formToolDesigner = std::make_shared<UiWindow>();
  app.dialogWindows.formToolDesigner->open = false;
  designer->win = app.dialogWindows.formToolDesigner;
  app.formToolDesigner = std::move(designer);
}

FormDesigner& formDesigner(AppState& app) {
  if (!app.formToolDesigner) initFormToolDesigner(app);
  return *app.formToolDesigner;
}

void openFormToolDesigner(AppState& app, const ToolPtr& tool) {
  if (!tool) return;
  FormDesigner& d = formDesigner(app);
  d.source = tool;
  d.tool = cloneTool(*tool);
  Tool& copy = *d.tool;
  copy.kind = tkFormTool;
  // Fewer than two points make no section, so a plain cylinder stands in: diameter 10 and flute
  // length 22 give (0,0), (5,0), (5,22). A flute length that is not finite counts as 0, which
  // makes the height 2r.
  if (copy.profile.size() < 2) {
    double r = copy.diameter / 2;
    // The negated test also catches NaN.
    if (!(r >= 0.3)) r = 0.3;
    const double length = std::isfinite(copy.fluteLength) ? copy.fluteLength : 0;
    setProfile(copy, std::vector<Vec2>{{0, 0}, {r, 0}, {r, std::max(2 * r, length)}});
  }
  // A top under 1 mm across leaves nothing to hold the cutter by, so a shank is added unless one
  // is set. It is 0.4 of the diameter within 3 to 12.7 mm: 20 gives 8, while 5 gives 3.
  if (!(copy.shankDiameter > 0) && 2 * profileTopRadius(copy) < 1) {
    copy.shankDiameter = std::clamp(0.4 * copy.diameter, 3.0, 12.7);
    copy.neckLength = 0;
  }
  // These indices and the scale belong to the section edited before; kept, they could point past
  // the end of the new one.
  d.selected = -1;
  d.dragged = -1;
  d.scale = 0;
  d.diameterField = d.presetDiameter = copy.diameter;
  const double neck = copy.shankDiameter > 0 ? copy.shankDiameter : 0.4 * copy.diameter;
  // The comparison is false for NaN as well, so the preset fields start at 1 or more.
  d.presetNeckDiameter = neck >= 1 ? neck : 1;
  const double half = profileHeight(copy) / 2;
  d.presetSize = half >= 1 ? half : 1;
  openDialogWindow(d.win);
  app.dialogWindows.formToolDesigner = d.win;
  app.redrawRequest = true;
}

void designToolProfile(AppState& app, const ToolPtr& tool) {
  if (tool) openFormToolDesigner(app, tool);
}

std::optional<Path> selectedVectorPath(const AppState& app) {
  if (!app.doc) return std::nullopt;
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) {
    if (!object) continue;
    for (Path& path : objectPaths(*object))
      if (path.verts.size() > 1) return std::move(path);
  }
  return std::nullopt;
}

bool formToolFromVector(AppState& app) {
  const std::optional<Path> path = selectedVectorPath(app);
  if (!path) {
    showStatus(app,
               "Select the vector that draws the cutter's half-section (the axis on the left, the "
               "tip at the bottom)");
    return false;
  }
  const std::vector<Vec2> section = profileFromSection(flattenPath(*path, 0.02));
  // Too few points, or ends that coincide, can't form a section. Returning here, before a tool is
  // made, leaves the library unchanged.
  if (section.size() < 2 || std::hypot(section.front().x - section.back().x,
                                       section.front().y - section.back().y) <= 1e-6)
    return false;
  ToolPtr tool = newTool("Form tool " + std::to_string(app.tools.size() + 1), tkFormTool, 10);
  tool->id = nextToolId(app);
  // Has to precede the pass depth, which is taken from the height of this section.
  setProfile(*tool, section);
  tool->passDepth = std::max(profileHeight(*tool), 0.5);
  tool->stepover = 0.4 * tool->diameter;
  tool->feedRate = 1200;
  tool->plungeRate = 300;
  // The tool is in the library from here on, so Cancel in the designer keeps it with the shape
  // traced from the vector.
  app.tools.push_back(tool);
  openFormToolDesigner(app, tool);
  return true;
}

std::shared_ptr<UiWindow> formToolWindow(AppState& app) { return formDesigner(app).win; }

std::string formToolWindowTitle(const AppState& app) {
  if (!app.formToolDesigner || !app.formToolDesigner->tool) return "Form Tool Designer";
  return "Form Tool Designer: " + app.formToolDesigner->tool->name;
}

// Copies just the shape fields, so the source's name, feeds and other settings keep whatever
// values they have now, even if they changed while the designer was open.
void acceptFormDesigner(AppState& app) {
  FormDesigner& d = formDesigner(app);
  if (d.source && d.tool) {
    Tool& source = *d.source;
    source.kind = tkFormTool;
    source.profile = d.tool->profile;
    source.neckLength = d.tool->neckLength;
    source.shankDiameter = d.tool->shankDiameter;
    source.numFlutes = d.tool->numFlutes;
    // The cached outline was drawn from the old shape and would otherwise go on being shown.
    source.outlineCache.reset();
    // Comes before saving and the status text, since both use the tool's refitted sizes.
    fitToProfile(source);
    saveTools(app);
    std::string status =
        "Form tool " + source.name + ": \u00d8 " + designerLength(app, source.diameter);
    if (toolUndercuts(source)) status += ", undercut";
    showStatus(app, status);
  }
  if (d.win) d.win->open = false;
}

void formToolDesignerWindow(AppState& app) {
  if (!app.formToolDesigner || !app.ui) return;
  FormDesigner& d = *app.formToolDesigner;
  if (!d.win || !d.tool) return;
  if (!d.win->open) {
    // Closed from outside (the shell, a window manager): the preview's objects go too.
    if (d.msaaTarget || d.mesh) releaseFormToolPreview(app);
    return;
  }
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  bool accepted = false;
  if (beginWindow(ui, "formtool", formToolWindowTitle(app), d.win, 980 * s, 660 * s, true, true,
                  true, true)) {
    const UiRect c = windowContentRect(ui);
    // Below 700 scaled pixels the preview moves into the scrolling left column. Otherwise it gets
    // what remains: at scale 1, a content width of 960 leaves 960 - 440 - 12 = 508.
    const bool narrow = c.w < 700 * s;
    const double leftW = narrow ? c.w : 440 * s;
    beginScroll(ui, "formtoolleft", UiRect{c.x, c.y, leftW, c.h}, transparentColor, false);
    paragraph(ui,
              "The half-section of the cutter, from the tip up: its radius at each height. A "
              "section that comes back in above its widest point makes an undercut cutter.",
              true, smallTextPx(ui), {});
    const UiRect canvas = nextRect(ui, 290 * s, std::max(0.0, availableWidth(ui) - 12 * s));
    sectionCanvas(app, d, canvas);
    paragraph(ui,
              "Drag the points: Shift locks the drag to horizontal, vertical or 45 degrees (the "
              "guides show), Ctrl toggles the grid snap while held. Click a segment to add a "
              "point, right-click a point (or Delete) to remove it, double-click empty space to "
              "add one at the end.",
              true, smallTextPx(ui), {});
    // The selection is looked up again in each frame, so the controls follow changes made while
    // the window is open.
    sectionControls(app, d, selectedVectorPath(app).has_value());
    if (narrow) {
      separator(ui);
      cutterPreviewColumn(app, d, std::max(0.0, availableWidth(ui) - 12 * s));
    }
    endScroll(ui, "formtoolleft");
    if (!narrow) {
      const double x = c.x + leftW + 12 * s;
      const double w = c.w - leftW - 12 * s;
      beginArea(ui, UiRect{x, c.y, w, c.h});
      // Leaves height for the button row and the text under the square preview.
      double side = std::min(w, c.h - rowPx(ui) - 40 * s);
      if (std::isnan(side)) side = w;
      cutterPreviewColumn(app, d, std::max(0.0, side));
      popArea(ui);
    }
    windowFooter(ui);
    row(ui, rowPx(ui), {-1, 90 * s, 90 * s});
    const Tool& tool = *d.tool;
    const std::string summary = narrow
                                    ? std::string()
                                    : "\u00d8 " + designerLength(app, tool.diameter) + ", height " +
                                          designerLength(app, profileHeight(tool)) + ", " +
                                          std::to_string(tool.profile.size()) + " points";
    label(ui, summary, 0, 0, true, false, {});
    // The clicks are only noted here and acted on after endWindow, so the rest of this frame is
    // still laid out with the window open.
    accepted = button(ui, "OK", bkPrimary);
    const bool cancelled = button(ui, "Cancel");
    endRow(ui);
    endWindow(ui);
    if (accepted) acceptFormDesigner(app);
    if (cancelled) d.win->open = false;
  }
  // Stands outside the beginWindow block so that it also catches a close made by the window
  // itself, and frees the preview in the same frame.
  if (!d.win->open) {
    releaseFormToolPreview(app);
    app.redrawRequest = true;
  }
}

}  // namespace torlen
