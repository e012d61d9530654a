/*
 * Draws the Material Database window, a list of app.materials beside an editor for the selected
 * one, and keeps the names used elsewhere in step. Edits go straight into the listed Material
 * objects, so there is no copy to accept or cancel. The selection is an index into app.materials
 * and is checked before use, as it may point at nothing. Tools, sheets and the job refer to a
 * material by name, which is why a rename has to pass through renameMaterialReferences and a
 * deletion also clears the tools' values.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "dialogs/common/common.h"
#include "document/material.h"
#include "document/units.h"
#include "paperwork/price_lines.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/links/links.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kMaterialLabelWidth = 100;
constexpr double kMaterialListWidth = 220;
constexpr double kMaterialNarrowBelow = 480;

// An index inside the list can still meet a null entry, so both are tested before the material is
// used.
bool materialIndexValid(const AppState& app, std::int64_t index) {
  return index >= 0 && index < static_cast<std::int64_t>(app.materials.size()) &&
         app.materials[static_cast<std::size_t>(index)];
}

// A size in the job's units with up to one decimal.
std::string materialSizeText(const JobSetup& job, double mm) {
  char digits[48];
  // 300 gives "300.0" and is cut to "300", while 12.5 stays "12.5". A tiny negative such as -0.04
  // prints as "-0.0", is cut to "-0" and ends as "0".
  std::snprintf(digits, sizeof digits, "%.1f", toUserUnits(job, mm));
  std::string text = digits;
  if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
  if (text == "-0") text = "0";
  return text;
}

void newMaterial(AppState& app, bool narrow) {
  auto material = std::make_shared<Material>();
  material->name = "New material";
  app.materials.push_back(material);
  app.materialDbWindow.selected = static_cast<std::int64_t>(app.materials.size()) - 1;
  // In a narrow window the new material's editor is brought up at once; in a wide one both halves
  // are on view.
  app.materialDbWindow.showPane = narrow;
}

void materialList(AppState& app, const UiRect& pane, bool narrow) {
  UiContext& ui = *app.ui;
  MaterialDbWindowState& mdb = app.materialDbWindow;
  const double s = ui.scale, gap = 6 * s;
  beginArea(ui, pane);
  // Leaves room under the list for one row of buttons and two gaps. A pane too low for that gives
  // a list height of 0, not a negative one.
  const double listBottom = pane.y + pane.h - rowPx(ui) - 2 * gap;
  const UiRect inside =
      beginScroll(ui, "matlist", UiRect{pane.x, pane.y, pane.w, std::max(0.0, listBottom - pane.y)},
                  transparentColor, false);
  LayoutArea& list = currentArea(ui);
  list.x = inside.x + 4 * s;
  list.w = std::max(0.0, inside.w - 12 * s);
  for (std::size_t i = 0; i < app.materials.size(); ++i) {
    const MaterialPtr& material = app.materials[i];
    // The row number is also the index into app.materials, so a null material still takes a row,
    // with a blank name.
    const std::int64_t index = static_cast<std::int64_t>(i);
    if (listItem(ui, "mat" + std::to_string(i), material ? material->name : std::string(),
                 index == mdb.selected, icMaterialDb)
            .clicked) {
      mdb.selected = index;
      mdb.showPane = narrow;
    }
  }
  endScroll(ui, "matlist");
  setCursorY(ui, listBottom + gap);
  const double half = (pane.w - gapPx(ui)) / 2;
  row(ui, rowPx(ui), {half, half});
  // Both buttons change app.materials, so they come after the loop over it. The editor is drawn
  // later in the frame and works with the new selection.
  if (button(ui, "New")) newMaterial(app, narrow);
  if (button(ui, "Delete", bkDanger)) deleteSelectedMaterial(app);
  endRow(ui);
  popArea(ui);
}

void materialEditor(AppState& app, const UiRect& pane) {
  UiContext& ui = *app.ui;
  MaterialDbWindowState& mdb = app.materialDbWindow;
  const double s = ui.scale, labelWidth = kMaterialLabelWidth * s;
  beginScroll(ui, "mateditor", pane, transparentColor, false);
  currentArea(ui).w = std::max(0.0, currentArea(ui).w - 12 * s);
  if (materialIndexValid(app, mdb.selected)) {
    // A reference of its own keeps the material for the rest of the frame whatever the list does.
    const MaterialPtr material = app.materials[static_cast<std::size_t>(mdb.selected)];
    // The row edits the name in place, so the old name must be copied first; without it the
    // references could not be found.
    const std::string before = material->name;
    if (labelledTextRow(ui, "Name", "matname", material->name, "", kMaterialLabelWidth) &&
        material->name != before)
      renameMaterialReferences(app, before, material->name);

    static const std::vector<std::string> kSkins(skinChoices().begin(), skinChoices().end());
    // A stored skin beyond the list is shown as the last one, and is overwritten when the combo
    // reports a choice.
    std::int64_t skin = std::min<std::int64_t>(material->skin, kSkinCount - 1);
    if (comboRow(ui, "Appearance", skin, kSkins, kSkinCount, labelWidth))
      material->skin = static_cast<std::uint8_t>(skin);

    static const std::vector<std::string> kPricing = [] {
      std::vector<std::string> names;
      // The names are listed in the order of the unit values from puNone on, so a position in the
      // combo can be cast straight to a PriceUnit.
      for (std::uint8_t unit = puNone; unit <= puPerBoardFoot; ++unit)
        names.emplace_back(priceUnitName(unit));
      return names;
    }();
    std::int64_t priceBy = std::min<std::int64_t>(material->priceBy, puPerBoardFoot);
    if (comboRow(ui, "Priced", priceBy, kPricing, static_cast<int>(kPricing.size()), labelWidth))
      material->priceBy = static_cast<PriceUnit>(priceBy);
    if (material->priceBy != puNone) {
      numberRow(ui, "Price", material->price, 0, 1000000000, 1, 4,
                app.settings.quoting.rates.currency, labelWidth);
      if (app.doc) {
        const std::string line = materialSheetLine(app, *material);
        label(ui, line, 0, 0, false, false, {});
        reportLabel(ui, line, ui.lastRect);
      }
    }
    labelledTextRow(ui, "Notes", "matnotes", material->notes, "", kMaterialLabelWidth);

    std::int64_t withRates = 0;
    for (const ToolPtr& tool : app.tools)
      if (tool && toolRateIndex(*tool, material->name) >= 0) ++withRates;
    const std::string note = std::to_string(withRates) +
                             " tool(s) have their own cutting values for this material (set them "
                             "in the Tool Database). The others use their defaults.";
    paragraph(ui, note, true, smallTextPx(ui), {});
    reportLabel(ui, note, ui.lastRect);

    const UiRect swatch = nextRect(ui, 60 * s, 0);
    const Rgb colour = skinColor(material->skin);
    fillRoundRect(*ui.renderer, swatch, cornerRadius(ui),
                  Color{colour[0], colour[1], colour[2], 1});
    strokeRoundRect(*ui.renderer, swatch, cornerRadius(ui), 1, ui.theme.borderColor);
  }
  endScroll(ui, "mateditor");
}

}  // namespace

void renameMaterialReferences(AppState& app, const std::string& from, const std::string& to) {
  // References of a name that another material still carries stay with that material, and a
  // tool's values for the new name are not overwritten: a name passed through on the way to
  // another takes nothing over.
  bool sharedIgnoringCase = false, sharedExactly = false;
  for (const MaterialPtr& material : app.materials) {
    // The renamed material already carries its new name here and is skipped, so what remains are
    // the others that might still own the old one.
    if (!material || material->name == to) continue;
    sharedExactly = sharedExactly || material->name == from;
    sharedIgnoringCase = sharedIgnoringCase || lowerNameKey(material->name) == lowerNameKey(from);
  }
  // Tool values and document references follow different tests. With "Oak" and "oak" both listed,
  // renaming "Oak" to "Ash" leaves the tools' values alone, but a job or sheet set to "Oak"
  // becomes "Ash".
  if (!sharedIgnoringCase)
    for (const ToolPtr& tool : app.tools) {
      if (!tool || toolRateIndex(*tool, to) >= 0) continue;
      const std::int64_t at = toolRateIndex(*tool, from);
      if (at >= 0) tool->rates[static_cast<std::size_t>(at)].material = to;
    }
  if (!app.doc || sharedExactly) return;
  Document& doc = *app.doc;
  bool changed = false;
  if (doc.job.material == from) {
    doc.job.material = to;
    changed = true;
  }
  for (Sheet& sheet : doc.sheets)
    if (sheet.material == from) {
      sheet.material = to;
      changed = true;
    }
  // The document is marked as changed when the job or a sheet really used the name, so renaming an
  // unrelated material does not lead to a question about saving.
  if (changed) doc.changed = true;
}

void deleteSelectedMaterial(AppState& app) {
  MaterialDbWindowState& mdb = app.materialDbWindow;
  // The last material cannot be deleted, so the list never becomes empty this way.
  if (app.materials.size() < 2 || !materialIndexValid(app, mdb.selected)) return;
  const auto at = app.materials.begin() + mdb.selected;
  // Copied, because the tools are searched by this name and the entry itself is about to go.
  const std::string name = (*at)->name;
  for (const ToolPtr& tool : app.tools)
    if (tool) removeToolRate(*tool, name);
  app.materials.erase(at);
  // The index stays, so the next material moves into the selection. Deleting the last of five,
  // index 4, selects index 3.
  mdb.selected =
      std::min<std::int64_t>(mdb.selected, static_cast<std::int64_t>(app.materials.size()) - 1);
}

std::string materialSheetLine(const AppState& app, const Material& material) {
  // Without an open document the sizes come from a default JobSetup. The cost is worked out from
  // the stored sizes, not from the rounded text.
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  const double price = materialCost(&material, job.width, job.height, job.thickness);
  return "This job's sheet (" + materialSizeText(job, job.width) + " x " +
         materialSizeText(job, job.height) + " x " + formatLength(job, job.thickness, 4) +
         "): " + formatMoney(app.settings.quoting.rates, price);
}

void materialDatabaseWindow(AppState& app) {
  MaterialDbWindowState& mdb = app.materialDbWindow;
  if (!app.ui || !mdb.window || !mdb.window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "materials", "Material Database", mdb.window, 640 * s, 460 * s, false, true,
                   true, false))
    return;
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "materials";
  const UiRect c = windowContentRect(ui);
  // The same limit is given to splitSidePanel, so that the narrow flag and the split agree on when
  // one half is shown at a time.
  const bool narrow = c.w < kMaterialNarrowBelow * s;
  const SidePanelSplit split = splitSidePanel(ui, c, kMaterialListWidth * s, 12 * s,
                                              kMaterialNarrowBelow * s, mdb.showPane, "Materials");
  if (split.showPanel) materialList(app, split.panel, narrow);
  if (split.showMain) materialEditor(app, split.main);
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s});
  if (narrow)
    label(ui, "", 0, 0, false, false, {});
  else
    linkLabel(app, "Materials are saved to " + app.settingsDir);
  if (button(ui, "Close", bkPrimary)) mdb.window->open = false;
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
}

// Compares the window with its state at the previous call, so it returns true once after a
// closing, however the window was closed. Each call updates wasOpen: a second call in the same
// frame would miss the event.
bool materialDatabaseClosed(AppState& app) {
  MaterialDbWindowState& mdb = app.materialDbWindow;
  const bool open = mdb.window && mdb.window->open;
  const bool closed = mdb.wasOpen && !open;
  mdb.wasOpen = open;
  return closed;
}

}  // namespace torlen
