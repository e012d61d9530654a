/*
 * Draws the Probe section and the parts of it that can be drawn on their own: the choices, the run
 * buttons and the text for the next step. The choices change the settings and the probing state
 * first; the options, notes and buttons are then worked out from the current values. Clicks only
 * start or stop work in the probing module, whose shared state decides which buttons are enabled
 * and which instruction shows in later frames.
 */
#include <cmath>
#include <string>

#include "dialogs/app/app_dialogs.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/probing/probing.h"
#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/probe_illustration.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/settings/settings.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// reportLabel must follow the paragraph directly, since lastRect belongs to the widget drawn last.
void probeNote(UiContext& ui, const std::string& text, bool muted) {
  paragraph(ui, text, muted, 0, {});
  reportLabel(ui, text, ui.lastRect);
}

// The probe distance is shown without its sign, so a profile value of -25 reads as 25.
std::string plateLine(AppState& app) {
  const MachineProfile profile = currentMachineProfile(app);
  const ProbeOptions o = currentProbeOptions(app);
  return "Plate " + formatDisplayLength(app, o.plateThickness, 2) + " thick, lips " +
         formatDisplayLength(app, o.plateLipX, 2) + " x " +
         formatDisplayLength(app, o.plateLipY, 2) + ", probe feed " +
         feedRateText(app, o.probeFeed) + ", distance " +
         formatDisplayLength(app, std::fabs(profile.probeDistance), 2);
}

}  // namespace

// Steps that need nothing from the user give an empty string, which callers take as no note to
// draw. The wording matches the button labels in probeRunButtons, so change both together.
std::string probeNextStepText(const AppState& app) {
  switch (app.machine.probing.nextStep) {
    case psZOnBed:
      return "Next: lay the plate flat on the bed beside the stock, jog over it and press Probe Z "
             "on the bed";
    case psZOnStock:
      return "Next: raise the tool, lay the plate on the stock under it and press Probe Z";
    case psBackRight:
      return "Next: hook the plate over the back right corner and press Probe the back right "
             "corner";
    case psBackRightRunning:
      return "Probing the back right corner: the zero then goes half way between the corners";
    default:
      return "";
  }
}

void probeChoices(AppState& app) {
  UiContext& ui = *app.ui;
  Settings& settings = app.settings;
  // Without a document neither the bed zero nor the centre origin applies.
  const bool zOnBed = app.doc && app.doc->job.zZero == zzMachineBed;
  // The widgets write straight into the settings, so the old values are kept to tell whether this
  // frame changed anything.
  const bool before[] = {settings.probeX, settings.probeY, settings.probeZ,
                         settings.probeCentreMark};
  probeAxisTicks(ui, settings.probeX, settings.probeY, settings.probeZ, zOnBed);
  // While the origin is not the centre the tick is hidden, but its saved value is left as it was.
  if (app.doc && app.doc->job.origin == soCenter)
    tickBox(ui, "Centre from a centre mark", settings.probeCentreMark);
  const bool after[] = {settings.probeX, settings.probeY, settings.probeZ,
                        settings.probeCentreMark};
  // One save covers all four values, so the loop stops at the first difference. Comparing first
  // also avoids writing the settings in every frame.
  for (int i = 0; i < 4; ++i)
    if (before[i] != after[i]) {
      const std::string failure = saveSettings(app);
      if (!failure.empty()) showStatus(app, failure);
      break;
    }
  ProbingState& p = app.machine.probing;
  double typed = p.probeToolDia;
  // The toolpaths are asked only when no diameter was typed; 0 stands for taking it from them.
  const double fromToolpaths = typed > 0 ? 0 : probeToolDiameter(app);
  const std::string note = "0: from the toolpaths (" +
                           formatDisplayLength(app, typed > 0 ? typed : fromToolpaths, 3) + ")";
  // The field edits a local copy, and a value that is not finite becomes 0, which goes back to the
  // toolpaths' diameter.
  if (lengthField(app, "Probing tool", typed, 0, 100, 3, 110))
    p.probeToolDia = std::isfinite(typed) ? typed : 0;
  paragraph(ui, note, true, smallTextPx(ui), {});
  reportLabel(ui, note, ui.lastRect);
}

void probeRunButtons(AppState& app, bool wizardButton) {
  UiContext& ui = *app.ui;
  const ProbingState& p = app.machine.probing;
  const bool connected = isConnected(app);
  // A Z probe still pending counts as busy too: it blocks new probing and setting the origin, and
  // keeps Stop probing enabled.
  const bool busy = p.running || p.zProbePending != 0;
  const ProbeOptions o = currentProbeOptions(app);
  const std::string axes = probeAxesText(o);
  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, axes.empty() ? std::string("Probe") : "Probe " + axes, bkPrimary, icProbe, 0,
             !connected || busy))
    startProbe(app);
  // Both labels start the same Z probe; the waiting step only changes the words, so the user knows
  // where the plate should lie.
  const bool bedNext = p.nextStep == psZOnBed;
  if (button(ui, bedNext ? "Probe Z on the bed" : "Probe Z", bkNormal, icNone, 0,
             !connected || busy))
    startZProbe(app);
  endRow(ui);
  // The second corner is open only while the probing waits for it, as it completes a measurement
  // begun at the first one.
  row(ui, rowPx(ui), {-1, 120 * ui.scale});
  if (button(ui, "Probe the back right corner", bkNormal, icNone, 0,
             !connected || busy || p.nextStep != psBackRight))
    probeBackRightCorner(app);
  if (button(ui, "Stop probing", bkNormal, icStop, 0, !busy)) stopProbing(app);
  endRow(ui);
  if (wizardButton)
    row(ui, rowPx(ui), {-1, -1});
  else
    row(ui, rowPx(ui), {-1});
  if (button(ui, "Set job origin at the tool", bkNormal, icOrigin, 0, !connected || busy))
    setOriginAtTool(app);
  if (wizardButton && button(ui, "Probe wizard...")) openProbeWizard(app);
  endRow(ui);
}

void probeSection(AppState& app) {
  if (!sectionHeader(app, "Probe", "mcprobe", icProbe, true)) return;
  UiContext& ui = *app.ui;
  probeChoices(app);
  // A paragraph of its own: held in a row of one line, its further lines lay over the rows
  // around it.
  probeNote(ui, plateLine(app), true);
  if (button(ui, "Edit in Machine Setup", bkFlat)) openMachineSetup(app);
  // Read after probeChoices, which may have changed the settings within this frame.
  const ProbeOptions o = currentProbeOptions(app);
  const std::string origin = probeOriginText(o);
  if (!origin.empty()) probeNote(ui, origin, true);
  const std::string zero = probeZeroText(o);
  if (!zero.empty()) probeNote(ui, zero, true);
  probeRunButtons(app, true);
  const std::string next = probeNextStepText(app);
  if (!next.empty()) probeNote(ui, next, false);
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
