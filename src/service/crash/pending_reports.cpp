/*
 * Takes in the reports that earlier runs left and keeps the list that the report window works
 * through. At start the reports go into the application state, or are deleted when reports are
 * turned off. The front of that list is the current report: it is completed with the user's text
 * for sending or saving, and once it is dismissed the next one moves up.
 */
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"
#include "gpu/gpu_objects.h"
#include "gpu/graphics_api.h"
#include "platform/singlecopy/singlecopy.h"
#include "service/crash/crash_steps.h"
#include "service/package_kind.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

bool reportsTurnedOff(const AppState& app) {
  // Any non-empty value of the variable turns reports off, even "0".
  const char* off = std::getenv("TORLEN_NO_CRASH_REPORTS");
  return !app.settings.crashReports || (off && *off);
}

}  // namespace

void offerEarlierReports(AppState& app) {
  std::string gpu = graphicsApiName(graphicsApi());
  if (!app.graphicsInfo[1].empty()) gpu += " \xC2\xB7 " + app.graphicsInfo[1];
  setBaseReportInstallAndGpu(packageKindName(detectPackageKind()), gpu);
  refreshSignalReport();
  std::vector<std::pair<std::string, CrashReport>> found;
  try {
    const std::int64_t own = crashProcessId();
    // A file with this process's own id but another run id is from an earlier run whose id was
    // given out again, so it is offered although a process with that id runs.
    found = pendingCrashReports(crashReportsFolder(), runReportPath(), [own](std::int64_t pid) {
      return pid != own && isProcessRunning(pid);
    });
  } catch (const std::exception& error) {
    // An unreadable crash folder must not keep the program from starting.
    std::fprintf(stderr, "Torlen: the crash reports were not read: %s\n", error.what());
    return;
  }
  CrashReportState& state = app.crashReport;
  if (reportsTurnedOff(app)) {
    for (const auto& entry : found) deleteCrashReport(entry.first);
    return;
  }
  for (auto& [path, report] : found) state.pendingReports.push_back({path, std::move(report)});
}

void dismissCurrentReport(AppState& app) {
  CrashReportState& state = app.crashReport;
  if (!state.pendingReports.empty()) {
    deleteCrashReport(state.pendingReports.front().path);
    state.pendingReports.erase(state.pendingReports.begin());
  }
  // The description goes with its report; reportEmail is kept and stands ready for the next one.
  state.reportSendState = rsIdle;
  state.reportStatus.clear();
  state.showReportText = false;
  state.reportDescription.clear();
  if (!state.reportWindow) return;
  if (!state.pendingReports.empty())
    state.reportWindow->sized = false;
  else
    state.reportWindow->open = false;
}

CrashReport currentReportWithUserText(const AppState& app) {
  const CrashReportState& state = app.crashReport;
  // The list must not be empty here: front() would be undefined.
  CrashReport report = state.pendingReports.front().report;
  report.description = std::string(trimAsciiSpace(state.reportDescription));
  report.email = std::string(trimAsciiSpace(state.reportEmail));
  return report;
}

}  // namespace torlen
