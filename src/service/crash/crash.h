#pragma once

// Crash and error reports. A run that ends badly (a fatal signal, an exception nothing caught,
// a failed start) leaves one report in the folder "crash-reports" of the settings folder; an
// error that escapes a frame becomes a report while the program goes on. The next start offers
// the reports in the report window, where the user sends one (an HTTPS POST to the report
// service, only on that click), saves it as a .torlencrash file or drops it. Every report is
// scrubbed of the home folder, the user's and the computer's names, e-mail addresses, paths and
// file names before it is stored, shown or sent; the user's own words are left as typed.

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/crash/report_file.h"

namespace torlen {

struct AppState;

// ---- Capture ----

// The set-up, once at start: the crash folder inside settingsDir, the run's base report, the
// fatal-signal handlers and the hook for uncaught exceptions.
void initCrashReports(const std::string& settingsDir, std::string_view version);
// Writes this run's report for an error that ended the start-up.
void reportFatalException(const std::exception& error);
// The crash folder; empty before the set-up.
std::string crashReportsFolder();

// ---- Pending reports and the report window ----

// Completes the run's base report (installation kind, graphics) and lists the reports that
// earlier runs left; with reports turned off they are deleted instead.
void offerEarlierReports(AppState& app);
// Drops the current report and deletes its file.
void dismissCurrentReport(AppState& app);
// The current report with the description and e-mail address as typed, trimmed.
CrashReport currentReportWithUserText(const AppState& app);
// True when the window is to open now: a report waits, the window is shut, and neither the
// splash, the agreement page nor the confirmation box shows.
bool reportWindowDue(const AppState& app, bool splashShowing);
void openReportWindow(AppState& app);
void drawReportWindow(AppState& app);

// ---- Sending and saving ----

// What sending says in a build without the maker's services, which sends nothing.
inline constexpr const char* kNoReportService =
    "This copy of Torlen was built without a report service, so it sends nothing. Save the "
    "report as a file instead.";

// Queues the upload of the current report; only the window's send button calls it. Without a
// service nothing is queued and the status says kNoReportService.
void sendCurrentReport(AppState& app);
// Takes the answer of an upload, every frame.
void pollReportUpload(AppState& app);
// Writes the current report with the user's words to path (the "Save report file..." choice).
void saveCurrentReport(AppState& app, const std::string& path);
// "torlen-crash-" + date + "-" + the id's first 6 characters + ".torlencrash".
std::string reportFileName(const CrashReport& report);

// ---- Caught errors ----

// Hands the program's state to the report a crash would write; real work at most once a
// second unless the trail changed or force is set.
void updateReportContext(AppState& app, bool force);
// Turns an error that escaped a frame into a report; false at the third within 20 s, when the
// run is to end.
bool reportCaughtError(AppState& app, const std::exception& error);

}  // namespace torlen
