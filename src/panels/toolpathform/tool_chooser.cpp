/*
 * Lets the user pick library tools for the toolpath form, keeps each pick on the same tool while
 * the library changes, and edits the cutting rates. Library positions shift, so followChosenTools
 * matches remembered ids and corrects the form's indexes; it has to run before the form looks a
 * tool up. toolCombo then changes an index, toolSection loads the rates of a newly picked main
 * tool, and toolRatesSection edits the form's copy of them. Where "None" is offered, indexes are
 * one higher than the library's and 0 means none; elsewhere -1 means none.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "dialogs/tooldb/tooldb.h"
#include "document/units.h"
#include "panels/toolpathform/form_rows.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/units/units.h"
#include "tools/tool_description.h"
#include "tools/toolsearch/toolsearch.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

bool chooserBlank(std::string_view text) {
  // An empty text counts as blank too, since nothing is found in it.
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// Widens the separators for display: "Wood/Roughing" becomes "Wood / Roughing".
std::string chooserFolderHeading(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/')
      out += " / ";
    else
      out += c;
  }
  return out;
}

// The clearance index of a chosen tool that is gone: above 0, so it is no "None", and never a
// library index, so the calculation refuses it.
constexpr std::int64_t kGoneClearanceIndex = std::numeric_limits<std::int64_t>::max();

// kStands also covers the case of no tool chosen, so it leads to no message; the other two each
// have their own.
enum class ChoiceState { kStands, kGone, kEmptyLibrary };

// index is the library index (-1 for none chosen). A new index is a new choice and takes its
// tool's id; under an unchanged index the id is followed to wherever its tool went.
ChoiceState followChoice(const std::vector<ToolPtr>& tools, std::int64_t& index, ChosenTool& memo,
                         std::int64_t goneIndex) {
  const auto size = static_cast<std::int64_t>(tools.size());
  const bool inLibrary = index >= 0 && index < size;
  if (index != memo.index) {
    // An index outside the library keeps the id remembered so far, so that tool can still be
    // looked for below. An index inside it is a fresh pick and is accepted at once.
    memo = {inLibrary && tools[index] ? tools[index]->id : memo.id, index, memo.frame};
    if (inLibrary) return ChoiceState::kStands;
  }
  // A negative id means no tool is remembered, so there is nothing to follow.
  if (memo.id < 0) return ChoiceState::kStands;
  // The index and id are left alone here, so the choice can be found again once the library has
  // tools.
  if (size == 0) return ChoiceState::kEmptyLibrary;
  if (inLibrary && tools[index] && tools[index]->id == memo.id) return ChoiceState::kStands;
  for (std::int64_t i = 0; i < size; ++i)
    if (tools[i] && tools[i]->id == memo.id) {
      // If the tool with id 7 moves from position 2 to 1, both indexes become 1. Updating only one
      // of them would make the next call take the move for a new pick.
      index = memo.index = i;
      return ChoiceState::kStands;
    }
  // The id is kept although the index is given up: later calls report the tool as gone until a
  // tool with that id turns up again, and then return to it.
  index = memo.index = goneIndex;
  return ChoiceState::kGone;
}

struct ToolComboState : WidgetState {
  std::string search;
};

// Keeps one search text per combo between frames, under an id derived from the combo's own. The
// cast also yields null for a new slot, which then gets its state. The returned reference is good
// only while ui.states holds that entry.
std::string& toolComboSearch(UiContext& ui, WidgetId id) {
  auto& slot = ui.states[widgetIdNum(ui, "toolcmbsearch", static_cast<std::int64_t>(id))];
  auto state = std::dynamic_pointer_cast<ToolComboState>(slot);
  if (!state) {
    state = std::make_shared<ToolComboState>();
    slot = state;
  }
  return state->search;
}

std::string chooserRatesLine(const AppState& app, const Tool& tool) {
  // Takes the rate for the current material, and converts the feed from the tool's own units
  // before it is formatted.
  const ToolRate rate = findToolRate(tool, currentMaterialName(app));
  return "  " + toolDescription(tool) + " · pass " + lengthText(rate.passDepth, app) + " · step " +
         lengthText(rate.stepover, app) + " · " +
         formatFeedRate(app, rateToMmMin(rate.feedRate, tool.feedUnits));
}

}  // namespace

// Builds the rows for one search text. Headings carry index -1 and tools their library index,
// which is what the combo hands back. The none entry also carries -1 and is offered only while the
// search is blank.
std::vector<ComboRow> toolChooserItems(std::string_view search, const ToolChooserEnv& env) {
  std::vector<ComboRow> rows;
  if (env.offerNone && chooserBlank(search))
    rows.push_back({env.noneText, kChooserNone, -1, env.current < 0});
  bool folderSeen = false;
  for (const ToolTreeRow& entry :
       buildToolTreeForSearch(env.tools, env.extraFolders, search, env.closedFolders)) {
    if (!entry.isTool) {
      rows.push_back({chooserFolderHeading(entry.folder), kRowHeading, -1, false});
      folderSeen = true;
      continue;
    }
    // Tools without a folder would otherwise seem to belong to the folder listed before them.
    // Clearing the flag gives a run of such tools a single heading; with no folder before them
    // they get none.
    if (folderSeen && entry.folder.empty()) {
      rows.push_back({"No folder", kRowHeading, -1, false});
      folderSeen = false;
    }
    const auto i = static_cast<std::size_t>(entry.toolIndex);
    // An empty slot in the library still gets a row, with no name, so its index stays in step.
    rows.push_back({env.tools[i] ? env.tools[i]->name : std::string(), kChooserTool,
                    entry.toolIndex, entry.toolIndex == env.current});
  }
  return rows;
}

std::string lengthText(double mm, const AppState& app) { return formatDisplayLength(app, mm, 2); }

std::string jobLengthText(const AppState& app, double mm, int decimals) {
  // Without a document there is no job to take the units from, so the display units serve.
  if (!app.doc) return formatDisplayLength(app, mm, decimals);
  return formatLength(app.doc->job, mm, decimals);
}

std::string followChosenTools(AppState& app) {
  ToolpathParams& form = app.toolpathForm;
  // A form that was not drawn in the frame before has been started or edited anew meanwhile.
  const std::int64_t frame = app.ui ? app.ui->frameCount : 0;
  for (ChosenTool* memo : {&form.chosenTool, &form.chosenClearanceTool}) {
    // Last drawn in frame 10, the memory is kept in frame 11 but dropped in frame 12. A second
    // call within one frame does no harm. Without a UI the frame is 0 and this never drops
    // anything.
    if (memo->frame + 1 < frame) *memo = {};
    memo->frame = frame;
  }
  ChoiceState state = followChoice(app.tools, form.toolIdx, form.chosenTool, -1);
  if (form.clearanceToolIdx > 0) {
    std::int64_t index = form.clearanceToolIdx == kGoneClearanceIndex ? kGoneClearanceIndex - 1
                                                                      : form.clearanceToolIdx - 1;
    const ChoiceState clearance =
        followChoice(app.tools, index, form.chosenClearanceTool, kGoneClearanceIndex - 1);
    // Shifts the library index back to the form's numbering. The gone index was passed as one less
    // than the maximum, so adding 1 lands on the maximum without overflowing.
    form.clearanceToolIdx = index + 1;
    // Only one message is shown, and trouble with the main tool comes before trouble with the
    // clearance tool.
    if (state == ChoiceState::kStands) state = clearance;
  } else {
    // With no clearance tool the old id must be forgotten, or it could be followed later; the
    // frame is kept so the memory counts as current.
    form.chosenClearanceTool = {-1, -1, frame};
  }
  switch (state) {
    case ChoiceState::kStands:
      return {};
    case ChoiceState::kGone:
      return "The chosen tool is no longer in the Tool Database: pick a tool.";
    case ChoiceState::kEmptyLibrary:
      return "The Tool Database is empty: add a tool (Tool Database...).";
  }
  return {};
}

// Returns true only in the frame the index changes. The index is in the caller's numbering: with
// allowNone, 0 is none and 3 is library tool 2. A tool that is gone leaves the shown text empty.
bool toolCombo(AppState& app, std::string_view label, std::int64_t& index, bool allowNone,
               double width, bool disabled, std::string_view noneText) {
  UiContext& ui = *app.ui;
  const WidgetId id = widgetId(ui, "toolcmb" + std::string(label));
  const auto size = static_cast<std::int64_t>(app.tools.size());
  const std::int64_t current = allowNone ? index - 1 : index;
  const bool inLibrary = current >= 0 && current < size;
  std::string shown;
  if (allowNone && index == 0)
    shown = noneText;
  else if (inLibrary && app.tools[current])
    shown = app.tools[current]->name;
  ToolChooserEnv env;
  env.offerNone = allowNone;
  env.noneText = std::string(noneText);
  env.current = allowNone && index == 0 ? -1 : current;
  env.tools = app.tools;
  env.extraFolders = app.settings.toolFolders;
  env.closedFolders = app.settings.toolFoldersClosed;
  // Holds env by reference, so this source must not outlive the call.
  const RowSource rows = [&env](std::string_view query) { return toolChooserItems(query, env); };
  const UiRect rect = nextRect(ui, rowPx(ui), width);
  std::int64_t chosen = -1;
  std::string highlighted;
  if (!searchComboAt(ui, id, shown, rows, toolComboSearch(ui, id), rect, chosen, highlighted,
                     "Type to search tools", disabled, 0, true, nullptr, true))
    return false;
  // Headings and the none entry carry -1; only the none entry is chosen with it.
  const std::int64_t picked = allowNone ? chosen + 1 : chosen;
  // A pick of -1 counts only where none is allowed, which keeps headings from being chosen.
  // Picking the present tool again is no change, so callers do not reload its rates.
  if (chosen < -1 || chosen >= size || (chosen == -1 && !allowNone) || picked == index)
    return false;
  index = picked;
  return true;
}

// Mode 1 marks the toolpath's main tool, whose rates the form holds and lets the user edit. With
// other modes the tool's own rates are only shown as a note.
bool toolSection(AppState& app, std::string_view label, std::int64_t& index, std::int64_t mode,
                 bool allowNone) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  row(ui, rowPx(ui), {60 * s, -1, 70 * s});
  (void)::torlen::label(ui, label, 0, 0, false, false, {});
  const bool changed = toolCombo(app, label, index, allowNone, 0, false, "None");
  // The button text is the same in every section; the label's id scope keeps two sections in one
  // form apart.
  pushId(ui, label);
  if (button(ui, "Select...")) openToolDatabase(app, mode);
  popId(ui);
  endRow(ui);
  // Only on a new pick: reloading on each redraw would wipe out rates the user has typed.
  if (changed && mode == 1) applyToolRates(app);
  if (allowNone && index == 0) return changed;
  const std::int64_t libraryIndex = allowNone ? index - 1 : index;
  // Only a real library tool has cutting data to show: toolAt's stand-in for an empty library
  // is no tool the user has.
  if (app.tools.empty()) return changed;
  if (mode == 1) {
    toolRatesSection(app, *toolAt(app, libraryIndex));
    return changed;
  }
  // A second tool's own rates, for a tool the library still has.
  if (libraryIndex >= 0 && libraryIndex < static_cast<std::int64_t>(app.tools.size()))
    formNote(ui, chooserRatesLine(app, *app.tools[libraryIndex]));
  return changed;
}

void toolRatesSection(AppState& app, const Tool& tool) {
  UiContext& ui = *app.ui;
  ToolpathParams& form = app.toolpathForm;
  ToolRate& rates = form.rates;
  const double labelWidth = formLabelWidth(ui);
  const bool laser = tool.kind == tkLaser;
  const std::string materialName = currentMaterialName(app);
  const std::string material = materialName.empty() ? "the default material" : materialName;
  // The form's feed rates are in the tool's feed units, so they are converted before formatting.
  const std::string feed = formatFeedRate(app, rateToMmMin(rates.feedRate, tool.feedUnits));
  std::string summary;
  if (laser) {
    char power[32];
    std::snprintf(power, sizeof power, "%.0f", rates.power);
    summary = "interval " + lengthText(rates.stepover, app) + " · " + power + "% · " + feed;
  } else {
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.0f", rates.spindleSpeed);
    summary = "pass " + lengthText(rates.passDepth, app) + " · step " +
              lengthText(rates.stepover, app) + " · " + feed + " · S" + speed;
  }
  // While the section is closed this line stands in for the fields, so the rates in use stay in
  // view.
  if (!sectionOpenRef(app, "toolrates", true))
    formNote(ui, "  " + summary + (form.ratesCustom ? " (custom)" : ""));
  if (!sectionHeader(app, laser ? "Laser Settings" : "Tool Settings", "toolrates",
                     laser ? icLaser : icTool, true))
    return;
  // Each field is called first and its result merged with |=. A short-circuiting || would stop
  // drawing the remaining fields in the frame one of them is edited.
  bool edited = false;
  if (laser) {
    edited |= lengthField(app, "Line interval", rates.stepover, 0.001, 100, 3, labelWidth);
    edited |= numberRow(ui, "Power", rates.power, 0, 100, 5, 0, "%", labelWidth);
    edited |= toolRateField(app, "Speed", rates.feedRate, tool.feedUnits, labelWidth);
  } else {
    edited |= lengthField(app, "Pass depth", rates.passDepth, 0.001, 1000, 3, labelWidth);
    const bool jobInches = app.doc && app.doc->job.units == unInches;
    // The stepover is stored in millimetres and shown in the job's units: in an inch job 2.54
    // shows as 0.1, and typing 0.05 stores 1.27.
    const double unit = jobInches ? 25.4 : 1;
    row(ui, rowPx(ui), {labelWidth, -1, 80 * ui.scale});
    (void)label(ui, "Stepover", 0, 0, false, false, {});
    double shownStep = rates.stepover / unit;
    if (numberField(ui, "tpstepover", shownStep, 0.001, 1000, jobInches ? 0.01 : 0.1,
                    jobInches ? 4 : 3, jobInches ? "in" : "mm")) {
      rates.stepover = shownStep * unit;
      edited = true;
    }
    // A tool without a diameter has no percentage: a typed one would store a stepover of 0.
    const double diameter = tool.diameter;
    // A second view of the same stepover, worked out after the length field so that an edit there
    // shows here at once. For a 6 mm tool 2.4 mm is 40%, and typing 50 stores 3 mm.
    double percent = diameter > 0 ? rates.stepover / diameter * 100 : 0;
    if (numberField(ui, "tpstepoverpct", percent, 1, 200, 5, 1, "%", 0, false, !(diameter > 0)) &&
        diameter > 0) {
      rates.stepover = diameter * percent / 100;
      edited = true;
    }
    endRow(ui);
    edited |=
        numberRow(ui, "Spindle speed", rates.spindleSpeed, 0, 100000, 500, 0, "rpm", labelWidth);
    edited |= toolRateField(app, "Feed rate", rates.feedRate, tool.feedUnits, labelWidth);
    edited |= toolRateField(app, "Plunge rate", rates.plungeRate, tool.feedUnits, labelWidth);
  }
  // Set on an edit but not cleared in frames without one, so the override lasts beyond the frame
  // it was typed in.
  if (edited) form.ratesCustom = true;
  // The note and the reset row take the same room, so that no field below moves while the
  // user edits a rate.
  const std::string note = std::string(laser ? "The laser's values for " : "The tool's values for ") +
                           material + "; edit them to override for this toolpath only.";
  const double noteHeight = paragraphHeight(ui, note), rowHeight = rowPx(ui);
  // With a note 44 pixels high and a row of 28, the reset row is followed by 16 pixels of space;
  // the shorter of the two is always padded to the taller.
  const double room = std::max(noteHeight, rowHeight);
  if (form.ratesCustom) {
    row(ui, rowHeight, {-1, 150 * ui.scale});
    (void)label(ui, "Changed for this toolpath only", 0, 0, false, false, {});
    if (button(ui, "Reset to defaults", bkNormal, icReset)) applyToolRates(app);
    endRow(ui);
    if (room > rowHeight) space(ui, room - rowHeight);
  } else {
    formParagraph(ui, note);
    if (room > noteHeight) space(ui, room - noteHeight);
  }
  space4(ui);
}

}  // namespace torlen
