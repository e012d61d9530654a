#pragma once

// The stock benchmarks' job: a 3D finishing raster of a 3 mm ball nose over a sine relief, rows
// 0.3 mm apart and moves 0.15 mm apart along them over 300 x 150 mm (1M moves in all).

#include <cmath>
#include <cstdint>
#include <memory>

#include "toolpaths/toolpath.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen::bench {

inline double finishingRelief(double x, double y) {
  return -3 + 1.5 * std::sin(x / 15) * std::cos(y / 10);
}

inline std::shared_ptr<Tool> finishingBallNose() {
  auto t = std::make_shared<Tool>();
  t->kind = tkBallNose;
  t->diameter = 3;
  t->feedRate = 3000;
  t->plungeRate = 1000;
  return t;
}

// The first `moves` moves of the raster.
inline Toolpath finishingRaster(std::int64_t moves) {
  Toolpath tp;
  tp.tool = finishingBallNose();
  tp.homeX = 0;
  tp.homeY = 0.15;
  tp.homeZ = finishingRelief(0, 0.15);
  tp.moves.reserve(static_cast<std::size_t>(moves));
  for (std::int64_t row = 0; row < 500 && static_cast<std::int64_t>(tp.moves.size()) < moves;
       ++row) {
    double y = 0.15 + 0.3 * static_cast<double>(row);
    for (std::int64_t k = 0; k < 2000 && static_cast<std::int64_t>(tp.moves.size()) < moves; ++k) {
      double i = row % 2 == 0 ? static_cast<double>(k) : static_cast<double>(1999 - k);
      double x = 0.15 * i + 0.075;
      addFeed(tp, x, y, finishingRelief(x, y), 0);
    }
  }
  return tp;
}

}  // namespace torlen::bench
