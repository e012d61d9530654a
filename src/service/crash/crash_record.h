#pragma once

// The records of crash and error reports that the application state holds.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torlen {

// One report: what a crash file, the report window, a saved copy and an upload hold. A plain
// value; the fields are named after their JSON keys.
struct CrashReport {
  std::string id;  // 32 lower-case hex digits; a run's reports share it, caught ones get their own
  std::int64_t format_version = 1;
  std::string app_version;
  std::string os;
  std::string os_version;
  std::string arch;
  std::string install;  // the installation kind's text, filled after start
  std::string gpu;      // the graphics back end and renderer, filled after start
  std::string kind;     // "signal", "exception" or "caught"
  std::string error_type;
  std::string message;
  std::string stack;  // lines separated by line feeds; empty when none was useful
  std::vector<std::string> trail;
  std::vector<std::pair<std::string, std::string>> context;
  std::string started;  // UTC "yyyy-MM-ddTHH:mm:ssZ"
  std::string time;
  std::string description;  // the user's own words
  std::string email;
};

// A report offered in the report window. path is emptied once the report was sent or saved.
struct PendingReport {
  std::string path;
  CrashReport report;
};

enum ReportSendState : std::uint8_t {
  rsIdle = 0,
  rsSending = 1,
  rsSent = 2,
  rsSendFailed = 3,  // the last upload failed (rsFailed is the GPU read-back's)
  rsSaved = 4,
};

}  // namespace torlen
