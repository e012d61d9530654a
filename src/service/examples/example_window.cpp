/*
 * Draws two windows, one for a running or failed example download and one for notices about a
 * project. Each draw function returns at once when its window is missing or closed, otherwise it
 * lays out the content, notes which buttons and keys were pressed, and acts on them only after
 * endWindow. Cancelling here just sets a flag in the download state; pollExampleDownload does the
 * clean-up when the worker has finished.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/version.h"
#include "commands/calc/calc.h"
#include "service/examples/examples.h"
#include "service/examples/examples_steps.h"
#include "service/service_address.h"
#include "state/app_state.h"
#include "state/links/links.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Sizes before scaling; the draw functions multiply them by ui.scale.
constexpr double kDownloadWidth = 460, kDownloadMaxHeight = 320;
constexpr double kNoticeWidth = 520, kNoticeMaxHeight = 420;
constexpr double kNoticeGap = 6;

void downloadProgressContent(AppState& app, UiContext& ui) {
  const ExampleDownloadState& s = app.exampleDownload;
  heading(ui, (s.carried ? "Copying " : "Downloading ") + s.title);
  const std::int64_t expected = exampleExpectedSize();
  const std::int64_t received = exampleReceived();
  // The expected size is 0 until the worker has found the example in the list. Until then the bar
  // runs with the clock: at ui.time 2 it stands at 1.4 modulo 1, which is 0.4.
  if (expected <= 0) {
    progressBar(ui, std::fmod(0.7 * ui.time, 1.0),
                s.carried ? std::string("Reading the examples list...")
                          : "Asking " + serviceHostText(serviceBaseUrl(app.settings)) + "...");
  } else {
    // Both numbers come from the worker while it runs, so the fraction is held between 0 and 1.
    progressBar(ui,
                std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0),
                formatByteSize(received) + " of " + formatByteSize(expected));
  }
  const std::string into = std::filesystem::path(s.target).parent_path().string();
  paragraph(
      ui,
      s.carried
          ? "From the examples that come with Torlen into " + into + ". It opens when it is there."
          : "From " + std::string(siteHostName()) + " into " + into + ". It opens when it is here.",
      true, smallTextPx(ui), {});
  // Progress arrives without any input event, so each drawn frame asks for the next one.
  app.redrawRequest = true;
}

void downloadFailedContent(AppState& app, UiContext& ui) {
  const ExampleDownloadState& s = app.exampleDownload;
  heading(ui, s.title + (s.carried ? " was not copied" : " was not downloaded"));
  linkIconParagraph(app, s.message, icWarning,
                    {std::filesystem::path(s.target).parent_path().string()});
}

}  // namespace

void drawExampleDownloadWindow(AppState& app) {
  ExampleDownloadState& s = app.exampleDownload;
  if (!app.ui || !s.window || !s.window->open) return;
  UiContext& ui = *app.ui;
  const double px = ui.scale;
  // The label context is borrowed for this window and has to be put back on both ways out, the
  // early return and the normal end.
  std::string helpContext = std::move(ui.labelContext);
  ui.labelContext = "example-download";
  if (!beginWindow(ui, "exampledl", "Example project", s.window, kDownloadWidth * px,
                   fitWindowHeight(ui, *s.window, kDownloadMaxHeight * px), false, true, false,
                   false)) {
    ui.labelContext = std::move(helpContext);
    return;
  }
  // Taken once, so that the buttons shown and the actions below agree even if the state changes on
  // the way.
  const bool failed = s.state == exFailed;
  if (s.state == exDownloading) downloadProgressContent(app, ui);
  if (failed) downloadFailedContent(app, ui);
  windowFooter(ui);
  bool close = false, retry = false, cancel = false;
  if (failed) {
    row(ui, rowPx(ui), {-1, 100 * px, 110 * px});
    // The empty label takes up the first column, which puts the buttons in the fixed ones.
    label(ui, "", 0, 0, false, false, {});
    close = button(ui, "Close");
    retry = button(ui, "Try Again", bkPrimary);
  } else {
    row(ui, rowPx(ui), {-1, 100 * px});
    label(ui, "", 0, 0, false, false, {});
    cancel = button(ui, "Cancel");
  }
  endRow(ui);
  // Escape acts as Close after a failure and as Cancel during a download. It is consumed so that
  // nothing handled later reacts to it too.
  const bool escape = keyPressed(ui, keyEscape, 0, false);
  if (escape) consumeKey(ui, keyEscape);
  ui.labelContext = std::move(helpContext);
  endWindow(ui);
  if (failed && (close || escape)) {
    s.window->open = false;
    s.state = exIdle;
  } else if (failed && retry) {
    // The argument is a view of s.file itself. startExampleDownload looks it up in its table
    // before it writes s.file and uses only the table's row from then on.
    startExampleDownload(app, s.file);
  } else if (!failed && (cancel || escape)) {
    // The state stays exDownloading, because the worker still owns the part file until it reports
    // back.
    s.cancelled = true;
    s.window->open = false;
  }
}

void drawProjectNotice(AppState& app) {
  ProjectNoticeState& notice = app.files.projectNotice;
  if (!app.ui || !notice.window || !notice.window->open) return;
  UiContext& ui = *app.ui;
  const double px = ui.scale;
  std::string helpContext = std::move(ui.labelContext);
  ui.labelContext = "project-notice";
  if (!beginWindow(ui, "projectnotice", notice.title, notice.window, kNoticeWidth * px,
                   fitWindowHeight(ui, *notice.window, kNoticeMaxHeight * px), false, true, false,
                   false)) {
    ui.labelContext = std::move(helpContext);
    return;
  }
  for (std::size_t i = 0; i < notice.lines.size(); ++i) {
    if (i > 0) space(ui, kNoticeGap * px);
    iconParagraph(ui, notice.lines[i], icWarning);
  }
  windowFooter(ui);
  // The title's text decides here: a notice titled "Example project" never offers to recalculate,
  // so changing that wording elsewhere changes this button.
  const bool offersRecalculate =
      notice.title != "Example project" && app.doc && !app.doc->toolpaths.empty();
  bool recalculate = false, ok = false;
  if (offersRecalculate) {
    const std::string text = "Recalculate all";
    // The button grows with its text: at least 120 units, or the text's width plus 36.
    row(ui, rowPx(ui), {-1, std::max(120 * px, 36 * px + textWidth(ui, text, 0, false)), 90 * px});
    label(ui, "", 0, 0, false, false, {});
    recalculate = button(ui, text);
  } else {
    row(ui, rowPx(ui), {-1, 90 * px});
    label(ui, "", 0, 0, false, false, {});
  }
  ok = button(ui, "OK", bkPrimary);
  endRow(ui);
  // Escape and Enter both mean OK.
  for (const KeyCode key : {keyEscape, keyEnter}) {
    if (!keyPressed(ui, key, 0, false)) continue;
    consumeKey(ui, key);
    ok = true;
  }
  ui.labelContext = std::move(helpContext);
  endWindow(ui);
  // Recalculate wins if OK was given in the same frame. The window closes either way, but the
  // status line appears only if recalculateToolpaths returned true.
  if (recalculate) {
    notice.window->open = false;
    if (recalculateToolpaths(app, false, false, {}))
      showStatus(app, std::string("Recalculating every toolpath with Torlen ") + kTorlenVersion);
  } else if (ok) {
    notice.window->open = false;
  }
}

}  // namespace torlen
