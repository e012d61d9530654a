/*
 * Handles errors that escaped a frame while the program goes on, and keeps the crash report's
 * context current. updateReportContext gathers facts about the app and passes them to
 * setCrashContext, at a limited rate. reportCaughtError folds repeats of the same error together,
 * counts the different ones within a sliding window, and either queues a report for the window or
 * tells the caller to end the run. The second counted error also closes the open tool.
 */
#include <cmath>
#include <filesystem>
#include <typeinfo>

#include "commands/end_tool.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "service/crash/crash_steps.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/toolpathform/feature_keys.h"
#include "ui/widgets/trail.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kErrorBurstSeconds = 20;

// The UI clock and the trail's count at the last refresh; -1 before the first.
double gLastContextTime = -1;
std::int64_t gLastContextTrailCount = -1;

const char* viewName(std::int64_t view) {
  if (view == 1) return "3D";
  if (view == 2) return "Machine";
  return "2D";
}

// Closing the tool may throw for the same reason the frame failed; the active feature is then
// cleared directly, so the form is not drawn again.
void endToolAfterErrors(AppState& app) {
  try {
    endTool(app);
  } catch (const std::exception&) {
    app.dock.activeFeature = fkNone;
  }
}

std::string fileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

// A negative time makes the next updateReportContext go through without waiting.
void resetReportContext() {
  gLastContextTime = -1;
  gLastContextTrailCount = -1;
}

// The now argument must be on crashClock's scale, since the uptime is its distance from
// appStartTime; the UI clock would give nonsense.
std::vector<std::pair<std::string, std::string>> reportContextPairs(const AppState& app,
                                                                    double now) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.emplace_back("View", viewName(app.view.activeView));
  if (app.showWelcome) pairs.emplace_back("Page", "Welcome");
  if (app.dock.activeFeature != fkNone) {
    std::string_view form = featureKeyText(app.dock.activeFeature);
    // Cuts the key's two-character prefix; a text of two characters or fewer stays whole.
    if (form.size() > 2) form.remove_prefix(2);
    pairs.emplace_back("Form", std::string(form));
  }
  const Document* doc = app.doc.get();
  const std::int64_t sheets = doc ? static_cast<std::int64_t>(doc->sheetNames.size()) : 0;
  // Without a document, or with an empty sheet list, one sheet is reported.
  pairs.emplace_back("Sheets", std::to_string(sheets > 0 ? sheets : 1));
  if (doc && doc->activeSide == 1) pairs.emplace_back("Side", "bottom");
  pairs.emplace_back("Vectors", std::to_string(doc ? doc->objects.size() : 0));
  pairs.emplace_back("Toolpaths", std::to_string(doc ? doc->toolpaths.size() : 0));
  if (app.calcQueue.calcRunning) pairs.emplace_back("Calculating", "yes");
  const ConnState conn = app.machine.controller.conn;
  if (conn == csConnecting) pairs.emplace_back("Machine", "Connecting");
  if (conn == csConnected) pairs.emplace_back("Machine", "Connected");
  if (jobActive(app)) pairs.emplace_back("Job", "running");
  pairs.emplace_back("Units", app.settings.inches ? "inches" : "mm");
  pairs.emplace_back("App scale",
                     std::to_string(static_cast<std::int64_t>(app.settings.uiScale * 100)) + "%");
  pairs.emplace_back("Uptime",
                     std::to_string(static_cast<std::int64_t>(now - appStartTime())) + " s");
  return pairs;
}

void updateReportContext(AppState& app, bool force) {
  const double t = app.ui ? app.ui->time : 0;
  const std::int64_t count = uiTrailCount();
  // If the last refresh was at 10.0, a call at 10.4 returns early unless the trail count has
  // changed, and a call at 11.0 goes through.
  if (!force && gLastContextTime >= 0 && t - gLastContextTime < 1 &&
      count == gLastContextTrailCount)
    return;
  gLastContextTrailCount = count;
  gLastContextTime = t;
  setCrashContext(reportContextPairs(app, crashClock()));
}

bool reportCaughtError(AppState& app, const std::exception& error) {
  CrashReportState& state = app.crashReport;
  const double now = crashClock();
  const std::string typeName = demangledTypeName(typeid(error).name());
  // A frame that fails again for the same cause (a texture refused every frame) is the same
  // error: reported once, it does not count again toward ending the run.
  std::string cause = typeName + ": " + error.what();
  if (cause == state.lastErrorCause && now - state.lastErrorSeen < kErrorBurstSeconds) {
    // Moving the time forward lets the window slide: the same error at 0, 15 and 30 s stays one
    // error, as each comes within 20 s of the one before.
    state.lastErrorSeen = now;
    // As at a second error, the tool whose form may be what fails is closed.
    if (app.dock.activeFeature != fkNone) endToolAfterErrors(app);
    return true;
  }
  // Only the latest cause is remembered, so A, B, A in quick succession counts as three errors and
  // ends the run.
  state.lastErrorCause = std::move(cause);
  state.lastErrorSeen = now;
  // Times of 20 s or older drop out. With 0 and 15 stored and now at 21, only 15 stays, and the
  // new entry makes the count 2.
  std::erase_if(state.caughtErrorTimes, [&](double t) { return !(now - t < kErrorBurstSeconds); });
  state.caughtErrorTimes.push_back(now);
  const std::size_t n = state.caughtErrorTimes.size();
  const std::string runId = baseReport().id.substr(0, 8);
  // Process id and run id together mark this run's files, so the clean-up below leaves reports of
  // earlier runs alone.
  const std::string prefix = "caught-" + std::to_string(crashProcessId()) + "-" + runId + "-";
  if (n > 2) {
    // The run ends with this error's own report; its caught reports would only repeat it.
    for (const PendingReport& pending : state.pendingReports)
      if (fileNameOf(pending.path).starts_with(prefix)) deleteCrashReport(pending.path);
    return false;
  }
  if (n == 2 && app.dock.activeFeature != fkNone) endToolAfterErrors(app);
  // Recorded before the report is built, so its trail ends with this error; the forced update then
  // refreshes the context past the rate limit.
  recordTrail("Error: " + typeName);
  updateReportContext(app, true);
  CrashReport report = buildCrashReport("caught", typeName, error.what(), "");
  const std::string folder = crashReportsFolder();
  std::string path;
  // Without a crash folder the path stays empty and the report is queued in memory only.
  if (!folder.empty()) {
    path = (std::filesystem::path(folder) / (prefix + report.id.substr(0, 8) + ".json")).string();
    writeCrashReport(path, report);
  }
  // A report already sent or saved makes room in the open window; an unfinished one stays in the
  // list behind the new one.
  const bool finished = state.reportSendState == rsSent || state.reportSendState == rsSaved;
  if (!state.pendingReports.empty() && state.reportWindow && state.reportWindow->open && finished)
    dismissCurrentReport(app);
  // Taken before the report is moved into the list.
  const std::string headline = crashReportHeadline(report);
  state.pendingReports.insert(state.pendingReports.begin(), {path, std::move(report)});
  state.reportSendState = rsIdle;
  state.reportStatus.clear();
  if (state.reportWindow) {
    state.reportWindow->open = true;
    state.reportWindow->sized = false;
  }
  showStatus(app, "Torlen hit an error and kept running: " + headline);
  return true;
}

}  // namespace torlen
