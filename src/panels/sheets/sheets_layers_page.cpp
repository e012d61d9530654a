/*
 * Builds the Sheets and Layers page anew each frame, in order: the sheet rows, Add and Delete, the
 * selected sheet's own stock, the layer rows and the selected layer's properties. The rows
 * selected for editing live in the side-pages state and are separate from the document's active
 * sheet and layer. Sheet stock fields edit a copy of the sheet's record, and a changed copy is
 * then stored as a whole. A stored size of 0 or a cleared datum flag means that the sheet follows
 * the job.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/components/components.h"
#include "commands/drawing/drawing.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/job/job.h"
#include "document/document.h"
#include "document/material.h"
#include "document/selection.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "panels/page_tiles.h"
#include "panels/sheets/sheets.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/stores/stores.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The layer colour picker's presets: eight layer colours, then the toolpath palette.
constexpr Color kLayerPresets[] = {
    {0.1f, 0.1f, 0.1f, 1},    {0.85f, 0.1f, 0.1f, 1},  {0.1f, 0.5f, 0.9f, 1},
    {0.1f, 0.6f, 0.2f, 1},    {0.9f, 0.5f, 0.1f, 1},   {0.6f, 0.2f, 0.8f, 1},
    {0.0f, 0.6f, 0.6f, 1},    {0.8f, 0.1f, 0.5f, 1},   {0.2f, 0.55f, 0.95f, 1},
    {0.95f, 0.45f, 0.15f, 1}, {0.25f, 0.7f, 0.35f, 1}, {0.8f, 0.25f, 0.7f, 1},
    {0.9f, 0.75f, 0.1f, 1},   {0.15f, 0.7f, 0.75f, 1}, {0.85f, 0.3f, 0.3f, 1},
    {0.45f, 0.4f, 0.85f, 1},
};

std::string counted(std::int64_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

// Rows of a list sit closer than the layout's gap.
void closeUpRow(UiContext& ui) { setCursorY(ui, cursorY(ui) - (gapPx(ui) - 2)); }

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9; }

// With no relief the list is empty, so callers count and move nothing without a check of their
// own.
std::vector<ComponentRef> componentsOf(const AppState& app) {
  if (!app.relief) return {};
  return allComponents(*app.relief);
}

// Stores the sheet's record under one undo step and lets the views follow it.
void storeSheet(AppState& app, std::int64_t i, const Sheet& sheet, std::string_view undoLabel) {
  // The undo step comes first: taken after setSheetStock it would hold the new record and undo
  // nothing.
  pushUndo(*app.doc, undoLabel);
  setSheetStock(*app.doc, i, sheet);
  markDocumentChanged(app);
}

// A sheet change that moves the stock's top: the toolpaths of every sheet follow it.
void storeSheetKeepingTops(AppState& app, std::int64_t i, const Sheet& sheet,
                           std::string_view undoLabel) {
  // The tops must be read before the record changes, since followSheetTops is given the heights
  // from before the change.
  const std::vector<double> tops = sheetTopZs(app);
  storeSheet(app, i, sheet, undoLabel);
  followSheetTops(app, tops);
  markReliefChanged(app);
}

void sheetRows(AppState& app, UiContext& ui) {
  Document& doc = *app.doc;
  SidePagesState& page = app.sidePages;
  const double s = ui.scale;
  const auto count = static_cast<std::int64_t>(doc.sheetNames.size());
  for (std::int64_t i = 0; i < count; ++i) {
    std::int64_t vectors = 0, toolpaths = 0;
    for (const DocObjectPtr& object : doc.objects) vectors += object->sheet == i;
    for (const ToolpathPtr& tp : doc.toolpaths) toolpaths += tp->sheet == i;
    std::string text = sheetName(doc, i);
    // Vectors are named even at 0 once there are toolpaths, as in "Front  (0 vectors, 1
    // toolpath)"; an empty sheet shows its name alone.
    if (vectors > 0 || toolpaths > 0) {
      text += "  (" + counted(vectors, "vector");
      if (toolpaths > 0) text += ", " + counted(toolpaths, "toolpath");
      text += ")";
    }
    pushIdNum(ui, i);
    row(ui, boxPx(ui), {22 * s, std::max(0.0, availableWidth(ui) - 22 * s - gapPx(ui))});
    std::int64_t active = doc.activeSheet;
    if (choice(ui, "", active, i)) setActiveSheet(app, i);
    const ListItemResult item = listItem(ui, "sheet", text, i == page.selectedSheet, icSheet);
    endRow(ui);
    popId(ui);
    // A click only picks the sheet shown in the fields below; a double-click also makes it the
    // active one.
    if (item.clicked || item.doubleClicked) page.selectedSheet = i;
    if (item.doubleClicked) setActiveSheet(app, i);
    closeUpRow(ui);
  }
}

void addAndDelete(AppState& app, UiContext& ui) {
  Document& doc = *app.doc;
  SidePagesState& page = app.sidePages;
  space(ui, 4 * ui.scale);
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  if (button(ui, "Add sheet", bkNormal, icPlus)) {
    const std::int64_t added = addSheet(doc, "");
    // The new sheet becomes both active and selected, so the fields below show it in this same
    // frame.
    setActiveSheet(app, added);
    page.selectedSheet = added;
  }
  // The first sheet cannot be deleted, so a document keeps at least one.
  const bool canDelete = page.selectedSheet != 0 && doc.sheetNames.size() >= 2;
  if (button(ui, "Delete sheet", bkDanger, icNone, 0, !canDelete)) {
    // The components are renumbered in the reliefs, which a document step does not hold: the
    // model step joined to it lets one Undo restore both.
    pushUndo(doc, "Delete sheet");
    pushModelUndo(app, "Delete sheet", false, true, true);
    deleteSheet(doc, page.selectedSheet);
    // selectedSheet is still the deleted sheet's index here, and the renumbering needs it, so it
    // is replaced only afterwards.
    renumberComponentSheets(app, page.selectedSheet);
    page.selectedSheet = doc.activeSheet;
    app.command.selectedToolpathId = 0;
    markDocumentChanged(app);
  }
  endRow(ui);
}

// "Job's (" + what + ")" over out's storage.
void jobsChoice(std::string& out, std::string_view what) {
  out.assign("Job's (");
  out += what;
  out += ')';
}

// list holds the texts, written over its strings' storage.
void setChoices(std::vector<std::string>& list, std::span<const std::string_view> texts) {
  list.resize(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) list[k].assign(texts[k]);
}

// 0 stands for the job's own datum, 1 and up for the StockOrigin values in order. The XY datum row
// subtracts the 1 again, so kOrigins must list the names in the enum's order.
std::int64_t originChoice(const Sheet& sheet) {
  return sheet.hasOrigin ? 1 + static_cast<std::int64_t>(sheet.origin) : 0;
}

void sheetProperties(AppState& app, UiContext& ui, std::int64_t i) {
  Document& doc = *app.doc;
  const double s = ui.scale, labelW = 60 * s;
  Sheet sheet = sheetAt(doc, i);
  // The datum and Z zero rows start from this state of the frame's beginning, whatever the rows
  // between have stored.
  const Sheet before = sheet;

  row(ui, rowPx(ui), {labelW, std::max(0.0, availableWidth(ui) - labelW - gapPx(ui))});
  label(ui, "Rename", 0, 0, false, false, {});
  if (textInput(ui, "sheetname", doc.sheetNames[static_cast<std::size_t>(i)]) != tfNone)
    markDocumentChanged(app);
  endRow(ui);

  // The choices are written over the strings of the last frame's, so a steady frame allocates
  // nothing here.
  thread_local std::vector<std::string> materials, skins, origins, zeros;
  materials.resize(app.materials.size() + 1);
  // Entry 0 is the job's material, "Job's (none)" when it has none; the library's material m is
  // entry m + 1.
  jobsChoice(materials[0], doc.job.material.empty() ? "none" : doc.job.material);
  std::int64_t material = 0;
  for (std::size_t m = 0; m < app.materials.size(); ++m) {
    materials[m + 1].assign(app.materials[m]->name);
    if (!sheet.material.empty() && app.materials[m]->name == sheet.material)
      material = static_cast<std::int64_t>(m) + 1;
  }
  if (comboRow(ui, "Material", material, materials, static_cast<int>(materials.size()), labelW)) {
    sheet.material = material == 0 ? std::string() : materials[static_cast<std::size_t>(material)];
    // A look chosen for the old material is dropped, so the new one starts without it.
    sheet.skin.clear();
    storeSheet(app, i, sheet, "Sheet material");
  }

  setChoices(skins, skinChoices());
  std::int64_t skin = sheetMaterialSkin(app, i);
  if (comboRow(ui, "Looks like", skin, skins, static_cast<int>(skins.size()), labelW)) {
    // The record is read again before each later edit, so that a row which stored something
    // earlier in this frame is not undone by an old copy.
    sheet = sheetAt(doc, i);
    sheet.skin = std::string(skinName(static_cast<std::uint8_t>(skin)));
    storeSheet(app, i, sheet, "Sheet look");
  }

  double thickness = sheetThickness(doc, i);
  if (lengthField(app, "Thickness", thickness, 0.1, 10000, 3, labelW)) {
    sheet = sheetAt(doc, i);
    // The job's own value is stored as 0, so the sheet keeps following the job: with a job of 18
    // mm, entering 18 stores 0 and 12 stores 12.
    sheet.thickness = near(thickness, doc.baseThickness) ? 0 : thickness;
    storeSheetKeepingTops(app, i, sheet, "Sheet thickness");
  }

  Vec2 size = sheetSize(doc, i);
  // Both fields are drawn before the test; calling them inside the || would leave out Height in a
  // frame where Width changed.
  const bool widthChanged = lengthField(app, "Width", size.x, 1, 100000, 3, labelW);
  const bool heightChanged = lengthField(app, "Height", size.y, 1, 100000, 3, labelW);
  if (widthChanged || heightChanged) {
    sheet = sheetAt(doc, i);
    // Width and height count as one size. With a job of 600 x 400, a sheet of 600 x 300 stores
    // both numbers, and only 600 x 400 stores two zeros.
    const bool job = near(size.x, doc.baseWidth) && near(size.y, doc.baseHeight);
    sheet.width = job ? 0 : size.x;
    sheet.height = job ? 0 : size.y;
    storeSheet(app, i, sheet, "Sheet size");
    // The relief is synced before it is marked as changed, so that what is announced already
    // follows the new size.
    if (app.relief) syncRelief(app);
    markReliefChanged(app);
  }

  static constexpr std::string_view kOrigins[] = {"",          "Bottom Left", "Bottom Right",
                                                  "Top Right", "Top Left",    "Center"};
  setChoices(origins, kOrigins);
  jobsChoice(origins[0], originName(doc.baseOrigin));
  std::int64_t origin = originChoice(before);
  if (comboRow(ui, "XY datum", origin, origins, static_cast<int>(origins.size()), labelW)) {
    sheet = sheetAt(doc, i);
    sheet.hasOrigin = origin > 0;
    if (origin > 0) sheet.origin = static_cast<StockOrigin>(origin - 1);
    // The sheet's design, toolpaths and model tabs stay where they were on its stock.
    applySheetDatum(app, i, sheet);
  }

  // The same shift by one as for the datum, so the names must follow the order of ZZero.
  static constexpr std::string_view kZeros[] = {"", "Material Surface", "Machine Bed"};
  setChoices(zeros, kZeros);
  jobsChoice(zeros[0], zZeroName(doc.baseZZero));
  std::int64_t zZero = before.hasZZero ? 1 + static_cast<std::int64_t>(before.zZero) : 0;
  if (comboRow(ui, "Z zero", zZero, zeros, static_cast<int>(zeros.size()), labelW)) {
    sheet = sheetAt(doc, i);
    sheet.hasZZero = zZero > 0;
    if (zZero > 0) sheet.zZero = static_cast<ZZero>(zZero - 1);
    storeSheetKeepingTops(app, i, sheet, "Sheet Z zero");
  }

  const bool off = i == doc.activeSheet || !anySelected(doc);
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  if (button(ui, "Move selection here", bkNormal, icNone, 0, off)) moveOrCopyToSheet(app, i, false);
  if (button(ui, "Copy selection here", bkNormal, icNone, 0, off)) moveOrCopyToSheet(app, i, true);
  endRow(ui);
}

void layerRows(AppState& app, UiContext& ui) {
  Document& doc = *app.doc;
  SidePagesState& page = app.sidePages;
  const double s = ui.scale;
  const std::vector<ComponentRef> components = componentsOf(app);
  for (std::size_t i = 0; i < doc.layers.size(); ++i) {
    Layer& layer = *doc.layers[i];
    std::int64_t vectors = 0, models = 0;
    for (const DocObjectPtr& object : doc.objects) vectors += object->layer == layer.id;
    for (const ComponentRef& c : components) models += c->layerId == layer.id;
    std::string text = layer.name;
    if (vectors > 0 || models > 0) {
      text += "  (";
      if (vectors > 0) text += counted(vectors, "vector");
      if (vectors > 0 && models > 0) text += ", ";
      if (models > 0) text += counted(models, "model");
      text += ")";
    }
    pushIdNum(ui, static_cast<std::int64_t>(i));
    const double cell = 22 * s;
    row(ui, boxPx(ui),
        {cell, cell, cell, std::max(0.0, availableWidth(ui) - 3 * (cell + gapPx(ui)))});
    std::int64_t active = doc.activeLayer;
    if (choice(ui, "", active, layer.id)) doc.activeLayer = layer.id;
    if (iconButton(ui, layer.visible ? icEye : icEyeOff, "Visible", cell)) {
      layer.visible = !layer.visible;
      // A hidden layer's objects are deselected, so that later edits of the selection do not touch
      // what cannot be seen. Showing the layer again does not select them again.
      if (!layer.visible)
        for (const DocObjectPtr& object : doc.objects)
          if (object->layer == layer.id) object->selected = false;
      markDocumentChanged(app);
    }
    if (iconButton(ui, layer.locked ? icLock : icUnlock, "Locked", cell)) {
      layer.locked = !layer.locked;
      markDocumentChanged(app);
    }
    const Color mark{layer.color[0], layer.color[1], layer.color[2], 1};
    const ListItemResult item = listItem(ui, "layer" + std::to_string(layer.id), text,
                                         layer.id == page.selectedLayerId, icLayer, 0, mark);
    endRow(ui);
    popId(ui);
    if (item.clicked) page.selectedLayerId = layer.id;
    closeUpRow(ui);
  }
  space(ui, 8 * s);
  const double addW = 70 * s;
  row(ui, rowPx(ui), {std::max(0.0, availableWidth(ui) - addW - gapPx(ui)), addW});
  textInput(ui, "newlayer", page.newLayerName, "New layer name");
  if (button(ui, "Add")) {
    const std::string name = page.newLayerName.empty()
                                 ? "Layer " + std::to_string(doc.layers.size() + 1)
                                 : page.newLayerName;
    doc.activeLayer = addLayer(doc, name)->id;
    page.newLayerName.clear();
    markDocumentChanged(app);
  }
  endRow(ui);
  space(ui, 4 * s);
}

// Removes the layer, its objects and components going to the replacement under one Undo.
void deleteLayer(AppState& app, const LayerPtr& layer) {
  Document& doc = *app.doc;
  // Needs at least two layers, which the caller checks: when the first one goes, the second takes
  // its contents, otherwise the first does.
  const LayerPtr replacement = doc.layers.front() == layer ? doc.layers[1] : doc.layers.front();
  std::vector<ComponentRef> moved;
  for (const ComponentRef& c : componentsOf(app))
    if (c->layerId == layer->id) moved.push_back(c);
  pushUndo(doc, "Delete layer");
  // The components' layer ids live in the relief, outside the document's undo step, so moving them
  // needs the model step as well.
  if (!moved.empty()) pushModelUndo(app, "Delete layer", false, true, true);
  for (const DocObjectPtr& object : doc.objects)
    if (object->layer == layer->id) object->layer = replacement->id;
  for (const ComponentRef& c : moved) c->layerId = replacement->id;
  // layer must be the caller's own pointer, not a reference into doc.layers: the erase shifts the
  // elements, and the next line still reads layer's id. The objects have been moved by now, so
  // none is left with the id of a removed layer.
  std::erase(doc.layers, layer);
  if (doc.activeLayer == layer->id) doc.activeLayer = replacement->id;
  app.sidePages.selectedLayerId = replacement->id;
  if (!moved.empty()) markReliefChanged(app);
  markDocumentChanged(app);
}

void layerProperties(AppState& app, UiContext& ui) {
  Document& doc = *app.doc;
  const LayerPtr layer = layerById(doc, app.sidePages.selectedLayerId);
  if (!layer) return;
  if (!sectionHeader(app, "Layer Properties", "layerprops", icLayer, true)) return;
  const double s = ui.scale;
  row(ui, rowPx(ui), {60 * s, std::max(0.0, availableWidth(ui) - 60 * s - gapPx(ui))});
  label(ui, "Rename", 0, 0, false, false, {});
  if (textInput(ui, "layername", layer->name) != tfNone) markDocumentChanged(app);
  endRow(ui);
  row(ui, rowPx(ui), {60 * s, 52 * s, std::max(0.0, availableWidth(ui) - 112 * s - 2 * gapPx(ui))});
  label(ui, "Colour", 0, 0, false, false, {});
  // Layers store three colour channels and the picker works on a Color, so alpha is set to 1 here
  // and left out on the way back.
  Color colour{layer->color[0], layer->color[1], layer->color[2], 1};
  if (colorPicker(ui, "layercolor" + std::to_string(layer->id), colour, kLayerPresets, 52 * s)
          .changed) {
    layer->color = {colour.r, colour.g, colour.b};
    markDocumentChanged(app);
  }
  endRow(ui);
  const bool anything = anySelected(doc) || !app.componentSelection.ids.empty();
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  if (button(ui, "Move selection here", bkNormal, icNone, 0, !anything))
    moveSelectionToLayer(app, layer->id);
  // The button comes first in the test so that it is drawn in any case; with one layer left a
  // click does nothing, as deleteLayer needs a replacement.
  if (button(ui, "Delete layer", bkDanger) && doc.layers.size() > 1) deleteLayer(app, layer);
  endRow(ui);
  space(ui, 4 * s);
}

}  // namespace

void sheetsSection(AppState& app) {
  if (!sectionHeader(app, "Sheets", "sheets", icSheet, true)) return;
  UiContext& ui = *app.ui;
  Document& doc = *app.doc;
  SidePagesState& page = app.sidePages;
  // The index can go stale when the list of sheets shrinks, so it falls back to the active sheet
  // before the rows use it.
  if (page.selectedSheet < 0 ||
      page.selectedSheet >= static_cast<std::int64_t>(doc.sheetNames.size()))
    page.selectedSheet = doc.activeSheet;
  sheetRows(app, ui);
  addAndDelete(app, ui);
  // Asked again because addAndDelete may have changed both the list and the selection in this
  // frame.
  if (page.selectedSheet >= 0 &&
      page.selectedSheet < static_cast<std::int64_t>(doc.sheetNames.size()))
    sheetProperties(app, ui, page.selectedSheet);
  paragraph(ui,
            "Every sheet has its own vectors and toolpaths. It is cut from the job's material, "
            "with the job's size, thickness, XY datum and Z zero, unless it has its own. "
            "Double-click a sheet to edit it.",
            true, 0, {});
  space(ui, 4 * ui.scale);
}

void sheetsLayersPage(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  sheetsSection(app);
  // Only the rows fold with the Layers header; the properties have a header of their own, so they
  // stay in view when the list is closed.
  if (sectionHeader(app, "Layers", "layers", icLayer, true)) layerRows(app, ui);
  layerProperties(app, ui);
}

}  // namespace torlen
