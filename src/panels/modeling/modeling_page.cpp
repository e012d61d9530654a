/*
 * Draws the Modeling side page anew each frame. modelingPage brings the relief up to date, then
 * either leaves the page to the open tool or draws its sections from top to bottom. The tiles run
 * a command at once or make a feature active, which decides what the page shows in the next frame.
 * The sections share the component selection and app.relief, which may be null, so later sections
 * see what a click in an earlier one changed.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "clipart/panel/panel.h"
#include "commands/components/components.h"
#include "commands/objects.h"
#include "commands/tools/relief3d/model_measures.h"
#include "commands/tools/tool_forms.h"
#include "document/units.h"
#include "panels/modeling/modeling.h"
#include "panels/modeling/modeling_forms.h"
#include "panels/page_tiles.h"
#include "panels/panels.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// What a tile shows and the key its click leads to; the two tables below hand that key on in
// different ways.
struct ComponentTile {
  std::string_view label;
  Icon icon;
  std::string_view tooltip;
  FeatureKey form;  // fkNone: the command is not built yet
};

constexpr ComponentTile kCreateComponentTiles[] = {
    {"Create\nShape", icShape, "Shape from vectors", fkCreateShape},
    {"Import\nModel", icImport, "Import STL / OBJ", fkImportMesh},
    {"Two Rail\nSweep", icSweep, "Sweep a cross section between two rails", fkSweep},
    {"Extrude", icExtrude, "Extrude a cross section along a curve", fkExtrude},
    {"From\nImage", icTexture, "Component from the selected image", fkBitmapComponent},
};

// Tilt and Fade carry the same key, and transformComponents tells them apart by the icon, so
// icTilt must stay with the Tilt entry alone.
constexpr ComponentTile kComponentTransformTiles[] = {
    {"Size", icScale, "Width, depth and height of the selection", fkCompSize},
    {"Move", icMove, "Move the selection by an offset", fkCompMove},
    {"Align", icAlign, "Align to the material or to the object selected last", fkCompAlign},
    {"Rotate", icRotate, "Rotate by any angle", fkCompRotate},
    {"Mirror", icMirrorH, "Flip the selection to make a mirror image", fkCompMirror},
    {"Smooth", icSmooth, "Smooth the selected components, with a live preview", fkSmoothComponents},
    {"Reduce\nHeight", icReduceHeight,
     "Lower the selected components but keep their details, with a live preview", fkReduceHeight},
    {"Tilt", icTilt,
     "Sink the selected components from a start point to an end point, with a live preview",
     fkTiltFade},
    {"Fade", icFade,
     "Flatten the selected components from a start point to an end point, with a live preview",
     fkTiltFade},
};

// Id 0 means no component. The order of the tests matters, as the relief must be known to exist
// before it is searched; an id whose component is gone gives false.
bool hasComponent(const AppState& app, std::int64_t id) {
  return id != 0 && app.relief && findComponent(*app.relief, id) != nullptr;
}

void createComponents(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "Create Components", "modeltools", icShape, true)) return;
  // Taken before the tiles, which may change it. The whole page gives way to an open Sculpt tool,
  // so the tile can be seen as active just when this section is drawn on its own.
  const FeatureKey form = app.dock.activeFeature;
  beginTileRow(ui);
  for (const ComponentTile& tile : kCreateComponentTiles)
    if (toolTile(ui, tile.icon, tile.label, tile.tooltip)) openModelingForm(app, tile.form);
  if (toolTile(ui, icSculpt, "Sculpt", "Sculpt the selected component in the 3D view",
               form == fkSculpt))
    openModelingForm(app, fkSculpt);
  if (toolTile(ui, icRope, "Rope", "Lay a rope along curves, with over and under crossings"))
    openModelingForm(app, fkRope);
  if (toolTile(ui, icTabs, "Tabs", "Tabs that hold the 3D part to the board while it is cut free"))
    openModelingForm(app, fkModelTabs);
  endTileRow(ui);
}

void componentTreeSection(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "Component Tree", "components", icComponent, true)) return;
  // The active sheet counts from 0, a component's sheet from 1, with 0 belonging to whichever
  // sheet is active: on active sheet 0, components with sheet 0 or 1 count as here. Those on other
  // sheets still set any, which brings the hint about selecting several.
  const std::int64_t sheet = app.doc->activeSheet + 1;
  bool any = false, anyHere = false;
  if (app.relief)
    for (const ComponentRef& c : allComponents(*app.relief)) {
      any = true;
      anyHere = anyHere || c->sheet == 0 || c->sheet == sheet;
    }
  if (!anyHere)
    paragraph(ui,
              "No components yet. Create a shape from vectors, import a model or make one from "
              "an image.",
              false, 0, {});
  // Drawing the tree fills this record with the rows drawn and a wish to delete, which the steps
  // below act on.
  ComponentTreeContext tree{&app, &ui, 0, {}, {}};
  if (app.relief) componentTree(app.relief->components, 0, 0, tree);
  // Needs the rows of this frame, so it has to follow componentTree.
  componentReorderDrag(app, tree.rows);
  // The delete waits until the walk through the components is over, since removing one during it
  // would change the list being walked. The id is looked up at this point, and one that is no
  // longer found is passed over.
  if (tree.deleteRequest != 0)
    if (const ComponentRef c = findComponent(*app.relief, tree.deleteRequest))
      deleteComponent(app, c);
  if (any) {
    space(ui, 2 * ui.scale);
    label(ui, "Shift-click, or turn on Add to selection on the toolbar, to select several.", 0, 0,
          true, false, {});
  }
  if (!hasComponent(app, app.componentSelection.primary)) fitModelNotice(app);
  space(ui, 4 * ui.scale);
}

void transformComponents(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "Transform Components", "comptransform", icMove, false)) return;
  beginTileRow(ui);
  for (const ComponentTile& tile : kComponentTransformTiles) {
    if (!toolTile(ui, tile.icon, tile.label, tile.tooltip)) continue;
    // The live tools open through their commands, which give the first-use defaults.
    if (tile.form == fkSmoothComponents)
      openSmoothComponents(app);
    else if (tile.form == fkReduceHeight)
      openReduceHeight(app);
    else if (tile.form == fkTiltFade)
      openFadeTilt(app, tile.icon == icTilt);
    else
      app.dock.activeFeature = tile.form;
  }
  endTileRow(ui);
}

void organiseComponents(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "Organise Components", "comporganise", icGroup, false)) return;
  beginTileRow(ui);
  if (toolTile(ui, icGroup, "Group", "Group the selected components (sub-components)"))
    groupComponents(app);
  if (toolTile(ui, icUngroup, "Ungroup", "Dissolve the selected group")) ungroupComponents(app);
  if (toolTile(ui, icComponent, "Bake",
               "Bake the selection into one component (needed to sculpt a group)"))
    bakeComponents(app);
  if (toolTile(ui, icDelete, "Delete", "Delete the selected components")) {
    if (selectedComponentIds(app).empty())
      showStatus(app, "Nothing selected");
    else
      deleteSelectedComponents(app, false);
  }
  if (toolTile(ui, icOffset, "Boundary\nVectors", "Closed vectors around the selected components"))
    componentBoundary(app);
  // Unlike its neighbours this tile changes nothing by itself: it makes the cut tool active.
  if (toolTile(ui, icCut, "Cut by\nVectors",
               "Split the selected component with the selected closed vectors"))
    app.dock.activeFeature = fkCompCut;
  if (toolTile(ui, icExport, "Export", "Export the selected components as an STL or OBJ mesh"))
    exportComponentMesh(app);
  if (toolTile(ui, icClipart, "Export\nClipart",
               "Save the selected components into the clipart library"))
    exportAsClipart(app, false);
  endTileRow(ui);
}

// The component Component Properties shows: the one it showed last for one more frame after the
// current component changes, so that its fields commit to the component they belong to.
std::int64_t propertiesComponent(AppState& app) {
  // A reference into the application state, so the assignment below is remembered for the next
  // frame.
  std::int64_t& shown = app.sidePages.propsComponentId;
  const std::int64_t current =
      hasComponent(app, app.componentSelection.primary) ? app.componentSelection.primary : 0;
  // When the selection goes from 7 to 9, this frame still returns 7 and stores 9, and the next
  // returns 9. If 7 has been deleted, 9 is returned at once; if the selection is cleared, 7 gets
  // its last frame and then 0 follows.
  const std::int64_t chosen = hasComponent(app, shown) && shown != current ? shown : current;
  const std::string& filter = app.dock.soloSection;
  // The step to the new component is made just in a frame that includes the properties section.
  // Otherwise a frame for another section would use up the old component's last turn before its
  // fields could commit.
  if (filter.empty() || filter == "compprops") {
    // The new component's turn comes in the next frame, which has to be asked for because no
    // further input need follow.
    if (current != chosen) app.redrawRequest = true;
    shown = current;
  }
  return chosen;
}

void modelSection(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "Model", "modelpos", icMaterial, true)) return;
  Relief* relief = app.relief.get();
  const std::int64_t w = relief ? relief->width : 0, h = relief ? relief->height : 0;
  const std::string grid = std::to_string(w) + " x " + std::to_string(h);
  // Written over in place each frame, so a steady frame allocates nothing here.
  thread_local std::string text;
  // A missing relief gives NaN as well as one without components, so after the early return below
  // the relief can be used without another test.
  double plane = relief && !allComponents(*relief).empty()
                     ? currentPlaneHeight(app)
                     : std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(plane)) {
    text.assign("The first component sets the zero plane that every component stands on; grid ");
    text += grid;
    text += '.';
    paragraph(ui, text, false, 0, {});
    space(ui, 4 * ui.scale);
    return;
  }
  // Refreshed before the composed grid is read, so that the range below comes after any update;
  // with no composed grid the range is 0 to 0.
  refreshRelief(*relief);
  const auto [lowest, highest] =
      relief->composed ? gridValueRange(*relief->composed) : std::pair<double, double>{0, 0};
  // An entry that is not finite or leaves the plane where it was is ignored, so it adds no undo
  // step.
  if (lengthField(app, "Zero plane", plane, -1000, 1000, 3, 110 * ui.scale) &&
      std::isfinite(plane) && std::abs(plane - currentPlaneHeight(app)) >= 1e-12) {
    // The undo step is pushed before the plane moves, as it has to hold the state from before the
    // change.
    pushModelUndo(app, "Zero plane", false, false, app.doc->job.doubleSided);
    setModelingPlane(app, plane, true);
  }
  const double third = std::max(0.0, (availableWidth(ui) - 2 * gapPx(ui)) / 3);
  row(ui, rowPx(ui), {third, third, third});
  if (button(ui, "At top")) placeModelInMaterial(app, 2, 0);
  if (button(ui, "Centre Z")) placeModelInMaterial(app, 1, 0);
  if (button(ui, "At bottom")) placeModelInMaterial(app, 0, 0);
  endRow(ui);
  const JobSetup& job = app.doc->job;
  const auto length = [&](double mm) { return formatLength(job, mm, 2); };
  // Read again because the field or a button above may have moved the plane in this frame.
  const double depth = currentPlaneHeight(app);
  text.assign("Every component stands on the zero plane, ");
  text += length(depth);
  text += " below the surface";
  if (job.doubleSided) {
    text += " (";
    // Depths count down from the surface, so taking them from the thickness gives the distance
    // from the other side: with 18 thick and a plane at 5 this shows 13. The model's bottom below
    // is turned round in the same way.
    text += length(job.thickness - depth);
    text += " above the other side's)";
  }
  text += ". The model's top is ";
  text += length(modelTopGap(app));
  text += " below the surface, its bottom ";
  text += length(job.thickness - modelBottomDepth(app));
  text += " above the bottom of the material; composite height ";
  text += length(highest - lowest);
  text += ", grid ";
  text += grid;
  text += '.';
  paragraph(ui, text, false, 0, {});
  space(ui, 4 * ui.scale);
}

}  // namespace

void fitModelNotice(AppState& app) {
  if (!app.ui) return;
  // An empty warning means there is nothing to report, and neither text nor link is drawn.
  const std::string warning = modelFitWarning(app);
  if (warning.empty()) return;
  // A '#' target shows its text as the link's hover text.
  const std::string target = "#Lower the model until it fits, keeping its details";
  // The link's target comes back when it is clicked, so the comparison is true in that frame and
  // opens the fitting tool.
  if (iconParagraph(*app.ui, warning + " Fit the model to the material.", icWarning,
                    {TextLink{"Fit the model", target}}) == target)
    beginFitModel(app);
}

void modelingPage(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  // Runs ahead of the early returns too, so the relief is brought up to date even in frames where
  // a tool's form has the page.
  syncRelief(app);
  // Only the whole page gives way to an open tool; a section asked for by name is drawn
  // regardless.
  if (app.dock.soloSection.empty()) {
    const FeatureKey form = app.dock.activeFeature;
    for (const FeatureKey own :
         {fkCreateShape, fkImportMesh, fkSweep, fkExtrude, fkBitmapComponent, fkSculpt, fkRope})
      if (form == own) return;
    if (componentToolForms(app) || drawingToolForm(app)) return;
  }
  createComponents(app, ui);
  componentTreeSection(app, ui);
  transformComponents(app, ui);
  organiseComponents(app, ui);
  // Called after the tree, which may have changed the selection, and outside the header's test, so
  // the remembered component moves on even while the section is closed. A result other than 0 was
  // found in the relief, which is why the relief is used below without a test.
  const std::int64_t shown = propertiesComponent(app);
  if (shown != 0 && sectionHeader(app, "Component Properties", "compprops", icComponent, true)) {
    if (const ComponentRef c = findComponent(*app.relief, shown)) componentPropertiesPanel(app, *c);
    space(ui, 4 * ui.scale);
  }
  modelSection(app, ui);
}

}  // namespace torlen
