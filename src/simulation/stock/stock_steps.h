#pragma once

// Steps of the stock simulation that tests call.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "simulation/stock/stock.h"

namespace torlen {

// The kind of cutFragmentSource that takes uKind, uRFull and uShankR as uniforms.
constexpr int kCutGeneral = -1;

std::string cutVertexSource();
// simFS with its line DEPTHLAYOUT replaced by the declaration (empty or not). For a kind 0 ... 5
// (a tool that neither undercuts nor cuts with its shank) uKind is that kind and uRFull and
// uShankR are 0, all constants, so the compiler leaves out every other shape's code.
std::string cutFragmentSource(const std::string& depthLayout, int kind = kCutGeneral);
// Makes the sim's general cut program with the depth declaration (empty or not) and drops the
// programs for one kind; those are made on first use with the same declaration.
void makeCutShaders(StockSimObject& sim, const std::string& depthLayout);
// The cut shader's kind number of a tool (0 flat ... 5 sampled form profile).
int simToolKind(const Tool& tool);
// The radii a tool cuts with in a sim (mm): its radius R (0.5 when not positive), the cutting
// radius uR, an undercut cutter's whole radius uRFull (0 when none) and a shank wider than the
// cut with the height of its underside (0 when none, or when showShank is false).
struct SimToolRadii {
  int kind = 0;
  bool undercuts = false;
  double R = 0.5, cut = 0, full = 0, shank = 0, shankZ = 0;
};
SimToolRadii simToolRadii(const StockSimObject& sim, const Tool& tool, bool showShank);
// The skin pass: one triangle over the target and the pattern per texel.
std::string skinVertexSource();
std::string skinFragmentSource();
void makeSkinShader(StockSimObject& sim);

// The cells of a turn (flipStock's per-cell step): every cell's new top, underside and their
// colours, the cells mirrored; a cell without material stays a hole on both sides.
struct TurnedCells {
  std::vector<float> top;
  std::shared_ptr<std::vector<float>> under;
  std::vector<std::uint8_t> topColours;
  std::shared_ptr<std::vector<std::uint8_t>> underColours;
};
TurnedCells turnCells(std::span<const float> top, std::span<const float> under,
                      std::span<const std::uint8_t> topColours,
                      std::span<const std::uint8_t> underColours, std::int64_t cols,
                      std::int64_t rows, double zBottom, double zTop, bool acrossColumns);
// Writes a turn's cells back into the sim (its underside replaced) and marks it turned; the
// caller saves and restores the GPU state around it.
void writeTurnedStock(StockSimObject& sim, TurnedCells& turned);

// min(0.01, cell / 4), 0.01 for a cell that is not a number.
double simFlattenTolerance(double cell);

}  // namespace torlen
