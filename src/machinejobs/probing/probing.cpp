/*
 * Carries a touch-plate probe from the button press to the work offset, over many frames. A start
 * function checks the machine, has beginProbeRun record what to expect and sends code;
 * updateProbing then compares the controller's counters with those noted at the start and moves
 * the run on. Zeros wait until the axis has stopped, because G10 L20 acts on the position at rest,
 * not on the contact. The shared state is app.machine.probing, where nextStep holds the step
 * offered next. Failure, a stop and a lost connection clear what is pending, so that no later
 * frame sends it.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/constants.h"
#include "base/errors.h"
#include "commands/files/files.h"
#include "document/stock.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/number_text.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

namespace {

// How long a failed probe waits for its alarm before the message goes out without it.
constexpr double kAlarmWait = 1.0;

// Every wait of a probing run is for the controller's answer, so it runs on the link's clock,
// the one the controller's reports keep. The UI's clock may run apart from it: slower when
// frames stall, faster where frames are stepped at a fixed rate.
double probingClock(AppState& app) { return linkClock(machineLink(app)); }

// The floor of 0.5 serves the drawn position of the plate; the zero that finishZProbe sends takes
// the profile's thickness as it is.
double plateThicknessOf(const ProbeOptions& o) {
  return o.plateThickness >= 0.5 ? o.plateThickness : 0.5;
}

// An alarm of 0 means that none has come in, and the number and its text are left out.
std::string probeFailureText(const ControllerState& c) {
  std::string text = "Probe failed: the plate was not reached";
  if (c.alarm > 0) text += " (ALARM:" + std::to_string(c.alarm) + "): " + alarmText(c.alarm);
  return text + "; unlock ($X) before moving on";
}

// The failure is shown once its alarm has come in, or after kAlarmWait.
void noteProbeFailure(AppState& app) {
  ProbingState& p = app.machine.probing;
  p.failureWaiting = true;
  p.failureAt = probingClock(app);
}

// How long a touched Z probe waits for a report of where the axis stopped: the larger of 2 s
// and three polls.
double zStopWait(AppState& app) {
  // With pollMs at 200 three polls take 0.6 s and the 2 s hold; with 1000 the wait is 3 s.
  return std::max(2.0, 3.0 * static_cast<double>(currentMachineProfile(app).pollMs) / 1000.0);
}

void endProbeRun(AppState& app) {
  ProbingState& p = app.machine.probing;
  // Ends the following of the run but keeps contact, firstCorner and nextStep, which updateProbing
  // and finishCornerProbe still read after this call.
  p.running = p.drawOffsetValid = false;
  app.redrawRequest = true;
}

// Z is ticked but left out of a corner run: with the Z zero on the bed the plate goes flat on the
// bed for it afterwards.
bool zLeftForTheBed(const AppState& app, const ProbeOptions& o) {
  return app.settings.probeZ && o.zOnBed && !o.probeZ && (o.probeX || o.probeY);
}

constexpr std::string_view kThenZOnBed =
    "lay the plate flat on the bed beside the stock, jog over it and press Probe Z on the bed";

// The routine run over the corner, the first or the second.
bool sendProbeRoutine(AppState& app, const ProbeOptions& options) {
  // The lines are built before the run's state changes, so a ValueError leaves that state as it
  // was and nothing is sent.
  std::vector<std::string> lines;
  try {
    lines = probeRoutineLines(app, options, makePostJob(app));
  } catch (const ValueError& error) {
    showStatus(app, std::string("Probe not started: ") + error.what());
    return false;
  }
  ProbingState& p = app.machine.probing;
  // Taken before the code goes out, so that reports of earlier probes do not count for this run.
  // beginProbeRun also has to come before the send, as it reads where the tool stands before the
  // routine moves it.
  p.startProbeCount = app.machine.controller.probeCount;
  beginProbeRun(app, true);
  RoutinePieces pieces = splitRoutineAtZeros(lines);
  p.routineZeros = std::move(pieces.zeros);
  p.routineZeroIndex = 0;
  p.zeroAwaitingStop = false;
  // This is the part up to the first held zero; advanceRoutine sends the rest piece by piece.
  sendGcode(app, pieces.first);
  return true;
}

// The axis a "G10 L20" line sets when it sets one alone, with its value; else -1.
std::int64_t singleAxisZero(const std::string& line, double& value) {
  // Splits the line at spaces and reads each word as a letter and a number. "G10 L20 P0 Z15" gives
  // axis 2 and value 15; "G10 L20 P0 X0 Y0" gives -1 at the second axis letter. value may have
  // been written even when -1 comes back, so the caller must look at the axis first.
  std::int64_t axis = -1;
  bool g10 = false, l20 = false;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    const std::string word = line.substr(start, end - start);
    start = end + 1;
    if (word.size() < 2) continue;
    const std::optional<double> number = decimalNumber(std::string_view(word).substr(1));
    if (!number) continue;
    const char letter = word[0];
    if (letter == 'G' && *number == 10) g10 = true;
    if (letter == 'L' && *number == 20) l20 = true;
    if (letter == 'X' || letter == 'Y' || letter == 'Z') {
      if (axis >= 0) return -1;
      axis = letter - 'X';
      value = *number;
    }
  }
  return g10 && l20 ? axis : -1;
}

// Clears what a routine run still holds back.
void dropRoutineZeros(ProbingState& p) {
  p.routineZeros.clear();
  p.routineZeroIndex = 0;
  p.zeroAwaitingStop = false;
}

// The next piece of a routine run: once the touch's report and a report of where the axis came
// to rest are in, the zero for the contact and the lines after it go out.
void advanceRoutine(AppState& app) {
  ProbingState& p = app.machine.probing;
  const ControllerState& now = app.machine.controller;
  if (p.routineZeroIndex >= p.routineZeros.size()) return;
  const RoutineZero& zero = p.routineZeros[p.routineZeroIndex];
  const auto k = static_cast<std::size_t>(zero.axis);
  if (!p.zeroAwaitingStop) {
    // zero.reports counts from the start of the routine: a zero behind the second G38 of a run
    // that began at count 7 waits for count 9.
    if (now.probeCount < p.startProbeCount + zero.reports || !now.probeOk || now.probe.size() < 3)
      return;
    p.zeroAwaitingStop = true;
    p.zeroContact = now.probe[k];
    // The status at hand may date from when the axis was still moving. Noting its count makes the
    // test below wait for a newer one.
    p.zeroStatusCount = now.statusCount;
    p.zeroWaitSince = probingClock(app);
  }
  const MachineStatus& st = now.status;
  if (now.statusCount > p.zeroStatusCount && st.state == msIdle && st.hasMachinePos &&
      now.inFlight == 0) {
    // G10 L20 sets the position where the axis stopped, past the contact by the distance it
    // took to slow down: that distance is added, so that the contact reads as the value.
    const double overrun = st.machinePos[k] - p.zeroContact;
    // Contact at -20 and a stop at -20.05 give an overrun of -0.05. A value of 15 then goes out as
    // 14.95 for the place of the stop, and the contact itself reads 15.
    std::string text = "G10 L20 P0 " + std::string(1, axisLetter(static_cast<int>(k))) +
                       formatCompact(zero.value + overrun, 4);
    if (!zero.after.empty()) text += "\n" + zero.after;
    p.zeroAwaitingStop = false;
    ++p.routineZeroIndex;
    // The run's end waits for these lines as it waited for the first ones.
    p.startTime = probingClock(app);
    sendGcode(app, text);
  } else if (probingClock(app) - p.zeroWaitSince > zStopWait(app)) {
    // Without a known stop the overrun cannot be worked out, so the remaining zeros and moves are
    // dropped, not sent.
    dropRoutineZeros(p);
    p.nextStep = psNone;
    p.secondCorner = false;
    endProbeRun(app);
    showStatus(app, "Probe failed: no position report after the touch");
  }
}

}  // namespace

RoutinePieces splitRoutineAtZeros(const std::vector<std::string>& lines) {
  RoutinePieces pieces;
  // Points at the text being filled: first at the start, then the after of the newest zero. It is
  // taken anew after each push_back, because a growing vector may move its elements.
  std::string* piece = &pieces.first;
  std::int64_t reports = 0;
  bool touched = false;  // a probe since the last zero
  for (const std::string& line : lines) {
    double value = 0;
    // A G10 line with no probe since the last zero stays in the text as ordinary code. For "G38.2
    // Z-20", "G10 L20 P0 Z15", "G0 Z5" the result is the first line in pieces.first and one zero
    // with axis 2, value 15, reports 1 and "G0 Z5" after it.
    const std::int64_t axis = touched ? singleAxisZero(line, value) : -1;
    if (axis >= 0) {
      pieces.zeros.push_back({axis, value, reports, {}});
      piece = &pieces.zeros.back().after;
      touched = false;
      continue;
    }
    if (line.starts_with("G38")) {
      ++reports;
      touched = true;
    }
    if (!piece->empty()) *piece += "\n";
    *piece += line;
  }
  return pieces;
}

bool probeValuesUsable(AppState& app) {
  const MachineProfile profile = currentMachineProfile(app);
  // The signs of distance and retract are not tested, because startZProbe and finishZProbe take
  // their absolute values. The thickness must be above 0, as it becomes the Z of the touched
  // surface.
  const bool usable = std::isfinite(profile.probeThickness) && profile.probeThickness > 0 &&
                      std::isfinite(profile.probeDistance) && std::isfinite(profile.probeRetract);
  if (!usable)
    showStatus(app,
               "Probe not started: set the plate thickness, distance and retract of this "
               "machine");
  return usable;
}

void startProbe(AppState& app) {
  if (!machineMayRun(app, maGcode)) return;
  ProbingState& p = app.machine.probing;
  const ProbeOptions o = currentProbeOptions(app);
  // These are the adjusted options, not the raw ticks: Z alone goes to startZProbe, which needs no
  // corner.
  if (!o.probeX && !o.probeY) {
    if (o.probeZ)
      startZProbe(app);
    else
      showStatus(app, "Tick an axis to probe");
    return;
  }
  p.secondCorner = false;
  p.stockSize = {};
  // On the centre mark the tool already stands at the origin, so X and Y are zeroed where it is,
  // without a touch or a run to follow.
  if (o.centreMode == cmMark) {
    std::string line = "G10 L20 P0";
    if (o.probeX) line += " X0";
    if (o.probeY) line += " Y0";
    sendGcode(app, line);
    const std::string w = o.probeX && o.probeY ? "X and Y" : (o.probeX ? "X" : "Y");
    if (zLeftForTheBed(app, o)) {
      p.nextStep = psZOnBed;
      showStatus(app, w + " zeroed on the centre mark: now " + std::string(kThenZOnBed));
    } else if (o.probeZ) {
      p.nextStep = psZOnStock;
      showStatus(app, w + " zeroed on the centre mark" +
                          ": now raise the tool, lay the plate on the stock under it and press "
                          "Probe Z");
    } else {
      p.nextStep = psNone;
      showStatus(app, w + " zeroed on the centre mark");
    }
    return;
  }
  // nextStep is set after the routine has gone out, so a refused start leaves the earlier offer in
  // place.
  if (!probeValuesUsable(app) || !sendProbeRoutine(app, o)) return;
  const std::string axes = probeAxesText(o);
  if (o.centreMode == cmTwoCorners) {
    p.nextStep = psBackRight;
    showStatus(app, "Probing " + axes +
                        " on the front left corner: then hook the plate over the back right "
                        "corner and press Probe the back right corner");
  } else if (zLeftForTheBed(app, o)) {
    p.nextStep = psZOnBed;
    showStatus(app, "Probing " + axes +
                        ": then lay the plate flat on the bed beside the stock, jog the tool over "
                        "it and press Probe Z on the bed");
  } else {
    p.nextStep = psNone;
    showStatus(app,
               "Probing " + axes + ": take the plate and its clip off once the tool has stopped");
  }
}

void startZProbe(AppState& app) {
  if (!machineMayRun(app, maGcode) || !probeValuesUsable(app)) return;
  ProbingState& p = app.machine.probing;
  const MachineProfile profile = currentMachineProfile(app);
  p.nextStep = psNone;
  // Tells updateProbing that this touch is to be finished by finishZProbe. A routine run does not
  // set it, as its zeros come from advanceRoutine.
  p.zProbePending = 1;
  p.startProbeCount = app.machine.controller.probeCount;
  beginProbeRun(app, false);
  const double feed = profile.probeFeed > 1 ? profile.probeFeed : 1;
  // The move is relative and fabs makes it go down whatever the sign in the profile: a distance of
  // -25 still gives Z-25. The closing G90 returns to absolute positions for the lines sent later.
  sendGcode(app, "G91 G21\nG38.2 Z-" + formatCompact(std::fabs(profile.probeDistance), 3) + " F" +
                     formatCompact(feed, 1) + "\nG90");
}

void probeBackRightCorner(AppState& app) {
  if (!machineMayRun(app, maGcode) || !probeValuesUsable(app)) return;
  ProbingState& p = app.machine.probing;
  // updateProbing overwrites contact with the touches of the new run, so the first corner's are
  // put aside before it starts.
  const std::array<double, 3> firstCorner = p.contact;
  const bool wasSecond = p.secondCorner;
  p.firstCorner = firstCorner;
  // Must be set before currentProbeOptions is called below, since this flag is what selects the
  // back right corner and leaves Z out. If the routine cannot be built, the old value is put back.
  p.secondCorner = true;
  if (!sendProbeRoutine(app, currentProbeOptions(app))) {
    p.secondCorner = wasSecond;
    return;
  }
  p.nextStep = psBackRightRunning;
  showStatus(app, "Probing the back right corner: the zero then goes half way between the corners");
}

void stopProbing(AppState& app) {
  postAbort(machineLink(app));
  ProbingState& p = app.machine.probing;
  // With running off, an alarm that follows the abort is not reported as a failed probe. The flags
  // cleared below keep updateProbing from sending a zero for a touch that came in earlier.
  p.running = p.drawOffsetValid = false;
  p.zProbePending = 0;
  p.nextStep = psNone;
  p.secondCorner = false;
  p.failureWaiting = false;
  p.zAwaitingStop = false;
  dropRoutineZeros(p);
  app.machine.tcProbing = false;
  showStatus(app, "Probe stopped");
  app.redrawRequest = true;
}

// Records what updateProbing is to expect and where the tool and plate are drawn. Callers set
// startProbeCount before it and send their code after it. drawOffset is machine position minus
// work position; it starts from the reported offset but may leave it, because a corner can be
// probed before a usable zero exists. It is not sent as a work offset.
void beginProbeRun(AppState& app, bool routine) {
  ProbingState& p = app.machine.probing;
  const MachineStatus status = app.machine.controller.status;
  const ProbeOptions o = currentProbeOptions(app);
  // Read before the routine branch sets stockPlaced, since the test further down needs the earlier
  // value.
  const bool placedBefore = app.machine.stockPlaced;
  p.routineRun = routine;
  p.failureWaiting = false;
  p.zAwaitingStop = false;
  p.steps.clear();
  if (routine) {
    p.plateLipUp = p.onBed = false;
    // steps holds the axis of each expected touch in order. X and Y together give 2, 0, 1, with a
    // Z touch first even when Z is not ticked; X alone gives just 0.
    if (o.probeZ || (o.probeX && o.probeY)) p.steps.push_back(2);
    if (o.probeX) p.steps.push_back(0);
    if (o.probeY) p.steps.push_back(1);
    app.machine.stockPlaced = true;
  } else {
    p.onBed = o.zOnBed;
    p.plateLipUp = o.zOnBed || app.machine.tcProbing;
    p.steps = {2};
  }
  p.stepIndex = 0;
  p.running = true;
  p.startTime = probingClock(app);

  if (status.hasMachinePos && status.hasWorkPos) {
    for (int i = 0; i < 3; ++i) p.drawOffset[i] = status.machinePos[i] - status.workPos[i];
    if (routine) {
      const CornerFrame f = plateCornerFrame(app);
      const MachineProfile profile = currentMachineProfile(app);
      const double a = o.plateLipX, b = o.plateLipY;
      const double s = profile.probePlateSize > 5 ? profile.probePlateSize / 2 : 2.5;
      // g and h are where the tool is expected to start, and u its height over the plate's top.
      // With a Z touch that is 5 above the plate's outer corner. For X alone at a front left
      // corner at 0, with 10 mm lips and a 50 mm plate, g is -30, h is 15 and u is -3: beside the
      // lip and below the plate's top.
      double g = f.x - a * f.dirX, h = f.y - b * f.dirY;
      double u = 5;
      if (!o.probeZ && !(o.probeX && o.probeY)) {
        u = -3;
        if (o.probeX) {
          g -= 20 * f.dirX;
          h += s * f.dirY;
        } else if (o.probeY) {
          g += s * f.dirX;
          h -= 20 * f.dirY;
        } else {
          g += s * f.dirX;
          h += s * f.dirY;
        }
      }
      // The reported offset is kept while it puts the tool near the expected start on a stock
      // already placed. Otherwise the offset is chosen to put it exactly there: machine X 100 with
      // g at -30 gives 130.
      if (std::fabs(status.workPos[0] - g) > 30 || std::fabs(status.workPos[1] - h) > 30 ||
          !placedBefore) {
        p.drawOffset[0] = status.machinePos[0] - g;
        p.drawOffset[1] = status.machinePos[1] - h;
      }
      const JobSetup job = app.doc ? app.doc->job : JobSetup{};
      const double above = stockTopZ(job) + plateThicknessOf(o) + u;
      if (std::fabs(status.workPos[2] - above) > 8) p.drawOffset[2] = status.machinePos[2] - above;
    }
    p.drawOffsetValid = true;
    for (int i = 0; i < 3; ++i) p.startPos[i] = status.machinePos[i] - p.drawOffset[i];
  } else {
    for (int i = 0; i < 3; ++i) p.startPos[i] = status.hasWorkPos ? status.workPos[i] : 0;
  }

  // demoPlateSurfaces reads routineRun, onBed, startPos and drawOffset, so the plate is posted
  // once these are set, and before the caller sends the probing code.
  if (currentMachineProfile(app).conn == ckDemo)
    postDemoProbe(demoPlateSurfaces(app), probeToolDiameter(app) / 2, machineLink(app));
}

void updateProbing(AppState& app) {
  ProbingState& p = app.machine.probing;
  const ControllerState& now = app.machine.controller;
  // One touch is taken per call. stepIndex moves on after a missed touch too, while contact and
  // drawOffset change on a good one.
  if (p.running && p.drawOffsetValid && p.startProbeCount + p.stepIndex < now.probeCount &&
      now.probe.size() >= 3) {
    const std::int64_t old = p.stepIndex++;
    if (now.probeOk && old < static_cast<std::int64_t>(p.steps.size())) {
      const ProbeOptions o = currentProbeOptions(app);
      const auto k = static_cast<std::size_t>(p.steps[static_cast<std::size_t>(old)]);
      const CornerFrame f = plateCornerFrame(app);
      const double r = probeToolDiameter(app) / 2;
      const JobSetup job = app.doc ? app.doc->job : JobSetup{};
      // contact is where the tool's centre must be in work coordinates. At a front left corner at
      // 0, with a 10 mm lip and a 6 mm tool, X is -13; a report of machine X 87 then gives an
      // offset of 100, which replaces the estimate made by beginProbeRun.
      double contact = 0;
      if (k == 0)
        contact = f.x - o.plateLipX * f.dirX - r * f.dirX;
      else if (k == 1)
        contact = f.y - o.plateLipY * f.dirY - r * f.dirY;
      else
        contact = (p.onBed ? stockBottomZ(job) : stockTopZ(job)) + plateThicknessOf(o);
      p.drawOffset[k] = now.probe[k] - contact;
      p.contact[k] = now.probe[k];
      app.redrawRequest = true;
    }
  }
  // For Z alone, a good touch starts the wait for the stop, and a missed one goes straight to
  // finishZProbe, which notes the failure.
  if (p.zProbePending == 1 && now.probeCount > p.startProbeCount) {
    if (!p.zAwaitingStop && now.probeOk && now.probe.size() >= 3) {
      // The axis runs on a little after the contact: the zero waits for where it stopped.
      p.zAwaitingStop = true;
      p.zContact = now.probe[2];
      p.zResultStatusCount = now.statusCount;
      p.zWaitSince = probingClock(app);
    } else if (!p.zAwaitingStop) {
      finishZProbe(app);
    }
  }
  if (p.zAwaitingStop) {
    const MachineStatus& st = now.status;
    if (now.statusCount > p.zResultStatusCount && (st.state == msIdle || st.state == msTool) &&
        st.hasMachinePos) {
      // zAwaitingStop is still true during this call, which makes finishZProbe use the contact
      // noted at the touch; it clears the flag itself.
      finishZProbe(app);
    } else if (probingClock(app) - p.zWaitSince > zStopWait(app)) {
      p.zAwaitingStop = false;
      p.zProbePending = 0;
      app.machine.tcProbing = false;
      p.nextStep = psNone;
      endProbeRun(app);
      showStatus(app, "Probe failed: no position report after the touch");
    }
  }
  // Runs before the tests for the run's end, so that a piece sent now has already restarted
  // startTime when they look at it.
  if (p.running && p.routineRun) advanceRoutine(app);
  updateAxisDirections(app);

  // A probe without contact leaves the controller in alarm: the run ends here and nothing more
  // goes out.
  const bool failed =
      (now.probeCount > p.startProbeCount && !now.probeOk) || now.status.state == msAlarm;
  if (p.running && !isConnected(app)) {
    // The connection went with the run: nothing more comes for it.
    dropRoutineZeros(p);
    p.zProbePending = 0;
    p.zAwaitingStop = false;
    app.machine.tcProbing = false;
    p.nextStep = psNone;
    p.secondCorner = false;
    endProbeRun(app);
  } else if (p.running && failed) {
    dropRoutineZeros(p);
    // After a missed Z touch finishZProbe has already noted the failure and cleared zProbePending.
    // The failureWaiting test then keeps failureAt from being restarted.
    if (p.zProbePending == 1) {
      p.zProbePending = 0;
      p.zAwaitingStop = false;
      app.machine.tcProbing = false;
      noteProbeFailure(app);
    } else if (!p.failureWaiting) {
      noteProbeFailure(app);
    }
    p.nextStep = psNone;
    p.secondCorner = false;
    endProbeRun(app);
  } else if (p.running && p.zProbePending == 0 &&
             (p.routineZeroIndex >= p.routineZeros.size() || now.job == jsRunning)) {
    // Between two pieces of a routine the controller is idle with nothing in flight, which is why
    // held zeros are tested first: the run would end before they went out. The second after
    // startTime covers a status from before the new code took effect, which still reads idle.
    const bool idleLongEnough = now.inFlight == 0 &&
                                (now.status.state == msIdle || now.status.state == msTool) &&
                                probingClock(app) - p.startTime > 1;
    if (now.job == jsRunning || idleLongEnough) {
      dropRoutineZeros(p);
      endProbeRun(app);
      const bool ok = now.probeOk && now.status.state != msAlarm;
      if (!ok) {
        p.nextStep = psNone;
        p.secondCorner = false;
      } else if (p.nextStep == psBackRightRunning) {
        finishCornerProbe(app);
      }
    }
  }
  // Stands outside the tests on running, because the run has already ended while its alarm is
  // awaited.
  if (p.failureWaiting && (now.alarm != 0 || probingClock(app) - p.failureAt > kAlarmWait)) {
    p.failureWaiting = false;
    showStatus(app, probeFailureText(now));
  }
}

void finishZProbe(AppState& app) {
  ProbingState& p = app.machine.probing;
  const ControllerState& c = app.machine.controller;
  if (!c.probeOk) {
    noteProbeFailure(app);
  } else {
    const MachineProfile profile = currentMachineProfile(app);
    // G10 L20 sets the position where the axis stopped, which lies past the contact by the
    // distance it took to slow down: that distance is added, so that the contact itself reads
    // as the plate's thickness.
    const double contact = p.zAwaitingStop ? p.zContact : (c.probe.size() >= 3 ? c.probe[2] : 0);
    const double stopped = c.status.hasMachinePos ? c.status.machinePos[2] : contact;
    const double overrun = stopped - contact;
    // The zero comes first in the text, because the absolute move added for a plate on the bed
    // counts from it.
    std::string text = "G10 L20 P0 Z" + formatCompact(profile.probeThickness + overrun, 3) + "\n";
    const double retract = std::fabs(profile.probeRetract);
    if (p.onBed) {
      const double jobThickness = app.doc ? app.doc->job.thickness : std::nan("");
      // From a zero on the bed the retract height must clear the stock as well: a 15 mm plate, a
      // 30 mm stock and a retract of 5 give Z35. Without a document the plate alone counts. On the
      // stock, a relative lift off the plate is used.
      const double clear = std::isnan(jobThickness)
                               ? profile.probeThickness
                               : std::max(profile.probeThickness, jobThickness);
      text += "G90 G21\nG0 Z" + formatCompact(clear + retract, 3) + "\n";
    } else {
      text += "G91 G21\nG0 Z" + formatCompact(retract, 3) + "\nG90\n";
    }
    sendGcode(app, text + "$#");
    // tcProbing is read here and cleared at the end of the method, so the order matters for
    // telling a tool change from a plain Z probe.
    if (app.machine.tcProbing) {
      app.machine.tcProbeState = 2;
      showStatus(app,
                 "Z set with the new tool: take the plate off, then complete the tool change "
                 "to resume");
    } else {
      showStatus(app, p.onBed ? "Probe done: work Z set on the bed"
                              : "Probe done: work Z set to the plate surface");
    }
  }
  p.zProbePending = 0;
  p.zAwaitingStop = false;
  app.machine.tcProbing = false;
}

// Turns two corner touches into a centre zero and a stock size. firstCorner and contact are
// machine positions of the tool's centre, and the tool must be at rest, since the zero is given
// for its present position.
void finishCornerProbe(AppState& app) {
  ProbingState& p = app.machine.probing;
  p.secondCorner = false;
  const double r = probeToolDiameter(app) / 2;
  const ProbeOptions o = currentProbeOptions(app);
  const MachineStatus status = app.machine.controller.status;
  std::string line = "G10 L20 P0";
  std::vector<std::string> sizes;
  const bool inches = app.settings.inches;
  const auto sizeText = [&](double mm) {
    char text[64];
    if (inches)
      std::snprintf(text, sizeof text, "%.3f in", mm / kMmPerInch);
    else
      std::snprintf(text, sizeof text, "%.2f mm", mm);
    return std::string(text);
  };
  const bool ticked[2] = {o.probeX, o.probeY};
  const double lips[2] = {o.plateLipX, o.plateLipY};
  for (int axis = 0; axis < 2; ++axis) {
    if (!ticked[axis]) continue;
    // Lip and radius lead from the tool's centre to the stock's edge. With a 10 mm lip and a
    // radius of 3, touches at 100 and 326 give edges at 113 and 313, so the size is 200 and the
    // centre 213.
    const double low = p.firstCorner[axis] + lips[axis] + r;
    const double high = p.contact[axis] - lips[axis] - r;
    p.stockSize[axis] = high - low;
    // The value is the tool's distance from the centre: standing at machine 330 with the centre at
    // 213, it is sent as 117.
    line += std::string(" ") + axisLetter(axis) +
            formatCompact(status.machinePos[axis] - (low + high) / 2, 4);
    sizes.push_back(sizeText(p.stockSize[axis]));
  }
  sendGcode(app, line);
  const bool bedNext = zLeftForTheBed(app, o);
  p.nextStep = bedNext ? psZOnBed : psNone;
  std::string measured;
  for (const std::string& size : sizes) measured += (measured.empty() ? "" : " x ") + size;
  showStatus(app, "Zero set half way between the corners: the stock measured " + measured +
                      (bedNext ? ". Now " + std::string(kThenZOnBed) : std::string()));
}

}  // namespace torlen
