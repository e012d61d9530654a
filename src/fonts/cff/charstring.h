#pragma once

// The steps of the Type 2 and CFF2 charstring interpreter, for tests.

#include <array>
#include <cstdint>

#include "fonts/cff/cff.h"

namespace torlen {

// The charstring interpreter's state for one glyph.
inline constexpr int kCffStackLimit = 48, kCff2StackLimit = 513;
inline constexpr int kMaxSubrDepth = 10;
inline constexpr std::int64_t kMaxCharstringTokens = 200'000;

struct CharstringState {
  std::array<double, kCff2StackLimit> stack{};
  int stackSize = 0;  // values on the stack, bottom first
  double x = 0, y = 0;
  std::int64_t stems = 0;
  bool widthChecked = false;
  bool contourOpen = false;
  bool ended = false;
  std::int64_t vsindex = 0;
  std::vector<CffContour> contours;
  CffContour contour;
  std::int64_t tokens = 0;
};

std::int64_t subrBias(std::int64_t count);
// Runs data[start, end) on the state; raises CffError.
void runCharstring(const CffReader& reader, CharstringState& state, std::int64_t start,
                   std::int64_t end, const CffRanges& localSubrs, int depth);

void startContour(CharstringState& state, double dx, double dy);
void appendLine(CharstringState& state, double dx, double dy);
void appendCurve(CharstringState& state, double dxa, double dya, double dxb, double dyb, double dxc,
                 double dyc);
void finishContour(CharstringState& state);

}  // namespace torlen
