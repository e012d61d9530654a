#pragma once

// Steps of the crash reports that their tests call, and what the tests may give in place of
// the system: the identity that scrubbing removes, the process id, the run id, the clock and
// the crash folder.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "service/crash/crash.h"

namespace torlen {

// ---- Scrubbing ----

struct ScrubIdentity {
  std::string home, user, computer;
};
void setScrubIdentity(const ScrubIdentity& identity);
ScrubIdentity scrubIdentity();
// The identity of this computer: HOME, USER and the computer's name as the set-up reads them.
ScrubIdentity systemScrubIdentity();
std::string computerName();

CrashReport scrubReport(const CrashReport& report);
std::string scrubText(std::string_view text);
std::string scrubEmails(std::string_view text);
std::string scrubPaths(std::string_view text);
std::string keptExtension(std::string_view path);
std::size_t pathRootLength(std::string_view text, std::size_t at);
std::string replaceNameWord(std::string_view text, std::string_view name, std::string_view marker);
std::string trimSourcePaths(std::string_view stack);

// ---- Capture ----

// What the set-up takes from the system unless a test gives it.
struct CrashSetupSteps {
  std::optional<ScrubIdentity> identity;
  std::optional<std::int64_t> pid;
  std::optional<std::string> runId;
  std::function<double()> clock;  // seconds since 1970
};
void setCrashSetupSteps(CrashSetupSteps steps);
std::int64_t crashProcessId();
double crashClock();

std::string runReportPath();
double appStartTime();
CrashReport baseReport();
void setBaseReportInstallAndGpu(std::string_view install, std::string_view gpu);
void refreshSignalReport();
void setCrashContext(const std::vector<std::pair<std::string, std::string>>& pairs);
CrashReport buildCrashReport(std::string_view kind, std::string_view errorType,
                             std::string_view message, std::string_view stack);
// The head a fatal signal would write now, read the way the signal handler reads it.
std::string publishedSignalHead();
void writeExceptionReport(const std::exception& error, std::string_view typeName,
                          std::string_view stack);
std::string signalName(int signal);
std::string signalMessage(int signal);
// "Windows 11 (10.0.build)" from build 22000, else "Windows major.minor.build".
std::string windowsVersionText(int major, int minor, int build);
// PRETTY_NAME of os-release and the kernel's release.
std::string osVersionText();
// The type name and stack text of the exception being handled, for the hook.
std::string demangledTypeName(const char* mangled);
std::string currentStackText();

// ---- Caught errors ----

std::vector<std::pair<std::string, std::string>> reportContextPairs(const AppState& app,
                                                                    double now);
// Forgets the context refresh's memory (tests only).
void resetReportContext();

// ---- Sending ----

// The address reports go to: the service's base address + "/api/crash".
std::string reportUploadUrl(const AppState& app);

}  // namespace torlen
