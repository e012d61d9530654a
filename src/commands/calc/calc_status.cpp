// The busy indicator of a running calculation, cancelling it, and the counts of toolpaths the
// panels warn about.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/calc/calc_steps.h"
#include "commands/files/files.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/stock/shank_check.h"

namespace torlen {

// The cases are tried in order and the first that fits decides: idle, every job cancelled, the
// stock-first phase, no named jobs, then the counted jobs. Only the counted case reads or raises
// highest; the stock-first phase shows simFraction as it comes and leaves highest alone.
CalculationStatus calcStatusFrom(const CalcStatusInput& in, double& highest) {
  CalculationStatus out;
  if (!in.busy) return out;
  const auto n = static_cast<std::int64_t>(in.names.size());
  // all_of is true for an empty list, so the size comparison is needed to keep a cancelled list
  // shorter than names from reading as a full cancel.
  if (n > 0 && std::all_of(in.cancelled.begin(), in.cancelled.end(), [](bool c) { return c; }) &&
      in.cancelled.size() == in.names.size()) {
    out.text = "Cancelling";
    return out;
  }
  if (in.prePass) {
    // n > 0 is tested before the clamp because std::clamp with an upper bound of -1 and a lower
    // one of 0 is undefined.
    const std::string name = n > 0 ? in.names[static_cast<std::size_t>(
                                         std::clamp<std::int64_t>(in.prePassIndex, 0, n - 1))]
                                   : in.busyLabel;
    out.progress = std::isfinite(in.simFraction) ? std::clamp(in.simFraction, 0.0, 1.0) : 0.0;
    out.text = "Simulating the stock before " + name;
    return out;
  }
  if (n == 0) {
    out.text = "Calculating " + in.busyLabel;
    return out;
  }
  // With 3 jobs, 1 done and the running one at 0.5, the fraction is (1 + 0.5) / 3 = 0.5. Once d
  // reaches n the worker's progress is ignored, so the sum cannot pass n.
  const std::int64_t d = std::clamp<std::int64_t>(in.done, 0, n);
  const double e = d < n ? in.workerProgress : 0.0;
  const double fraction = (static_cast<double>(d) + e) / static_cast<double>(n);
  // With 3 jobs and 1 done, a worker at 0.9 gives 0.63; if it is next read as 0 while done is
  // still 1, the fraction is 0.33 and the bar stays at 0.63. A NaN leaves highest as it was.
  if (std::isfinite(fraction)) highest = std::max(highest, std::clamp(fraction, 0.0, 1.0));
  out.progress = highest;
  // When all jobs are done, d equals n, so the last name is kept and the text stays at "3 of 3".
  const std::string& name = in.names[static_cast<std::size_t>(std::min(d, n - 1))];
  if (n == 1)
    out.text = "Calculating " + name;
  else
    out.text = "Calculating " + std::to_string(std::min(d + 1, n)) + " of " + std::to_string(n) +
               ": " + name;
  return out;
}

// The highest progress is kept in the calculation queue between calls, so asking for the status
// can change the state.
CalculationStatus calculationStatus(AppState& app) {
  return calcStatusFrom(calcStatusInput(app), app.calcQueue.calcProgressShown);
}

bool isCancellingCalculation(const AppState& app) {
  const CalcStatusInput in = calcStatusInput(app);
  return in.busy && !in.cancelled.empty() &&
         std::all_of(in.cancelled.begin(), in.cancelled.end(), [](bool c) { return c; });
}

void cancelCalculation(AppState& app) {
  if (!app.calcQueue.calcRunning) return;
  app.calcQueue.calcReason = "cancelled";
  app.calcQueue.pendingCalcIds.clear();
  // stopAllCalcJobs sets each job's flag for the worker, stops the running one at its next
  // check and drops the stock being simulated for a cancelled job.
  stopAllCalcJobs(app, "cancelled");
  app.redrawRequest = true;
}

bool isToolpathQueued(const AppState& app, std::int64_t toolpathId) {
  // A job for a new toolpath is listed with id 0, so without this test 0 would match it.
  if (!app.calcQueue.calcRunning || toolpathId == 0) return false;
  const std::vector<std::int64_t>& pending = app.calcQueue.pendingCalcIds;
  if (std::find(pending.begin(), pending.end(), toolpathId) != pending.end()) return true;
  const std::vector<std::int64_t> jobs = calcJobToolpathIds(app);
  return std::find(jobs.begin(), jobs.end(), toolpathId) != jobs.end();
}

std::int64_t countOutOfDateToolpaths(const AppState& app) {
  std::int64_t n = 0;
  for (const ToolpathPtr& t : currentToolpaths(app))
    if (t && t->needsCalc != 0) ++n;
  return n;
}

std::int64_t countShankHitToolpaths(const AppState& app) {
  std::int64_t n = 0;
  for (const ToolpathPtr& t : currentToolpaths(app))
    if (t && t->shankCheck.rubCount > 0) ++n;
  return n;
}

std::string toolpathReachWarning(const AppState& app, const Toolpath& toolpath) {
  // The callback turns millimetres into the display unit, so the warning text can be built without
  // access to the application state.
  return shankWarningText(toolpath, [&app](double mm) { return formatDisplayLength(app, mm, 2); });
}

}  // namespace torlen
