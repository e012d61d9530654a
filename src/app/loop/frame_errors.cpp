#include "app/loop/frame_errors.h"

#include <stdexcept>

#include "commands/calc/calc.h"
#include "gpu/gpu.h"
#include "gpu/gpu_errors.h"
#include "service/crash/crash.h"
#include "state/app_state.h"
#include "ui/core/core.h"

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
    if (!reduceSimResolutionAfterGpuMemoryError(app)) return reportAndGoOn(app, e);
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
