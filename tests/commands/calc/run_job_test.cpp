// Oracle: LinuxCNC's rs274 reads the Grbl program of every toolpath the forms calculate.
// Every kind that has a toolpath form calculates from it as its Calculate button does: the job
// prepared on the UI thread, run on the command worker and stored by the workers phase.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "commands/toolpaths/calc_scene.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/selection.h"
#include "document/stock.h"
#include "geometry/path/shapes.h"
#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "post/post_loading.h"
#include "relief/relief.h"
#include "state/toolpathform/feature_keys.h"
#include "support/rs274.h"
#include "toolpaths/toolpath_bounds.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {
namespace {

constexpr Vec2 kCircleCentre{60, 40};
constexpr double kCircleRadius = 10;
constexpr Vec2 kPictureOrigin{30, 10};
constexpr double kPictureSize = 60;
constexpr int kPicturePixels = 64;

// The grey ramp's darkness, 0 white to 1 black, darker to the right and downwards (rows run from
// the top of the picture).
double rampDarkness(std::int64_t column, std::int64_t row) {
  return static_cast<double>(column + row) / (2.0 * (kPicturePixels - 1));
}

// The darkness of the pixel under a job point; NaN off the picture.
double rampDarknessAt(Vec2 p) {
  const double u = (p.x - kPictureOrigin.x) / kPictureSize;
  const double v = (kPictureOrigin.y + kPictureSize - p.y) / kPictureSize;
  if (u < 0 || u >= 1 || v < 0 || v >= 1) return NAN;
  return rampDarkness(static_cast<std::int64_t>(u * kPicturePixels),
                      static_cast<std::int64_t>(v * kPicturePixels));
}

BitmapPtr greyRamp() {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->id = nextBitmapId();
  bitmap->width = bitmap->height = kPicturePixels;
  for (int row = 0; row < kPicturePixels; ++row)
    for (int column = 0; column < kPicturePixels; ++column) {
      const auto grey =
          static_cast<std::uint8_t>(std::lround(255 * (1 - rampDarkness(column, row))));
      bitmap->pixels.insert(bitmap->pixels.end(), {grey, grey, grey, 255});
    }
  return bitmap;
}

// A 120 x 80 x 18 stock holding a 100 x 60 rectangle, a 20 mm circle in its middle, an open
// line, an open moulding profile and a 64 x 64 grey ramp picture, with the built-in tools in the
// library and a small relief for the 3D kinds.
struct KindScene : test::CalcScene {
  DocObjectPtr rect, circle, line, profile, picture;

  KindScene() {
    app = test::commandApp(120, 80);
    app->tools = builtinTools();
    rect = addPath(commandPath({{10, 10}, {110, 10}, {110, 70}, {10, 70}}, true));
    circle = addPath(circlePath(kCircleCentre, kCircleRadius));
    line = addPath(commandPath({{20, 30}, {100, 30}}, false));
    profile = addPath(commandPath({{10, 75}, {13, 75}, {16, 74}, {18, 72}}, false));
    picture = std::make_shared<DocObject>();
    picture->kind = okBitmap;
    picture->name = "Ramp";
    picture->bitmap = greyRamp();
    picture->origin = kPictureOrigin;
    picture->size = {kPictureSize, kPictureSize};
    picture->id = app->doc->nextId++;
    app->doc->objects.push_back(picture);
    syncRelief(*app);
    const Relief& relief = *app->relief;
    const auto cells = [&](double mm) { return static_cast<std::int64_t>(mm / relief.cell); };
    test::commandLeaf(*app->relief, cells(60), cells(40), cells(20), cells(20), 5);
  }

  static Path commandPath(const std::vector<Vec2>& points, bool closed) {
    return test::commandPolygon(points, closed);
  }

  DocObjectPtr addPath(Path path) {
    auto o = std::make_shared<DocObject>();
    o->id = app->doc->nextId++;
    o->path = std::move(path);
    app->doc->objects.push_back(o);
    return o;
  }

  std::int64_t toolIndex(const std::string& name) const {
    for (std::size_t i = 0; i < app->tools.size(); ++i)
      if (app->tools[i]->name == name) return static_cast<std::int64_t>(i);
    ADD_FAILURE() << "no built-in tool " << name;
    return 0;
  }

  Rect stock() const { return stockRect(app->doc->job); }
};

using Sources = std::vector<DocObjectPtr KindScene::*>;
using CutCheck = std::function<void(const KindScene&, const std::vector<ToolpathPtr>&)>;

struct KindCase {
  FeatureKey kind;
  const char* tool;
  Sources sources;  // in the order of selection
  std::function<void(ToolpathParams&)> form;
  CutCheck check;
};

// The tool tip's points along the feeds, arcs as chords.
std::vector<Vec3> feedPoints(const Toolpath& tp) {
  std::vector<Vec3> out;
  for (const Move& m : linearizedMoves(tp, 0.01))
    if (m.kind != mkRapid) out.push_back({m.x, m.y, m.z});
  return out;
}

// Fluting ramps from the start depth at both ends of the line to the cut depth between.
void checkFluting(const KindScene&, const std::vector<ToolpathPtr>& out) {
  double zStart = NAN, zEnd = NAN, deepest = 0, plateauHighest = -INFINITY;
  for (const Vec3& p : feedPoints(*out.front())) {
    if (std::abs(p.y - 30) > 1e-6) continue;
    if (std::abs(p.x - 20) < 1e-6) zStart = std::isnan(zStart) ? p.z : std::min(zStart, p.z);
    if (std::abs(p.x - 100) < 1e-6) zEnd = std::isnan(zEnd) ? p.z : std::min(zEnd, p.z);
    // Between the two 20 mm ramps the flute runs at the full depth.
    if (p.x >= 40 - 1e-6 && p.x <= 80 + 1e-6) plateauHighest = std::max(plateauHighest, p.z);
    deepest = std::min(deepest, p.z);
  }
  EXPECT_NEAR(zStart, -0.5, 1e-6);
  EXPECT_NEAR(zEnd, -0.5, 1e-6);
  EXPECT_NEAR(deepest, -3, 1e-6);
  EXPECT_NEAR(plateauHighest, -3, 1e-6);
}

// The 90 degree bevel rises from the full depth at the circle one mm for every mm inwards; the
// tip never goes below it, and reaches the full depth at the outline.
void checkPrism(const KindScene&, const std::vector<ToolpathPtr>& out) {
  double worst = -INFINITY, deepest = 0;
  for (const Vec3& p : feedPoints(*out.front())) {
    const double inward = kCircleRadius - std::hypot(p.x - kCircleCentre.x, p.y - kCircleCentre.y);
    const double ideal = std::min(0.0, -4 + std::max(inward, 0.0));
    worst = std::max(worst, ideal - p.z);
    deepest = std::min(deepest, p.z);
  }
  EXPECT_LT(worst, 0.02);  // the circle's chords lie inside it by less than this
  EXPECT_NEAR(deepest, -4, 1e-6);
}

// Without the selection the scoops cover the stock rectangle and stay on it.
void checkTexture(const KindScene& scene, const std::vector<ToolpathPtr>& out) {
  const Rect r = scene.stock();
  std::size_t scoops = 0;
  for (const Vec3& p : feedPoints(*out.front())) {
    EXPECT_TRUE(p.x >= r.minX - 1e-6 && p.x <= r.maxX + 1e-6 && p.y >= r.minY - 1e-6 &&
                p.y <= r.maxY + 1e-6)
        << p.x << ", " << p.y;
    scoops += p.z < -0.4 ? 1 : 0;
  }
  EXPECT_GT(scoops, 100u);
}

// Each burn's power is the darkness of the picture under it, in whole percent.
void checkLaserPicture(const KindScene&, const std::vector<ToolpathPtr>& out) {
  const Toolpath& tp = *out.front();
  Vec3 at = toolpathHome(tp);
  double lowest = 100, highest = 0;
  std::size_t burns = 0;
  for (const Move& m : tp.moves) {
    const Vec3 end = moveEnd(m);
    if (m.kind == mkFeed && m.power > 0) {
      const double darkness = rampDarknessAt({(at.x + end.x) / 2, (at.y + end.y) / 2});
      ASSERT_FALSE(std::isnan(darkness)) << end.x << ", " << end.y;
      // The burn grid is finer than the pixels: a burn may end a grid cell into the next pixel.
      EXPECT_NEAR(m.power, 100 * darkness, 2.0) << end.x << ", " << end.y;
      lowest = std::min(lowest, m.power);
      highest = std::max(highest, m.power);
      ++burns;
    }
    at = end;
  }
  EXPECT_GT(burns, 500u);
  EXPECT_LT(lowest, 5);
  EXPECT_GT(highest, 95);
}

// With a sharp V-bit the groove is as deep as the grey is dark, from no depth at white to the
// deepest setting at black.
void checkPhotoVCarve(const KindScene&, const std::vector<ToolpathPtr>& out) {
  const std::vector<Vec3> points = feedPoints(*out.front());
  std::size_t inside = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Along each groove's straight stretches too, which simplify the depth between their ends.
    for (int k = 0; k <= 8; ++k) {
      const double t = k / 8.0;
      const Vec3 p{points[i - 1].x + (points[i].x - points[i - 1].x) * t,
                   points[i - 1].y + (points[i].y - points[i - 1].y) * t,
                   points[i - 1].z + (points[i].z - points[i - 1].z) * t};
      // The picture blurs by a pixel: keep a pixel and a half off its edges.
      const double margin = 1.5 * kPictureSize / kPicturePixels;
      if (p.x < kPictureOrigin.x + margin || p.x > kPictureOrigin.x + kPictureSize - margin ||
          p.y < kPictureOrigin.y + margin || p.y > kPictureOrigin.y + kPictureSize - margin ||
          p.z > -1e-6)
        continue;
      EXPECT_NEAR(-p.z, 2 * rampDarknessAt({p.x, p.y}), 0.06) << p.x << ", " << p.y;
      ++inside;
    }
  }
  EXPECT_GT(inside, 200u);
}

const std::vector<KindCase>& kindCases() {
  using S = KindScene;
  static const std::vector<KindCase> cases = {
      {fkProfile, "End Mill 6mm", {&S::rect, &S::circle}, [](ToolpathParams&) {}, nullptr},
      {fkPocket, "End Mill 6mm", {&S::circle}, [](ToolpathParams&) {}, nullptr},
      {fkDrill, "Drill 3mm", {&S::circle}, [](ToolpathParams&) {}, nullptr},
      {fkVCarve, "V-Bit 90deg 12.7mm", {&S::circle}, [](ToolpathParams&) {}, nullptr},
      {fkEngrave, "Engraving 0.2mm 20deg", {&S::rect}, [](ToolpathParams&) {}, nullptr},
      {fkRough3D,
       "End Mill 6mm",
       {&S::circle},
       [](ToolpathParams& f) { f.rough3d.boundary = mbVectors; },
       nullptr},
      {fkFinish3D,
       "Ball Nose 6mm",
       {&S::circle},
       [](ToolpathParams& f) { f.finish3d.boundary = mbVectors; },
       nullptr},
      {fkFluting,
       "Ball Nose 6mm",
       {&S::line},
       [](ToolpathParams& f) {
         f.fluting.startDepth = 0.5;
         f.fluting.cutDepth = 3;
         f.fluting.ramp = frBothEnds;
       },
       checkFluting},
      {fkPrism,
       "V-Bit 90deg 12.7mm",
       {&S::circle},
       [](ToolpathParams& f) { f.prism.depth = 4; },
       checkPrism},
      {fkInlay, "V-Bit 60deg 12.7mm", {&S::circle}, [](ToolpathParams&) {}, nullptr},
      {fkTexture,
       "Ball Nose 6mm",
       {&S::rect},
       [](ToolpathParams& f) { f.texture = defaultTextureParams(); },
       checkTexture},
      {fkLaserCut, "Laser 0.1mm", {&S::rect, &S::circle}, [](ToolpathParams&) {}, nullptr},
      {fkLaserFill, "Laser 0.1mm", {&S::circle}, [](ToolpathParams&) {}, nullptr},
      {fkLaserPicture, "Laser 0.1mm", {&S::picture}, [](ToolpathParams&) {}, checkLaserPicture},
      {fkEdgeForm,
       "Round-Over 6.35mm radius",
       {&S::circle},
       [](ToolpathParams& f) { f.edgeForm.depth = 3; },
       nullptr},
      {fkMoulding, "Ball Nose 6mm", {&S::line, &S::profile}, [](ToolpathParams&) {}, nullptr},
      {fkThreadMill, "Thread Mill M8 x 1.25", {&S::circle}, [](ToolpathParams&) {}, nullptr},
      {fkChamfer, "V-Bit 90deg 12.7mm", {&S::rect}, [](ToolpathParams&) {}, nullptr},
      {fkPhotoVCarve,
       "V-Bit 90deg 12.7mm",
       {&S::picture},
       [](ToolpathParams& f) {
         f.photoVCarve.minDepth = 0;
         f.photoVCarve.maxDepth = 2;
       },
       checkPhotoVCarve},
  };
  return cases;
}

std::string_view builtInPostText(std::string_view fileName) {
  for (const BuiltInPost& post : builtInPosts())
    if (post.fileName == fileName) return post.text;
  return {};
}

TEST(RunJobKinds, EveryFormKindCalculatesInsideTheStockAndPostsForGrbl) {
  KindScene scene;
  AppState& app = *scene.app;
  // Lasers through the Grbl laser post: a router post refuses them.
  const std::string_view grbl = builtInPostText("Grbl_mm.pp");
  const std::string_view grblLaser = builtInPostText("Grbl_Laser_mm.pp");
  ASSERT_FALSE(grbl.empty() || grblLaser.empty());
  const PostPtr routerPost = buildPostFromText(grbl, "Grbl_mm.pp", {});
  const PostPtr laserPost = buildPostFromText(grblLaser, "Grbl_Laser_mm.pp", {});
  const JobSetup& job = app.doc->job;
  const Rect stock = scene.stock();
  // The laser's line interval is coarser than the library's, so the picture is burnt in fewer
  // rows.
  app.tools[static_cast<std::size_t>(scene.toolIndex("Laser 0.1mm"))]->stepover = 0.5;

  for (int key = 0; key < kFeatureKeyCount; ++key) {
    if (!isToolpathFeature(key)) continue;
    const auto kind = static_cast<FeatureKey>(key);
    const std::string label(formKindLabel(key));
    SCOPED_TRACE(label);
    const auto row = std::find_if(kindCases().begin(), kindCases().end(),
                                  [&](const KindCase& c) { return c.kind == kind; });
    // A kind given a form must be given a case here, and so an operation.
    ASSERT_NE(row, kindCases().end()) << label << " has a form but no case";

    ToolpathParams& form = app.toolpathForm;
    form = startingToolpathParams();
    form.rest = form.keepTabs = false;
    form.name = label + " 1";
    form.toolIdx = scene.toolIndex(row->tool);
    applyToolRates(app);
    row->form(form);
    std::vector<std::int64_t> ids;
    for (DocObjectPtr KindScene::*source : row->sources) ids.push_back((scene.*source)->id);
    selectByIds(*app.doc, ids);
    app.dock.activeFeature = kind;
    const std::size_t before = app.doc->toolpaths.size();
    ASSERT_TRUE(calculateFromForm(app, key)) << app.statusMessage;
    ASSERT_TRUE(scene.runCalcFrames());
    const std::vector<ToolpathPtr> made(app.doc->toolpaths.begin() + static_cast<long>(before),
                                        app.doc->toolpaths.end());
    ASSERT_FALSE(made.empty()) << app.statusMessage;
    EXPECT_EQ(app.statusMessage.rfind("Calculated ", 0), 0u) << app.statusMessage;

    for (const ToolpathPtr& tp : made) {
      ASSERT_TRUE(tp->tool);
      const double reach = toolRadius(*tp->tool) + 1e-6;
      std::size_t feeds = 0;
      for (const Move& m : tp->moves) {
        feeds += m.kind != mkRapid ? 1 : 0;
        EXPECT_TRUE(m.x >= stock.minX - reach && m.x <= stock.maxX + reach &&
                    m.y >= stock.minY - reach && m.y <= stock.maxY + reach)
            << tp->name << " at " << m.x << ", " << m.y;
        if (m.kind != mkRapid) {
          EXPECT_GE(m.z, stockBottomZ(job) - 1e-6) << tp->name;
        }
      }
      EXPECT_GT(feeds, 0u) << tp->name;
      const PostPtr& post = isLaserToolpath(*tp) ? laserPost : routerPost;
      const std::string program =
          generateGcode(post, {tp}, makePostJob(app), "kind.nc", makePostOptions(app));
      const test::Rs274Result run = test::runRs274(program, {tp->tool->toolNumber});
      EXPECT_EQ(run.exitCode, 0) << tp->name << "\n" << run.output.substr(0, 2000);
      EXPECT_FALSE(run.moves.empty()) << tp->name;
      for (const test::CanonMove& m : run.moves) {
        if (m.kind == test::CanonKind::dwell) continue;
        EXPECT_TRUE(m.x >= stock.minX - reach && m.x <= stock.maxX + reach &&
                    m.y >= stock.minY - reach && m.y <= stock.maxY + reach)
            << tp->name << " posted at " << m.x << ", " << m.y;
      }
    }
    if (row->check) row->check(scene, made);
  }
}

// After Calculate on a form the new toolpath is shown: in the Preview when the preferences ask
// for it, else with the form closed; in the 3D view only when that view draws toolpaths.
TEST(RunJobKinds, CalculatedToolpathIsShownWhereThePreferencesSay) {
  struct Case {
    bool previewAfterCalc, show2d, show3d;
    FeatureKey panel;
    std::int64_t view;
  };
  const Case cases[] = {
      {true, true, false, fkPreview, 0},
      {true, true, true, fkPreview, 1},
      {false, true, false, fkNone, 0},
      {false, false, false, fkNone, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previewAfterCalc << c.show2d << c.show3d);
    test::CalcScene scene;
    AppState& app = *scene.app;
    app.settings.previewAfterCalc = c.previewAfterCalc;
    app.settings.showToolpaths2D = c.show2d;
    app.settings.showToolpaths3D = c.show3d;
    app.view.activeView = 1 - c.view;
    selectByIds(*app.doc, std::vector<std::int64_t>{scene.square->id});
    app.toolpathForm.name = "Profile 1";
    app.dock.activeFeature = fkProfile;
    ASSERT_TRUE(calculateFromForm(app, fmProfile));
    ASSERT_TRUE(scene.runCalcFrames());
    ASSERT_EQ(app.doc->toolpaths.size(), 1u) << app.statusMessage;
    EXPECT_EQ(app.dock.activeFeature, c.panel);
    EXPECT_EQ(app.view.activeView, c.view);
    if (c.previewAfterCalc) {
      EXPECT_EQ(app.command.selectedToolpathId, app.doc->toolpaths[0]->id);
    }
  }
  // A calculation that fails leaves its form open to mend, and opens nothing.
  test::CalcScene scene;
  AppState& app = *scene.app;
  app.tools[0]->diameter = 90;
  selectByIds(*app.doc, std::vector<std::int64_t>{scene.square->id});
  app.toolpathForm.name = "Pocket 1";
  app.dock.activeFeature = fkPocket;
  ASSERT_TRUE(calculateFromForm(app, fmPocket));
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_TRUE(app.doc->toolpaths.empty());
  EXPECT_EQ(app.dock.activeFeature, fkPocket) << app.statusMessage;
}

}  // namespace
}  // namespace torlen
