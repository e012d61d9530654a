/*
 * Draws the side panel forms for tabs, ropes and sculpting, and applies what the user changes in
 * them. Each form is built anew for every frame: it reads its state from AppState, draws the
 * fields over it, acts on the buttons and ends with the footer, whose close button leaves the
 * tool. The tabs form edits the document, so it works on copies and pushes an undo step before
 * writing them back. The rope and sculpt forms write their settings straight into the tool state
 * and leave changes to the model to the commands they call.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/components/build/build.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/markers/markers.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "document/units.h"
#include "panels/form_frame.h"
#include "panels/modeling/modeling_forms.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// ---- Tabs ----

void addPartsOf(const Component& c, std::vector<std::int64_t>& parts) {
  // Part 0 means the component has no part of its own. The search keeps each id once, since
  // several components can share a part.
  if (c.part != 0 && std::find(parts.begin(), parts.end(), c.part) == parts.end())
    parts.push_back(c.part);
  // Groups are walked to any depth, and each child pointer is followed without a null test, so
  // children must be set.
  for (const ComponentRef& child : c.children) addPartsOf(*child, parts);
}

// The parts the form works on: those of the selected components (their members included), or
// every part of the active sheet without a selection.
std::vector<std::int64_t> partsInScope(AppState& app, const std::vector<std::int64_t>& selected) {
  std::vector<std::int64_t> parts;
  if (!app.relief) return parts;
  if (!selected.empty()) {
    // Ids that no longer name a component are skipped. The sheet is not checked here; tabInScope
    // does that for each tab.
    for (const std::int64_t id : selected)
      if (const ComponentRef c = findComponent(*app.relief, id)) addPartsOf(*c, parts);
    return parts;
  }
  // Components count sheets from 1 and use 0 for every sheet, while activeSheet counts from 0.
  // With activeSheet 0, components on sheet 0 or 1 are taken.
  const std::int64_t sheet = app.doc->activeSheet + 1;
  for (const ComponentRef& c : allComponents(*app.relief))
    if (c->sheet == 0 || c->sheet == sheet) addPartsOf(*c, parts);
  return parts;
}

// Unlike a component's sheet, the tab's sheet is compared with activeSheet without adding 1. With
// an empty parts list no tab is in scope.
bool tabInScope(const AppState& app, const ModelTab& tab, const std::vector<std::int64_t>& parts) {
  return tab.sheet == app.doc->activeSheet &&
         std::find(parts.begin(), parts.end(), tab.part) != parts.end();
}

// Absorbs rounding from the fields, so that merely drawing the form does not count as an edit and
// push an undo step.
bool differs(double a, double b) { return std::abs(a - b) > 1e-12; }

// The size fields over the working tab; true when one of them changed.
bool tabSizeFields(AppState& app, ModelTab& tab, bool picked) {
  UiContext& ui = *app.ui;
  const double column = 110 * ui.scale;
  const ModelTab before = tab;
  double width = tab.width;
  lengthField(app, "Tab width", width, 0.5, 1000, 2, column);
  // A length of 0 or less stands for a tab that runs to the material's edge. Its field is then
  // disabled and shows the measured length for a picked tab, or 20 when there is no tab to
  // measure.
  const bool toEdge = tab.length <= 0;
  double length = toEdge ? (picked ? modelTabLength(app, tab) : 20.0) : tab.length;
  // The field accepts 0, but a typed 0 is raised to 0.5; stored as it is, it would switch the tab
  // to edge mode. Only the tick box below does that.
  if (lengthField(app, "Tab length", length, 0, 10000, 2, column, toEdge) && !toEdge)
    tab.length = std::max(length, 0.5);
  bool edge = toEdge;
  // Clearing the tick box needs a positive length to leave edge mode, so the tab starts again at
  // 20.
  if (tickBox(ui, "To the material's edge", edge)) tab.length = edge ? 0 : 20;
  double inward = tab.inward;
  lengthField(app, "Into the part", inward, 0, 100, 2, column);
  // The field shows the thickness in effect, which can differ from the stored one.
  double thickness = modelTabThickness(app, tab);
  lengthField(app, "Tab thickness", thickness, 0.1, 1000, 2, column);
  tab.width = width;
  tab.inward = inward;
  // Stored only when the user changes the shown value. Writing it back every time would turn a
  // thickness that is worked out into a fixed one.
  if (differs(thickness, modelTabThickness(app, before))) tab.thickness = thickness;
  return differs(tab.width, before.width) || differs(tab.length, before.length) ||
         differs(tab.inward, before.inward) || differs(tab.thickness, before.thickness);
}

void removeTabsInScope(AppState& app, const std::vector<std::int64_t>& parts) {
  pushUndo(*app.doc, "Remove tabs");
  std::vector<ModelTab>& tabs = app.doc->modelTabs;
  std::erase_if(tabs, [&](const ModelTab& t) { return tabInScope(app, t, parts); });
  // Erasing shifts the indexes of the tabs that remain, so the old pick could point at a different
  // tab.
  app.componentSelection.selectedModelTab = -1;
  markDocumentChanged(app);
}

// Gives an empty string when nothing is selected and the sheet has no parts, which makes the form
// leave the line out. Components with the same name are listed once: two named Wing and one named
// Body give "Tabs on Wing, Body."
std::string scopeLine(AppState& app, const std::vector<std::int64_t>& selected, bool anyParts) {
  if (selected.empty())
    return anyParts ? "Tabs on every part on this sheet. Select a part first to work on its tabs "
                      "alone."
                    : "";
  std::vector<std::string> names;
  for (const std::int64_t id : selected) {
    const ComponentRef c = app.relief ? findComponent(*app.relief, id) : nullptr;
    if (c && std::find(names.begin(), names.end(), c->name) == names.end())
      names.push_back(c->name);
  }
  std::string line = "Tabs on ";
  for (std::size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "") + names[i];
  return line + ".";
}

// ---- Rope ----

void ropeCombo(UiContext& ui, std::string_view label, std::uint8_t value,
               const std::vector<std::string>& items, double column, std::uint8_t& out) {
  // The combo works on a 64-bit index, so the byte is widened first and written to out only after
  // a change. Callers cast the result straight to their enum, so the order of items must match the
  // order of the enum's values.
  std::int64_t v = value;
  if (comboRow(ui, label, v, items, static_cast<int>(items.size()), column))
    out = static_cast<std::uint8_t>(v);
}

std::string crossingLine(const std::vector<RopeCrossing>& crossings) {
  const std::size_t n = crossings.size();
  const auto k = std::count_if(crossings.begin(), crossings.end(),
                               [](const RopeCrossing& c) { return c.picked; });
  std::string line = "  " + std::to_string(n) + (n == 1 ? " crossing" : " crossings");
  // With three crossings of which one was picked, the line reads "3 crossings (1 switched by
  // hand)" after its indent.
  if (k > 0) line += " (" + std::to_string(k) + " switched by hand)";
  return line;
}

// ---- Sculpting ----

// The one selected component that is not a group; none otherwise.
ComponentRef sculptTarget(AppState& app, const std::vector<std::int64_t>& selected) {
  if (selected.size() != 1 || !app.relief) return nullptr;
  ComponentRef c = findComponent(*app.relief, selected[0]);
  return c && !hasChildren(*c) ? c : nullptr;
}

bool anyClosedSelected(AppState& app) {
  for (const Path& p : selectedPaths(*app.doc))
    if (p.closed) return true;
  return false;
}

}  // namespace

void modelTabsForm(AppState& app) {
  UiContext& ui = *app.ui;
  Document& doc = *app.doc;
  formHeader(app, "Tabs",
             "Short bridges from a part's edge into the board that hold it while it is cut free. "
             "The toolpaths that keep them (3D Roughing, 3D Finishing, Profile and Pocket) are "
             "lifted over them.");
  // The selection and the parts it covers are worked out afresh each frame, and decide which tabs
  // are counted, resized and removed below.
  const std::vector<std::int64_t> selected = selectedComponentIds(app);
  const std::vector<std::int64_t> parts = partsInScope(app, selected);
  std::int64_t inScope = 0;
  for (const ModelTab& t : doc.modelTabs) inScope += tabInScope(app, t, parts) ? 1 : 0;
  // This is a reference into the shared selection state, so clearing it here also clears the pick
  // for the rest of the program.
  std::int64_t& picked = app.componentSelection.selectedModelTab;
  // The pick can outlive its tab or fall out of scope when the selection or sheet changes. The
  // size test comes first because the second test indexes the list.
  if (picked >= static_cast<std::int64_t>(doc.modelTabs.size()) ||
      (picked >= 0 && !tabInScope(app, doc.modelTabs[static_cast<std::size_t>(picked)], parts)))
    picked = -1;
  const std::string scope = scopeLine(app, selected, !parts.empty());
  if (!scope.empty()) paragraph(ui, scope, true, 0, {});
  if (picked >= 0) {
    row(ui, rowPx(ui), {-1, 100 * ui.scale});
    label(ui, "Tab " + std::to_string(picked + 1) + " (picked)", 0, 0, false, false, {});
    if (button(ui, "Delete tab")) deleteModelTab(app, picked);
    endRow(ui);
    // After a deletion the index may lie past the end. Once the pick is gone the form stops for
    // this frame, with its row already closed, rather than switching to the default fields halfway
    // down.
    if (picked >= static_cast<std::int64_t>(doc.modelTabs.size())) picked = -1;
    if (picked < 0) return;
  }
  if (picked < 0) {
    // Without a pick the fields edit the document's default size. A change also goes to every tab
    // in scope, so existing tabs follow the defaults.
    ModelTab working;
    working.width = doc.tabWidth;
    working.inward = doc.tabInward;
    working.length = doc.tabLength;
    working.thickness = doc.tabThickness;
    const bool changed = tabSizeFields(app, working, false);
    paragraph(ui,
              doc.job.doubleSided ? "Centred on the part's base plane: each side leaves half the "
                                    "thickness."
                                  : "Standing up from the bottom of the material.",
              true, 0, {});
    if (changed) {
      pushUndo(doc, "Tab size");
      // Kept before the default is overwritten, because the loop below compares the new thickness
      // with it.
      const double oldThickness = doc.tabThickness;
      doc.tabWidth = working.width;
      doc.tabInward = working.inward;
      doc.tabLength = working.length;
      doc.tabThickness = working.thickness;
      for (ModelTab& t : doc.modelTabs) {
        if (!tabInScope(app, t, parts)) continue;
        t.width = working.width;
        t.inward = working.inward;
        t.length = working.length;
        // Tabs without a thickness of their own stay that way. When the default goes from 3 to 4,
        // a tab stored with 2 becomes 4 and one stored with 0 stays at 0; a change of width alone
        // touches neither thickness.
        if (t.thickness > 0 && differs(working.thickness, oldThickness))
          t.thickness = working.thickness;
      }
      markDocumentChanged(app);
    }
    double count = static_cast<double>(app.modelingForms.tabCount);
    if (numberRow(ui, "Number of tabs", count, 1, 100, 1, 0, {}, 110 * ui.scale))
      app.modelingForms.tabCount = std::llround(count);
    // In a very narrow panel the gap can exceed the space available, and the cell width must not
    // go negative.
    const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
    row(ui, rowPx(ui), {half, half});
    if (button(ui, "Place tabs", bkPrimary)) placeModelTabs(app, app.modelingForms.tabCount);
    if (button(ui, "Remove all", bkNormal, icNone, 0, inScope == 0)) removeTabsInScope(app, parts);
    endRow(ui);
    if (!parts.empty())
      paragraph(ui,
                std::to_string(inScope) +
                    " tab(s). Click a part's edge to add one, drag a tab along the edge to move "
                    "it, right-click a tab to remove it. Click a tab to pick it: it gets a "
                    "component's handles (the squares size it, the round ones turn it, in the 3D "
                    "view the pins set its top and bottom) and its own settings here.",
                true, 0, {});
    else
      iconParagraph(ui, "There is no 3D part yet. Import or create one first.", icWarning);
  } else {
    ModelTab& tab = doc.modelTabs[static_cast<std::size_t>(picked)];
    // Edits collect in this copy, so the undo step is pushed while the document still holds the
    // old tab, and several changes in one frame make one step.
    ModelTab working = tab;
    bool changed = tabSizeFields(app, working, true);
    double angle = working.angle;
    if (numberRow(ui, "Tab angle", angle, -89, 89, 5, 1, "°", 110 * ui.scale) &&
        differs(angle, working.angle)) {
      working.angle = angle;
      changed = true;
    }
    // A copy with its own top switched off tells which depth the tab would get by itself,
    // including size changes made in this frame.
    ModelTab automatic = working;
    automatic.hasTop = false;
    const double autoTop = modelTabDepth(app, automatic);
    bool own = working.hasTop;
    if (tickBox(ui, "Own top depth", own)) {
      working.hasTop = own;
      // The tab's own top starts at the depth it already had, so ticking the box does not move the
      // tab.
      if (own) working.top = autoTop;
      changed = true;
    }
    if (working.hasTop) {
      double top = working.top;
      if (lengthField(app, "Tab top", top, -1000, 10000, 2, 110 * ui.scale) &&
          differs(top, working.top)) {
        working.top = top;
        changed = true;
      }
    } else {
      paragraph(ui,
                "Top " + formatLength(doc.job, autoTop, 2) + " below the surface" +
                    (doc.job.doubleSided ? ", centred on the part's base plane."
                                         : ", up from the bottom of the material."),
                true, 0, {});
    }
    if (changed) {
      pushUndo(doc, "Tab size");
      tab = working;
      markDocumentChanged(app);
    }
    // Comes after the copy is written back, because the deletion can invalidate the reference to
    // the tab. The key is consumed so that the same press does not delete something else as well.
    if (deletePressed(ui)) {
      consumeDeleteKey(ui);
      deleteModelTab(app, picked);
    }
  }
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

void ropeForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const double column = 116 * s;
  SweepPicks& picks = app.sweepPicks;
  RopeParams& rope = picks.rope;
  formHeader(app, "Rope",
             "Lays a rope along one or more drive curves. Where the curves cross, one pass goes "
             "over and the other under.");
  curvePickList(app, "Drive curves", prDriveCurve, picks.driveCurves);
  pickNotes(app, {});
  // The enum fields are edited through byte copies and cast back after the combo, here and for the
  // twist and the crossings.
  std::uint8_t link = rope.link;
  ropeCombo(ui, "Link", link, {"Twisted strands", "Component", "Braided"}, column, link);
  rope.link = static_cast<RopeLink>(link);
  if (rope.link == rlComponent) {
    row(ui, rowPx(ui), {92 * s, 92 * s, -1});
    label(ui, "Link component", 0, 0, false, false, {});
    if (button(ui, "Use selection")) pickLinkComponent(app);
    const ComponentRef linked = linkComponent(app);
    label(ui, linked ? linked->name : std::string("(none)"), 0, 0, !linked, false, {});
    endRow(ui);
    paragraph(ui,
              "The component is repeated along the curve, its X along the rope and its Y across "
              "it, scaled to the rope width.",
              true, smallTextPx(ui) + 1, {});
  }
  lengthField(app, "Rope width", rope.width, 0.1, 1000, 3, column);
  tickBox(ui, "Round sharp corners", rope.roundCorners);
  if (rope.link == rlComponent) {
    lengthField(app, "Link spacing", rope.linkSpacing, -1000, 1000, 3, column);
  } else {
    lengthField(app, "Rope height", rope.height, 0.01, 1000, 3, column);
    const bool braided = rope.link == rlBraided;
    // A braid takes two or three strands. The clamp changes the stored value, so six twisted
    // strands become three and stay three after switching back.
    if (braided) rope.strands = std::clamp<std::int64_t>(rope.strands, 2, 3);
    double strands = static_cast<double>(rope.strands);
    if (numberRow(ui, "Strands", strands, braided ? 2 : 1, braided ? 3 : 12, 1, 0, {}, column))
      rope.strands = std::llround(strands);
    lengthField(app, "Lay length", rope.layLength, 0.1, 10000, 3, column);
    // The direction of twist is offered for twisted strands and for a braid of two, but not for a
    // braid of three. The strand count was updated just above, so the row reacts in the same
    // frame.
    if (!braided || rope.strands == 2) {
      std::uint8_t twist = rope.twist;
      ropeCombo(ui, "Twist", twist, {"Right hand (Z)", "Left hand (S)"}, column, twist);
      rope.twist = static_cast<RopeTwist>(twist);
    }
    if (!braided) numberRow(ui, "Groove depth", rope.grooveDepth, 0, 100, 5, 0, "%", column);
  }
  separator(ui);
  std::uint8_t crossings = rope.crossings;
  ropeCombo(ui, "Crossings", crossings,
            {"Alternate (knot)", "Later pass on top", "Earlier pass on top"}, column, crossings);
  rope.crossings = static_cast<CrossingMode>(crossings);
  numberRow(ui, "Crossing height", rope.crossingHeight, 0, 400, 10, 0, "%", column);
  // Asked for after the fields above, so the count and the state of the pick button follow the
  // settings just edited.
  const std::vector<RopeCrossing> found = ropeCrossings(app);
  label(ui, crossingLine(found), 0, 0, true, false, {});
  // The flag lives in the pointer state and stays set from frame to frame until Done is clicked.
  bool& picking = app.pointer.ropeCrossingPick;
  if (picking)
    paragraph(ui,
              "Click a crossing in the 2D view to swap which pass goes over. The bold stroke "
              "shows the pass on top.",
              true, 0, {});
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  if (picking) {
    // Done has no disabled state, so picking can be ended even when a changed curve leaves no
    // crossings.
    if (button(ui, "Done")) picking = false;
  } else if (button(ui, "Pick Crossings", bkNormal, icNone, 0, found.empty())) {
    picking = true;
    app.view.activeView = 0;
  }
  if (button(ui, "Reset Crossings", bkNormal, icNone, 0, rope.picks.empty())) rope.picks.clear();
  endRow(ui);
  separator(ui);
  lengthField(app, "Base height", rope.baseHeight, -1000, 1000, 3, column);
  const FormFooter footer = formFooter(app, "Apply", true, false);
  // The local variable rope hides the command of the same name, hence the namespace. Apply runs
  // before a close is handled and does not end the tool by itself.
  if (footer.actionClicked) torlen::rope(app);
  if (footer.closeClicked) endTool(app);
}

void sculptForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  SculptBrush& brush = app.modelingForms.brush;
  formHeader(app, "Sculpting",
             "Sculpts the selected component in the 3D view: left drag sculpts, Alt + left drag "
             "orbits about the point under the cursor, right drag pans.");
  const std::vector<std::int64_t> selected = selectedComponentIds(app);
  const ComponentRef target = sculptTarget(app, selected);
  if (target) {
    label(ui, "Sculpting: " + target->name, 0, 0, false, true, {});
    std::int64_t mode = brush.kind;
    const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
    bool changed = false;
    row(ui, rowPx(ui), {half, half});
    // The results are joined with |= because || would stop at the first change and leave the
    // remaining choices undrawn for that frame.
    changed |= choice(ui, "Smooth", mode, brushSmooth);
    changed |= choice(ui, "Smudge", mode, brushSmudge);
    endRow(ui);
    row(ui, rowPx(ui), {half, half});
    changed |= choice(ui, "Deposit", mode, brushDeposit);
    changed |= choice(ui, "Carve", mode, brushCarve);
    endRow(ui);
    row(ui, rowPx(ui), {half, half});
    changed |= choice(ui, "Flatten", mode, brushFlatten);
    label(ui, "", 0, 0, false, false, {});
    endRow(ui);
    // The choices share a 64-bit copy of the mode, which goes back to the brush only after a
    // click.
    if (changed) brush.kind = static_cast<BrushKind>(mode);
    if (brush.kind == brushSmudge)
      paragraph(ui,
                "Smudge drags the surface along with the stroke, like a thumb through clay: at "
                "full strength what is under the brush centre follows the cursor.",
                true, 0, {});
    lengthField(app, "Diameter", brush.diameter, 0.1, 1000, 3, 100 * s);
    numberRow(ui, "Strength", brush.strength, 1, 100, 10, 0, "%", 100 * s);
    label(ui, "Clip the stroke to the component", 0, 0, false, true, {});
    // The brush keeps these flags as numbers, while the tick boxes need bools; each is written
    // back only when its box changes.
    bool footprint = brush.keepInFootprint != 0, range = brush.keepInRange != 0;
    if (tickBox(ui, "Keep inside its footprint (X/Y)", footprint))
      brush.keepInFootprint = footprint ? 1 : 0;
    if (tickBox(ui, "Keep within its height range (Z)", range)) brush.keepInRange = range ? 1 : 0;
    paragraph(ui,
              "Each stroke is one undo step. Unclipped, material can be pushed beyond the "
              "component's footprint and above its top.",
              true, 0, {});
  } else if (selected.size() > 1) {
    iconParagraph(ui,
                  std::to_string(selected.size()) +
                      " components are selected. Sculpting works on a single component: bake "
                      "them into one first.",
                  icInfo);
    // Baking leads back to the brush settings once the selection is a single component without
    // children.
    if (button(ui, "Bake into one component")) bakeComponents(app);
  } else {
    // Reached with nothing selected, and also with a single group, which sculptTarget turns down
    // because it has children.
    iconParagraph(ui,
                  "Select the component to sculpt (Component Tree or 2D view). To sculpt the "
                  "whole model, make a component from it; to sculpt freely, start from a flat "
                  "plane.",
                  icInfo);
    // The button is the last operand, so it is not drawn at all without a component. The vector
    // button below is drawn in any case, but disabled without a closed path.
    if (app.relief && !allComponents(*app.relief).empty() &&
        button(ui, "Component from visible model"))
      componentFromVisibleModel(app);
    if (button(ui, "Flat plane from selected vectors", bkNormal, icNone, 0,
               !anyClosedSelected(app)))
      flatPlaneComponent(app, false);
    if (button(ui, "Flat plane from material")) flatPlaneComponent(app, true);
  }
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

}  // namespace torlen
