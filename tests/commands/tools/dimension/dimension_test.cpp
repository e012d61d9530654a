/*
 * Makes dimensions from clicked points and checks their geometry, text and undo step. Clicks
 * gather until the chosen kind has enough points, then become one group whose last child is the
 * text. Lengths are measured in mm and written in the job's units. Points that give no direction
 * or angle, and a note without text, add neither an object nor a step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../draw/draw_fixtures.h"
#include "../pick/pick_fixtures.h"
#include "commands/tools/dimension/dimension.h"
#include "commands/tools/draw/draw.h"
#include "document/selection.h"
#include "document/undo.h"

namespace torlen {
namespace {

class Dimensions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useDejaVuFonts();
    app = test::drawApp(dtDimension);
  }
  void TearDown() override { destroyFontLibrary(); }

  // The one group the clicks made, with its parts.
  const DocObject& clickDimension(std::uint8_t kind, std::vector<Vec2> points) {
    // The list must hold exactly the clicks this kind needs: a leftover point fails the check
    // below. The document must start empty too, as one object is expected. The returned reference
    // points into it, so read it before undoing or replacing app.
    app->drawTools.dimension.kind = kind;
    for (const Vec2& p : points) drawingClick(*app, p, false, false, 0.5, false);
    EXPECT_TRUE(app->hover.drawPoints.empty());
    EXPECT_EQ(app->doc->objects.size(), 1u);
    return *app->doc->objects.back();
  }
  const DocObject& textOf(const DocObject& group) {
    EXPECT_EQ(group.children.back()->name, "Dimension text");
    return *group.children.back();
  }

  AppStateRef app;
};

void expectPoint(Vec2 got, Vec2 want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST_F(Dimensions, AlignedLengthIsOneSelectedGroupUnderOneStep) {
  const std::string before = test::projectText(*app);
  // The direction is (0.6, 0.8), from a length of 50. The third click only sets the offset: (0,
  // 10) along the normal (-0.8, 0.6) gives 10 x 0.6 = 6.
  const DocObject& group = clickDimension(0, {{0, 0}, {30, 40}, {0, 10}});
  EXPECT_EQ(group.kind, okGroup);
  EXPECT_EQ(group.name, "Dimension");
  EXPECT_EQ(selectedObjects(*app->doc).size(), 1u);
  EXPECT_TRUE(group.selected);
  EXPECT_EQ(undoLabel(*app->doc), "Dimension");
  const std::vector<std::string> names{"Dimension line", "Dimension line", "Dimension line",
                                       "Arrow",          "Arrow",          "Dimension text"};
  ASSERT_EQ(group.children.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(group.children[i]->name, names[i]);
  // The line lies 6 along the normal (-0.8, 0.6).
  const Path& line = group.children[2]->path;
  expectPoint(line.verts[0].p, {-4.8, 3.6});
  expectPoint(line.verts[1].p, {25.2, 43.6});
  const DocObject& text = textOf(group);
  EXPECT_EQ(text.text.text, "50 mm");
  EXPECT_NEAR(text.text.rotation * 180 / std::numbers::pi, 53.1301, 1e-4);
  EXPECT_FALSE(text.outlines.empty());
  undo(*app->doc);
  // Comparing the whole project text also catches leftovers outside the object list.
  EXPECT_EQ(test::projectText(*app), before);
}

TEST_F(Dimensions, WidthAndHeightReadPositiveAndUpright) {
  // Clicked from right to left, yet the text is neither negative nor upside down. The line itself
  // keeps the click order, so its first vertex is at x 30, at the height of the third click.
  const DocObject& width = clickDimension(2, {{30, 0}, {0, 0}, {15, 10}});
  EXPECT_EQ(textOf(width).text.text, "30 mm");
  EXPECT_NEAR(textOf(width).text.rotation, 0, 1e-12);
  expectPoint(width.children[2]->path.verts[0].p, {30, 10});
  // A new document, because clickDimension expects a single object.
  app = test::drawApp(dtDimension);
  JobSetup job = app->doc->job;
  job.units = unInches;
  setJobSetup(*app->doc, job);
  const DocObject& height = clickDimension(1, {{0, 50.8}, {0, 0}, {10, 0}});
  EXPECT_EQ(textOf(height).text.text, "2 in");
  // Pointing down, turned round to read upwards.
  EXPECT_NEAR(textOf(height).text.rotation, std::numbers::pi / 2, 1e-12);
}

TEST_F(Dimensions, RightAngleReadsNinetyWithArrowsPointingOut) {
  app->drawTools.dimension.decimals = 0;
  // The first click is the apex, the other two lie on the arms. A bulge is the tangent of a
  // quarter of the arc's angle, so 90 degrees gives tan(pi / 8).
  const DocObject& group = clickDimension(3, {{0, 0}, {10, 0}, {0, 10}});
  ASSERT_EQ(group.children.size(), 6u);
  EXPECT_EQ(group.children[2]->name, "Dimension arc");
  EXPECT_NEAR(group.children[2]->path.verts[0].bulge, std::tan(std::numbers::pi / 8), 1e-12);
  EXPECT_EQ(textOf(group).text.text, "90\u00b0");
  const double size = app->drawTools.dimension.arrowSize;
  // Each arrow's base lies back along the arc from its tip.
  const Path& first = group.children[3]->path;
  const Path& second = group.children[4]->path;
  expectPoint(first.verts[0].p, {10, 0});
  expectPoint((first.verts[1].p + first.verts[2].p) * 0.5, {10, size});
  expectPoint(second.verts[0].p, {0, 10});
  expectPoint((second.verts[1].p + second.verts[2].p) * 0.5, {size, 10});
}

TEST_F(Dimensions, DegenerateClicksAndEmptyNotesAddNothing) {
  struct Case {
    std::uint8_t kind;
    std::vector<Vec2> points;
  };
  // In turn: a length with both ends equal, an angle with no first arm, one with no second arm,
  // and a note before its text is set. They share one document, so anything left by one case would
  // show in the next.
  for (const Case& c : {Case{0, {{5, 5}, {5, 5}, {9, 9}}}, Case{3, {{0, 0}, {0, 0}, {1, 1}}},
                        Case{3, {{0, 0}, {1, 0}, {0, 0}}}, Case{4, {{3, 3}}}}) {
    app->drawTools.dimension.kind = c.kind;
    EXPECT_FALSE(createDimension(*app, c.points));
    EXPECT_TRUE(app->doc->objects.empty());
    EXPECT_FALSE(canUndo(*app->doc));
  }
  app->drawTools.dimension.noteText = "Sand here";
  const DocObject& note = clickDimension(4, {{3, 3}});
  EXPECT_EQ(textOf(note).text.text, "Sand here");
  EXPECT_EQ(textOf(note).text.align, taLeft);
  EXPECT_EQ(dimensionClicks(4), 1);
  EXPECT_EQ(dimensionClicks(0), 3);
}

TEST(DimensionText, TheJobsOwnFormatByDefault) {
  JobSetup job;
  // With -1 the unit decides: two decimals for mm, three for inches. Trailing zeros are dropped,
  // even when four decimals are asked for, so 25.4 mm reads "1 in".
  EXPECT_EQ(dimensionLengthText(job, 12.3456, -1), "12.35 mm");
  EXPECT_EQ(dimensionLengthText(job, 12.5, -1), "12.5 mm");
  job.units = unInches;
  EXPECT_EQ(dimensionLengthText(job, 25.4 * 1.23456, -1), "1.235 in");
  EXPECT_EQ(dimensionLengthText(job, 25.4, 4), "1 in");
}

}  // namespace
}  // namespace torlen
