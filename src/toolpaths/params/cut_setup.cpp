/*
 * Builds the rest-machining test held in a calculation's set-up and carries the set-up's heights
 * and home position onto new toolpaths. The test is a closure that shares ownership of its stock
 * grid, so copies of the set-up keep the grid alive.
 */
#include "toolpaths/params/cut_setup.h"

#include <utility>

#include "base/errors.h"
#include "toolpaths/standing_stock.h"

namespace torlen {
namespace {

// The material surface: stock above it is not there to cut.
constexpr double kCap = 0.0;

}  // namespace

void checkSafeZAboveMaterial(const CutSetup& setup) {
  // The negated comparison also rejects a NaN height, and equal heights fail too.
  if (!(setup.safeZ > setup.topZ)) throw ValueError("Safe Z must lie above the material surface");
}

CutSetup copyCutSetup(const CutSetup& setup) { return setup; }

InMaterialTest restMaterialTest(std::shared_ptr<const HeightGrid> stock, Rect limit) {
  return [stock = std::move(stock), limit](Vec2 p, double z) {
    return z < standingStockHeight(stock.get(), limit, kCap, p);
  };
}

void setRestMaterial(CutSetup& setup, std::shared_ptr<const HeightGrid> stock, Rect limit) {
  setup.limitRect = limit;
  // Set before the next statement moves stock away; afterwards the pointer would be null and the
  // flag false.
  setup.restActive = stock != nullptr;
  setup.inMaterial = stock ? restMaterialTest(std::move(stock), limit) : InMaterialTest();
}

ToolpathPtr newOperationToolpath(std::string name, std::string opKind, std::shared_ptr<Tool> tool,
                                 const CutSetup& setup) {
  ToolpathPtr tp = newToolpath(std::move(name), std::move(opKind), std::move(tool));
  tp->safeZ = setup.safeZ;
  tp->homeX = setup.homeX;
  tp->homeY = setup.homeY;
  tp->homeZ = setup.homeZ;
  return tp;
}

}  // namespace torlen
