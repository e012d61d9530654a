// The Pocket form's raster angle reaches the calculated rows.
#include <cmath>
#include <numbers>
#include <vector>

#include "panels/toolpathform/form_fixture.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

// Drives the Pocket form as a user would: it picks the raster strategy, types an angle of 45,
// switches the profile pass off and calculates on the fixture's square. The resulting moves are
// then judged by themselves: the lowest Z is found first, and each long feed move at that height
// has to run at the typed angle.
TEST_F(ToolpathFormTest, PocketRasterRowsRunAtTheTypedAngle) {
  window();
  app->dock.activeFeature = fkPocket;
  app->toolpathForm.toolIdx = 1;
  applyToolRates(*app);
  clickAfterLayout("Raster");
  typeInto("Raster angle", "45");
  ASSERT_EQ(app->toolpathForm.pocket.rasterAngle, 45);
  // No profile pass: every long cut at the floor is a row.
  form(UiScript().next());
  const UiRect field = app->ui->fieldRects.at("Profile pass");
  form(UiScript().click(field.x + 20, field.y + field.h / 2).next(2));
  // The list opens under the field with rows boxPx tall, so 2.5 rows down is the middle of the
  // third.
  form(UiScript().click(field.x + 20, field.y + field.h + 6 + 2.5 * boxPx(*app->ui)).next());
  ASSERT_EQ(app->toolpathForm.pocket.profilePass, ppNone);
  selectSquare();
  const ToolpathPtr t = calculate();
  ASSERT_TRUE(t) << app->statusMessage;
  double floor = INFINITY;
  for (const Move& m : t->moves) floor = std::min(floor, m.z);
  int rows = 0;
  Vec2 at{0, 0};
  for (const Move& m : t->moves) {
    const Vec2 from = at;
    at = {m.x, m.y};
    if (m.kind != mkFeed || std::abs(m.z - floor) > 1e-9) continue;
    const double dx = at.x - from.x, dy = at.y - from.y;
    // Links between neighbouring rows are short and run at other angles.
    if (std::hypot(dx, dy) < 5) continue;
    ++rows;
    double angle = std::atan2(dy, dx) * 180 / std::numbers::pi;
    // Rows run both ways: one cut backwards measures -135 and folds to 45.
    if (angle < 0) angle += 180;
    EXPECT_NEAR(angle, 45, 1e-6) << from.x << "," << from.y << " -> " << at.x << "," << at.y;
  }
  EXPECT_GT(rows, 5);
}

}  // namespace
}  // namespace torlen
