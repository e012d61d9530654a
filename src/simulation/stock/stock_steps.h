#pragma once

// Steps of the stock simulation that tests call.

#include <cstdint>
#include <string>

#include "simulation/stock/stock.h"

namespace torlen {

std::string cutVertexSource();
// simFS with its line DEPTHLAYOUT replaced by the declaration (empty or not).
std::string cutFragmentSource(const std::string& depthLayout);
// The cut shader's kind number of a tool (0 flat ... 5 sampled form profile).
int simToolKind(const Tool& tool);
// min(0.01, cell / 4), 0.01 for a cell that is not a number.
double simFlattenTolerance(double cell);

}  // namespace torlen
