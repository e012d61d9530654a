#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/settings/settings.h"
#include "ui/logview/logview.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

bool lineShown(const ConsoleLine& line, bool statusReports, bool okReplies) {
  if (line.isPoll && !statusReports) return false;
  if (!okReplies && line.kind == clReceived && line.text == "ok") return false;
  return true;
}

const ConsoleLine* lineOf(const AppState& app, std::int64_t id) {
  const MachineSideState& m = app.machine;
  const std::int64_t at = id - m.consoleDropped;
  if (at < 0 || at >= static_cast<std::int64_t>(m.consoleLines.size())) return nullptr;
  return &m.consoleLines[static_cast<std::size_t>(at)];
}

Color lineColour(const UiContext& ui, const ConsoleLine* line) {
  if (!line) return ui.theme.textColor;
  switch (line->kind) {
    case clReceived:
      return ui.theme.textColor;
    case clError:
      return ui.theme.dangerColor;
    default:
      return ui.theme.dimTextColor;
  }
}

void filterTicks(AppState& app, UiContext& ui) {
  Settings& settings = app.settings;
  const double half = (currentArea(ui).w - gapPx(ui)) / 2;
  row(ui, rowPx(ui), {half, half});
  const bool status = tickBox(ui, "Status reports", settings.consoleShowStatus);
  const bool ok = tickBox(ui, "ok replies", settings.consoleShowOk);
  endRow(ui);
  if (status || ok) saveSettings(app);
}

void commandRow(AppState& app, UiContext& ui) {
  MachineSideState& m = app.machine;
  const double s = ui.scale;
  const WidgetId id = widgetId(ui, "consolecmd");
  const UiRect field = nextRect(ui, rowPx(ui), 0);
  if (textField(ui, id, m.consoleCommand, field, "Command, then Enter") == tfEnter) {
    if (!m.consoleCommand.empty() && sendConsoleLine(app, m.consoleCommand)) {
      m.consoleCommand.clear();
      if (m.consoleView) setLogFollow(*m.consoleView);
    }
    // The next command follows at once, and a refused one stays to be sent later.
    setFocus(ui, id);
  }
  reportLabel(ui, "Command, then Enter", field);
  row(ui, rowPx(ui), {70 * s, -1});
  if (button(ui, "Clear")) clearConsole(app);
  if (button(ui, "Open console log")) openConsoleLog(app);
  endRow(ui);
}

}  // namespace

std::vector<std::int64_t> shownConsoleIds(const AppState& app) {
  const MachineSideState& m = app.machine;
  const bool status = app.settings.consoleShowStatus, ok = app.settings.consoleShowOk;
  std::vector<std::int64_t> ids;
  ids.reserve(m.consoleLines.size());
  std::int64_t id = m.consoleDropped;
  for (const ConsoleLine& line : m.consoleLines) {
    if (lineShown(line, status, ok)) ids.push_back(id);
    ++id;
  }
  return ids;
}

namespace {

// shownConsoleIds, brought up to date by looking only at the lines that joined since the last
// frame; made again when the filters change or the lines are not the same run of ids.
const std::vector<std::int64_t>& keptConsoleIds(MachineSideState& m, const Settings& settings) {
  LogShownIds& kept = m.consoleView->shown;
  const bool status = settings.consoleShowStatus, ok = settings.consoleShowOk;
  const std::uint32_t filter = (status ? 1u : 0u) | (ok ? 2u : 0u);
  const std::int64_t first = m.consoleDropped;
  const std::int64_t end = first + static_cast<std::int64_t>(m.consoleLines.size());
  if (!kept.valid || kept.filter != filter || first < kept.first || end < kept.end) {
    kept.ids.clear();
    kept.end = first;
  }
  kept.ids.erase(kept.ids.begin(), std::lower_bound(kept.ids.begin(), kept.ids.end(), first));
  for (std::int64_t id = std::max(kept.end, first); id < end; ++id)
    if (lineShown(m.consoleLines[static_cast<std::size_t>(id - first)], status, ok))
      kept.ids.push_back(id);
  kept.valid = true;
  kept.filter = filter;
  kept.first = first;
  kept.end = end;
  return kept.ids;
}

}  // namespace

std::string consoleRefusal(const AppState& app) {
  const ControllerState& c = app.machine.controller;
  if (c.conn != csConnected) return "Not sent: not connected";
  // The link sends a command ahead of the job's next line, so it would run in the middle of
  // the program.
  if (c.job == jsRunning || c.job == jsStopping)
    return "Not sent: a job is running (pause it first)";
  const MachineState state = c.status.state;
  // A feed hold in progress is still slowing down.
  if (state == msRun || state == msJog || state == msHome ||
      (state == msHold && c.status.subState == 1))
    return "Still moving; please wait";
  // A job held by the controller keeps its next lines in the controller's buffer, where a
  // command would join them; a job paused at rest (a tool change) has none there.
  if (c.job == jsPaused && !jobPausedAtRest(app))
    return "Not sent: the job's lines wait in the controller (resume or stop it first)";
  return {};
}

bool sendConsoleLine(AppState& app, const std::string& line) {
  const std::string refusal = consoleRefusal(app);
  if (!refusal.empty()) {
    showStatus(app, refusal);
    return false;
  }
  sendGcode(app, line);
  return true;
}

void consolePage(AppState& app) {
  if (!app.ui) return;
  if (!app.dock.soloSection.empty() && app.dock.soloSection != "console") return;
  if (!sectionHeader(app, "Console", "console", icConsole, true)) return;
  UiContext& ui = *app.ui;
  MachineSideState& m = app.machine;
  if (!m.consoleView) m.consoleView = newLogViewState();
  const double s = ui.scale;
  filterTicks(app, ui);
  // The view fills what the dock panel shows besides the rows around it.
  const double rows = 4 * (rowPx(ui) + gapPx(ui)) + 40 * s;
  const double height = std::max(200 * s, app.mainWindow.dockContentHeight - rows);
  const UiRect view = nextRect(ui, height, 0);
  const std::vector<std::int64_t>& ids = keptConsoleIds(m, app.settings);
  const LogViewAction action = logView(
      ui, "console", *m.consoleView, view, ids,
      [&](std::int64_t id) {
        const ConsoleLine* line = lineOf(app, id);
        return line ? line->text : std::string();
      },
      [&](std::int64_t id) { return lineColour(ui, lineOf(app, id)); },
      isConnected(app) ? "No lines yet" : "Connect to a machine to talk to its controller",
      "console", "Open console log");
  if (action == lvClear) clearConsole(app);
  if (action == lvExtra) openConsoleLog(app);
  commandRow(app, ui);
}

}  // namespace torlen
