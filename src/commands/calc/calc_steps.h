#pragma once

// The calculation worker's steps, for tests.

#include "commands/calc/calc.h"

namespace torlen {

// One job as the worker runs it: skipped (stopped, no toolpaths) with skip; else the operation
// within the first 90% of the progress (40% with rest machining) and the finishing steps after
// it. A stop gives stopped without toolpaths; any other error, "out of memory" among them, its
// message with the toolpaths made before it.
CalcResult runCalcJobOnWorker(const CalcJob& job, bool skip);

}  // namespace torlen
