// The 2D view's frame in real frames on Xvfb, probed by its pixels.
#include "views/view2d/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "document/object_edit.h"
#include "geometry/path/shapes.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "ui/render/render.h"
#include "views/view2d/frame_steps.h"
#include "views/view2d/view2d_frames.h"

namespace torlen {
namespace {

const Color kOutline = hexColor(0x303030, 1);
const Color kOrigin = hexColor(0xE03030, 1);
const Color kSelected = hexColor(0xE0309A, 1);
const Color kGreen = hexColor(0x2FA84B, 1);

// Pixels of region whose strongest channel is that of c, by more than 40 / 255: dashes and
// thin lines blend with the canvas, their hue stays.
int hueCount(const test::UiPicture& pic, const UiRect& region, Color c) {
  const test::Rgba want = test::bytesOf(c);
  const auto strongest = [](int r, int g, int b) {
    return g > r && g > b ? 1 : b > r && b > g ? 2 : 0;
  };
  const int channel = strongest(want.r, want.g, want.b);
  int n = 0;
  for (double y = region.y; y < region.y + region.h; ++y)
    for (double x = region.x; x < region.x + region.w; ++x) {
      const test::Rgba p = pic.at(x, y);
      const int top = channel == 1 ? p.g : p.b;
      const int other = channel == 1 ? std::max(p.r, p.b) : std::max(p.r, p.g);
      if (strongest(p.r, p.g, p.b) == channel && top - other > 40) ++n;
    }
  return n;
}

Path openPath(std::initializer_list<Vec2> points) {
  Path path;
  for (Vec2 p : points) {
    Vertex v;
    v.p = p;
    path.verts.push_back(v);
  }
  return path;
}

TEST(View2DFrame, AnEmptyJobShowsTheStockItsOutlineAndTheOrigin) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->settings.showGrid = false;
  const test::UiPicture& pic = test::runView(driver, *app, test::UiScript{});
  const Theme& theme = driver.ctx().theme;
  EXPECT_TRUE(pic.near(300.5, 200.5, viewCanvas(theme))) << test::describe(pic.at(300, 200));
  EXPECT_TRUE(pic.near(100.5, 380.5, lighten(viewBackground(theme), 0.3)));
  // The outline along the stock's top edge, and the origin marker's disc and arms.
  EXPECT_GE(pic.count(kOutline, UiRect{250, 117, 20, 6}, 12), 20);
  EXPECT_GE(pic.count(kOrigin, UiRect{168, 318, 4, 4}, 8), 8);
  EXPECT_GE(pic.count(kOrigin, UiRect{177, 318, 3, 4}, 8), 3);
  EXPECT_GE(pic.count(kOrigin, UiRect{169, 310, 3, 3}, 8), 3);
  // The view leaves the frame time it took.
  EXPECT_GT(app->view.drawTime2D, 0);
}

TEST(View2DFrame, LayerColoursSelectionAndOpenPathStarts) {
  test::UiDriver& driver = test::UiDriver::get();
  struct ThemeCase {
    bool dark;
    Color black;  // what a black layer draws in
  };
  for (const ThemeCase& c :
       {ThemeCase{false, rgba(0, 0, 0, 1)}, ThemeCase{true, hexColor(0xDDDDDD, 1)}}) {
    SCOPED_TRACE(c.dark);
    AppStateRef app = test::viewState(driver, c.dark);
    app->settings.showGrid = false;
    app->settings.showRulers = false;
    app->doc->layers.front()->color = {0, 0, 0};
    // A closed square and an open L, both starting at their lower left corner, and a selected
    // square.
    addPathObject(*app->doc, rectPath(20, 20, 60, 60), "closed");
    addPathObject(*app->doc, openPath({{120, 20}, {180, 20}, {180, 80}}), "open");
    addPathObject(*app->doc, circlePath({250, 50}, 30), "chosen")->selected = true;
    const test::UiPicture& pic = test::runView(driver, *app, test::UiScript{});
    // The closed square's bottom edge at world y 20, and the selected circle at 45 degrees
    // below its centre, away from the selection box.
    EXPECT_GE(pic.count(c.black, UiRect{200, 297, 40, 6}, 12), 20);
    EXPECT_GE(pic.count(kSelected, UiRect{437, 286, 10, 10}, 40), 3);
    // The 6 px start square shows left of the open path's first point only.
    const Color canvas = viewCanvas(driver.ctx().theme);
    EXPECT_GT(pic.differing(canvas, 12, UiRect{285, 295, 3, 10}).w, 0);
    EXPECT_EQ(pic.differing(canvas, 12, UiRect{185, 295, 3, 10}).w, 0);
  }
}

// Three overlapping spirals of 600 moves in red, green and blue, each with a few rapids: long
// and short segments over many of the kept lines' cells, crossing each other's colours. The red
// one is cut in two passes, the second retracing the first.
void addSpiralToolpaths(AppState& app) {
  const ToolPtr tool = newTool("End Mill 3mm", tkEndMill, 3);
  const std::array<float, 3> colours[] = {
      {0.9f, 0.1f, 0.1f}, {0.1f, 0.6f, 0.1f}, {0.1f, 0.2f, 0.9f}};
  for (int k = 0; k < 3; ++k) {
    ToolpathPtr tp = newToolpath("Spiral " + std::to_string(k + 1), "Profile", tool);
    tp->id = newObjectId(*app.doc);
    tp->color = colours[k];
    tp->colorSet = true;
    tp->moves.push_back({mkRapid, 150.0 + 30 * k, 100, 5});
    for (int m = 1; m < 600; ++m) {
      const double a = 0.05 * m + k, r = 20 + 0.2 * m;
      tp->moves.push_back({m % 97 == 0 ? mkRapid : mkFeed, 120 + 30 * k + r * std::cos(a),
                           100 + 0.8 * r * std::sin(a), m % 97 == 0 ? 5.0 : -1.0});
    }
    if (k == 0)
      for (int m = 0; m < 600; ++m) {
        Move again = tp->moves[static_cast<std::size_t>(m)];
        again.z -= 1;
        tp->moves.push_back(again);
      }
    tp->needsCalc = 0;
    touchToolpathMoves(*tp);
    app.doc->toolpaths.push_back(tp);
  }
  app.command.toolpathDrawingsStale = true;
}

// The plain outlines and the toolpath lines come from pictures kept on the GPU: drawn once per
// change of the design, the selection or the view's transform, with the pixels the frame's own
// drawing of every outline and line gives; pans shift the pictures, and a wheel zoom shows the
// kept pictures scaled for one frame.
// A toolpath made from a picture is seen on it: the picture lies under the toolpaths, and the
// vectors still draw over the picture.
TEST(View2DFrame, APictureLiesUnderItsToolpathAndTheVectors) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->settings.showGrid = false;
  app->settings.showRulers = false;
  app->settings.showToolpaths2D = true;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->id = nextBitmapId();
  bitmap->width = bitmap->height = 8;
  bitmap->pixels.assign(8 * 8 * 4, 255);
  for (std::size_t i = 0; i < bitmap->pixels.size(); i += 4) bitmap->pixels[i + 2] = 0;  // yellow
  auto picture = std::make_shared<DocObject>();
  picture->id = newObjectId(*app->doc);
  picture->kind = okBitmap;
  picture->bitmap = bitmap;
  picture->origin = {50, 50};
  picture->size = {100, 80};
  app->doc->objects.push_back(picture);
  addPathObject(*app->doc, rectPath(70, 60, 20, 20), "over");
  for (const std::string& kind : {std::string("Photo V-Carve"), std::string("Laser Picture")}) {
    SCOPED_TRACE(kind);
    ToolpathPtr tp = newToolpath(kind + " 1", kind, newTool("V-Bit", tkVBit, 6));
    tp->id = newObjectId(*app->doc);
    tp->sourceIds = {picture->id};
    tp->color = {0.1f, 0.2f, 0.9f};
    tp->colorSet = true;
    tp->moves = {{mkRapid, 40, 110, 5}, {mkFeed, 40, 110, -1}, {mkFeed, 160, 110, -1}};
    tp->needsCalc = 0;
    touchToolpathMoves(*tp);
    app->doc->toolpaths = {tp};
    app->command.toolpathDrawingsStale = true;
    const test::UiPicture& pic = test::runView(driver, *app, test::UiScript{});
    // World y 110 is pixel row 210; the picture spans x 220..320 there.
    const Color blue = rgba(0.1, 0.2, 0.9, 1);
    EXPECT_GE(hueCount(pic, UiRect{230, 208, 80, 5}, blue), 40);
    // The picture itself, and the square's outline over it at world x 70 (pixel column 240).
    EXPECT_TRUE(pic.near(290.5, 260.5, rgba(1, 1, 0, 1), 8)) << test::describe(pic.at(290, 260));
    EXPECT_FALSE(pic.near(240.5, 250.5, rgba(1, 1, 0, 1), 40)) << test::describe(pic.at(240, 250));
  }
}

TEST(View2DFrame, KeptOutlinesAndLinesMatchDrawnOnesAndRedrawOnlyOnChange) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  app->settings.showGrid = false;
  app->settings.showRulers = false;
  addPathObject(*app->doc, rectPath(20, 20, 60, 60), "closed");
  addPathObject(*app->doc, openPath({{120, 20}, {180, 20.4}, {180, 80}}), "open");
  addPathObject(*app->doc, circlePath({250, 50}, 30.3), "round");
  addPathObject(*app->doc, circlePath({60, 140}, 20), "chosen")->selected = true;
  addSpiralToolpaths(*app);
  OutlinePicture& kept = view2DPasses(*app).outlines;
  ToolpathPicture& lines = view2DPasses(*app).toolpaths;
  // The kept pictures' frame against the frame's own drawing: every channel within 3 / 255.
  const auto expectDrawnPixels = [&] {
    const test::UiPicture picture = test::runView(driver, *app, test::UiScript{});
    kept.off = lines.off = true;
    const test::UiPicture drawn = test::runView(driver, *app, test::UiScript{});
    kept.off = lines.off = false;
    int worst = 0, differing = 0;
    for (std::size_t i = 0; i < picture.rgba.size(); ++i) {
      const int d = std::abs(int{picture.rgba[i]} - int{drawn.rgba[i]});
      worst = std::max(worst, d);
      differing += d > 2;
    }
    EXPECT_LE(worst, 3);
    EXPECT_EQ(differing, 0);
    return drawn;
  };
  const test::UiPicture drawn = expectDrawnPixels();
  // The closed square's edges and the spirals' lines are there to compare.
  EXPECT_GT(drawn.differing(viewCanvas(driver.ctx().theme), 12, UiRect{185, 255, 50, 50}).w, 40);
  EXPECT_EQ(app->frameValues.toolpathSegments2D, 4 * 600);
  // The second pass's segments after its first hide the first pass's.
  EXPECT_EQ(lines.vertices, 2 * (4 * 600 - 599));
  for (const Color c : {hexColor(0x1A991A, 1), hexColor(0x1A33E6, 1)})
    EXPECT_GT(hueCount(drawn, test::kViewRect, c), 200);

  struct Step {
    const char* what;
    std::function<void()> change;
    int builds, renders, scaled, lineRenders, lineScaled;
  };
  const Step steps[] = {
      {"still", [] {}, 0, 0, 0, 0, 0},
      {"pan", [&] { app->view.view2D.center.x += 7; }, 0, 1, 0, 1, 0},
      {"zoom within the band", [&] { app->view.view2D.zoom *= 1.1; }, 0, 1, 1, 1, 1},
      {"select", [&] { app->doc->objects[0]->selected = true; }, 1, 1, 0, 0, 0},
      {"add", [&] { addPathObject(*app->doc, rectPath(5, 5, 9, 9), "small"); }, 1, 1, 0, 0, 0},
      {"zoom in past the band", [&] { app->view.view2D.zoom *= 2; }, 1, 1, 1, 1, 1},
      {"zoom out", [&] { app->view.view2D.zoom /= 2.2; }, 1, 1, 1, 1, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    test::runView(driver, *app, test::UiScript{});
    const std::int64_t builds = kept.builds, renders = kept.renders, keptScaled = kept.scaled;
    const std::int64_t lineRenders = lines.renders, lineScaled = lines.scaled;
    step.change();
    test::runView(driver, *app, test::UiScript{}.next(2));
    EXPECT_EQ(kept.builds - builds, step.builds);
    EXPECT_EQ(kept.renders - renders, step.renders);
    EXPECT_EQ(kept.scaled - keptScaled, step.scaled);
    EXPECT_EQ(lines.renders - lineRenders, step.lineRenders);
    EXPECT_EQ(lines.scaled - lineScaled, step.lineScaled);
  }
  EXPECT_EQ(lines.builds, 1);
  // Pans by whole pixels shift the pictures and draw only the strips they uncover, a fractional
  // one draws them whole. Multisampled lines on the software rasterizer are not the same to the
  // sample after a whole-pixel move, even drawn whole, so a shifted frame is held to the drawing
  // of every line in the strips it uncovers and to the frame before it, moved, elsewhere.
  // Zoomed in on the spirals, so that every strip crosses lines.
  app->view.view2D.center = {150, 100};
  app->view.view2D.zoom = 2;
  test::runView(driver, *app, test::UiScript{}.next());
  const std::int64_t shifts = kept.shifts, lineShifts = lines.shifts;
  const UiRect& r = test::kViewRect;
  for (const Vec2 px : {Vec2{13, 0}, Vec2{-5, 9}, Vec2{0, -31}, Vec2{-40, -3}}) {
    SCOPED_TRACE(testing::Message() << px.x << ", " << px.y);
    const test::UiPicture before = expectDrawnPixels();
    test::runView(driver, *app, test::UiScript{});
    app->view.view2D.center.x -= px.x / app->view.view2D.zoom;
    app->view.view2D.center.y += px.y / app->view.view2D.zoom;
    const test::UiPicture moved = test::runView(driver, *app, test::UiScript{});
    kept.off = lines.off = true;
    const test::UiPicture drawn = test::runView(driver, *app, test::UiScript{});
    kept.off = lines.off = false;
    const auto dx = static_cast<int>(px.x), dy = static_cast<int>(px.y);
    int worst = 0, differing = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
        const int bx = x - dx, by = y - dy;
        const bool uncovered = bx < r.x || bx >= r.x + r.w || by < r.y || by >= r.y + r.h;
        const std::uint8_t* want =
            uncovered ? &drawn.rgba[static_cast<std::size_t>(y * drawn.width + x) * 4]
                      : &before.rgba[static_cast<std::size_t>(by * before.width + bx) * 4];
        const std::uint8_t* got = &moved.rgba[static_cast<std::size_t>(y * moved.width + x) * 4];
        for (int c = 0; c < 4; ++c) {
          const int d = std::abs(int{got[c]} - int{want[c]});
          worst = std::max(worst, d);
          differing += d > 2;
        }
      }
    EXPECT_LE(worst, 3);
    EXPECT_EQ(differing, 0);
  }
  EXPECT_EQ(kept.shifts - shifts, 4);
  EXPECT_EQ(lines.shifts - lineShifts, 4);
  app->view.view2D.center.x += 0.5 / app->view.view2D.zoom;
  expectDrawnPixels();
  // Wheel steps in and out, past the outlines' zoom band: each frame after one shows the kept
  // pictures scaled, the frame after the last the exact pictures, with the outlines flattened
  // anew at the zoom they came to rest at.
  test::runView(driver, *app, test::UiScript{});
  const std::int64_t scaled = lines.scaled, keptScaled = kept.scaled, builds = kept.builds;
  for (const double step : {1.15, 1.6, 1.3, 1 / 1.2}) {
    app->view.view2D.zoom *= step;
    test::runView(driver, *app, test::UiScript{});
    EXPECT_TRUE(driver.ctx().needsFrame);
  }
  EXPECT_EQ(lines.scaled - scaled, 4);
  EXPECT_EQ(kept.scaled - keptScaled, 4);
  EXPECT_EQ(kept.builds, builds);
  expectDrawnPixels();
  EXPECT_EQ(lines.scaled - scaled, 4);
  EXPECT_EQ(kept.scaled - keptScaled, 4);
  EXPECT_EQ(kept.builds - builds, 1);
}

TEST(View2DFrame, BoxSelectionShowsCrossingGreenLeftAndAccentRight) {
  test::UiDriver& driver = test::UiDriver::get();
  struct BoxCase {
    double toX;
    bool green;
  };
  for (const BoxCase& c : {BoxCase{200, true}, BoxCase{500, false}}) {
    AppStateRef app = test::viewState(driver);
    app->settings.showGrid = false;
    const test::UiPicture& pic = test::runView(
        driver, *app,
        test::UiScript{}.press(350.5, 200.5).next().moveTo(c.toX + 0.5, 260.5).next());
    ASSERT_EQ(drag2D(*app), dsBoxSelect);
    const Color accent = driver.ctx().theme.accentColor;
    const double edgeX = std::min(350.0, c.toX) + 40;
    const int green = hueCount(pic, UiRect{edgeX, 258, 60, 6}, kGreen);
    const int solid = hueCount(pic, UiRect{edgeX, 258, 60, 6}, accent);
    if (c.green) {
      EXPECT_GT(green, 10);
      EXPECT_EQ(solid, 0);
    } else {
      EXPECT_GT(solid, 40);
      EXPECT_EQ(green, 0);
    }
  }
}

TEST(View2DFrame, TheFocusIdIsTorlenTXFromTheMostSignificantByte) {
  EXPECT_EQ(kTextEditorFocusId, 0x546F726C656E5458ULL);
  std::uint64_t spelt = 0;
  for (char ch : std::string("TorlenTX")) spelt = spelt << 8 | static_cast<unsigned char>(ch);
  EXPECT_EQ(kTextEditorFocusId, spelt);
}

// An error raised inside the frame still pops the view's clip: what the rest of the UI draws
// after it is not cut to the view, and the next frame draws whole.
TEST(View2DFrame, AnErrorInTheFrameLeavesNoClipBehind) {
  test::UiDriver& driver = test::UiDriver::get();
  AppStateRef app = test::viewState(driver);
  const Color red = rgba(1, 0, 0, 1);
  bool raised = false;
  view2DDocumentQueryHook() = [] { throw std::runtime_error("document query failed"); };
  const test::UiPicture& pic = driver.run(test::UiScript{}, [&](UiContext& ui, int) {
    try {
      drawView2D(*app);
    } catch (const std::runtime_error&) {
      raised = true;
    }
    for (const auto& layer : ui.renderer->clips) EXPECT_TRUE(layer.empty());
    fillRect(*ui.renderer, UiRect{0, 0, 10, 10}, red);
  });
  view2DDocumentQueryHook() = nullptr;
  EXPECT_TRUE(raised);
  EXPECT_TRUE(pic.near(5, 5, red));
  EXPECT_GT(app->view.drawTime2D, 0);
  const test::UiPicture& next = test::runView(driver, *app, test::UiScript{});
  EXPECT_GE(next.count(kOrigin, UiRect{168, 318, 4, 4}, 8), 8);
}

TEST(View2DFrame, TheCursorFollowsTheTool) {
  test::UiDriver& driver = test::UiDriver::get();
  struct CursorCase {
    DrawTool tool;
    double x;
    CursorShape want;
  };
  const CursorCase cases[] = {{dtRectangle, 300, curCrosshair}, {dtSmartCut, 300, curCrosshair},
                              {dtFillet, 300, curCrosshair},    {dtBezier, 300, curCrosshair},
                              {dtSelect, 300, curArrow},        {dtRectangle, 630, curArrow}};
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tool));
    AppStateRef app = test::viewState(driver);
    app->view.drawTool = c.tool;
    driver.ctx().cursor = curArrow;
    test::runView(driver, *app, test::UiScript{}.moveTo(c.x, 200));
    EXPECT_EQ(driver.ctx().cursor, c.want);
  }
}

}  // namespace
}  // namespace torlen
