/*
 * Checks how a relief is refitted to a material size, origin and resolution, and what that does to
 * its components. Fitting sets the cell size and the grid counts, then brings the component fields
 * onto the new lattice: linked ones are rendered again from their source, plain ones are resampled
 * and moved to whole cells. Shifting the relief and changing its cell count are covered as well.
 * Failed calls must leave the model unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "relief/compose.h"
#include "relief/render/render_fixtures.h"
#include "relief/render/render_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Places the field on the lattice r has at this moment, so call it before the relief is refitted.
// Heights repeat with period 7 from value upwards. The component is returned without being added
// to r.
ComponentRef fieldAt(const Relief& r, std::int64_t w, std::int64_t h, std::int64_t x,
                     std::int64_t y, float value) {
  ComponentRef c = newComponent();
  c->cellX = x;
  c->cellY = y;
  c->field = newHeightGrid(
      w, h, {r.ox + static_cast<double>(x) * r.cell, r.oy + static_cast<double>(y) * r.cell},
      r.cell, value);
  for (std::size_t i = 0; i < c->field->data.size(); ++i) {
    c->field->data[i] = value + static_cast<float>(i % 7);
  }
  return c;
}

void expectAllOnLattice(const Relief& r) {
  for (const ComponentRef& c : allComponents(r)) {
    // Only leaves are checked, since a group's field is composed from its children.
    if (c->field && !hasChildren(*c)) test::expectFieldOnLattice(*c, {r.ox, r.oy}, r.cell);
  }
}

TEST(ReliefFit, CellSizesAndCounts) {
  struct Case {
    double w, h;
    std::int64_t resolution;
    double cell;
    std::int64_t columns, rows;
  };
  // The longer side sets the cell. In the first case 100 / 6.25 = 16 columns, so the requested 10
  // acts as 16, and 40 / 6.25 = 6.4 gives 6 rows. In the second, 1000 / 500 = 2, and the half cell
  // of width still yields 2 columns.
  for (const Case& c : {Case{100, 40, 10, 6.25, 16, 6}, Case{1, 1000, 500, 2, 2, 500}}) {
    ReliefRef r = newRelief(10, 10, {0, 0}, 16);
    fitReliefToMaterial(*r, c.w, c.h, {1, 2}, c.resolution);
    EXPECT_DOUBLE_EQ(r->cell, c.cell);
    EXPECT_EQ(r->width, c.columns);
    EXPECT_EQ(r->height, c.rows);
    EXPECT_EQ(r->composed->w, c.columns);
    EXPECT_EQ(r->ox, 1);
  }
}

TEST(ReliefFit, SecondCallChangesNothingAndShiftsMoveFields) {
  ReliefRef r = newRelief(40, 20, {0, 0}, 40);
  r->components.push_back(fieldAt(*r, 3, 3, 2, 2, 1));
  fitReliefToMaterial(*r, 40, 20, {0.3, 0}, 80);
  // Cleared by hand so that the second, identical fit has to set it again to fail the test.
  r->dirty = false;
  const HeightGridRef field = r->components[0]->field;
  fitReliefToMaterial(*r, 40, 20, {0.3, 0}, 80);
  EXPECT_FALSE(r->dirty);
  // Compares the references, so even an equal copy of the field would fail.
  EXPECT_EQ(r->components[0]->field, field);
  shiftRelief(*r, {10, 5});
  // The fit put world x = 2 at (2 - 0.3) / 0.5 = 3.4, hence cell 3. Shifting moves origin and
  // field together, so the index stays.
  EXPECT_EQ(r->components[0]->cellX, 3);
  EXPECT_DOUBLE_EQ(r->composed->ox, 10.3);
  expectAllOnLattice(*r);
  setReliefCellCount(*r, 7, 9);
  EXPECT_EQ(r->composed->w, 7);
  EXPECT_EQ(r->composed->h, 9);
  EXPECT_EQ(r->components[0]->cellX, 3);
  EXPECT_THROW(setReliefCellCount(*r, 1 << 20, 1 << 20), OverflowError);
  EXPECT_EQ(r->width, 7);
}

TEST(ReliefFit, FineSourcesRenderAgainAndPlainFieldsMoveToWholeCells) {
  ReliefRef r = newRelief(16, 16, {0, 0}, 16);  // cell 1
  // A mesh-like component: a 32 x 32 source drawn at half a cell per source cell.
  ComponentRef mesh = newComponent();
  std::vector<float> fine(32 * 32);
  // Neighbours differ along rows and columns, so a copy displaced by one cell would not match.
  for (std::size_t i = 0; i < fine.size(); ++i) fine[i] = static_cast<float>((i * 37) % 11);
  const ReliefSourceRef source = test::makeSource(32, 32, fine);
  const double m[4] = {0.5, 0, 0, 0.5};
  ASSERT_TRUE(renderComponentFromSource(*mesh, source, m, {8, 8}, 1, 0, 1, {0, 0}));
  ComponentRef plain = fieldAt(*r, 2, 2, 3, 3, 5);
  ComponentRef group = newComponent();
  group->children = {fieldAt(*r, 2, 1, 10, 10, 2)};
  r->components = {mesh, plain, group};
  // The group's own field exists only after composing, and the last check reads it.
  composeGroups(*r);
  // Moving the origin by 0.3 mm: the linked component renders again off the lattice, the plain
  // one is put on the nearest whole cell.
  fitReliefToMaterial(*r, 16, 16, {0.3, 0}, 16);
  expectAllOnLattice(*r);
  // (3 - 0.3) / 1 = 2.7 rounds back to cell 3.
  EXPECT_EQ(plain->cellX, 3);
  EXPECT_TRUE(componentCacheValid(*mesh));
  // Halving the cell renders the mesh from its source at the new cell.
  fitReliefToMaterial(*r, 16, 16, {0.3, 0}, 32);
  expectAllOnLattice(*r);
  EXPECT_DOUBLE_EQ(r->cell, 0.5);
  // One source cell per new cell: snapped onto the lattice, an exact copy of the source.
  EXPECT_EQ(mesh->field->data, fine);
  EXPECT_EQ(mesh->cellX, -1);  // corner (8 - 0.3) / 0.5 - 16 = -0.6, snapped
  EXPECT_TRUE(componentCacheValid(*mesh));
  // Two cells of size 1 become four of size 0.5.
  EXPECT_EQ(plain->field->w, 4);
  EXPECT_EQ(group->field->cell, 0.5);
}

TEST(ReliefFit, AnErrorLeavesTheWholeModelAsItWas) {
  ReliefRef r = newRelief(10000, 100, {0, 0}, 10000);  // cell 1
  ComponentRef small = fieldAt(*r, 4, 4, 1, 1, 1);
  ComponentRef wide = fieldAt(*r, 20000, 1, 0, 10, 1);
  wide->src = nullptr;
  // The small component comes first, so a fit that stored results one by one would already have
  // changed it when the wide one fails.
  r->components = {small, wide};
  const HeightGridRef smallField = small->field;
  // At half the cell the wide field would be 40000 cells: re-rendering and resampling both fail.
  EXPECT_EQ(test::valueErrorOf([&] {
              fitReliefToMaterial(*r, 10000, 100, {0, 0}, 20000);
            }),
            "height grid too large (40000 x 2)");
  EXPECT_EQ(r->cell, 1);
  EXPECT_EQ(r->width, 10000);
  EXPECT_EQ(small->field, smallField);
  EXPECT_EQ(small->field->cell, 1);
  EXPECT_FALSE(small->src);
  expectAllOnLattice(*r);
}

TEST(ReliefFit, SizesAndResolutionsOfNothingAreRefused) {
  struct Case {
    double w, h;
    std::int64_t resolution;
    const char* error;
  };
  // NaN compares false with everything, so a plain test for w <= 0 would let it through.
  const double nan = std::nan("");
  for (const Case& c : {Case{-5, 40, 100, "material size is invalid"},
                        Case{0, 40, 100, "material size is invalid"},
                        Case{100, -1, 100, "material size is invalid"},
                        Case{nan, 40, 100, "material size is invalid"},
                        Case{100, 40, 0, "relief resolution is invalid"},
                        Case{100, 40, -7, "relief resolution is invalid"}}) {
    ReliefRef r = newRelief(10, 10, {0, 0}, 16);
    const std::int64_t width = r->width;
    const double cell = r->cell;
    EXPECT_EQ(test::valueErrorOf([&] { fitReliefToMaterial(*r, c.w, c.h, {1, 2}, c.resolution); }),
              c.error)
        << c.w << " x " << c.h << " at " << c.resolution;
    EXPECT_EQ(r->width, width);
    EXPECT_EQ(r->cell, cell);
    // The origin is still 0, not the requested 1, so the refusal comes before anything is stored.
    EXPECT_EQ(r->ox, 0);
  }
}

}  // namespace
}  // namespace torlen
