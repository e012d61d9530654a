/*
 * Draws the update window for the phase held in app.update and turns a button press into an
 * action. updateWindow draws the phase's text with drawContent, then the buttons that buttonsFor
 * names, and acts on a press once the window is ended. A press is known by its label text, so the
 * strings in buttonsFor and the comparisons in updateWindow must match word for word. The result
 * tells the caller what to do next: "quit", "restart" or nothing when empty.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/errors.h"
#include "base/version.h"
#include "platform/platform.h"
#include "service/service_address.h"
#include "service/update/update_steps.h"
#include "state/app_state.h"
#include "state/links/links.h"
#include "state/settings/settings.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kWidth = 560, kHeight = 250;

std::string installText(PackageKind kind, std::int64_t size) {
  const std::string shown = formatDownloadSize(size);
  switch (kind) {
    case PackageKind::pkDeb:
    case PackageKind::pkRpm:
      return "Install Update downloads the package (" + shown +
             ") and opens it in your software installer.";
    case PackageKind::pkMsi:
      return "Install Update downloads the installer (" + shown +
             "), checks it and starts it; Torlen closes so it can replace this version.";
    case PackageKind::pkTar:
      if (!isInstalledCopy())
        return "Install Update downloads the package (" + shown +
               "), checks it and keeps it for you; this copy was built from source, so it is "
               "not replaced.";
      // An installed copy of this kind is replaced in place, so it shares the default text.
      [[fallthrough]];
    default:
      return "Install Update downloads it (" + shown +
             "), checks it and puts it in place of this copy; then restart Torlen.";
  }
}

void drawContent(AppState& app, UiContext& ui) {
  const UpdateState& state = app.update;
  // The package's folder, handed to linkParagraph with the messages of upInstalled and upFailed.
  // An empty downloadPath gives one empty string here.
  const std::vector<std::string> roots = {
      std::filesystem::path(state.downloadPath).parent_path().string()};
  switch (state.phase) {
    case upIdle:
    case upChecking:
      heading(ui, "Checking for updates");
      paragraph(
          ui,
          "Asking " + serviceHostText(serviceBaseUrl(app.settings)) + " for the newest Torlen...",
          false, 0, {});
      // The share of work done is not known, so the bar fills and starts again with the clock: at
      // ui.time 2 the value is 1.4 mod 1, which is 0.4.
      progressBar(ui, std::fmod(0.7 * ui.time, 1.0), "");
      // The bar moves with time and not with input, so each frame has to ask for the next.
      app.redrawRequest = true;
      break;
    case upUpToDate:
      heading(ui, "Torlen is up to date");
      paragraph(ui, std::string("Torlen ") + kTorlenVersion + " is the newest version.", false, 0,
                {});
      break;
    case upAvailable:
      heading(ui, "Torlen " + displayVersion(state.release.version) + " is available");
      paragraph(ui, std::string("You have Torlen ") + kTorlenVersion + ".", false, 0, {});
      // The same fileFound test picks the button in buttonsFor; text and button must keep
      // agreeing.
      paragraph(ui,
                state.fileFound
                    ? installText(detectPackageKind(), state.file.size)
                    : "Download it from the Torlen web site and install it over this version.",
                true, 0, {});
      break;
    case upDownloading: {
      heading(ui, "Downloading Torlen " + displayVersion(state.release.version));
      const std::int64_t have = updateDownloadReceived();
      // At least 1, so a size of 0 does not divide by zero. The clamp below keeps the bar at full
      // when more bytes arrive than the size says.
      const std::int64_t total = std::max<std::int64_t>(1, state.file.size);
      progressBar(ui, std::clamp(static_cast<double>(have) / static_cast<double>(total), 0.0, 1.0),
                  formatDownloadSize(have) + " of " + formatDownloadSize(total));
      app.redrawRequest = true;
      break;
    }
    case upInstalled:
      heading(ui, "Torlen " + displayVersion(state.release.version));
      linkParagraph(app, state.message, false, 0, roots);
      break;
    case upFailed:
      heading(ui, "The update did not work");
      linkParagraph(app, state.message, false, 0, roots);
      break;
    case upNoService:
      heading(ui, "No update service");
      paragraph(ui, state.message, false, 0, {});
      break;
  }
}

std::vector<std::string> buttonsFor(const UpdateState& state) {
  // Release notes are not signed: only a web address of the https kind is offered.
  const bool notes = state.release.notes_url.rfind("https://", 0) == 0;
  switch (state.phase) {
    case upAvailable: {
      std::vector<std::string> labels;
      if (notes) labels.push_back("What's New");
      labels.push_back(state.fileFound ? "Install Update" : "Download Page");
      labels.push_back("Skip This Version");
      labels.push_back("Later");
      return labels;
    }
    case upInstalled:
      // A restart is offered only when installing left a program to start.
      if (!state.restartPath.empty()) return {"Restart Now", "Later"};
      return {"Close"};
    case upFailed:
      return {"Download Page", "Close"};
    default:
      return {"Close"};
  }
}

}  // namespace

// From 1048576 bytes up the size is shown in MB with one decimal: 1572864 gives "1.5 MB".
std::string formatDownloadSize(std::int64_t bytes) {
  if (bytes >= 1048576) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
  }
  // Rounds to the nearest KB but never shows less than 1: 0 and 1535 bytes give 1 KB, 1536 gives
  // (1536 + 512) / 1024 = 2 KB.
  const std::int64_t kb = bytes + 512 < 2048 ? 1 : (bytes + 512) / 1024;
  return std::to_string(kb) + " KB";
}

// A browser that does not open ends as a status message, so the exception does not break off the
// frame being drawn.
void openDownloadPage(AppState& app) {
  try {
    openUrl(serviceBaseUrl(app.settings) + "/download");
  } catch (const std::exception& error) {
    showStatus(app, std::string("Could not open the browser: ") + error.what());
  }
}

std::string updateWindow(AppState& app) {
  std::string command;
  UpdateState& state = app.update;
  if (app.ui && app.updateWindow) {
    UiContext& ui = *app.ui;
    const double s = ui.scale;
    if (beginWindow(ui, "update", "Check for Updates", app.updateWindow, kWidth * s, kHeight * s,
                    false, true, false, false)) {
      drawContent(app, ui);
      const std::vector<std::string> labels = buttonsFor(state);
      windowFooter(ui);
      // The first column belongs to the empty label drawn ahead of the buttons, so widths holds
      // one entry more than labels.
      std::vector<double> widths = {-1};
      for (const std::string& text : labels)
        widths.push_back(std::max(80 * s, textWidth(ui, text, textPx(ui), false) + 28 * s));
      // Gives the buttons of each phase and label count their own id: upAvailable with four labels
      // is 3 * 16 + 4 = 52, and 51 without "What's New". Phases stay apart as long as there are
      // fewer than 16 labels.
      pushIdNum(ui, static_cast<std::int64_t>(state.phase) * 16 +
                        static_cast<std::int64_t>(labels.size()));
      row(ui, rowPx(ui), widths.data(), widths.size());
      label(ui, "", 0, 0, false, false, {});
      // The loop only notes the press. It is acted on after endWindow, when row, id and window are
      // closed and the state may change.
      std::string clicked;
      for (const std::string& text : labels) {
        const bool primary = text == "Install Update" || text == "Restart Now";
        if (button(ui, text, primary ? bkPrimary : bkNormal)) clicked = text;
      }
      endRow(ui);
      popId(ui);
      endWindow(ui);
      if (clicked == "Install Update") {
        startUpdateDownload(app);
      } else if (clicked == "What's New") {
        try {
          openUrl(state.release.notes_url);
        } catch (const std::exception&) {}
      } else if (clicked == "Download Page") {
        openDownloadPage(app);
      } else if (!clicked.empty()) {
        // "Later" and "Close" have no branch of their own: like the two labels here they close the
        // window, while the three actions above leave it open.
        if (clicked == "Skip This Version") {
          app.settings.skippedVersion = state.release.version;
          saveSettings(app);
        } else if (clicked == "Restart Now") {
          state.restartRequested = true;
          command = "restart";
        }
        app.updateWindow->open = false;
      }
    }
  }
  // Checked even when the window is closed. The flag is cleared so that "quit" is returned once,
  // and it wins over a "restart" from the same frame.
  if (state.quitForInstaller) {
    state.quitForInstaller = false;
    return "quit";
  }
  return command;
}

}  // namespace torlen
