/*
 * Draws the toolpaths page as immediate-mode UI: the page is rebuilt from AppState each frame, and
 * a click acts inside the call that draws its button. An active toolpath, preview or save form
 * takes the page's place unless the shell has asked for one section. Otherwise material setup,
 * operation tiles and the toolpath list follow each other, and a tile or Edit changes
 * dock.activeFeature, which the page reads at its next call. The list section works on a snapshot
 * of the current sheet and side's toolpaths and takes it again after the controls that can change
 * the document. Missing tools and cut bounds are cached in app.sidePages, since both are asked for
 * while drawing.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/toolpaths/new_toolpath.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/toolpaths/toolpath_list_commands.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/units.h"
#include "panels/modeling/modeling.h"
#include "panels/page_tiles.h"
#include "panels/toolpathform/toolpathform.h"
#include "panels/toolpaths/toolpaths.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/toolpathform/time_estimate.h"
#include "state/units/units.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// One tile of the operations grid together with the form that a click on it opens.
struct OperationTile {
  // Text on the tile; a newline in it breaks the caption over two lines to fit.
  std::string_view label;
  Icon icon;
  std::string_view tooltip;
  // Passed as the integer kind to startToolpathForm, which casts it back to a FeatureKey to
  // activate the form.
  FeatureKey kind;
  // Name given to the new toolpath's form. It is kept apart from label so that a line break such
  // as the one in "3D\nRough" does not get into the name.
  const char* name;
};

// Tiles appear in this order. A new operation needs its row here, and its kind must satisfy
// isToolpathFeature, or toolpathsPage will not show the form after the click.
constexpr OperationTile kOperations[] = {
    {"Profile", icProfile, "2D profile toolpath", fkProfile, "Profile"},
    {"Pocket", icPocket, "2D pocket toolpath", fkPocket, "Pocket"},
    {"Drill", icDrill, "Drilling toolpath", fkDrill, "Drill"},
    {"V-Carve", icVCarve, "V-carve / engraving", fkVCarve, "V-Carve"},
    {"Thread\nMill", icThreadMill, "Threads in holes and on studs with a thread mill", fkThreadMill,
     "Thread Mill"},
    {"Engrave", icEngrave, "Quick engrave on the line", fkEngrave, "Engrave"},
    {"Chamfer", icChamfer, "Bevel the edges along vectors with a V-bit or any tool at an angle",
     fkChamfer, "Chamfer"},
    {"3D\nRough", icRough3D, "3D roughing", fkRough3D, "3D Rough"},
    {"3D\nFinish", icFinish3D, "3D finishing", fkFinish3D, "3D Finish"},
    {"Moulding", icMoulding, "A profile swept along drive rails", fkMoulding, "Moulding"},
    {"Fluting", icFluting, "Fluting with ramps", fkFluting, "Fluting"},
    {"Prism", icPrism, "Prism carving", fkPrism, "Prism"},
    {"Inlay", icInlay, "Inlay female / male", fkInlay, "Inlay"},
    {"Texture", icTexture, "Random textured strokes", fkTexture, "Texture"},
    {"Photo\nV-Carve", icPhotoVCarve, "Carve the selected image as V-bit grooves", fkPhotoVCarve,
     "Photo V-Carve"},
    {"Laser\nCut", icLaser, "Cut along vectors with a laser", fkLaserCut, "Laser Cut"},
    {"Laser\nFill", icLaserFill, "Hatch the inside of closed vectors with a laser", fkLaserFill,
     "Laser Fill"},
    {"Laser\nPicture", icLaserPicture, "Engrave the selected image with a laser", fkLaserPicture,
     "Laser Picture"},
    {"Edge\nForm", icEdgeForm, "A form tool run along an edge: mouldings, slots, undercuts",
     fkEdgeForm, "Edge Form"},
};

// Picks a word by count and leaves out the number itself. Only 1 takes the singular, so 0 takes
// the plural.
std::string plural(std::int64_t n, std::string_view one, std::string_view many) {
  return std::string(n == 1 ? one : many);
}

// Makes the form active and brings forward the panel being drawn. A negative currentPanelId means
// there is no such panel, so only the active feature changes.
void showFormHere(AppState& app, FeatureKey kind) {
  app.dock.activeFeature = kind;
  if (app.dock.currentPanelId >= 0) showPanel(app, app.dock.currentPanelId);
}

// The subject of the warning that rapid moves would go through the material; "" when both
// heights are above it.
std::string_view heightWarningSubject(double safeZ, double homeZ) {
  // Written as a negated comparison so that zero, a negative height and NaN all count as low. With
  // Safe Z 5 and Home Z 0 the result is "Home Z is"; the verb is part of the text because both
  // together need "are".
  const bool safeLow = !(safeZ > 0), homeLow = !(homeZ > 0);
  if (safeLow && homeLow) return "Safe Z and Home Z are";
  if (safeLow) return "Safe Z is";
  if (homeLow) return "Home Z is";
  return {};
}

// Edits app.toolpathForm in place: the heights and home position belong to the form state, while
// thickness and Z zero are only displayed here and are changed through Job Setup.
void materialSetup(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "Material Setup", "material", icMaterial, true)) return;
  const double s = ui.scale;
  const JobSetup& job = app.doc->job;
  ToolpathParams& form = app.toolpathForm;
  fitModelNotice(app);
  // Written over in place each frame, so a steady frame allocates nothing here.
  thread_local std::string thickness;
  thickness.assign("Thickness ");
  thickness += formatLength(job, job.thickness, 2);
  thickness += "   Z zero: ";
  thickness += zZeroName(job.zZero);
  label(ui, thickness, 0, 0, true, false, {});
  // The range starts at 0, so a height level with the material can be entered; the warning further
  // down covers that case.
  lengthField(app, "Safe Z", form.safeZ, 0, 1000, 2, 90 * s);

  // The caption takes 90 scaled pixels and three gaps separate the four cells. At scale 1, a width
  // of 390 and a gap of 4 leave (390 - 90 - 12) / 3 = 96 for each field. The clamp keeps a very
  // narrow panel from asking for negative widths.
  const double column = std::max(0.0, (availableWidth(ui) - 90 * s - 3 * gapPx(ui)) / 3);
  row(ui, rowPx(ui), {90 * s, column, column, column});
  label(ui, "Home X Y Z", 0, 0, false, false, {});
  struct HomeField {
    const char* id;
    double* mm;
    double limit;
  };
  // Pointers into the form let one loop edit the three values. Each limit bounds the number as
  // shown, in the job's units, and applies on both sides of zero.
  const HomeField fields[] = {
      {"homex", &form.homeX, 10000}, {"homey", &form.homeY, 10000}, {"homez", &form.homeZ, 1000}};
  for (const HomeField& f : fields) {
    // The stored millimetres are converted into a local copy and written back only when the field
    // reports an edit. Writing back each frame would let conversion and rounding shift a value
    // nobody touched.
    double shown = toUserUnits(job, *f.mm);
    if (numberField(ui, f.id, shown, -f.limit, f.limit, 1, 2)) *f.mm = fromUserUnits(job, shown);
  }
  endRow(ui);
  label(ui, "Safe Z and Home Z are above the material's top.", 0, 0, true, false, {});
  // Computed after the fields, so an edit made in this frame already decides whether the warning
  // shows.
  const std::string_view subject = heightWarningSubject(form.safeZ, form.homeZ);
  if (!subject.empty())
    iconParagraph(
        ui, std::string(subject) + " not above the material. Rapid moves would go through it.",
        icWarning);
  if (button(ui, "Job Setup...", bkNormal, icJob)) openJobSetup(app, false);
  space(ui, 4 * s);
}

// The first group of tiles starts a new toolpath; the second opens the preview and save forms or
// runs a page-wide command without creating one.
void operations(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "Toolpath Operations", "tpops", icProfile, true)) return;
  beginTileRow(ui);
  for (const OperationTile& tile : kOperations)
    if (toolTile(ui, tile.icon, tile.label, tile.tooltip))
      startToolpathForm(app, tile.kind, tile.name);
  endRow(ui);
  beginTileRow(ui);
  if (toolTile(ui, icSimulate, "Preview", "Simulate toolpaths")) showFormHere(app, fkPreview);
  if (toolTile(ui, icGcode, "Save\nToolpaths", "Write G-code")) showFormHere(app, fkSaveToolpaths);
  if (toolTile(ui, icPrint, "Setup\nSheets", "Setup and tool sheets (PDF)"))
    refreshSetupSheets(app);
  if (toolTile(ui, icTool, "Tool\nDatabase", "Edit tools")) openToolDatabase(app, 0);
  endTileRow(ui);
}

// The project's tools that the library lacks, found again only when the library or the
// toolpaths' tools change.
const std::vector<ToolPtr>& missingTools(AppState& app) {
  // An order-dependent hash: each value is xored in and the result multiplied, with unsigned
  // wraparound being well defined. It follows which tool objects are present and in what order,
  // not their contents.
  std::uint64_t key = 1469598103934665603ull;
  const auto mix = [&key](std::uint64_t v) { key = (key ^ v) * 1099511628211ull; };
  // The library's size goes in first to mark where its part ends. Without it, library {A, B} with
  // toolpath tool C would give the same sequence as library {A} with toolpath tools B and C.
  mix(app.tools.size());
  for (const ToolPtr& tool : app.tools) mix(reinterpret_cast<std::uintptr_t>(tool.get()));
  // A toolpath without a tool contributes a zero, so assigning or removing its tool changes the
  // key too.
  for (const ToolpathPtr& tp : app.doc->toolpaths)
    mix(reinterpret_cast<std::uintptr_t>(tp->tool.get()));
  MissingToolsCache& cache = app.sidePages.missingTools;
  // The valid flag covers the first call and forced refreshes; no key value is reserved to mean
  // empty.
  if (!cache.valid || cache.key != key) {
    cache.tools = missingProjectTools(app);
    cache.key = key;
    cache.valid = true;
  }
  return cache.tools;
}

// Lists the missing tools by name and offers to add them. It draws nothing when the library has
// them all, so the list moves up.
void missingToolsNotice(AppState& app, UiContext& ui) {
  const std::vector<ToolPtr>& missing = missingTools(app);
  if (missing.empty()) return;
  const auto n = static_cast<std::int64_t>(missing.size());
  std::string text = "This project uses ";
  text += n == 1 ? std::string("a tool") : std::to_string(n) + " tools";
  text += " your Tool Database does not have: ";
  for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i]->name;
  text +=
      ". The toolpaths keep the project's copy; editing or recalculating one adds its tool to the "
      "database.";
  iconParagraph(ui, text, icInfo);
  if (button(ui, "Add to Tool Database", bkNormal, icTool)) {
    const std::int64_t added = addMissingProjectTools(app);
    // Forces a new search at the next call, whatever the key then comes to, so the notice reflects
    // the library after the addition.
    app.sidePages.missingTools.valid = false;
    showStatus(app, "Added " + std::to_string(added) +
                        " tool(s) from the project to the Tool "
                        "Database");
  }
}

// Builds one paragraph for each problem found, in the order of the checks below, so several can
// show at once. An empty result means that none of these checks found anything; being out of date
// is reported by the list section instead.
std::vector<std::string> warningTexts(const AppState& app, const Toolpath& tp) {
  std::vector<std::string> texts;
  if (tp.shankCheck.rubCount > 0)
    texts.push_back("The tool's shank rubs on the material in " +
                    std::to_string(tp.shankCheck.rubCount) + " place" +
                    plural(tp.shankCheck.rubCount, "", "s") + ".");
  if (const std::int64_t n = tp.avoidBlocked; n > 0)
    texts.push_back("The tool starts or ends inside an avoid area, so " + std::to_string(n) +
                    " move" + plural(n, "", "s") +
                    " can't go around it. Move the home position, or the area.");
  // The subject and verb change together: 1 gives "A tab ends", 3 gives "3 tabs end". The next two
  // warnings follow the same pattern.
  if (const std::int64_t n = tp.tabsCutPast; n > 0)
    texts.push_back((n == 1 ? std::string("A tab ends") : std::to_string(n) + " tabs end") +
                    " inside the cut, so the part is not held there. Make the tabs longer, or "
                    "take them out to the material's edge (Modeling > Tabs).");
  if (const std::int64_t n = tp.tabsDropped; n > 0)
    texts.push_back(
        (n == 1 ? std::string("A vector is") : std::to_string(n) + " vectors are") +
        " too short for the tabs asked for (the tab length times the tabs per vector), so " +
        plural(n, "it is", "they are") +
        " cut without any and will come free. Use fewer or shorter tabs, or place them by hand.");
  if (const std::int64_t n = tp.leadsDropped; n > 0)
    texts.push_back((n == 1 ? std::string("A vector has") : std::to_string(n) + " vectors have") +
                    " no room for the lead in and out, even at a quarter of its length, so the "
                    "tool plunges on the cut there. Use a shorter lead, or place the leads by "
                    "hand where there is room.");
  if (const std::int64_t n = tp.liftsInMaterial; n > 0)
    texts.push_back(
        "The cutter goes down and comes back up inside the stock " + std::to_string(n) + " time" +
        plural(n, "", "s") +
        ": a cutter wider below its neck tears the material there, and the preview does not "
        "show it. Start and end the vector outside the stock, make Lead in / out longer, or "
        "tick Plunge at the start to go down, along, back and up through the hole.");
  // selectedToolpathBlock recognises this text by its opening words "Nothing left" and gives it
  // the info icon. Rewording the start here requires the same change there.
  if (tp.restEmptied)
    texts.push_back(
        "Nothing left to cut: the toolpaths above it already cut away all its material (Rest "
        "machining), so it is left out of the job and the G-code.");
  // This value is a length rather than a count, so it is formatted in the display units.
  if (tp.avoidLeftOut > 0)
    texts.push_back(formatDisplayLength(app, tp.avoidLeftOut, 1) +
                    " of cuts left out: they go into an avoid area.");
  return texts;
}

// Exchanges the places of the toolpath and its neighbour in the list the user sees (the
// current sheet and side) within the document's whole list.
void moveInList(AppState& app, const std::vector<ToolpathPtr>& current, std::size_t at, int by) {
  // Signed arithmetic lets a move up from index 0 become -1 and be rejected, where an unsigned
  // index would wrap to a huge value.
  const std::ptrdiff_t other = static_cast<std::ptrdiff_t>(at) + by;
  if (other < 0 || other >= static_cast<std::ptrdiff_t>(current.size())) return;
  std::vector<ToolpathPtr>& all = app.doc->toolpaths;
  // Both entries are looked up by pointer because the visible list skips other sheets and sides.
  // With A1, B1, A2 in the document and only the A toolpaths visible, moving A2 up gives A2, B1,
  // A1, and B1 keeps its place.
  const auto a = std::find(all.begin(), all.end(), current[at]);
  const auto b = std::find(all.begin(), all.end(), current[static_cast<std::size_t>(other)]);
  if (a == all.end() || b == all.end()) return;
  std::iter_swap(a, b);
  markDocumentChanged(app);
}

// Shows details, warnings and actions for the selected toolpath, or nothing when the selection is
// not on this sheet and side. A press of Delete is only reported through deleteId; the caller asks
// for confirmation.
void selectedToolpathBlock(AppState& app, UiContext& ui, const std::vector<ToolpathPtr>& current,
                           std::int64_t& deleteId) {
  const std::int64_t selectedId = app.command.selectedToolpathId;
  // An id of 0 stands for no selection, so it is kept from matching a toolpath.
  const auto found = std::find_if(current.begin(), current.end(), [&](const ToolpathPtr& tp) {
    return selectedId != 0 && tp->id == selectedId;
  });
  if (found == current.end()) return;
  Toolpath& tp = **found;
  const bool inches = app.settings.inches;
  separator(ui);
  label(ui, tp.name, 0, 0, false, true, {});
  // Written over in place each frame, so a steady frame allocates nothing here.
  thread_local std::string text;
  text.assign("Tool: ");
  text += tp.tool ? std::string_view(tp.tool->name) : std::string_view("none");
  text += "   Time: ";
  text += formatDuration(estimateMachiningTime(app, tp));
  label(ui, text, 0, 0, true, false, {});
  const Box3 box = cachedCutBounds(app, tp);
  // Bounds whose minimum exceeds their maximum hold no cut, so the Z line is left out rather than
  // showing meaningless limits.
  if (box.minX <= box.maxX) {
    // The lower limit is converted by hand because it is printed without a unit; the upper one
    // carries the unit for both. For example, -12.7 mm becomes -0.5 in inches, where four decimals
    // are allowed instead of two.
    const double low = inches ? box.minZ / 25.4 : box.minZ;
    text.assign("Z range: ");
    text += formatNumber(low, inches ? 4 : 2);
    text += " to ";
    text += formatDisplayLength(app, box.maxZ, 2);
    text += "  \xC2\xB7  ";
    text += std::to_string(tp.moves.size());
    text += " moves";
    label(ui, text, 0, 0, true, false, {});
  }
  toolpathColourRow(app, tp);
  for (const std::string& text : warningTexts(app, tp))
    iconParagraph(ui, text, text.starts_with("Nothing left") ? icInfo : icWarning);
  // The index refers to the snapshot, not to the document's list; moveInList translates it.
  const std::size_t at = static_cast<std::size_t>(found - current.begin());
  const double third = std::max(0.0, (availableWidth(ui) - 2 * gapPx(ui)) / 3);
  row(ui, rowPx(ui), {third, third, third});
  if (button(ui, "Edit")) {
    // fkNone means there is no form to open, and the page then stays as it is.
    const FeatureKey kind = editToolpath(app, tp);
    if (kind != fkNone) showFormHere(app, kind);
  }
  if (button(ui, "Recalc", bkNormal, icNone, 0, app.calcQueue.calcRunning))
    recalculateToolpath(app, tp);
  if (button(ui, "Delete", bkDanger)) deleteId = tp.id;
  endRow(ui);
  row(ui, rowPx(ui), {third, third, third});
  // The selection moves to the copy, so further edits go to it. When no copy is returned, the
  // original stays selected.
  if (button(ui, "Duplicate"))
    if (const ToolpathPtr copy = duplicateToolpath(app, tp))
      app.command.selectedToolpathId = copy->id;
  if (button(ui, "Move up")) moveInList(app, current, at, -1);
  if (button(ui, "Move down")) moveInList(app, current, at, 1);
  endRow(ui);
}

// "Recalculate all" with the two ticks: on one row when the panel holds the three, else the
// button alone and the ticks below.
void lastRow(AppState& app, UiContext& ui) {
  // Widths are measured from the captions at the current text size, plus scaled padding, so the
  // choice of layout follows the font and the UI scale.
  const double s = ui.scale, gap = gapPx(ui), size = textPx(ui);
  const double buttonW = textWidth(ui, "Recalculate all", size, false) + 12 * s;
  const double tick2 = textWidth(ui, "Show in 2D", size, false) + 24 * s;
  const double tick3 = textWidth(ui, "Show in 3D", size, false) + 24 * s;
  const double width = availableWidth(ui);
  const bool busy = app.calcQueue.calcRunning;
  if (width >= buttonW + tick2 + tick3 + 2 * gap) {
    // The button takes what the ticks and two gaps leave. With a width of 400, ticks of 90 and a
    // gap of 6 it gets 400 - 180 - 12 = 208, and the condition above ensures that this is at least
    // buttonW.
    row(ui, rowPx(ui), {width - tick2 - tick3 - 2 * gap, tick2, tick3});
  } else {
    row(ui, rowPx(ui), {width});
    if (button(ui, "Recalculate all", bkNormal, icNone, 0, busy))
      recalculateToolpaths(app, false, false, {});
    endRow(ui);
    const double half = std::max(0.0, (width - gap) / 2);
    row(ui, rowPx(ui), {half, half});
    tickBox(ui, "Show in 2D", app.settings.showToolpaths2D);
    tickBox(ui, "Show in 3D", app.settings.showToolpaths3D);
    endRow(ui);
    return;
  }
  if (button(ui, "Recalculate all", bkNormal, icNone, 0, busy))
    recalculateToolpaths(app, false, false, {});
  tickBox(ui, "Show in 2D", app.settings.showToolpaths2D);
  tickBox(ui, "Show in 3D", app.settings.showToolpaths3D);
  endRow(ui);
}

// The order of the steps matters: snapshot, list and selected block, delete question, new
// snapshot, then totals. The totals therefore include changes made by the controls in this same
// frame.
void toolpathListSection(AppState& app, UiContext& ui) {
  const Document& doc = *app.doc;
  // Written over in place each frame, so a steady frame allocates nothing here.
  thread_local std::string title;
  title.assign("Toolpath List");
  if (doc.sheetNames.size() > 1) {
    title += " - ";
    title += sheetName(doc, doc.activeSheet);
  }
  // Side 1 is the bottom; other values read as top. Single-sided jobs show no side.
  if (doc.job.doubleSided) title += doc.activeSide == 1 ? " (bottom)" : " (top)";
  if (!sectionHeader(app, title, "tplist", icLayer, true)) return;
  const double s = ui.scale;
  // Kept from frame to frame, so a steady list allocates nothing here; the toolpaths are let go
  // at the end of the section.
  thread_local std::vector<ToolpathPtr> current;
  currentToolpaths(app, current);
  // The section goes on after this hint, because the missing tools notice looks at toolpaths on
  // the other sheets and sides too.
  if (current.empty())
    label(ui, "No toolpaths yet. Select vectors and choose an operation.", 0, 0, true, false, {});
  missingToolsNotice(app, ui);
  toolpathList(app, true);
  space(ui, 6 * s);
  std::int64_t deleteId = 0;
  selectedToolpathBlock(app, ui, current, deleteId);
  if (deleteId != 0) {
    // The search succeeds because deleteId was taken from this same snapshot. It has to come
    // before the snapshot is refilled, since the result is dereferenced without a check.
    const auto named = std::find_if(current.begin(), current.end(),
                                    [&](const ToolpathPtr& tp) { return tp->id == deleteId; });
    // Nothing is deleted here. The action string carries the id, as in "toolpath-delete:12", so
    // the answer can name the toolpath in a later frame.
    askConfirm(app, "Delete toolpath", "Delete " + (*named)->name + "? This cannot be undone.",
               "toolpath-delete:" + std::to_string(deleteId), "Delete", "Cancel", "");
  }
  // Dragging, duplicating or moving may have changed the document since the first snapshot.
  currentToolpaths(app, current);
  if (current.empty()) {
    space(ui, 4 * s);
    return;
  }
  double total = 0;
  std::int64_t outOfDate = 0;
  for (const ToolpathPtr& tp : current) {
    // Switched-off toolpaths add no time, yet the next line still counts them when they are out of
    // date.
    if (tp->enabled) total += estimateMachiningTime(app, *tp);
    if (tp->needsCalc != 0) ++outOfDate;
  }
  // Clearing releases the shared toolpaths but keeps the vector's capacity. Otherwise this
  // thread_local would keep deleted toolpaths alive between frames.
  current.clear();
  // Written over in place each frame, like the title.
  thread_local std::string totalText;
  totalText.assign("Total machining time: ");
  totalText += formatDuration(total);
  label(ui, totalText, 0, 0, true, false, {});
  space(ui, 4 * s);
  // Progress takes the place of the out-of-date notice, so a second recalculation is not offered
  // there while one runs.
  if (app.calcQueue.calcRunning) {
    calculationBar(app);
  } else if (outOfDate >= 1) {
    paragraph(ui,
              std::to_string(outOfDate) +
                  " toolpath(s) out of date: the vectors or model changed since they were "
                  "calculated.",
              false, 0, {});
    // The true argument limits the run to toolpaths out of date; "Recalculate all" passes false in
    // that place.
    if (button(ui, "Recalculate out of date", bkPrimary))
      recalculateToolpaths(app, false, true, {});
  }
  lastRow(app, ui);
  space(ui, 4 * s);
}

}  // namespace

// The toolpath is set up before its form becomes active, so the form has its contents when it is
// first drawn. The label is handed on unchanged.
void startToolpathForm(AppState& app, std::int64_t kind, const char* label) {
  startToolpathOfKind(app, kind, label);
  showFormHere(app, static_cast<FeatureKey>(kind));
}

// There is a single cache entry, which suits one selected toolpath drawn repeatedly; alternating
// between two toolpaths measures again at each call.
Box3 cachedCutBounds(AppState& app, const Toolpath& toolpath) {
  CutBoundsCache& cache = app.sidePages.cutBounds;
  // The number of moves is compared as well, so a change in length is noticed even if the revision
  // stayed the same.
  if (cache.id != toolpath.id || cache.movesRevision != toolpath.movesRevision ||
      cache.moveCount != toolpath.moves.size()) {
    cache = {toolpath.id, toolpath.movesRevision, toolpath.moves.size(),
             toolpathCutBounds(toolpath)};
  }
  return cache.box;
}

void toolpathsPage(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  // A solo section means the shell wants only part of the page, so an active form must not replace
  // it. Each section function then returns at once if sectionHeader declines its name.
  if (app.dock.soloSection.empty()) {
    const FeatureKey form = app.dock.activeFeature;
    if (isToolpathFeature(form)) return toolpathForm(app);
    if (form == fkPreview) return previewToolpathsPanel(app);
    if (form == fkSaveToolpaths) return saveToolpathsPanel(app);
  }
  materialSetup(app, ui);
  operations(app, ui);
  toolpathListSection(app, ui);
}

}  // namespace torlen
