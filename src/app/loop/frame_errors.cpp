#include "app/loop/frame_errors.h"

#include <stdexcept>

#include "commands/calc/calc.h"
#include "gpu/gpu.h"
#include "gpu/gpu_errors.h"
#include "service/crash/crash.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

void dropFailedFrame(AppState& app) {
  if (UiContext* ui = app.ui.get()) {
    dropFrameInput(*ui);
    ui->layoutDepth = 0;
    ui->idStack.clear();
    ui->windowStack.clear();
    if (ui->renderer) beginFrame2D(*ui->renderer, ui->windowWidth, ui->windowHeight);
  }
  resetGpuState();
  app.redrawRequest = true;
}

bool reportAndGoOn(AppState& app, const std::exception& error) {
  if (!reportCaughtError(app, error)) return false;
  dropFailedFrame(app);
  return true;
}

}  // namespace

bool recoverFromFrameError(AppState& app, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const GpuLostError&) {
    return false;
  } catch (const GpuMemoryError& e) {
    // The 2D view's pictures while it is not shown are the first to go (they are drawn again
    // when it is); then the simulation's resolution, then the 3D view's targets while it shows.
    if (app.view.activeView != 0 && app.gpuCaches.passes2D) {
      releaseView2DPasses(app);
      dropFailedFrame(app);
      gpuFinish();
      return true;
    }
    if (!reduceSimResolutionAfterGpuMemoryError(app) &&
        !(app.view.activeView != 0 && lowerView3DTargets(app))) {
      // Nothing is left to make smaller: a preview that does not fit is no longer shown, so
      // that the next frames draw without it.
      app.simulation.shown = false;
      return reportAndGoOn(app, e);
    }
    dropFailedFrame(app);
    gpuFinish();
    return true;
  } catch (const std::exception& e) {
    return reportAndGoOn(app, e);
  } catch (...) {
    return reportAndGoOn(app, std::runtime_error("an error of an unknown kind"));
  }
}

}  // namespace torlen
