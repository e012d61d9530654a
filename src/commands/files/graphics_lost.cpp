/*
 * Handles the loss of graphics in two halves that meet only through a small text file in the
 * settings folder. The first half takes the simulated stock down one resolution step when it is in
 * use, writes the report, saves the settings, autosaves a changed project and returns a message on
 * what was done. The second half turns the report into the simulation notice and deletes it, so it
 * is shown once.
 */
#include <cctype>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "base/utf8.h"
#include "commands/files/files.h"
#include "state/app_state.h"
#include "state/settings/settings.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGraphicsLostName = "graphics-lost.txt";
constexpr std::uintmax_t kMaxGraphicsLostReport = 64 * 1024;

bool simulatedStockInUse(const AppState& app) {
  return app.simulation.stock || app.view.activeView == 2;
}

}  // namespace

std::string handleGraphicsLost(AppState& app) {
  std::vector<std::string> parts;
  // Index 0 has no lower step, so the i > 0 test below also keeps at - 1 from wrapping round. With
  // index 2, the size comes from preset 1 and the message names labels 2 and 1.
  const std::int64_t i = simResolutionIndex(app.settings.simResolution);
  if (i > 0 && simulatedStockInUse(app)) {
    const std::vector<std::string> labels = simResolutionLabels();
    const auto at = static_cast<std::size_t>(i);
    app.settings.simResolution = simResolutionPresets()[at - 1].size;
    app.settings.simResolutionChosen = true;
    parts.push_back("the stock was at " + labels[at] + ", it goes down to " + labels[at - 1] +
                    " for the next start");
    try {
      fs::create_directories(app.settingsDir);
      writeFileAtomic(fs::path(app.settingsDir) / kGraphicsLostName,
                      "The graphics stopped working with the stock at " + labels[at] +
                          ", so Torlen closed and the resolution went down to " + labels[at - 1] +
                          ". Pick " + labels[at] + " again to try it.");
    } catch (const std::exception&) {
      // The closing goes on without a report.
    }
  }
  // Runs after the step down so that the lower resolution is what gets stored.
  saveSettings(app);
  if (app.doc && app.doc->changed && autosaveProject(app))
    parts.push_back("the project is kept for recovery");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  // Upper-cases an ASCII first letter: 'a' is 97, and 97 - 32 is 65, 'A'.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

void readGraphicsLostReport(AppState& app) {
  try {
    const fs::path path = fs::path(app.settingsDir) / kGraphicsLostName;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size <= kMaxGraphicsLostReport) {
      const std::string text = std::string(trimAsciiSpace(readWholeTextFile(path)));
      if (!text.empty()) app.simulation.notice = text;
    }
    // Also reached for a blank, oversized or unmeasurable report, so none of these is looked at
    // again on a later start.
    fs::remove(path, ec);
  } catch (const std::exception&) {
    // Start-up goes on without a notice.
  }
}

}  // namespace torlen
