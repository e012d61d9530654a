// Oracles: the side flip applied by the test to a component's corners for its twin's place, and
// shapely's areas of the cells a component covers for its part outline.
#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "document/stock.h"
#include "geometry/core/affine.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// Checks what keeps the two sides of a part together: aligning a component with its twin, carrying
// tabs along when the part is transformed, snapping tabs to the part's outline, and tracing that
// outline. The footprint helper works from cell indices and the relief's origin, so it measures
// where a component stands on the lattice. Tab positions are stored as seen from the top, so edits
// made on the bottom side reach them through the side flip. Outlines are cached per grid, which
// the last test provokes by swapping a component's grid.
Rect twinTestFootprint(const Relief& relief, const Component& c) {
  const double x = relief.ox + static_cast<double>(c.cellX) * relief.cell;
  const double y = relief.oy + static_cast<double>(c.cellY) * relief.cell;
  return {x, y, x + static_cast<double>(c.field->w) * relief.cell,
          y + static_cast<double>(c.field->h) * relief.cell};
}

TEST(AlignTwin, TwinTakesTheFlippedFootprintAndMeetsTheComponentOneThicknessApart) {
  struct Case {
    bool flipHorizontal;
    std::int64_t cx, cy, w, h;
    float top, bottom;
  };
  // The stock is 600 x 300 cells of 0.1 mm. The footprints include both extreme corners, 512 + 88
  // = 600 with 250 + 50 = 300 being the far one, and a strip one cell wide.
  const Case cases[] = {{false, 0, 0, 40, 30, 1, 2},       {true, 0, 0, 40, 30, 1, 2},
                        {false, 310, 17, 77, 41, 3, 0.5f}, {true, 310, 17, 77, 41, 3, 0.5f},
                        {true, 512, 250, 88, 50, 2, 2},    {false, 123, 201, 1, 99, 0.25f, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.cx << "," << k.cy << " flip " << k.flipHorizontal);
    AppStateRef appRef = test::commandApp(60, 30, rsLow, 12);
    AppState& app = *appRef;
    JobSetup job = app.doc->job;
    job.doubleSided = true;
    job.flipHorizontal = k.flipHorizontal;
    setJobSetup(*app.doc, job);
    syncRelief(app);
    // Gaps of their own: without them every raising component of a sheet rests on its plane.
    app.relief->legacyHeights = true;
    ComponentRef c = test::undoTableLeaf(*app.relief, k.cx, k.cy, k.w, k.h, k.top);
    // The shared part number is what pairs the two components: alignTwin is handed only this one
    // and has to find the other.
    c->part = 1;
    addComponent(*app.relief, c, true);
    Relief& bottom = *reliefOfSide(app, 1);
    bottom.legacyHeights = true;
    // The twin starts at an unrelated cell, so a match afterwards can only come from the
    // alignment.
    ComponentRef twin = test::undoTableLeaf(bottom, 5, 9, k.w, k.h, k.bottom);
    twin->part = 1;
    addComponent(bottom, twin, true);
    alignTwin(app, *c);

    const Affine2 flip = flipSideTransform(app.doc->job);
    const Rect f = twinTestFootprint(*app.relief, *c);
    // A flip swaps the smaller and larger coordinate on the mirrored axis, so the expected
    // rectangle is rebuilt below from the minimum and maximum of both corners. One cell of
    // tolerance allows for the twin standing on whole cells.
    const Vec2 p = applyAffine(flip, {f.minX, f.minY});
    const Vec2 q = applyAffine(flip, {f.maxX, f.maxY});
    const Rect t = twinTestFootprint(bottom, *twin);
    const double cell = bottom.cell;
    EXPECT_NEAR(t.minX, std::min(p.x, q.x), cell);
    EXPECT_NEAR(t.maxX, std::max(p.x, q.x), cell);
    EXPECT_NEAR(t.minY, std::min(p.y, q.y), cell);
    EXPECT_NEAR(t.maxY, std::max(p.y, q.y), cell);
    const ComponentZRange own = componentZRange(*app.relief, *c);
    const ComponentZRange other = componentZRange(bottom, *twin);
    // The gap and height of both components must fill the 12 mm stock exactly, so that each begins
    // where the other ends.
    EXPECT_NEAR(own.gap + own.span + other.span + other.gap, 12, 1e-9);
  }
}

// Fixture with a ready two-sided part. undoTableApp supplies the app and the ids of the part and
// its twin, and the clearing of the tabs lets a test read the tab it added with front().
class TwinTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    appRef = test::undoTableApp(ids);
    app().doc->modelTabs.clear();
  }
  AppState& app() { return *appRef; }
  // Ties the tab to the fixture's part, without which transforming that part would not touch it.
  // The reference points into the document's vector, so adding another tab may invalidate it; copy
  // the tab if it is needed longer.
  ModelTab& addTab(Vec2 p, Vec2 d, double angle, double width) {
    ModelTab tab;
    tab.part = ids.partNumber;
    tab.x = p.x;
    tab.y = p.y;
    tab.dx = d.x;
    tab.dy = d.y;
    tab.angle = angle;
    tab.width = width;
    app().doc->modelTabs.push_back(tab);
    return app().doc->modelTabs.back();
  }
  test::UndoFixtureIds ids;
  AppStateRef appRef;
};

// The part's outline is the rectangle 20..28 x 10..16 mm.
TEST_F(TwinTabs, RotatingTurnsTabsAboutTheCentreThroughTheSideFlip) {
  const Vec2 centre{24, 13};
  const double r = 30 * kPi / 180;
  for (const std::int64_t side : {0, 1}) {
    SCOPED_TRACE(side);
    // Starts each side from a fresh app, so the second pass does not see the tab turned by the
    // first.
    SetUp();
    if (side == 1) {
      // Switches sides by hand. The live relief is stored in its slot before being replaced, so
      // that activeSide, relief and sideReliefs still agree.
      app().doc->activeSide = 1;
      app().sideReliefs[0] = app().relief;
      app().relief = app().sideReliefs[1];
    }
    addTab({50, 25}, {1, 0}, 15, 6);
    applyToTwinObjects(app(), {side == 0 ? ids.part : ids.bottomTwin}, "rotate", 30, 1, 1, centre,
                       {0, 0});
    // On the bottom side the rotation is seen mirrored: by -30 degrees about the flipped centre.
    const double a = side == 0 ? r : -r;
    const Vec2 c = side == 0 ? centre : Vec2{24, 17};
    const Vec2 v{50 - c.x, 25 - c.y};
    const ModelTab& tab = app().doc->modelTabs.front();
    EXPECT_NEAR(tab.x, c.x + v.x * std::cos(a) - v.y * std::sin(a), 1e-9);
    EXPECT_NEAR(tab.y, c.y + v.x * std::sin(a) + v.y * std::cos(a), 1e-9);
    EXPECT_NEAR(tab.dx, std::cos(a), 1e-12);
    EXPECT_NEAR(tab.dy, std::sin(a), 1e-12);
    // The tab's own angle is relative to its direction, which has already turned; changing it as
    // well would count the rotation twice.
    EXPECT_EQ(tab.angle, 15);
  }
}

TEST_F(TwinTabs, MirroringNegatesAnglesAndSquashingKeepsTheDirection) {
  addTab({50, 25}, {0.6, 0.8}, 20, 6);
  applyToTwinObjects(app(), {ids.part}, "mirrorx", 0, 1, 1, {24, 13}, {0, 0});
  ModelTab tab = app().doc->modelTabs.front();
  // Mirrored about x = 24: 2 * 24 - 50 = -2. The direction's x and the relative angle change sign,
  // its y does not.
  EXPECT_DOUBLE_EQ(tab.x, -2);
  EXPECT_DOUBLE_EQ(tab.angle, -20);
  EXPECT_DOUBLE_EQ(tab.dx, -0.6);
  EXPECT_DOUBLE_EQ(tab.dy, 0.8);

  // Resetting the tab also drops its part number, so that has to be set again for the next
  // operation to reach it.
  app().doc->modelTabs.front() = {};
  app().doc->modelTabs.front().part = ids.partNumber;
  app().doc->modelTabs.front().x = 30;
  app().doc->modelTabs.front().y = 45;
  app().doc->modelTabs.front().dx = 1;
  // A factor of 0 puts x at 24 + 0 * (30 - 24) = 24. It would also shrink the direction (1, 0) to
  // nothing, so the old direction is kept.
  applyToTwinObjects(app(), {ids.part}, "scale", 0, 0, 1, {24, 13}, {0, 0});
  tab = app().doc->modelTabs.front();
  EXPECT_DOUBLE_EQ(tab.x, 24);
  EXPECT_EQ(tab.dx, 1);
  EXPECT_EQ(tab.dy, 0);

  // A non-finite angle, offset or factor must leave the whole tab as it was, hence a comparison of
  // the full value and not just the position.
  const ModelTab before = app().doc->modelTabs.front();
  applyToTwinObjects(app(), {ids.part}, "rotate", kNaN, 1, 1, {24, 13}, {0, 0});
  applyToTwinObjects(app(), {ids.part}, "", 0, 1, 1, {0, 0}, {kInf, 0});
  applyToTwinObjects(app(), {ids.part}, "scale", 0, kNaN, 1, {24, 13}, {0, 0});
  EXPECT_EQ(app().doc->modelTabs.front(), before);
}

TEST_F(TwinTabs, TabsSnapOntoTheOutlineOnlyWhenClose) {
  // 20 mm right of the outline with width 6: stays. 4 mm right: snaps onto the right edge.
  ModelTab far = addTab({48, 13}, {1, 0}, 0, 6);
  // The tab is a local copy, so snapping writes here and not into the document; it also stays
  // valid when the next tab is added.
  snapModelTab(app(), far);
  EXPECT_EQ(far.x, 48);
  ModelTab near = addTab({32, 13}, {1, 0}, 0, 6);
  snapModelTab(app(), near);
  EXPECT_NEAR(near.x, 28, 0.05);
  EXPECT_NEAR(near.y, 13, 0.05);
  // Snapping also turns the tab along the vertical right edge. The sign is left open, since either
  // way along the edge will do.
  EXPECT_NEAR(std::abs(near.dy), 1, 1e-9);
  // A width below 5 mm still snaps within 5 mm.
  ModelTab narrow = addTab({32.5, 13}, {1, 0}, 0, 1);
  snapModelTab(app(), narrow);
  EXPECT_NEAR(narrow.x, 28, 0.05);
}

// Builds the true shape as a union of cell squares. The largest traced ring is taken as the
// outside and the others are subtracted as holes; cells in separate pieces report -1 holes, which
// no traced outline can match.
constexpr const char* kOutlineOracle = R"(
import sys, json
from shapely.geometry import Polygon, box
from shapely.ops import unary_union
d = json.load(open(sys.argv[1]))
c = d['cell']
cells = unary_union([box(x * c, y * c, (x + 1) * c, (y + 1) * c) for x, y in d['cells']])
rings = [Polygon(r) for r in d['rings']]
outer = max(rings, key=lambda p: p.area)
holes = [r for r in rings if r is not outer]
traced = outer.area - sum(h.area for h in holes)
print(json.dumps({'area': cells.area, 'perimeter': cells.length, 'traced': traced,
                  'holes': len(cells.interiors) if cells.geom_type == 'Polygon' else -1}))
)";

TEST(PartOutline, TracesTheCoveredCellsOfMaskedAndHolePartsAndCachesByGrid) {
  AppStateRef appRef = test::commandApp(60, 30, rsLow, 12);
  AppState& app = *appRef;
  syncRelief(app);
  Relief& relief = *app.relief;
  struct Shape {
    const char* name;
    bool masked;
  };
  for (const Shape shape : {Shape{"masked L", true}, Shape{"ring", false}}) {
    SCOPED_TRACE(shape.name);
    ComponentRef c = test::undoTableLeaf(relief, 100, 50, 40, 30, 0);
    // Both shapes end up in the same relief at the same place, so separate part numbers keep the
    // second outline from including the first.
    c->part = shape.masked ? 7 : 8;
    if (shape.masked) c->mask.assign(c->field->data.size(), 0);
    nlohmann::json input;
    input["cell"] = relief.cell;
    input["cells"] = nlohmann::json::array();
    for (std::int64_t y = 0; y < 30; ++y) {
      for (std::int64_t x = 0; x < 40; ++x) {
        const auto i = static_cast<std::size_t>(y * 40 + x);
        // The L covers 12 * 30 + 28 * 10 = 640 cells. The ring leaves out columns 11 to 29 of rows
        // 9 to 21, which is 1200 - 247 = 953 cells.
        const bool inL = x < 12 || y < 10;
        const bool inRing = !(x > 10 && x < 30 && y > 8 && y < 22);
        // The L has height everywhere and is shaped by its mask alone, whereas the ring has no
        // mask and its hole is simply zero height. This tests both ways in which a cell can be
        // uncovered.
        c->field->data[i] = shape.masked ? 2.0f : (inRing ? 1.5f : 0.0f);
        if (shape.masked) c->mask[i] = inL ? 255 : 0;
        if (shape.masked ? inL : inRing) input["cells"].push_back({x + 100, y + 50});
      }
    }
    addComponent(relief, c, true);
    const std::vector<Polyline> outline = partOutline(app, c->part);
    input["rings"] = nlohmann::json::array();
    for (const Polyline& ring : outline) {
      nlohmann::json r = nlohmann::json::array();
      // The oracle places cells from zero, so the relief's origin is taken off the traced points.
      for (const Vec2 p : ring) r.push_back({p.x - relief.ox, p.y - relief.oy});
      input["rings"].push_back(r);
    }
    const nlohmann::json out = test::runCommandOracle(kOutlineOracle, input);
    EXPECT_NEAR(out["traced"].get<double>(), out["area"].get<double>(),
                0.5 * relief.cell * out["perimeter"].get<double>());
    // One ring is the outside and the rest are holes: none for the L, one for the ring.
    EXPECT_EQ(static_cast<std::int64_t>(outline.size()) - 1, out["holes"].get<std::int64_t>());
    EXPECT_EQ(partOutline(app, c->part), outline);

    // A new grid in the place of the old, even at the same address, is traced anew.
    const HeightGridRef old = c->field;
    c->field = std::make_shared<HeightGrid>(*old);
    // Zero height empties the outline even where the mask is still set. A cache that missed the
    // new grid would return the old rings here.
    std::fill(c->field->data.begin(), c->field->data.end(), 0.0f);
    EXPECT_TRUE(partOutline(app, c->part).empty());
    c->field = old;
  }
}

}  // namespace
}  // namespace torlen
