/*
 * Draws the window that shows one pending report at a time and lets the user send, save or drop
 * it. The window is drawn anew from the application state on each call, so progress of an upload
 * shows up through the send state and status text alone. It opens only when no splash, agreement
 * or prompt is in the way, and the footer's buttons change with the send state. Dismissing a
 * report brings up the next one or closes the window.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "base/date_text.h"
#include "dialogs/common/common.h"
#include "service/crash/crash_steps.h"
#include "state/app_state.h"
#include "state/links/links.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// In units before ui.scale, like the heights in drawReportWindow.
constexpr double kReportWidth = 600;

// "Mar 5 at 15:07" in local time, or "" when the time cannot be read.
std::string reportDateText(const CrashReport& report) {
  // A missing or malformed time must not stop the drawing; the title sentence then leaves the date
  // out.
  try {
    return formatWhenAt(toLocalTime(parseUtcStamp(report.time)));
  } catch (const std::exception&) {
    return "";
  }
}

double footerButtonWidth(UiContext& ui, std::string_view label) {
  // At scale 2 a text 100 pixels wide needs 172 with its margins, so the minimum of 180 applies;
  // at 120 pixels the button becomes 192 wide.
  return std::max(90 * ui.scale, textWidth(ui, label, textPx(ui), false) + 36 * ui.scale);
}

void caption(UiContext& ui, std::string_view text) { label(ui, text, 0, 0, false, true, {}); }

void reportText(UiContext& ui, const std::string& text) {
  const UiRect area = nextRect(ui, 260 * ui.scale, 0);
  beginScroll(ui, "crashtext", area, ui.theme.panelFill, true);
  indent(ui, 6 * ui.scale);
  currentArea(ui).w -= 12 * ui.scale;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Each line becomes a paragraph of its own and blank lines are left out. In "a\r\nb" the end
    // moves from the CR at 1 to the LF at 2, so the next line starts at 3 and the pair counts as
    // one break.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start)
      paragraph(ui, std::string_view(text).substr(start, end - start), false, smallTextPx(ui), {});
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  endScroll(ui, "crashtext");
}

std::string projectCopyName(const AppState& app) {
  // Works without an open document too. A project "lid.torlen" gives "lid (copy).torlen", so the
  // proposed name differs from the file that may be half finished.
  const std::string path = app.doc ? app.doc->filePath : "";
  const std::string stem = path.empty() ? "untitled" : std::filesystem::path(path).stem().string();
  return stem + " (copy).torlen";
}

void offerProjectCopy(AppState& app) {
  static const std::array<std::string, 1> kTypes = {".torlen"};
  chooseSaveFile(app, foSaveProjectAs, kTypes, projectCopyName(app), "");
}

// Needs a pending report; the footer is drawn only while there is one.
void offerReportFile(AppState& app) {
  static const std::array<std::string, 1> kTypes = {".torlencrash"};
  chooseSaveFile(app, foSaveCrashReport, kTypes,
                 reportFileName(app.crashReport.pendingReports.front().report), "");
}

void reportFooter(AppState& app, bool offersCopy) {
  UiContext& ui = *app.ui;
  CrashReportState& state = app.crashReport;
  const ReportSendState send = state.reportSendState;
  const bool finished = send == rsSent || send == rsSaved;
  const bool sending = send == rsSending;
  const std::string copy = "Save a copy...";
  windowFooter(ui);
  if (finished) {
    // The finished report is still in the list, so more than one entry means that another follows.
    const std::string next = state.pendingReports.size() > 1 ? "Next" : "Close";
    // The widths must stand in the order in which the row's items are drawn; the empty label takes
    // the -1 column.
    std::vector<double> widths = {-1};
    if (offersCopy) widths.push_back(footerButtonWidth(ui, copy));
    widths.push_back(footerButtonWidth(ui, next));
    // Each set of columns is a row of its own, so that none starts from another's measures.
    pushIdNum(ui, 10 + static_cast<std::int64_t>(widths.size()));
    row(ui, rowPx(ui), widths.data(), widths.size());
    label(ui, "", 0, 0, false, false, {});
    const bool copied = offersCopy && button(ui, copy);
    const bool moved = button(ui, next, bkPrimary);
    endRow(ui);
    popId(ui);
    // Acted on after the row is closed, since dismissing changes the list and the window's state.
    if (copied) offerProjectCopy(app);
    if (moved) dismissCurrentReport(app);
    return;
  }
  const std::string dropLabel = "Don't send", saveLabel = "Save report file...";
  const std::string sendLabel = sending                ? "Sending..."
                                : send == rsSendFailed ? "Try again"
                                                       : "Send report";
  std::vector<double> widths;
  if (offersCopy) widths.push_back(footerButtonWidth(ui, copy));
  widths.push_back(-1);
  for (const std::string& text : {dropLabel, saveLabel, sendLabel})
    widths.push_back(footerButtonWidth(ui, text));
  // This row has 4 or 5 columns and the finished one 2 or 3, which gives the ids 4 and 5 here and
  // 12 and 13 there, so they never meet.
  pushIdNum(ui, static_cast<std::int64_t>(widths.size()));
  row(ui, rowPx(ui), widths.data(), widths.size());
  const bool copied = offersCopy && button(ui, copy);
  label(ui, "", 0, 0, false, false, {});
  // While an upload runs, the three buttons of the report are drawn with the sending flag set; the
  // project copy stays available.
  const bool dropped = button(ui, dropLabel, bkNormal, icNone, 0, sending);
  const bool saved = button(ui, saveLabel, bkNormal, icNone, 0, sending);
  const bool sent =
      button(ui, sendLabel, send == rsSendFailed ? bkNormal : bkPrimary, icNone, 0, sending);
  endRow(ui);
  popId(ui);
  if (copied) offerProjectCopy(app);
  if (dropped) dismissCurrentReport(app);
  if (saved) offerReportFile(app);
  if (sent) sendCurrentReport(app);
}

}  // namespace

// Stays true until the window is opened, so a report that has to wait for another window is not
// forgotten.
bool reportWindowDue(const AppState& app, bool splashShowing) {
  const CrashReportState& state = app.crashReport;
  if (state.pendingReports.empty() || !state.reportWindow || state.reportWindow->open) return false;
  if (splashShowing) return false;
  if (app.agreement.window && app.agreement.window->open) return false;
  return !(app.confirmPrompt.window && app.confirmPrompt.window->open);
}

void openReportWindow(AppState& app) {
  if (!app.crashReport.reportWindow) return;
  app.crashReport.reportWindow->open = true;
  // Makes the window take its size afresh, as the last report may have left it with another
  // height.
  app.crashReport.reportWindow->sized = false;
}

void drawReportWindow(AppState& app) {
  CrashReportState& state = app.crashReport;
  if (!app.ui || !state.reportWindow) return;
  // Has to come before front() is read below: an empty list closes the window and ends the
  // drawing.
  if (state.pendingReports.empty()) state.reportWindow->open = false;
  if (!state.reportWindow->open) return;
  UiContext& ui = *app.ui;
  // A copy, so that the text being drawn does not depend on what the buttons do to the list.
  const CrashReport report = state.pendingReports.front().report;
  const bool caught = report.kind == "caught";
  // After a crash the program has started again and there is no half-finished work to rescue; on
  // the welcome screen there is no project to copy.
  const bool offersCopy = caught && !app.showWelcome;
  const std::string title = caught ? "Torlen hit an error" : "Torlen closed unexpectedly";
  const double height =
      caught ? (state.showReportText ? 750 : 470) : (state.showReportText ? 720 : 440);
  const double s = ui.scale;
  // The window takes its new height when "Show the report" changes it.
  if (state.reportWindow->sized && !state.reportWindow->fitted &&
      std::abs(state.reportWindow->height - height * s) > 0.5)
    state.reportWindow->sized = false;
  if (!beginWindow(ui, "crash", title, state.reportWindow, kReportWidth * s, height * s, false,
                   true, false, false))
    return;
  // Swapped only after beginWindow succeeded, so the early return has nothing to put back; the old
  // context is restored before endWindow.
  std::string helpContext = std::move(ui.labelContext);
  ui.labelContext = "crash";
  const std::string date = reportDateText(report);
  if (caught) {
    std::string text = "Torlen kept running, but what you were doing may be half finished.";
    if (offersCopy)
      text +=
          " Save a copy of the project under a new name, check it, and carry on from that copy.";
    iconParagraph(ui, text, icWarning);
  } else {
    paragraph(ui,
              "Torlen closed unexpectedly" + (date.empty() ? "" : " on " + date) +
                  ". Sending the report helps us find and fix what went wrong.",
              false, 0, {});
  }
  // With three pending reports this says "(2 more after this one.)".
  if (state.pendingReports.size() > 1)
    paragraph(ui, "(" + std::to_string(state.pendingReports.size() - 1) + " more after this one.)",
              true, 0, {});
  space(ui, 4 * s);
  caption(ui, "Error");
  paragraph(ui, crashReportHeadline(report), false, 0, {});
  space(ui, 4 * s);
  // After a failure the fields open again, and the next try sends the changed text.
  const bool locked = state.reportSendState == rsSending || state.reportSendState == rsSent ||
                      state.reportSendState == rsSaved;
  caption(ui, "What were you doing? (optional)");
  textInput(ui, "crashdesc", state.reportDescription,
            "For example: calculating a pocket on an imported SVG", 0, locked);
  caption(ui, "Your email, if we may write to you about it (optional)");
  textInput(ui, "crashemail", state.reportEmail, "name@example.com", 0, locked);
  paragraph(ui,
            "The report holds the error, Torlen's version, your system and graphics, the last "
            "things you clicked and how many sheets, vectors and toolpaths were open. It never "
            "holds your projects, and names of people, computers, files and folders are taken "
            "out.",
            true, smallTextPx(ui), {});
  // The height follows at the next drawing, when the changed flag is read at the top.
  tickBox(ui, "Show the report", state.showReportText);
  // Built from the fields as they stand, so typed words show up at once; an upload holds the same
  // members in compact form.
  if (state.showReportText) reportText(ui, crashReportText(currentReportWithUserText(app)));
  if (!state.reportStatus.empty()) {
    space(ui, 4 * s);
    linkIconParagraph(app, state.reportStatus,
                      state.reportSendState == rsSendFailed ? icWarning : icInfo);
  }
  // Drawn last, because its buttons may remove the report that the parts above show.
  reportFooter(app, offersCopy);
  ui.labelContext = std::move(helpContext);
  endWindow(ui);
}

}  // namespace torlen
