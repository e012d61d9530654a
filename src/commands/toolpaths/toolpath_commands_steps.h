#pragma once

// The steps of the tool-reach check that tests call: the worker's request and result slots, the
// check record the frame drives, and the key of a toolpath's reach inputs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "geometry/core/core.h"
#include "toolpaths/stock/shank_check.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

// One check as the reach worker takes it: copies only. A grid width of 0 is no grid.
struct ReachRequest {
  std::vector<Move> moves;
  std::string tool;  // the tool as JSON text
  double homeX = 0, homeY = 0, homeZ = 0;
  std::int64_t gridW = 0, gridH = 0;
  double gridOx = 0, gridOy = 0, gridCell = 0;
  std::vector<float> gridData;  // gridW × gridH heights, row-major
  double topZ = 0;
  Rect stockRect{0, 0, 0, 0};
  // Set by postReachRequest; the result published for it carries the same number.
  std::uint64_t serial = 0;
};

// The analysis the worker runs on one request: the toolpath and grid rebuilt from the copies
// and analyseToolReach; all zero, or as far as the analysis got, when anything fails.
ReachResult runReachRequest(ReachRequest request);

// Starts the reach worker once; later calls do nothing.
void startReachWorker(AppState& app);
// Clears the ready flag, starts the worker and puts the request in its slot, replacing one it
// has not taken, then wakes it. Returns the request's serial number.
std::uint64_t postReachRequest(AppState& app, ReachRequest request);
// When the ready flag is set (it is cleared) and the published result is that of the request
// with the serial, copies it into result; false otherwise. A result of an older request, which
// a check dropped before it came, is never taken for a newer one.
bool takeReachResult(AppState& app, std::uint64_t serial, ReachResult& result);
// How many results the worker has published since it started; a request that is waiting in
// the slot.
std::int64_t reachResultsPublished(AppState& app);
bool reachRequestWaiting(AppState& app);

// The check of one toolpath that the frame drives: the rest stock simulated first when the
// toolpaths before it cut any, then the request handed to the worker, then the result stored in
// the toolpath with the key.
struct ReachCheck {
  ToolpathPtr toolpath;  // the document's toolpath; the result goes into its shankCheck
  std::int64_t key = 0;
  double topZ = 0, bottomZ = 0;
  Rect stockRect{0, 0, 0, 0};
  bool submitted = false;
  std::uint64_t serial = 0;  // of the request handed to the worker
  RestSimRunRef restSim;

  ReachCheck() = default;
  ReachCheck(const ReachCheck&) = delete;
  ReachCheck& operator=(const ReachCheck&) = delete;
  ~ReachCheck();
};

// The request of the toolpath: its moves, tool text and home, the top, the rectangle and the
// grid when there is one.
ReachRequest reachRequestFor(const Toolpath& toolpath, double topZ, const Rect& stockRect,
                             const HeightGrid* grid);

// The mix of the stock's top and bottom, its size and rectangle and the simulation cells that
// every reach key of the job takes.
std::uint64_t reachBaseHash(const JobSetup& job);
// The running hash of a sheet and side, carried on by one enabled toolpath with moves.
std::uint64_t mixReachToolpath(std::uint64_t running, const Toolpath& toolpath);
// The key of a toolpath from the running hash up to and including it; never 0.
std::int64_t reachKey(std::uint64_t running, std::uint64_t base);

}  // namespace torlen
