#pragma once

// The calculation worker's steps, for tests.

#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"

namespace torlen {

// One job as the worker runs it: skipped (stopped, no toolpaths) with skip; else the operation
// within the first 90% of the progress (40% with rest machining) and the finishing steps after
// it. A stop gives stopped without toolpaths; any other error, "out of memory" among them, its
// message with the toolpaths made before it.
CalcResult runCalcJobOnWorker(const CalcJob& job, bool skip);

// What the busy indicator is made from.
struct CalcStatusInput {
  bool busy = false;
  std::string busyLabel;
  bool prePass = false;            // the stock-first phase
  std::vector<std::string> names;  // of the jobs of the current list
  std::vector<bool> cancelled;
  std::int64_t prePassIndex = 0;  // the job whose stock is being simulated
  double simFraction = 0;         // of that simulation's moves drawn
  std::int64_t done = 0;          // jobs finished
  double workerProgress = 0;      // of the running job, 0..1
};
// The indicator's text and progress; highest is the most shown so far in the calculation and
// is raised to the progress shown.
CalculationStatus calcStatusFrom(const CalcStatusInput& in, double& highest);
// The state of the running calculation that the indicator reads.
CalcStatusInput calcStatusInput(const AppState& app);
// The toolpath each job of the current list replaces (0 for a new one).
std::vector<std::int64_t> calcJobToolpathIds(const AppState& app);

}  // namespace torlen
