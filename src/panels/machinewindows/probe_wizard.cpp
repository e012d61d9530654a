/*
 * Draws the probe wizard window: a looping animation of the probing run beside its clickable
 * steps, with the playback controls and run buttons below. Each drawn frame takes the options and
 * plate afresh, rebuilds the kept animation if either has changed, moves the playback time on, and
 * draws picture, marked step and slider from that time. The window, animation, play flag, time and
 * clock sit in the machine state, so they outlast a closed window. openProbeWizard only prepares
 * that state; probeWizardWindow has to be called for every frame to show anything.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/probing/probing.h"
#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/probe_illustration.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The paragraph must come first, because lastRect is the rectangle of the widget laid out last and
// the label is reported at that place.
void wizardNote(UiContext& ui, const std::string& text, bool muted) {
  paragraph(ui, text, muted, 0, {});
  reportLabel(ui, text, ui.lastRect);
}

}  // namespace

// The wizard's animation, kept until its options or plate change.
struct ProbeWizardAnimation {
  // Tells an empty holder from one built for options that happen to equal the defaults, which
  // would otherwise match and never be built.
  bool built = false;
  ProbeOptions options;
  TouchPlateSettings settings;
  ProbeAnimation animation;
  // Message of a failed build, empty after a good one. A failure counts as built, so the same
  // options are not tried again in every frame.
  std::string error;
};

namespace {

// The result refers to the held state itself: a later call with other options overwrites it in
// place.
ProbeWizardAnimation& wizardAnimation(AppState& app, const ProbeOptions& o,
                                      const TouchPlateSettings& s) {
  std::shared_ptr<ProbeWizardAnimation>& held = app.machine.probeWizardAnimation;
  if (!held) held = std::make_shared<ProbeWizardAnimation>();
  ProbeWizardAnimation& kept = *held;
  if (!kept.built || !(kept.options == o) || !(kept.settings == s)) {
    kept = {};
    kept.built = true;
    kept.options = o;
    kept.settings = s;
    try {
      kept.animation = buildProbeAnimation(o, s);
    } catch (const std::exception& e) {
      kept.error = e.what();
    }
    // The old position means nothing in a new animation, so playback starts again from the
    // beginning.
    app.machine.probeWizardTime = 0;
  }
  return kept;
}

}  // namespace

// The lower limits keep an unfilled profile drawable: a plate size of 0 becomes 5, a thickness of
// 0 becomes 0.5 and a negative lip counts as 0. Without a document the material fields keep the
// scene's defaults.
ProbeScene machineProbeScene(AppState& app) {
  const MachineProfile profile = currentMachineProfile(app);
  ProbeScene scene;
  scene.plateLip = std::max(0.0, profile.probeLipX);
  scene.plateSize = std::max(5.0, profile.probePlateSize);
  scene.plateThickness = std::max(0.5, profile.probeThickness);
  scene.lipDrop = std::max(0.0, profile.probeLipDrop);
  scene.toolDiameter = probeToolDiameter(app);
  if (app.doc) {
    scene.materialThickness = app.doc->job.thickness;
    scene.zZeroOnSurface = app.doc->job.zZero != zzMachineBed;
  }
  return scene;
}

ProbeOptions wizardProbeOptions(AppState& app) {
  ProbeOptions o = currentProbeOptions(app);
  // Z as ticked: with Z zero on the bed the animation moves the plate to the bed for it after
  // the corners, as the Probe section then offers.
  if (!app.machine.probing.secondCorner) o.probeZ = app.settings.probeZ;
  return o;
}

void openProbeWizard(AppState& app) {
  UiWindowRef& window = app.machine.probeWizardWindow;
  if (!window) window = newUiWindow();
  window->open = true;
  app.machine.probeWizardPlaying = true;
  // A negative clock means not started: the first frame then adds nothing, where an old clock
  // would add all the time the window was closed.
  app.machine.probeWizardClock = -1;
  app.redrawRequest = true;
}

void probeWizardWindow(AppState& app) {
  MachineSideState& m = app.machine;
  const UiWindowRef& window = m.probeWizardWindow;
  if (!app.ui || !window || !window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "probewizard", "Probe wizard", window, 760 * s, 640 * s, false, true, true,
                   false))
    return;
  // Put back just before endWindow; a return added in between would lose the caller's context.
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "machine";

  // Comes before the options are read, so a choice changed here counts in the same frame.
  probeChoices(app);
  const ProbeOptions o = wizardProbeOptions(app);
  const TouchPlateSettings plate = touchPlateSettings(machineProbeScene(app));
  ProbeWizardAnimation& kept = wizardAnimation(app, o, plate);

  // The clock of the playback: advanced while playing, looping at the end.
  const ProbeTimes times = probeTimes(kept.animation);
  // With a length of 10, a time of 9.9 and 0.3 elapsed, fmod gives 0.2. The floor of 1e-9 keeps an
  // animation of no length from dividing by zero, which would turn the time into NaN.
  if (m.probeWizardPlaying && m.probeWizardClock >= 0)
    m.probeWizardTime = std::fmod(m.probeWizardTime + std::max(0.0, ui.time - m.probeWizardClock),
                                  std::max(1e-9, times.length));
  // Set while paused too, so that resuming does not add the length of the pause.
  m.probeWizardClock = ui.time;

  const double w = availableWidth(ui);
  const double listW = std::min(250 * s, 0.34 * w);
  const double pictureH = std::min(probeIllustrationHeight(w - listW - 8 * s, s), 380 * s);
  row(ui, pictureH, {-1, listW});
  const UiRect picture = nextRect(ui, pictureH, 0);
  const ProbePlayback playback = probePlaybackAt(kept.animation, m.probeWizardTime);
  if (!kept.error.empty()) {
    label(ui, kept.error, 0, 0, true, false, {});
  } else {
    drawProbeAnimation(ui, picture, kept.animation, plate, playback);
    reportLabel(ui, playback.caption, picture);
  }
  // The steps, the current one marked; a click seeks there.
  const UiRect list = nextRect(ui, pictureH, 0);
  endRow(ui);
  const std::vector<ProbeStepLine> steps = probeStepLines(kept.animation);
  std::size_t current = 0;
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i].frame <= playback.frame) current = i;
  const double lineH = rowPx(ui);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const UiRect r{list.x, list.y + lineH * static_cast<double>(i), list.w, lineH};
    // A row that would not fit whole is left out: in a height of 380 with rows of 30, twelve are
    // shown, as a thirteenth would end at 390.
    if (r.y + r.h > list.y + list.h) break;
    const std::string text = std::to_string(i + 1) + ". " + steps[i].text;
    if (buttonAt(ui, widgetIdNum(ui, "pwstep", static_cast<std::int64_t>(i)), text, r, bkFlat,
                 icNone, false, i == current)) {
      const auto frame = static_cast<std::size_t>(steps[i].frame);
      // A step that begins with a plate move is entered earlier by the pause, so the move is seen;
      // the result is held at 0 for a step near the start.
      if (frame < times.start.size())
        m.probeWizardTime = std::max(0.0, times.start[frame] -
                                              (kept.animation.frames[frame].plateMoved
                                                   ? kPlateMovePause
                                                   : 0));
    }
  }

  row(ui, rowPx(ui), {90 * s, -1});
  if (button(ui, m.probeWizardPlaying ? "Pause" : "Play", bkNormal,
             m.probeWizardPlaying ? icPause : icPlay))
    m.probeWizardPlaying = !m.probeWizardPlaying;
  // The slider edits a copy. Only a real change is written back, and it also pauses, or the
  // playback would run on from under the handle.
  double at = m.probeWizardTime;
  if (slider(ui, "pwtime", at, 0, std::max(0.1, times.length), 0, false)) {
    m.probeWizardTime = at;
    m.probeWizardPlaying = false;
  }
  endRow(ui);
  wizardNote(ui, playback.caption, false);

  const std::string origin = probeOriginText(o);
  if (!origin.empty()) wizardNote(ui, origin, true);
  if (probesZOnBed(o, plate))
    wizardNote(ui, "Z zero is on the bed: Z is probed from the plate laid on the bed, after X and Y",
               true);
  else if (const std::string zero = probeZeroText(o); !zero.empty())
    wizardNote(ui, zero, true);

  probeRunButtons(app, false);
  const std::string next = probeNextStepText(app);
  if (!next.empty()) wizardNote(ui, next, false);

  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  if (button(ui, "Close", bkPrimary)) window->open = false;
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
  // A paused wizard asks for no further frames.
  if (m.probeWizardPlaying) app.redrawRequest = true;
}

}  // namespace torlen
