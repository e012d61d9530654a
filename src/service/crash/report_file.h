#pragma once

// Crash and error report files: a report's JSON written and read, the file of this run and those
// earlier runs left. They build with the report records (torlen_service_record), below the
// application state that holds them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "service/crash/crash_record.h"

namespace torlen {

// The pretty form (two blanks of indent, one line feed at the end) and the compact form of a
// report's JSON object, members in their fixed order; an invalid UTF-8 byte is written as
// U+FFFD.
std::string crashReportText(const CrashReport& report);
std::string crashReportCompact(const CrashReport& report);
// Reads a report; false for text that is not JSON, not an object or not of the format
// "torlen-crash-report". Never raises.
bool parseCrashReport(std::string_view text, CrashReport& report);
// Writes the pretty form to path through a file beside it, making missing folders; the file is
// readable by its owner only. False when any step failed.
bool writeCrashReport(const std::string& path, const CrashReport& report);
// Removes the file; an empty path, a missing file or a failed removal is ignored.
void deleteCrashReport(const std::string& path);
// "error_type: message", or whichever of the two is not empty.
std::string crashReportHeadline(const CrashReport& report);

// The first 32 characters of the SHA-256 of a seed of the time, the process id, the processor
// clock and the temporary folder.
std::string newReportId();
// A moment in seconds since 1970 as "yyyy-MM-ddTHH:mm:ssZ".
std::string isoUtcText(double unixSeconds);
// folder + "/crash-" + pid + "-" + the first 8 characters of runId + ".json".
std::string crashFilePath(const std::string& folder, std::int64_t pid, std::string_view runId);
nlohmann::ordered_json crashReportJson(const CrashReport& report);
// The reports earlier runs left in folder, newest first: every ".json" regular file but
// ownPath (when not empty) and those whose process id isRunning says is alive; a file that is
// not a report is deleted. IOError when the folder cannot be walked.
std::vector<std::pair<std::string, CrashReport>> pendingCrashReports(
    const std::string& folder, const std::string& ownPath,
    const std::function<bool(std::int64_t)>& isRunning);
// Text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string reportUtf8(std::string_view text);

}  // namespace torlen
