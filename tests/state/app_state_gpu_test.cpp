// The state holds real GPU objects (a 3D renderer, a stock simulation) made in Mesa's software
// OpenGL; they are released while the back end still stands, before its globals go.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gl/gl_fixture.h"
#include "gpu/gpu.h"
#include "gpu/gpu_errors.h"
#include "imaging/image.h"
#include "platform/platform.h"
#include "simulation/scene/renderer.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"

namespace torlen {
namespace {

using Log = std::vector<std::string>;

class AppStateGpu : public test::GlTest {
 protected:
  // The start-up's order: the state with its window, the device-loss hook holding a handle,
  // the GPU objects, then the later steps; a failed step releases the hook, then the state,
  // then the GPU globals.
  AppStateRef startUp(Log& log, bool failLate) {
    AppStateRef state = newAppState(std::make_shared<OsWindow>());
    // The member released last before the window marks when the state went.
    state->ui = std::shared_ptr<UiContext>(nullptr, [&log](UiContext*) { log.push_back("state"); });
    gpuLostHook = [held = copyAppState(state)] { return std::string(); };
    try {
      state->renderer3d = newRenderer3D();
      state->simulation.stock = newStockSim({0, 0}, 100, 50, -10, 0, 64);
      watch_ = {state->renderer3d, state->simulation.stock};
      if (failLate) newStockSim({0, 0}, std::nan(""), 50, -10, 0, 64);
      initSettings(state->settings);
    } catch (const ValueError&) {
      gpuLostHook = nullptr;
      dropAppState(state);
      releaseGpu(log);
      throw;
    }
    return state;
  }

  void quit(AppStateRef& global, Log& log) {
    gpuLostHook = nullptr;
    dropAppState(global);
    releaseGpu(log);
  }

  void releaseGpu(Log& log) {
    gpuObjectsAliveAtRelease_ = !watch_.renderer.expired() || !watch_.stock.expired();
    log.push_back("gpu globals");
    releaseGpuGlobals();
  }

  struct Watch {
    std::weak_ptr<Renderer3DObject> renderer;
    std::weak_ptr<StockSimObject> stock;
  } watch_;
  bool gpuObjectsAliveAtRelease_ = true;
};

TEST_F(AppStateGpu, QuitReleasesTheStateBeforeTheGpuGlobals) {
  Log log;
  AppStateRef global = startUp(log, false);
  ASSERT_TRUE(global->renderer3d && global->simulation.stock);
  quit(global, log);
  EXPECT_EQ(log, (Log{"state", "gpu globals"}));
  EXPECT_FALSE(gpuObjectsAliveAtRelease_);
  EXPECT_FALSE(gpuLostHook);
}

TEST_F(AppStateGpu, AFailedStartUpLeavesNoStateAlive) {
  Log log;
  EXPECT_THROW(startUp(log, true), ValueError);
  EXPECT_EQ(log, (Log{"state", "gpu globals"}));
  EXPECT_FALSE(gpuObjectsAliveAtRelease_);
  EXPECT_FALSE(gpuLostHook);
}

}  // namespace
}  // namespace torlen
