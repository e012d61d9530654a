#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/controllerlink/controllerlink.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machine/simcontroller/simcontroller.h"
#include "post/output_options.h"
#include "state/app_state.h"

namespace torlen {

// Touch-plate probing on a connected machine: the plate's options from the preferences, the
// profile and the job; the runs that probe a corner, Z alone, the back right corner and Z with a
// new tool; following their results each frame; the work offsets they give. The run's state is
// app.machine.probing (ProbingState). UI thread only.

// The plate's corner in work coordinates and the directions pointing into the stock.
struct CornerFrame {
  double x = 0, y = 0;
  double dirX = 1, dirY = 1;
  std::uint8_t corner = pcFrontLeft;  // a ProbeCorner
};

// The probe options of the preferences, the profile's plate and the job's origin and Z zero;
// values that are not positive (or not numbers) fall back to 0 (lips, thickness), 1 (feed) and
// 0.1 (distance).
ProbeOptions currentProbeOptions(AppState& app);
CornerFrame plateCornerFrame(AppState& app);
// The typed diameter when above 0, else the current toolpath's tool, the first toolpath's with a
// tool, or 6 mm.
double probeToolDiameter(AppState& app);
// The ticked axes' letters in X, Y, Z order: "XYZ", "XZ", "Z".
std::string probeAxesText(const ProbeOptions& options);
// The post's probe routine reduced to code, up to its first program pause. ValueError when a
// value it would write is not a number.
std::vector<std::string> probeRoutineLines(AppState& app, const ProbeOptions& options,
                                           const OutputJob& job);
// The routine's lines cut at each zero a touch sets ("G10 L20" of the touched axis alone after
// a G38 line): the text sent at once, and the zeros with the lines after each.
struct RoutinePieces {
  std::string first;
  std::vector<RoutineZero> zeros;
};
RoutinePieces splitRoutineAtZeros(const std::vector<std::string>& lines);
// The plate as the simulated controller sees it, in machine coordinates.
std::vector<SimProbeSurface> demoPlateSurfaces(AppState& app);

// "Probe": the routine over the corner, the centre mark, or Z alone when only Z is ticked. With
// the Z zero on the bed, a ticked Z stays out of the corner run and is offered after it (and
// after the second corner) as psZOnBed: Probe Z with the plate laid flat on the bed.
void startProbe(AppState& app);
// "Probe Z": one G38.2 down onto the plate; the result sets Z to the plate's thickness.
void startZProbe(AppState& app);
void probeBackRightCorner(AppState& app);
// Aborts the controller and ends the run: "Probe stopped".
void stopProbing(AppState& app);
void beginProbeRun(AppState& app, bool routine);
// Each frame, after the monitor took the snapshot (already stored in app.machine.controller).
// A probe without contact, or an alarm, ends the run at once and sends nothing more; the status
// line then says "Probe failed: the plate was not reached (ALARM:<n>): <text>; unlock ($X)
// before moving on".
void updateProbing(AppState& app);
void finishZProbe(AppState& app);
void finishCornerProbe(AppState& app);

// The values of the profile a probing move needs; otherwise "Probe not started: set the plate
// thickness, distance and retract of this machine" is shown and false returned.
bool probeValuesUsable(AppState& app);

// ---- Tool changes ----

// The tool of the job's line at the controller's sent count; nil outside the job.
std::shared_ptr<Tool> toolAtCurrentLine(AppState& app);
void startToolChangeProbe(AppState& app);
void probeZForToolChange(AppState& app);

// ---- Beside probing ----

// The rate as the preferences show rates ("100 mm/min").
std::string feedRateText(AppState& app, double rate);

// "G10 L20 P0 X0 Y0", then "$#"; the stock is placed.
void setOriginAtTool(AppState& app);
// The macro's lines reduced to code, the empty ones left out, sent as one text.
void runMacro(AppState& app, const MachineMacro& macro);
// Learns from the machine position which way each axis runs; forgets it on a disconnect and
// after homing.
void updateAxisDirections(AppState& app);
// grblHAL with bit 3 of $22: homing sets the origin at 0, the travel running upward.
bool homingOriginAtZero(const AppState& app);

}  // namespace torlen
