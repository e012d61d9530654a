// The tool-reach check of one toolpath as the frame drives it: the rest stock of the toolpaths
// before it simulated on the GPU a batch a frame, then the analysis on the reach worker, then
// the result stored in the toolpath under the key it was made for.

#include <exception>
#include <utility>

#include "commands/toolpaths/toolpath_commands_steps.h"
#include "gpu/gpu_errors.h"
#include "state/app_state.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

// A check that cannot be made stores a clear result under its key, so it is not tried again
// every frame while the inputs stay the same.
void dropFailedReachCheck(AppState& app, ReachCheck& check) {
  check.toolpath->shankCheck = {};
  check.toolpath->shankCheck.key = check.key;
  app.command.reachCheck.reset();
}

}  // namespace

ReachCheck::~ReachCheck() {
  if (restSim) destroyRestSimRun(*restSim);
}

ReachRequest reachRequestFor(const Toolpath& toolpath, double topZ, const Rect& stockRect,
                             const HeightGrid* grid) {
  ReachRequest request;
  request.moves = toolpath.moves;
  if (toolpath.tool) request.tool = toolJsonText(*toolpath.tool);
  request.homeX = toolpath.homeX;
  request.homeY = toolpath.homeY;
  request.homeZ = toolpath.homeZ;
  if (grid && grid->w > 0 && grid->h > 0) {
    request.gridW = grid->w;
    request.gridH = grid->h;
    request.gridOx = grid->ox;
    request.gridOy = grid->oy;
    request.gridCell = grid->cell;
    request.gridData = grid->data;
  }
  request.topZ = topZ;
  request.stockRect = stockRect;
  return request;
}

void pollReachCheck(AppState& app) {
  const std::shared_ptr<ReachCheck> check = app.command.reachCheck;
  if (!check) return;
  app.redrawRequest = true;
  if (check->submitted) {
    ReachResult result;
    if (!takeReachResult(app, check->serial, result)) return;
    app.command.reachCheck.reset();
    result.key = check->key;
    check->toolpath->shankCheck = result;
    return;
  }
  HeightGridRef grid;
  if (check->restSim) {
    try {
      if (!stepRestSim(*check->restSim, 0)) return;
      grid = restSimGrid(*check->restSim);
    } catch (const GpuLostError&) {
      throw;
    } catch (const std::exception&) {
      dropFailedReachCheck(app, *check);
      return;
    }
    destroyRestSimRun(*check->restSim);
    check->restSim.reset();
  }
  check->serial = postReachRequest(
      app, reachRequestFor(*check->toolpath, check->topZ, check->stockRect, grid.get()));
  check->submitted = true;
}

}  // namespace torlen
