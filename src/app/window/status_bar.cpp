/*
 * Draws the status strip: pointer position, mode text, a message and, while work runs, a progress
 * bar with its label. drawStatusBar collects the running work into a StatusBusy and hands it to
 * drawStatusBarWith, which builds the texts in buffers kept in the window state and measures them.
 * statusBarLayout turns those widths into rects and show flags by arithmetic alone, deciding what
 * gives way when room is short, and the drawing follows its result. The busy label and the bar's
 * length come from two functions that must choose among the kinds of work in the same order.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "app/window/main_window.h"
#include "app/window/window_steps.h"
#include "clipart/library/library.h"
#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/job/job.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/units.h"
#include "machine/controllerlink/controllerlink.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"
#include "state/names.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Clamps before rounding, so 0.426 gives 43% and 1.2 gives 100%. Clamping does not remove NaN,
// which withPercent holds back before calling.
std::string percentText(double fraction) {
  return formatNumber(std::round(std::clamp(fraction, 0.0, 1.0) * 100), 0) + "%";
}

// The text with its percent, or alone for a fraction that is not a number.
std::string withPercent(std::string text, double fraction) {
  if (std::isfinite(fraction)) text += " " + percentText(fraction);
  return text;
}

// Appended piece by piece, so that the kept buffer serves every frame.
void writePositionText(const AppState& app, std::string& text) {
  const JobSetup& job = app.doc->job;
  const ViewPointerState& v = app.view;
  // The 3D point counts only while a view other than 0 is active and the pointer is over it.
  // Otherwise X and Y come from viewPointer and the Z part is left out.
  const bool over3d = v.activeView != 0 && v.pointer3dOver;
  text.assign("X: ");
  text += formatLength(job, over3d ? v.pointer3d.x : app.pointer.viewPointer.x, 3);
  text += "    Y: ";
  text += formatLength(job, over3d ? v.pointer3d.y : app.pointer.viewPointer.y, 3);
  if (!over3d) return;
  if (v.pointer3dHasZ) {
    text += "    Z: ";
    text += formatLength(job, v.pointer3d.z, 3);
  } else {
    text += "    Z: -";
  }
}

// The assign replaces last frame's text but keeps the buffer's capacity. Selection size, side and
// sheet are added only when they tell something: a single-sided job names no side, and a document
// with one sheet gives no count.
void writeModeText(AppState& app, std::string& text) {
  const Document& doc = *app.doc;
  const JobSetup& job = doc.job;
  text.assign("Mode: ");
  text += drawToolName(app.view.drawTool);
  text += "   Job: ";
  text += formatLength(job, job.width, 1);
  text += " x ";
  text += formatLength(job, job.height, 1);
  text += " x ";
  text += formatLength(job, job.thickness, 1);
  const std::string selection = selectionSizeText(app);
  if (!selection.empty()) text += "   " + selection;
  if (job.doubleSided) text += doc.activeSide == 1 ? "   Side: Bottom" : "   Side: Top";
  const auto sheets = static_cast<std::int64_t>(doc.sheetNames.size());
  if (sheets > 1) text += "   " + sheetName(doc, doc.activeSheet) + " of " + std::to_string(sheets);
}

// The text in rect, cut with "…" only when it does not fit.
void drawFitted(UiContext& ui, const std::string& text, double width, const UiRect& rect,
                Color colour, double align, double size) {
  if (textWidth(ui, text, size, false) <= width)
    drawUiText(ui, text, rect, colour, align, size, false);
  else
    drawUiText(ui, ellipsize(ui, text, width, size), rect, colour, align, size, false);
}

std::string machineText(const AppState& app) {
  const ControllerState state = controllerSnapshot(programLink());
  std::string text = "Machine: " + std::string(machineStateName(machineState(app)));
  if (state.status.hasWorkPos) {
    const auto& p = state.status.workPos;
    text +=
        "  X" + formatNumber(p[0], 2) + " Y" + formatNumber(p[1], 2) + " Z" + formatNumber(p[2], 2);
  }
  // Rounds down, so 100% appears only once the acknowledged count reaches the total: 999 of 1000
  // shows 99%. The test of jobTotal also keeps zero out of the division.
  if (jobActive(app) && state.jobTotal > 0)
    text += "  job " +
            formatNumber(std::floor(static_cast<double>(state.jobAcked) * 100 /
                                    static_cast<double>(state.jobTotal)),
                         0) +
            "%";
  return text;
}

// Records where a part was drawn, under its name, when collectParts asks for it. It appends
// without clearing the list.
void notePart(AppState& app, std::string_view name, const UiRect& rect) {
  if (app.mainWindow.collectParts) app.mainWindow.partRects.emplace_back(std::string(name), rect);
}

// Fills in calculation and clip art only. Loading, importing and simulating keep their defaults
// here and count when a caller gives drawStatusBarWith its own StatusBusy.
StatusBusy gatherStatusBusy(AppState& app) {
  StatusBusy busy;
  if (app.calcQueue.calcRunning) {
    busy.calc = true;
    const CalculationStatus status = calculationStatus(app);
    // While cancelling the bar runs without a figure: the jobs end at their next check.
    busy.calcFraction = isCancellingCalculation(app) ? std::nan("") : status.progress;
    busy.calcLabel = status.text;
  }
  const ActivityStatus packs = clipLoadStatus(app);
  if (packs.active) {
    busy.clipart = true;
    busy.clipartText = packs.text;
    busy.clipartFraction = packs.fraction;
  }
  return busy;
}

// Raises negative sizes to 0, because the layout's subtractions can go below zero in a narrow bar.
UiRect sizedRect(double x, double y, double w, double h) {
  return {x, y, std::max(0.0, w), std::max(0.0, h)};
}

}  // namespace

// Gives a bar length from 0 to 1, or -1 for NaN and infinity. The drawing takes a negative value
// as the sign for a running bar without a length, which is how a calculation being cancelled is
// shown.
double statusFraction(double p) { return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : -1; }

// The first match wins. An import with a known fraction goes ahead of a calculation and one
// without goes behind it, so a bare "Importing" does not hide the calculation's percentage.
std::string statusBusyText(const StatusBusy& busy) {
  if (busy.loading) return "Loading " + busy.loadingName;
  if (busy.importing && busy.importHasFraction)
    return withPercent("Importing " + busy.importName, busy.importFraction);
  if (busy.calc) return withPercent(busy.calcLabel, busy.calcFraction);
  if (busy.importing) return "Importing " + busy.importName;
  if (busy.clipart) return busy.clipartText;
  if (busy.simulating && busy.simHasProgress) return withPercent("Simulating", busy.simFraction);
  if (busy.simulating) return "Simulating";
  return "";
}

double statusBusyFraction(const StatusBusy& busy) {
  if (busy.loading) return -1;
  if (busy.importing && busy.importHasFraction) return statusFraction(busy.importFraction);
  if (busy.calc) return statusFraction(busy.calcFraction);
  // An import without a fraction takes the label ahead of clip art, so the clip art's fraction
  // must not set the bar beside it.
  if (busy.clipart && !(busy.importing && !busy.importHasFraction))
    return statusFraction(busy.clipartFraction);
  return -1;
}

// Works inwards from the right end. At scale 1, in a bar 1000 wide at x 0, a job with a cancel
// button puts the progress bar at 820 to 970 and the button at 976 to 994. A label 120 wide then
// gets the rect from 684 to 812, and the message must end at 678.
StatusLayout statusBarLayout(const StatusLayoutInput& in) {
  const UiRect& R = in.bar;
  const double s = in.scale;
  StatusLayout out;
  double right = R.x + R.w - 10 * s;
  out.position = sizedRect(R.x + 10 * s, R.y, 320 * s, R.h);
  // The end of the position's text, not of its 320 wide field, so a message may use the part of
  // the field left empty.
  const double posEnd = R.x + 10 * s + std::min(in.positionWidth, 320 * s);
  // Room for the message: what the mode text leaves free, but at least the message's own width
  // plus 12. Later steps cut it down if it reaches too far left.
  double room = std::max(R.w - 340 * s - 20 * s - in.modeWidth, in.messageWidth + 12 * s);
  out.showPosition = true;
  if (in.busy) {
    const double c = in.cancel ? 20 * s : 0;
    out.progress =
        sizedRect(R.x + R.w - 150 * s - 10 * s - c, R.y + (R.h - 10 * s) / 2, 150 * s, 10 * s);
    if (in.cancel) {
      const double n = std::max(0.0, std::min(18 * s, R.h - 2 * s));
      out.cancel = sizedRect(R.x + R.w - 6 * s - n, R.y + (R.h - n) / 2, n, n);
    }
    const double barX = out.progress.x;
    const double b = std::max(0.0, std::min(in.busyWidth + 16 * s, barX - R.x));
    out.busyTextRoom = std::max(0.0, b - 16 * s);
    out.busyText = sizedRect(barX - b, R.y, b - 8 * s, R.h);
    right = barX - b - 6 * s;
    // While busy the message keeps right of the position field, unless that leaves under 80, in
    // which case 80 is granted and the overlap test below decides.
    room = std::min(room, std::max(80 * s, right - (R.x + 340 * s)));
    const double drawnBusy = std::min(in.busyWidth, out.busyTextRoom);
    // The position goes when its text would come within 12 of the busy label as drawn, that is,
    // after the label was cut to its room.
    out.showPosition = posEnd + 12 * s <= barX - 8 * s - drawnBusy;
  }
  out.showMessage = in.hasMessage;
  if (in.hasMessage) {
    const double limit = out.showPosition ? posEnd + 12 * s : R.x + 10 * s;
    // Compares the text's real width, not the whole room. On a clash a busy bar shrinks the
    // message, or drops it under 80, while an idle bar gives up the position instead.
    if (right - std::min(in.messageWidth, room) < limit) {
      if (in.busy) {
        if (right - limit >= 80 * s)
          room = right - limit;
        else
          out.showMessage = false;
      } else {
        out.showPosition = false;
        room = std::min(room, right - (R.x + 10 * s));
      }
    }
    out.message = sizedRect(right - room, R.y, room, R.h);
  }
  const double modeStart = R.x + 330 * s;
  // The mode ends 10 before the message's text, or at the right edge when no message shows, and is
  // hidden when 40 or less is left for it.
  const double modeEnd =
      (out.showMessage ? right - std::min(in.messageWidth, std::max(0.0, room)) : right) -
      (out.showMessage ? 10 * s : 0);
  out.showMode = modeEnd - modeStart > 40 * s;
  out.mode = sizedRect(modeStart, R.y, modeEnd - modeStart, R.h);
  return out;
}

std::string statusModeText(AppState& app) {
  std::string text;
  writeModeText(app, text);
  return text;
}

void drawStatusBar(AppState& app, const UiRect& rect) {
  drawStatusBarWith(app, rect, gatherStatusBusy(app));
}

void drawStatusBarWith(AppState& app, const UiRect& rect, const StatusBusy& busy) {
  // The text writers read app.doc without a check of their own, so this test must come first.
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale, size = smallTextPx(ui);
  ui.labelContext.clear();
  fillRect(r, rect, ui.theme.panelFill);
  fillRect(r, UiRect{rect.x, rect.y, rect.w, 1}, ui.theme.lineColor);

  MainWindowState& chrome = app.mainWindow;
  std::string& position = chrome.statusPosition;
  std::string& mode = chrome.statusMode;
  std::string& message = chrome.statusMessage;
  writePositionText(app, position);
  writeModeText(app, mode);
  message.assign(statusLineText(app));
  if (message.empty() && isConnected(app)) message = machineText(app);
  const bool isBusy = busy.any();
  const std::string busyText = isBusy ? statusBusyText(busy) : std::string();
  // The same words already stand beside the progress bar, so they are not repeated as a message.
  if (isBusy && message == busyText) message.clear();

  StatusLayoutInput in;
  in.bar = rect;
  in.scale = s;
  in.positionWidth = textWidth(ui, position, size, false);
  in.modeWidth = textWidth(ui, mode, size, false);
  in.messageWidth = message.empty() ? 0 : textWidth(ui, message, size, false);
  in.busyWidth = textWidth(ui, busyText, size, false);
  in.hasMessage = !message.empty();
  in.busy = isBusy;
  // While a document loads, the label speaks of the load, so the calculation's cancel button is
  // held back.
  in.cancel = busy.calc && !busy.loading;
  const StatusLayout lay = statusBarLayout(in);

  if (isBusy) {
    if (in.cancel) {
      // The button stays in place but disabled once cancelling has begun, so a second click does
      // not ask again.
      const bool can = !isCancellingCalculation(app);
      if (buttonAt(ui, widgetId(ui, "statusCancelCalc"), "", lay.cancel, bkFlat, icClose, !can,
                   false))
        cancelCalculation(app);
      tooltipLast(ui, "Cancel calculation");
    }
    const double p = statusBusyFraction(busy);
    if (p < 0) {
      busyBarAt(ui, lay.progress);
    } else {
      const double radius = 3 * s;
      fillRoundRect(r, lay.progress, radius, ui.theme.trackColor);
      fillRoundRect(r, UiRect{lay.progress.x, lay.progress.y, p * lay.progress.w, lay.progress.h},
                    radius, ui.theme.accentColor);
      strokeRoundRect(r, lay.progress, radius, 1, ui.theme.popupBorderColor);
    }
    drawUiText(ui, ellipsize(ui, busyText, lay.busyTextRoom, size), lay.busyText,
               ui.theme.textColor, 1, size, false);
    notePart(
        app, "status:busy",
        UiRect{lay.busyText.x, rect.y, lay.progress.x + lay.progress.w - lay.busyText.x, rect.h});
  }
  if (lay.showMode) {
    drawFitted(ui, mode, lay.mode.w, lay.mode, ui.theme.dimTextColor, 0, size);
    notePart(app, "status:mode", lay.mode);
  }
  if (lay.showMessage) {
    drawFitted(ui, message, lay.message.w, lay.message, ui.theme.textColor, 1, size);
    notePart(app, "status:message", lay.message);
  }
  if (lay.showPosition) {
    // Kept to its field: a far coordinate must not run over the mode beside it.
    drawFitted(ui, position, lay.position.w, lay.position, ui.theme.dimTextColor, 0, size);
    notePart(app, "status:position", lay.position);
  }
}

}  // namespace torlen
