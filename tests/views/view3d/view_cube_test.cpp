// Oracles: scipy's convex hull of the bevel points for the cube's pieces, shapely for the
// picks, both fed from the cube's own formulas (view3d_oracle.py).
#include "views/view3d/view_cube.h"

#include <gtest/gtest.h>

#include <random>

#include "base/constants.h"
#include "ui/core/core.h"
#include "views/view3d/cube_turn.h"
#include "views/view3d/view3d_oracle.h"

namespace torlen {
namespace {

// Hands the oracle every piece's direction and outline and gets one verdict per piece back, in the
// same order. The 26 hull faces must split into 6 sides, 12 edges and 8 corners, and each outline
// must both match a hull face and run counter-clockwise.
TEST(ViewCubePieces, AreTheFacesOfTheBevelledCubesHull) {
  const std::vector<ViewCubePiece>& pieces = viewCubePieces();
  nlohmann::json input = nlohmann::json::array();
  for (const ViewCubePiece& piece : pieces) {
    nlohmann::json outline = nlohmann::json::array();
    for (const Vec3& p : piece.outline) outline.push_back({p.x, p.y, p.z});
    input.push_back({{"direction", {piece.direction.x, piece.direction.y, piece.direction.z}},
                     {"outline", outline}});
  }
  const nlohmann::json out = test::runView3dOracle("hull", input);
  EXPECT_EQ(out["faces"], 26);
  EXPECT_EQ(out["kinds"], nlohmann::json({6, 12, 8}));
  // Fatal, unlike the checks above, because the loop and the fixed indices below would read past
  // the end of a shorter table.
  ASSERT_EQ(pieces.size(), 26u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_TRUE(out["matched"][i].get<bool>()) << i;
    EXPECT_TRUE(out["ccw"][i].get<bool>()) << i;
  }
  // Table order: x outermost, then y, then z.
  EXPECT_EQ(pieceName(pieces[0].direction), "bottom front left");
  // The centre direction (0, 0, 0) has no piece. x = -1 fills 0 to 8, x = 0 with y = -1 fills 9 to
  // 11, then (0, 0, -1) is 12 and (0, 0, 1) is 13.
  EXPECT_EQ(pieceName(pieces[13].direction), "top");
  EXPECT_EQ(pieceName(pieces[25].direction), "top back right");
  // Repeated calls must return the same table object, not an equal copy.
  EXPECT_EQ(&viewCubePieces(), &pieces);
}

TEST(ViewCubePicks, MatchTheFirstFrontFacingOutlineHoldingThePointer) {
  AppStateRef app = test::cameraApp(560, 400);
  app->ui = std::make_shared<UiContext>();
  const UiRect view{0, 0, 560, 400};
  // Computed once for all cameras, since the square depends on the view and the UI scale but not
  // on the orbit angles.
  const UiRect square = viewCubeRect(*app, view);
  std::mt19937 random(127);
  // Pitch stays just short of a quarter turn (about 1.571), so the camera comes near the poles
  // without reaching them.
  std::uniform_real_distribution<double> yaw(-kPi, kPi), pitch(-1.55, 1.55);
  // Reaches 4 px past the square on each side so that misses are compared too.
  std::uniform_real_distribution<double> px(square.x - 4, square.x + square.w + 4),
      py(square.y - 4, square.y + square.h + 4);
  nlohmann::json cameras = nlohmann::json::array(), pointers = nlohmann::json::array();
  std::vector<std::vector<int>> got;
  for (int c = 0; c < 200; ++c) {
    OrbitCamera& camera = app->renderer3d->camera;
    camera.yaw = yaw(random);
    camera.pitch = pitch(random);
    cameras.push_back({camera.yaw, camera.pitch});
    nlohmann::json row = nlohmann::json::array();
    got.emplace_back();
    for (int p = 0; p < 100; ++p) {
      // Braces evaluate left to right, so x is drawn before y and the sequence stays reproducible.
      const Vec2 at{px(random), py(random)};
      row.push_back({at.x, at.y});
      got.back().push_back(pickViewCubePiece(*app, view, at));
    }
    pointers.push_back(row);
  }
  // One oracle call covers all 20000 picks. It gets the square's centre and a quarter of its side
  // as the scale, so it never has to derive the layout itself.
  const nlohmann::json want = test::runView3dOracle(
      "picks", {{"cameras", cameras},
                {"pointers", pointers},
                {"centre", {square.x + square.w / 2, square.y + square.h / 2}},
                {"k", square.w / 4}});
  int hits = 0;
  for (std::size_t c = 0; c < got.size(); ++c)
    for (std::size_t p = 0; p < got[c].size(); ++p) {
      ASSERT_EQ(got[c][p], want[c][p].get<int>()) << "camera " << c << " pointer " << p;
      hits += got[c][p] >= 0;
    }
  // Guards against a hollow pass in which both sides report a miss nearly everywhere; over a
  // quarter of the pointers must land on a piece.
  EXPECT_GT(hits, 5000);
}

TEST(ViewCubeRect, ScalesWithTheSmallerSideBetweenItsLimits) {
  struct Case {
    double w, h, scale, side;
  };
  // The side is the height times 150 / 560, held between 48 and 150 times the UI scale. 170 gives
  // 45.5 and is raised to 48; 1300 at scale 2 gives 348.2 and is cut to 300.
  const Case cases[] = {{560, 400, 1, 400 * 150.0 / 560},
                        {1120, 800, 2, 800 * 150.0 / 560},
                        {300, 170, 1, 48},
                        {600, 340, 2, 96},
                        {1600, 900, 1, 150},
                        {2400, 1300, 2, 300}};
  for (const Case& c : cases) {
    AppStateRef app = test::cameraApp(c.w, c.h);
    app->ui = std::make_shared<UiContext>();
    app->ui->scale = c.scale;
    // The view's origin is off zero so that a rectangle ignoring it would fail. The square sits in
    // the top right corner, 8 scaled pixels from both edges.
    const UiRect r = viewCubeRect(*app, {10, 20, c.w, c.h});
    EXPECT_NEAR(r.w, c.side, 1e-9) << c.w << " x " << c.h << " at " << c.scale;
    EXPECT_NEAR(r.h, c.side, 1e-9);
    EXPECT_NEAR(r.x, 10 + c.w - c.side - 8 * c.scale, 1e-9);
    EXPECT_NEAR(r.y, 20 + 8 * c.scale, 1e-9);
  }
}

TEST(ViewCube, NotShownTakesNoPressAndTurnsNothing) {
  // 100 x 50: the 48 px square and its 8 px margin do not fit the height.
  AppStateRef app = test::cameraApp(100, 50);
  app->ui = std::make_shared<UiContext>();
  const UiRect view{0, 0, 100, 50};
  const UiRect square = viewCubeRect(*app, view);
  const Vec2 centre{square.x + square.w / 2, square.y + square.h / 2};
  // The pick alone still finds a piece here, so the refusals below come from the cube not being
  // shown and not from a badly placed pointer.
  ASSERT_GE(pickViewCubePiece(*app, view, centre), 0);
  EXPECT_FALSE(viewCubeShown(*app, view));
  EXPECT_FALSE(viewCubeHit(*app, view, centre));
  EXPECT_FALSE(clickViewCube(*app, view, centre, {}));
  EXPECT_FALSE(viewCubeTurn().active);

  // Switched off: the same in a view that has room.
  const UiRect large{0, 0, 400, 300};
  app->settings.viewCube = false;
  const UiRect r = viewCubeRect(*app, large);
  EXPECT_FALSE(viewCubeHit(*app, large, {r.x + r.w / 2, r.y + r.h / 2}));
  // Same point, same view: only the setting differs, which ties the refusal above to it.
  app->settings.viewCube = true;
  EXPECT_TRUE(viewCubeHit(*app, large, {r.x + r.w / 2, r.y + r.h / 2}));
}

TEST(ViewCubeTexts, NameThePiecesAndMirrorOnTheBottomSide) {
  AppStateRef app = test::cameraApp(400, 300);
  EXPECT_EQ(pieceName({-1, -1, 1}), "top front left");
  EXPECT_EQ(pieceName({1, -1, 0}), "front right");
  struct Case {
    bool doubleSided, flip;
    int side;
    Vec3 d;
    const char* text;
  };
  // Side 1 matters only when the job is double-sided. Without the flip, y and z change sign and x
  // stays: TOP reads BOTTOM, front reads BACK, RIGHT stays. With the flip, x changes sign and y
  // stays.
  const Case cases[] = {{false, false, 1, {0, 0, 1}, "TOP"},   {true, false, 0, {0, 0, 1}, "TOP"},
                        {true, false, 1, {0, 0, 1}, "BOTTOM"}, {true, false, 1, {0, -1, 0}, "BACK"},
                        {true, false, 1, {1, 0, 0}, "RIGHT"},  {true, true, 1, {1, 0, 0}, "LEFT"},
                        {true, true, 1, {0, -1, 0}, "FRONT"}};
  for (const Case& c : cases) {
    // Works on a copy and sets both flags in every case, so no case inherits them from the one
    // before.
    JobSetup job = app->doc->job;
    job.doubleSided = c.doubleSided;
    job.flipHorizontal = c.flip;
    setJobSetup(*app->doc, job);
    EXPECT_EQ(faceText(mirroredCubeDirection(*app, c.d, c.side)), c.text) << c.text;
  }
}

}  // namespace
}  // namespace torlen
