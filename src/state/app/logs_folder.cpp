#include <filesystem>

#include "base/app_data.h"
#include "base/errors.h"
#include "machine/controllerlink/controllerlink.h"
#include "state/app_state.h"

namespace torlen {

std::string logsFolder(const AppState&) {
  // Logs are state kept between runs, not settings: the XDG state folder holds them.
  try {
    return (std::filesystem::path(appStateDir()) / "logs").string();
  } catch (const IOError&) {
    return "";
  }
}

void startConsoleLog(AppState& app) { startConsoleLog(app, programConsoleLog()); }

void startConsoleLog(AppState& app, ConsoleLog& log) {
  setConsoleLog(logsFolder(app), app.settings.consoleLogMB, log);
}

}  // namespace torlen
