/*
 * Draws the Job section anew each frame: the user picks a source, toolpaths or a program file, and
 * the job now held is summed up below it. jobSection reads jobActive once and hands it down, so
 * that building, loading and picking tools are disabled while a job is active. The user's choices
 * live in app.machine and app.settings, where the widgets' results are written back, and the work
 * itself is passed on to functions such as buildMachineJob. Progress is asked for again on each
 * pass, and nothing here waits for it.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "dialogs/common/common.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machine/machine.h"
#include "panels/toolpathform/toolpathform.h"
#include "panels/toolpaths/toolpaths.h"
#include "state/app_state.h"
#include "toolpaths/machining_time.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The label is reported with ui.lastRect, so the report has to follow its paragraph directly,
// before another widget is drawn.
void noteText(UiContext& ui, const std::string& text, bool muted) {
  paragraph(ui, text, muted, 0, {});
  reportLabel(ui, text, ui.lastRect);
}

// A row of side-by-side buttons of which the one at index shows switched on.
bool segmented(UiContext& ui, std::string_view id, const std::vector<std::string>& items,
               std::int64_t& index, bool disabled) {
  std::vector<double> widths(items.size(), -1);
  row(ui, rowPx(ui), widths.data(), widths.size());
  bool changed = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto value = static_cast<std::int64_t>(i);
    const UiRect rect = nextRect(ui, rowPx(ui), 0);
    // A click on the button that is already on leaves changed false, so the result is true only
    // for a real switch.
    if (buttonAt(ui, widgetIdNum(ui, id, value), items[i], rect, bkNormal, icNone, disabled,
                 index == value) &&
        index != value) {
      index = value;
      changed = true;
    }
  }
  endRow(ui);
  return changed;
}

void postCombo(AppState& app, UiContext& ui) {
  if (app.posts.empty()) {
    noteText(ui, "No post processors found in " + app.postsDir, true);
    return;
  }
  std::vector<std::string> names;
  // A null post still gets an empty name, which keeps positions in names equal to positions in
  // app.posts.
  for (const auto& post : app.posts) names.push_back(post ? post->name : std::string());
  // The kept index may lie outside the list: 5 with three posts shows entry 2. The early return
  // above matters here, since an empty list would give clamp an upper bound of -1, below its lower
  // one.
  std::int64_t index =
      std::clamp<std::int64_t>(app.postIndex, 0, static_cast<std::int64_t>(names.size()) - 1);
  if (comboRow(ui, "Post", index, names, static_cast<int>(names.size()), 60 * ui.scale)) {
    app.postIndex = index;
    app.settings.lastPost = names[static_cast<std::size_t>(index)];
  }
  reportLabel(ui, names[static_cast<std::size_t>(index)], ui.lastRect);
}

void toolpathSource(AppState& app, UiContext& ui, bool active) {
  MachineSideState& m = app.machine;
  std::int64_t choiceValue = m.runChoice;
  row(ui, rowPx(ui), {-1, -1, -1});
  bool chosen = choice(ui, "Visible", choiceValue, rcVisible, active);
  // choice stands to the left of ||, so it is called even when chosen is already true. The other
  // way round, the short circuit would leave that button out of the row for a frame.
  chosen = choice(ui, "Selected", choiceValue, rcSelected, active) || chosen;
  chosen = choice(ui, "All", choiceValue, rcAll, active) || chosen;
  endRow(ui);
  if (chosen) m.runChoice = static_cast<RunChoice>(choiceValue);
  toolpathList(app, !active);
  if (const std::int64_t stale = countOutOfDateToolpaths(app); stale > 0) {
    iconParagraph(ui, std::to_string(stale) + " toolpath(s) are out of date", icWarning, {});
    row(ui, rowPx(ui), {-1});
    if (button(ui, "Recalculate out of date", bkNormal, icNone, 0, active))
      recalculateToolpaths(app, true, false, {});
    endRow(ui);
  }
  postCombo(app, ui);
  row(ui, rowPx(ui), {-1});
  // Disabled during a build as well, so a second build cannot be started from here over the first.
  if (button(ui, "Build job from toolpaths", bkPrimary, icJob, 0, m.jobBuilding || active))
    buildMachineJob(app);
  endRow(ui);
  if (m.jobBuilding) {
    const auto [fraction, text] = jobBuildProgress(app);
    // A build start later than ui.time counts as zero seconds, not as a negative duration.
    const double seconds = std::max(0.0, ui.time - m.jobBuildStart);
    progressBar(ui, fraction, m.jobBuildText + ": " + text + " (" + formatDuration(seconds) + ")");
  }
}

void fileSource(AppState& app, UiContext& ui, bool active) {
  const bool busy = fileJobBusy(app);
  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, "Open G-code file...", bkNormal, icOpen, 0, active || busy)) {
    static const std::string kTypes[] = {".nc", ".gcode", ".ngc", ".tap", ".cnc", ".txt"};
    chooseSaveFile(app, foOpenGcode, kTypes, "", "");
  }
  if (button(ui, "Load saved job...", bkNormal, icOpen, 0, active || busy)) {
    static const std::string kTypes[] = {".torlenjob"};
    chooseSaveFile(app, foLoadJob, kTypes, "", "");
  }
  endRow(ui);
  if (busy) {
    const auto [fraction, text] = fileJobStatus(app);
    progressBar(ui, fraction, text);
  }
  const MachineJob& job = app.machine.machineJob;
  // The held job may come from toolpaths while this source is chosen; the lines below apply only
  // to an opened program, so they are left out then.
  if (job.source != jsrProgramFile || job.program.empty()) return;
  noteText(ui, job.name + ": " + std::to_string(job.program.size()) + " lines", false);
  if (!job.notUnderstood.empty()) {
    std::string text = std::to_string(job.notUnderstood.size()) + " line(s) not understood: ";
    // The count covers all such lines, but at most three are quoted: five of them read "5 line(s)
    // not understood: " and then the first three.
    for (std::size_t i = 0; i < job.notUnderstood.size() && i < 3; ++i)
      text += (i ? ", " : "") + job.notUnderstood[i];
    iconParagraph(ui, text, icWarning, {});
  }
  const std::string stock = currentStockNote(app);
  if (!stock.empty()) noteText(ui, stock, true);
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Fit stock to program", bkNormal, icNone, 0, active)) fitStockToProgram(app);
  endRow(ui);
}

std::string currentJobLine(const MachineJob& job) {
  return job.name + ": " + std::to_string(job.program.size()) + " lines, " +
         std::to_string(job.toolpaths.size()) + " toolpath(s), " + std::to_string(job.toolChanges) +
         " tool change(s), " + formatDuration(jobSeconds(job));
}

// One row per tool number of the opened program: its library tool, "Pick a tool" for none.
void toolPicks(AppState& app, UiContext& ui, bool active) {
  const std::vector<std::int64_t> numbers = programToolNumbers(app);
  if (numbers.empty()) return;
  label(ui, "Tools of the program", 0, 0, false, true, {});
  for (std::int64_t number : numbers) {
    // A negative number is no T number: it stands for the tool already in the spindle when the
    // program starts.
    const std::string name = number < 0 ? std::string("The tool in the spindle at the start")
                                        : "T" + std::to_string(number);
    const bool pending = programToolPending(app, number);
    paragraph(ui, name, false, 0, {});
    reportLabel(ui, name, ui.lastRect);
    row(ui, rowPx(ui), {rowPx(ui), -1});
    // The square cell is taken even when there is no warning to draw in it; otherwise the combo
    // would land in this narrow column.
    const UiRect mark = nextRect(ui, rowPx(ui), 0);
    if (pending) {
      drawIcon(*ui.renderer, icWarning, mark, ui.theme.dangerColor, 1);
      reportLabel(ui, "To pick: " + name, mark);
    }
    // Entry 0 of the combo is "Pick a tool", so library positions are shifted by one: library tool
    // 4 is entry 5, and picking entry 3 passes on 2. Picking entry 0 passes on -1.
    std::int64_t index = libraryIndexOfTool(app, number) + 1;
    // A number still to be picked shows "Pick a tool" even if the library lookup found a match.
    if (pending) index = 0;
    if (toolCombo(app, "runpick" + std::to_string(number), index, true, 0, active, "Pick a tool"))
      pickProgramTool(app, number, index - 1);
    endRow(ui);
  }
}

}  // namespace

void jobSection(AppState& app) {
  if (!sectionHeader(app, "Job", "runjob", icJob, true)) return;
  UiContext& ui = *app.ui;
  MachineSideState& m = app.machine;
  const bool active = jobActive(app);
  // The result is not needed: segmented writes jobSourceChoice itself, so a click already decides
  // which source is drawn in this same frame.
  segmented(ui, "runsource", {"Toolpaths", "G-code file"}, m.jobSourceChoice, false);
  if (m.jobSourceChoice == 0)
    toolpathSource(app, ui, active);
  else
    fileSource(app, ui, active);
  const MachineJob& job = m.machineJob;
  // The held job is shown whichever source is chosen above; one with an empty program counts as no
  // job.
  if (!job.program.empty()) {
    space(ui, 4 * ui.scale);
    noteText(ui, currentJobLine(job), false);
    toolPicks(app, ui, active);
  }
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
