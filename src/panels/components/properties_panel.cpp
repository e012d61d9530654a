/*
 * Draws the properties of the active component and, for a multiple selection, the assembly view,
 * and turns the user's input into edits of the live relief. A frame enters through
 * componentPropertiesPanel, which looks the component up by id and then runs the name, size,
 * placement and direct edit blocks from top to bottom. Size, position and alignment go through
 * commands, while base height, combine mode, layer and order are written straight into the
 * component or the list inside editUnderStep. Typed sizes and the measured assembly size outlive a
 * frame in app.componentEdits, each guarded by a key string that says when they are stale.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/model_measures.h"
#include "document/stock.h"
#include "document/units.h"
#include "geometry/core/float_text.h"
#include "panels/components/components.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Differences of a height or gap this small are rounding, not a part that sticks out (mm).
constexpr double kStickOutTolerance = 0.02;
constexpr double kDiagramHeight = 106;  // px at UI scale 1

// The position in this list is cast straight to CombineMode in directEdits, so the order must
// follow the enum's values, and the count must match the 5 used there.
const std::vector<std::string>& combineNames() {
  static const std::vector<std::string> names = {"Add", "Subtract", "Merge High", "Merge Low",
                                                 "Multiply"};
  return names;
}

std::string panelLength(const AppState& app, double mm) {
  return formatLength(app.doc->job, mm, 2);
}

// Only the top list is searched, so a component inside a group gives -1; directEdits uses that to
// disable both reorder buttons.
std::int64_t topLevelIndex(const Relief& relief, std::int64_t id) {
  for (std::size_t i = 0; i < relief.components.size(); ++i)
    if (relief.components[i]->id == id) return static_cast<std::int64_t>(i);
  return -1;
}

// A direct edit of the component under its own undo step. The relief is composed at once, so a
// grid the composition refuses is caught here: the relief goes back to the step, which is
// dropped (for a merged edit, the step of its run), and the status line says why.
template <class Edit>
void editUnderStep(AppState& app, std::string_view label, bool merge, bool bothSides, Edit edit) {
  // The undo list is looked at before and after the push, because the push reports nothing itself
  // and a merged edit may add no step.
  std::vector<ModelUndoStep>& steps = app.reliefUndo.modelUndo;
  const std::uint64_t before = steps.empty() ? 0 : steps.back().stamp;
  const std::size_t countBefore = steps.size();
  pushModelUndo(app, label, merge, false, bothSides);
  // A changed count or a changed stamp on the last step means that a step was pushed. The stamp
  // also catches a push that leaves the count as it was.
  const bool pushed =
      !steps.empty() && (steps.size() != countBefore || steps.back().stamp != before);
  try {
    edit();
    // Marking comes before composing, and both stay inside the try block, so that a refused grid
    // throws here and not later while the view is drawn. The document counts as changed only once
    // this has succeeded.
    markReliefChanged(app);
    if (app.relief) refreshRelief(*app.relief);
    app.doc->changed = true;
  } catch (const std::exception& error) {
    const std::string message = error.what();
    // A merged edit recorded nothing of its own: the step of its run holds the relief before it.
    const bool merged = merge && !steps.empty() && steps.back().label == label;
    // With neither a pushed step nor a matching run on top, the last step belongs to some other
    // edit, and restoring it would undo work that has nothing to do with this failure.
    if (pushed || merged) {
      // The step is copied because pop_back destroys the element, and it leaves the list before it
      // is applied, so the failed edit can't be undone a second time.
      const ModelUndoStep step = steps.back();
      steps.pop_back();
      try {
        applyModelStep(app, step);
      } catch (const std::exception&) {
        // The step's components are back but do not compose either (the relief was refused
        // before this edit); it stays marked for composing, and the first reason is reported.
        markReliefChanged(app);
      }
    }
    showStatus(app, "Component failed: " + message);
  }
}

// Twenty characters hold any 64-bit number with its sign, so the buffer can't run out. The
// trailing comma keeps neighbours apart: 1 and 23 give "1,23,", while 12 and 3 give "12,3,".
void appendNumber(std::string& key, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  key.append(digits, end);
  key.push_back(',');
}

// Negative or not a number as 0; changes under 1e-9 are ignored.
bool setComponentBaseHeight(Component& c, double value) {
  if (!(value > 0)) value = 0;
  if (std::fabs(value - c.baseHeight) < 1e-9) return false;
  c.baseHeight = value;
  return true;
}

// The column fits the widest of these labels plus some padding, takes at least 40 % of the panel
// and stops at 138 px at scale 1. At scale 1 in a 300 px panel, a widest label of 70 px gives 82,
// raised to 120. In a 400 px panel the 40 % would be 160, and the upper limit wins with 138, which
// is why the minimum is taken last.
double labelColumnWidth(UiContext& ui) {
  double widest = 0;
  for (const char* text :
       {"Name", "Width (X)", "Depth (Y)", "Height (Z)", "Combine", "Base height", "Layer"})
    widest = std::max(widest, textWidth(ui, text, textPx(ui), false));
  const double lower = 0.4 * availableWidth(ui), upper = 138 * ui.scale;
  return std::min(std::max(widest + 12 * ui.scale, lower), upper);
}

// The text field works on a copy of the name, so the component keeps its old name until
// renameComponent runs. Pressing Enter on an unchanged name does nothing.
void nameRow(AppState& app, UiContext& ui, const ComponentRef& ref, double labelWidth) {
  row(ui, rowPx(ui), {labelWidth, -1});
  label(ui, "Name", 0, 0, false, false, {});
  std::string name = ref->name;
  const TextFieldResult result = textInput(ui, "compname", name);
  endRow(ui);
  if ((result == tfChanged || result == tfEnter) && name != ref->name)
    renameComponent(app, ref, name);
}

// At most one notice is shown, and the order decides which: a two-sided part says so even inside a
// group, and the plain side note is left for double-sided jobs where neither applies.
void noticeLine(AppState& app, UiContext& ui, bool twin, bool grouped) {
  if (twin) {
    paragraph(ui,
              std::string("Two-sided part / ") +
                  (app.doc->activeSide == 1 ? "Bottom side" : "Top side") +
                  ". Both halves move and resize together.",
              true, 0, {});
  } else if (grouped) {
    paragraph(ui, "Inside a group. Select the group to place the complete assembly in stock.", true,
              0, {});
  } else if (app.doc->job.doubleSided) {
    label(ui, "This side only", 0, 0, true, false, {});
  }
}

// The part's place in the material: returns false when "Other side" was clicked, which ends the
// panel for this frame.
bool placementBlock(AppState& app, UiContext& ui, Component& c, bool twin, const Rect& footprint) {
  Relief& relief = *app.relief;
  space(ui, 3 * ui.scale);
  componentDepthDiagram(app, c, nextRect(ui, kDiagramHeight * ui.scale, 0));
  const ComponentZRange z = componentZRange(relief, c);
  paragraph(ui,
            "It stands on the model's zero plane, " + panelLength(app, c.topGap + z.span) +
                " below this face (Modeling > Model).",
            true, 0, {});
  // Two buttons share the row with one gap between them; the lower limit of 0 keeps a very narrow
  // panel from asking for negative widths.
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  if (button(ui, "Centre XY")) alignComponents(app, {c.id}, 4, stockRect(app.doc->job), false, 0);
  if (twin) {
    if (button(ui, "Other side")) {
      // The row has to be closed before the early return, or the widgets drawn after it would
      // still be laid out inside it.
      endRow(ui);
      setActiveSide(app, 1 - app.doc->activeSide);
      return false;
    }
  } else if (button(ui, "Size / position")) {
    app.dock.activeFeature = fkCompSize;
  }
  endRow(ui);
  // The part takes up depths g to g + h below the face, in a blank t thick. With t = 18 and g = 3,
  // a height of 15.01 overshoots the back by 0.01 and passes as rounding, while 15.5 overshoots by
  // 0.5 and brings the warning. A gap below -0.02 means that it rises above the face.
  const double h = componentHeights(app, c), g = c.topGap, t = app.doc->job.thickness;
  if (g < -kStickOutTolerance || t - g - h < -kStickOutTolerance) {
    iconParagraph(ui,
                  "Part extends outside the stock. Red regions cannot be machined from this "
                  "blank.",
                  icWarning);
    if (button(ui, "Fit Model to Material")) beginFitModel(app);
  }
  // An empty footprint has its maximum below its minimum and is skipped. Otherwise an overhang of
  // up to one relief cell is accepted on each edge, so with 0.5 mm cells the warning starts beyond
  // 0.5 mm.
  if (footprint.maxX >= footprint.minX && footprint.maxY >= footprint.minY) {
    const Rect s = stockRect(app.doc->job);
    const double cell = relief.cell;
    if (footprint.minX < s.minX - cell || footprint.maxX > s.maxX + cell ||
        footprint.minY < s.minY - cell || footprint.maxY > s.maxY + cell)
      iconParagraph(ui, "The footprint extends beyond the stock. Move or resize this part.",
                    icWarning);
  }
  return true;
}

void directEdits(AppState& app, UiContext& ui, const ComponentRef& ref, bool twin,
                 double labelWidth) {
  Component& c = *ref;
  // The field edits a copy, so the component still holds its old height when editUnderStep records
  // the undo step.
  double base = c.baseHeight;
  if (lengthField(app, "Base height", base, 0, 100000, 3, labelWidth) &&
      std::fabs(base - c.baseHeight) >= 1e-9) {
    // The id is part of the label because merging goes by label: repeated changes to one component
    // can share a step, while the next component starts its own.
    editUnderStep(app, "Component base " + std::to_string(c.id), true, twin, [&] {
      setComponentBaseHeight(c, base);
      applyToTwinComponents(app, {c.id}, "", 0, 1.0, 1.0);
    });
  }
  std::int64_t mode = c.mode;
  // The range is checked before the cast, so a combo result outside the five names can't reach the
  // component.
  if (comboRow(ui, "Combine", mode, combineNames(), 5, labelWidth) && mode != c.mode && mode >= 0 &&
      mode < 5)
    editUnderStep(app, "Combine mode", false, false,
                  [&] { c.mode = static_cast<CombineMode>(mode); });
  std::vector<std::string> layers;
  std::int64_t layer = 0;
  for (std::size_t i = 0; i < app.doc->layers.size(); ++i) {
    layers.push_back(app.doc->layers[i]->name);
    if (app.doc->layers[i]->id == c.layerId) layer = static_cast<std::int64_t>(i);
  }
  const std::int64_t shownLayer = layer;
  if (comboRow(ui, "Layer", layer, layers, static_cast<int>(layers.size()), labelWidth) &&
      layer != shownLayer && layer >= 0 && layer < static_cast<std::int64_t>(layers.size())) {
    const std::int64_t id = app.doc->layers[static_cast<std::size_t>(layer)]->id;
    // The step covers both sides when there is a twin, since the edit writes the twin's layer as
    // well. The layers are synced last, after both ids are set.
    editUnderStep(app, "Component layer", false, twin, [&] {
      c.layerId = id;
      if (twin)
        if (const LinkedComponent other = linkedComponent(app, c); other.twin)
          other.twin->layerId = id;
      syncComponentLayers(app);
    });
  }
  // With three components, index 0 disables "Move up" and index 2 disables "Move down". Inside a
  // group the index is -1 and both are disabled; the swap below relies on this, as it does no
  // range check of its own.
  const std::int64_t i = topLevelIndex(*app.relief, c.id);
  const std::int64_t last = static_cast<std::int64_t>(app.relief->components.size()) - 1;
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  const bool up = button(ui, "Move up", bkNormal, icNone, 0, i < 1);
  const bool down = button(ui, "Move down", bkNormal, icNone, 0, i < 0 || i >= last);
  endRow(ui);
  if (up || down) {
    std::vector<ComponentRef>& list = app.relief->components;
    const std::int64_t j = up ? i - 1 : i + 1;
    editUnderStep(app, "Reorder components", false, false, [&] {
      std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
    });
  }
}

}  // namespace

void componentPropertiesPanel(AppState& app, Component& component) {
  if (!app.ui || !app.doc || !app.relief) return;
  UiContext& ui = *app.ui;
  // The component is fetched again by id, so the rest of the panel works on the one in the live
  // relief; if the id is no longer there, nothing is drawn.
  const ComponentRef ref = findComponent(*app.relief, component.id);
  if (!ref) return;
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  if (ids.size() > 1 && component.id == app.componentSelection.primary) {
    assemblyPanel(app, ids);
    return;
  }
  Component& c = *ref;
  const double labelWidth = labelColumnWidth(ui);
  // The widget ids below are scoped by the component's id, so fields with the same name on two
  // components don't share their state. Each exit after this line needs its own popId.
  pushIdNum(ui, c.id);
  nameRow(app, ui, ref, labelWidth);
  const bool twin = linkedComponent(app, c).twin != nullptr;
  const bool grouped = findParent(*app.relief, c.id) != nullptr;
  // Placement in the stock is offered just for a raising component at the top level; a grouped one
  // is placed through its group, as the notice says.
  const bool placeable = isRaisingMode(c) && !grouped;
  noticeLine(app, ui, twin, grouped);
  const Rect footprint = componentFootprint(app, c);
  if (footprint.maxX >= footprint.minX && footprint.maxY >= footprint.minY)
    label(ui,
          "Footprint: " + panelLength(app, footprint.maxX - footprint.minX) + " x " +
              panelLength(app, footprint.maxY - footprint.minY),
          0, 0, true, false, {});
  componentSizeSection(app, c, labelWidth);
  if (placeable && !placementBlock(app, ui, c, twin, footprint)) {
    popId(ui);
    return;
  }
  separator(ui);
  directEdits(app, ui, ref, twin, labelWidth);
  popId(ui);
}

// Needs the ui, document and relief to be present, which componentPropertiesPanel has checked. The
// fields write to app.componentEdits, and the component changes only when one of the two Apply
// buttons is clicked. A component with an empty footprint gets no size or position rows.
void componentSizeSection(AppState& app, Component& c, double labelWidth) {
  UiContext& ui = *app.ui;
  const Rect box = componentFootprint(app, c);
  if (!(box.maxX >= box.minX && box.maxY >= box.minY)) return;
  const double h = componentHeights(app, c);
  ComponentPanelEdits& edits = app.componentEdits;
  // The id is in the key so that choosing another component reloads the fields even if its box is
  // identical. The relief's change counter also drops typed values after an edit that leaves the
  // box alone.
  const std::string key = std::to_string(c.id) + ":" + std::to_string(app.relief->generation) +
                          ":" + formatPoint({box.minX, box.minY}) + ":" +
                          formatPoint({box.maxX, box.maxY}) + ":" + formatFloat(h);
  if (key != edits.key) {
    edits.key = key;
    edits.sizeX = box.maxX - box.minX;
    edits.sizeY = box.maxY - box.minY;
    edits.height = h;
    edits.posX = box.minX;
    edits.posY = box.minY;
  }
  ComponentSelectionState& sel = app.componentSelection;
  label(ui, "Size", 0, 0, false, true, {});
  // Each item pairs a field with the measured size it is compared to. The changed flags must be
  // filled in before linkProportions runs, since they tell it which field was typed in this frame.
  std::vector<ProportionItem> items(3);
  items[0] = {"Width (X)", &edits.sizeX, box.maxX - box.minX, false};
  items[1] = {"Depth (Y)", &edits.sizeY, box.maxY - box.minY, false};
  // When Z is left out of the proportions, its reference size is given as 0, and Apply size is
  // told the same through its last argument.
  items[2] = {"Height (Z)", &edits.height, sel.proportionsSkipZ ? 0 : h, false};
  items[0].changed = lengthField(app, "Width (X)", edits.sizeX, 0.01, 100000, 3, labelWidth);
  items[1].changed = lengthField(app, "Depth (Y)", edits.sizeY, 0.01, 100000, 3, labelWidth);
  items[2].changed =
      lengthField(app, "Height (Z)", edits.height, 0.001, 100000, 3, labelWidth, h <= 1e-9);
  linkProportions(app, edits.lastEdited, items, 3, sel.keepProportions, true);
  proportionsBox(app, edits.lastEdited, items, 3, true);
  if (button(ui, "Apply size"))
    if (const ComponentRef ref = findComponent(*app.relief, c.id))
      setComponentSize(app, ref, {edits.sizeX, edits.sizeY, edits.height}, sel.keepProportions,
                       !sel.proportionsSkipZ);
  label(ui, "Position", 0, 0, false, true, {});
  lengthField(app, "X", edits.posX, -100000, 100000, 3, labelWidth);
  lengthField(app, "Y", edits.posY, -100000, 100000, 3, labelWidth);
  if (button(ui, "Apply position"))
    if (const ComponentRef ref = findComponent(*app.relief, c.id))
      moveComponent(app, ref, {edits.posX, edits.posY});
  paragraph(ui,
            "Position is the lower-left corner of the part's box; size scales about its centre, "
            "and a taller part grows up from the zero plane.",
            true, 0, {});
  separator(ui);
}

// Depth runs down the picture, from this face at 0 to the back face at the material thickness t.
// The scale stretches to take in whatever sticks out at either end, so the whole part stays
// visible.
void componentDepthDiagram(AppState& app, const Component& c, const UiRect& rect) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const Theme& theme = ui.theme;
  const double s = ui.scale;
  const double t = app.doc->job.thickness;
  const double h = componentHeights(app, c);
  const double g = c.topGap;
  const double b = g + h;
  const double z = g + componentZRange(*app.relief, c).span;
  const bool twin = linkedComponent(app, c).twin != nullptr;
  // With t = 18, a gap of -2 and a height of 10, the part ends at 8, the picture starts at -2 and
  // spans 20. The face then lies a tenth of the way down, with a red band from -2 to 0 above it
  // and the accent band from 0 to 8 below. The minimum of 0.001 keeps the division valid.
  const double start = std::min(g, 0.0);
  const double span = std::max(std::max(t, b) - start, 0.001);
  fillRoundRect(r, rect, 5 * s, theme.buttonFill);
  const double top = rect.y + 14 * s, height = rect.h - 28 * s;
  const auto y = [&](double d) { return top + (d - start) / span * height; };
  const double barX = rect.x + 82 * s, barW = std::max(30 * s, rect.w - 96 * s);
  const double bandX = barX + 0.18 * barW, bandW = 0.64 * barW;
  fillRect(r, {barX, y(0), barW, y(t) - y(0)}, rgba(0.66, 0.55, 0.39, 0.18));
  // An empty or reversed interval draws nothing, so the calls below can pass clipped limits
  // without checking them. A band that does exist is at least 1 px high, however thin the part.
  const auto depthBand = [&](double from, double to, Color colour) {
    if (from >= to) return;
    fillRect(r, {bandX, y(from), bandW, std::max(1.0, y(to) - y(from))}, colour);
  };
  depthBand(std::max(g, 0.0), twin ? std::min(t, z) : std::min(t, b), theme.accentColor);
  // For a two-sided part the accent colour stops at depth z, and the rest of the thickness, down
  // to the part's end or the back face, gets the second colour.
  if (twin) depthBand(std::max(z, 0.0), std::min(t, b), rgba(0.64, 0.52, 0.36, 1.0));
  depthBand(g, std::min(b, 0.0), theme.dangerColor);
  depthBand(std::max(t, g), b, theme.dangerColor);
  strokeRect(r, {barX, y(0), barW, y(t) - y(0)}, 1, theme.dimTextColor);
  const double size = smallTextPx(ui);
  for (const auto& [text, depth] : {std::pair{"This face", 0.0}, std::pair{"Back face", t}}) {
    // The baseline sits a third of the text size below the face's line, which centres the text on
    // it.
    const double baseline = y(depth) + 0.35 * size;
    drawUiTextAt(ui, text, rect.x + 8 * s, baseline, theme.dimTextColor, size, false);
    reportLabel(ui, text,
                {rect.x + 8 * s, baseline - size, textWidth(ui, text, size, false), size});
  }
  // Drawn after the bands, which would otherwise cover the line.
  if (twin) drawLineXY(r, bandX, y(z), bandX + bandW, y(z), 1, theme.textColor);
}

void assemblyPanel(AppState& app, const std::vector<std::int64_t>& ids) {
  UiContext& ui = *app.ui;
  // Measuring a large selection takes long: the size is kept until the selection or either
  // side's relief changes.
  ComponentPanelEdits& edits = app.componentEdits;
  // The key is built in a buffer kept between frames, so its storage can be reused while the panel
  // is drawn again and again. A side without a relief counts as -1, which makes a relief that
  // appears or goes away change the key.
  std::string& key = edits.keyBuffer;
  key.clear();
  for (const std::int64_t id : ids) appendNumber(key, id);
  for (const ReliefRef& side : app.sideReliefs) appendNumber(key, side ? side->generation : -1);
  appendNumber(key, app.relief->generation);
  if (key != edits.assemblyKey) {
    edits.assemblyKey = key;
    const ComponentSize3D measured = selectionSize3D(app);
    edits.assemblyWidth = measured.width;
    edits.assemblyDepth = measured.depth;
    edits.assemblyHeight = measured.height;
  }
  const ComponentSize3D size{edits.assemblyWidth, edits.assemblyDepth, edits.assemblyHeight};
  label(ui, std::to_string(ids.size()) + " components selected", 0, 0, false, true, {});
  paragraph(ui, "Move and resize this selection as one assembly. Its spacing is preserved.", true,
            0, {});
  label(ui,
        panelLength(app, size.width) + " x " + panelLength(app, size.depth) + " x " +
            panelLength(app, size.height),
        0, 0, true, false, {});
  const double third = std::max(0.0, (availableWidth(ui) - 2 * gapPx(ui)) / 3);
  row(ui, rowPx(ui), {third, third, third});
  if (button(ui, "Size")) app.dock.activeFeature = fkCompSize;
  if (button(ui, "Move")) app.dock.activeFeature = fkCompMove;
  // The click is stored and acted on after endRow, so the row is complete before the components
  // move.
  const bool centre = button(ui, "Centre XY");
  endRow(ui);
  if (centre) alignComponents(app, ids, 4, stockRect(app.doc->job), false, 0);
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  const bool group = button(ui, "Group");
  const bool duplicate = button(ui, "Duplicate");
  endRow(ui);
  if (group) groupComponents(app);
  if (duplicate) duplicateComponents(app, ids, {5, -5}, false);
  // The twin test comes first, so the button isn't even drawn for a selection without a linked
  // other side.
  if (hasLinkedTwin(app, ids) && button(ui, "Other side"))
    setActiveSide(app, 1 - app.doc->activeSide);
}

}  // namespace torlen
