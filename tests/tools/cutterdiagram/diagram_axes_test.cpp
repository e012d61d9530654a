#include "tools/cutterdiagram/diagram_axes.h"

#include <gtest/gtest.h>

namespace torlen {
namespace {

TEST(DiagramAxes, MappingsFollowTheRows) {
  const DiagramAxes axes{2, 30, 16, 25};
  const struct {
    double value, x, y;
  } rows[] = {
      {5, 40, 56},     // a point and its mirror lie symmetric about the axis
      {-5, 20, 76},    // negative values follow the same formulas
      {0, 30, 66},     // the tool's tip
      {25, 80, 16},    // topValue lands on topY
      {10, 50, 46},    // a greater height lies higher (smaller y)
      {30, 90, 6},     // above topValue maps above topY, not clamped
      {-40, -50, 146}  // below the tip, not clamped
  };
  for (const auto& row : rows) {
    EXPECT_EQ(mapDiagramX(axes, row.value), row.x) << row.value;
    EXPECT_EQ(mapDiagramY(axes, row.value), row.y) << row.value;
  }
}

TEST(DiagramAxes, ZeroScaleCollapsesOntoTheOrigin) {
  const DiagramAxes axes{0, 30, 16, 25};
  for (double value : {-100.0, 0.0, 7.5, 1e9}) {
    EXPECT_EQ(mapDiagramX(axes, value), 30) << value;
    EXPECT_EQ(mapDiagramY(axes, value), 16) << value;
  }
}

TEST(DiagramAxes, EachStepIsRoundedOnItsOwn) {
  // Expected values worked out step by step in IEEE doubles (Python floats); expanding the
  // product first gives 0.5156000000000003, so the order of the steps shows in the last bit.
  const DiagramAxes axes{1.32, 0.18, 0.74, 1.37};
  EXPECT_EQ(mapDiagramX(axes, 1.54), 2.2128);
  EXPECT_EQ(mapDiagramY(axes, 1.54), 0.5156000000000001);
}

}  // namespace
}  // namespace torlen
