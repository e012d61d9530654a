/*
 * Draws the profile form, with the groups for placing tabs and leads by hand. Both groups have two
 * faces: while the app is in the matching edit mode they show instructions and Done, otherwise a
 * button that enters it. The buttons call commands that work on the app, and the form only
 * reflects the result. The tab group is shared with the laser cut form.
 */
#include <string>

#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "panels/passes/passes.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// Takes the flag and count by value, so it serves any record that has them. What a button's
// command changes there shows with the next draw.
void tabPositionsGroup(AppState& app, bool manual, std::size_t placed) {
  UiContext& ui = *app.ui;
  // Edit mode replaces the whole group, so the button that starts it cannot be pressed again.
  if (app.command.editingTabs) {
    formParagraph(ui,
                  "Drag the orange tab handles along the vectors; click a vector to add a tab, "
                  "right-click a handle to remove it.");
    row(ui, rowPx(ui), {-1, -1});
    if (button(ui, "Done", bkPrimary)) endTabEditing(app);
    if (button(ui, "Automatic tabs")) automaticTabs(app);
    endRow(ui);
    return;
  }
  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, manual ? "Edit tab positions" : "Set tab positions", bkNormal, icMove))
    setTabPositions(app);
  // The manual test comes first, so the button is not even drawn while the tabs are automatic; its
  // column then stays empty.
  if (manual && button(ui, "Automatic tabs")) automaticTabs(app);
  endRow(ui);
  if (manual) formParagraph(ui, std::to_string(placed) + " tab(s) placed by hand.");
}

namespace {

// Works like the tab group, but reads the positions from the lead settings it is given.
void leadPositionsGroup(AppState& app, LeadSettings& lead) {
  UiContext& ui = *app.ui;
  if (app.command.editingLeads) {
    formParagraph(
        ui,
        "Drag the green lead in and red lead out handles along the vectors; click a vector "
        "to start its cut there, right-click a lead for Zero overlap and Move to start "
        "point.");
    row(ui, rowPx(ui), {-1, -1});
    if (button(ui, "Done", bkPrimary)) endLeadEditing(app);
    if (button(ui, "Automatic leads")) automaticLeads(app);
    endRow(ui);
    return;
  }
  // Leads have no flag for manual placing: a list that is not empty means they were placed by
  // hand. It is read once, so both buttons and the note agree within a draw.
  const bool placed = !lead.positions.empty();
  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, placed ? "Edit lead positions" : "Set lead positions", bkNormal, icMove))
    editLeadPositions(app);
  if (placed && button(ui, "Automatic leads")) automaticLeads(app);
  endRow(ui);
  if (placed)
    formParagraph(ui, std::to_string(lead.positions.size()) + " lead position(s) placed by hand.");
}

}  // namespace

void profileFields(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  ProfileParams& p = form.profile;
  const double w = formLabelWidth(ui);
  depthRows(app, p.startDepth, p.cutDepth);
  passesRow(app);
  toolSection(app, "Tool", form.toolIdx, 1, false);
  separator(ui);
  boldLabel(ui, "Machine vectors");
  // The values are named one by one because the order on screen is free; a choice row would store
  // them by position.
  enumChoice(ui, "Outside / Right", p.side, csOutside);
  enumChoice(ui, "Inside / Left", p.side, csInside);
  enumChoice(ui, "On the line", p.side, csOnLine);
  enumChoiceRow(ui, p.direction, {"Climb", "Conventional"});
  lengthField(app, "Allowance offset", p.allowance, -100, 100, 3, w);
  tickBox(ui, "Reverse direction", p.reverse);
  // The last argument tells the finishing block that the cut runs on the line. It comes after the
  // side choices, so it is up to date.
  finishingPassBlock(app, p.finish, tool, p.side == csOnLine);
  separator(ui);
  tickBox(ui, "Add tabs to toolpath", p.tabs.enabled);
  if (p.tabs.enabled) {
    intRow(ui, "Tabs per vector", "tabcount", p.tabs.count, 1, 100);
    lengthField(app, "Tab length", p.tabs.length, 0.1, 1000, 2, w);
    lengthField(app, "Tab thickness", p.tabs.height, 0.1, 1000, 2, w);
    tickBox(ui, "3D tabs (ramped)", p.tabs.ramped);
    tabPositionsGroup(app, p.tabs.manual, p.tabs.positions.size());
  }
  // The list index is the stored kind, so the items must keep the order of the enum.
  enumCombo(ui, "Ramp plunge", p.ramp.kind, {"None", "Linear", "Zigzag"});
  if (p.ramp.kind != rkNone) lengthField(app, "Ramp distance", p.ramp.distance, 0.1, 10000, 2, w);
  enumCombo(ui, "Lead in/out", p.lead.kind, {"None", "Straight", "Arc"});
  // Without a lead there is nothing to place, so the positions group goes too; positions already
  // set stay in the record.
  if (p.lead.kind != lkNone) {
    lengthField(app, "Lead length/radius", p.lead.length, 0.1, 1000, 2, w);
    leadPositionsGroup(app, p.lead);
  }
}

}  // namespace torlen
