// The Form Tool Designer: its editing rules as tables, opening and "OK" on a library tool (jq
// reads the saved tools.json), and the window on real frames (the UI driver), closed by
// xdotool's real pointer.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../common/dialog_fixture.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/formtool/formtool_steps.h"
#include "dialogs/formtool/formtool_ui.h"
#include "document/document.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "geometry/path/path_build.h"
#include "gpu/gl/gl_steps.h"
#include "state/app/app.h"
#include "state/units/units.h"
#include "tools/tool_profile.h"

namespace torlen {
namespace {

using test::UiScript;

// Prints with six significant digits, so 8.504032 reads "8.50403". One string then checks the
// point count, the order and the coordinates together; finer values need their own EXPECT_NEAR.
std::string sectionText(const Tool& tool) {
  std::string text;
  char buf[64];
  for (const Vec2& p : tool.profile) {
    std::snprintf(buf, sizeof buf, "(%.6g, %.6g)", p.x, p.y);
    text += buf;
  }
  return text;
}

// Builds a designer without a window or an app, which is enough for the editing rules. The
// diameter field is read after setProfile, so it starts equal to whatever diameter the tool has
// once the section is in place.
FormDesigner designerOn(std::vector<Vec2> section) {
  FormDesigner d;
  d.tool = newTool("Form", tkFormTool, 10);
  setProfile(*d.tool, section);
  d.diameterField = d.tool->diameter;
  return d;
}

TEST(FormSectionRules, SnapSectionPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // With snap on, a value goes to the nearest 0.5: 1.26 is 2.52 half-millimetres, which rounds to
  // 3 and gives 1.5. Ties go away from zero, so 0.25 becomes 0.5 and -0.25 becomes -0.5. With snap
  // off the step is 0.01, and a small r such as 0.3 is pulled onto the axis while 0.36 is kept. A
  // negative r becomes 0, and so does a coordinate that is not finite.
  const struct {
    Vec2 p;
    bool snap;
    Vec2 want;
  } cases[] = {
      {{1.26, 2.74}, true, {1.5, 2.5}},   {{1.26, 2.74}, false, {1.26, 2.74}},
      {{0.3, 1.0}, false, {0, 1}},        {{0.36, 1.0}, false, {0.36, 1}},
      {{0.25, -0.25}, true, {0.5, -0.5}}, {{-4, 3.333}, false, {0, 3.33}},
      {{nan, inf}, true, {0, 0}},         {{0.75, 0.125}, true, {1, 0}},
  };
  for (const auto& c : cases) {
    const Vec2 got = snapSectionPoint(c.p, c.snap);
    EXPECT_DOUBLE_EQ(got.x, c.want.x) << c.p.x << " " << c.p.y;
    EXPECT_DOUBLE_EQ(got.y, c.want.y) << c.p.x << " " << c.p.y;
  }
}

TEST(FormSectionRules, EditsKeepTheTipAtZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A new section takes its radius from the diameter field: 20 gives r 10 and height 15, while 0.8
  // is raised to r 0.5 and height 2. A tip typed at z -2 lifts the whole section by 2, so 0 and 15
  // become 2 and 17. A new point lands 2 mm above the last one, and a section of two points
  // refuses removal.
  const struct {
    const char* name;
    std::vector<Vec2> start;
    std::function<void(FormDesigner&)> edit;
    const char* want;
  } cases[] = {
      {"new section 20",
       {{0, 0}, {3, 0}, {3, 6}},
       [](FormDesigner& d) {
         d.diameterField = 20;
         newWorkingSection(d);
       },
       "(0, 0)(10, 0)(10, 15)"},
      {"new section 0.8",
       {{0, 0}, {3, 0}, {3, 6}},
       [](FormDesigner& d) {
         d.diameterField = 0.8;
         newWorkingSection(d);
       },
       "(0, 0)(0.5, 0)(0.5, 2)"},
      {"r typed -3",
       {{0, 0}, {10, 0}, {10, 15}},
       [](FormDesigner& d) { setSectionR(d, 1, -3); },
       "(0, 0)(0, 0)(10, 15)"},
      {"tip z typed -2",
       {{0, 0}, {10, 0}, {10, 15}},
       [](FormDesigner& d) { setSectionZ(d, 0, -2); },
       "(0, 0)(10, 2)(10, 17)"},
      {"z not a number",
       {{0, 0}, {10, 0}, {10, 15}},
       [nan](FormDesigner& d) { setSectionZ(d, 2, nan); },
       "(0, 0)(10, 0)(10, 0)"},
      {"add after (4, 6)",
       {{0, 0}, {4, 0}, {4, 6}},
       [](FormDesigner& d) { addSectionPoint(d); },
       "(0, 0)(4, 0)(4, 6)(4, 8)"},
      {"remove at three",
       {{0, 0}, {4, 0}, {4, 6}},
       [](FormDesigner& d) { EXPECT_TRUE(removeSectionPoint(d, 1)); },
       "(0, 0)(4, 6)"},
      {"remove at two",
       {{0, 0}, {4, 6}},
       [](FormDesigner& d) { EXPECT_FALSE(removeSectionPoint(d, 0)); },
       "(0, 0)(4, 6)"},
  };
  // A fresh designer for each row keeps one edit from reaching the next. The field must agree with
  // the tool after each edit, also where the typed value was corrected, as with 0.8.
  for (const auto& c : cases) {
    FormDesigner d = designerOn(c.start);
    c.edit(d);
    EXPECT_EQ(sectionText(*d.tool), c.want) << c.name;
    EXPECT_DOUBLE_EQ(d.diameterField, d.tool->diameter) << c.name;
  }
  // The new point becomes the selected one: index 3, the fourth point. The table cannot show this
  // because it compares only the section's text.
  FormDesigner added = designerOn({{0, 0}, {4, 0}, {4, 6}});
  addSectionPoint(added);
  EXPECT_EQ(added.selected, 3);
}

TEST(FormSectionRules, PresetsAndScaling) {
  FormDesigner d = designerOn({{0, 0}, {3, 0}, {3, 6}});
  // The flank leans in by 14 degrees over a height of 6, so the top radius is 10 - 6 * tan(14°) =
  // 8.504032. The neck diameter of the preset becomes the tool's shank.
  d.presetKind = fpDovetail;
  d.presetDiameter = 20;
  d.presetSize = 6;
  d.presetNeckDiameter = 8;
  d.presetSideAngle = 14;
  applyFormPreset(d);
  EXPECT_EQ(sectionText(*d.tool), "(0, 0)(10, 0)(8.50403, 6)");
  EXPECT_NEAR(d.tool->profile[2].x, 8.504032, 1e-6);
  EXPECT_EQ(d.tool->shankDiameter, 8);
  EXPECT_EQ(d.tool->neckLength, 6);
  EXPECT_EQ(presetSizeLabel(fpDovetail), "Cutting height");

  // Scaling halves every length but a shank of 0.
  scaleWorkingSection(d, 10);
  // The cutter goes from 20 mm to 10 mm across, a factor of 0.5, so 8.504032 becomes 4.252016.
  // Shank and neck shrink by the same factor, and the diameter field follows without being set
  // here.
  EXPECT_NEAR(d.tool->profile[2].x, 4.252016, 1e-6);
  EXPECT_NEAR(d.tool->profile[2].y, 3, 1e-12);
  EXPECT_EQ(d.tool->shankDiameter, 4);
  EXPECT_EQ(d.tool->neckLength, 3);
  EXPECT_EQ(d.diameterField, 10);

  d.presetKind = 99;  // clamped to Round-over
  d.presetSize = 6;
  d.presetDiameter = 20;
  applyFormPreset(d);
  const std::vector<Vec2>& p = d.tool->profile;
  // Stops the test before the fixed indices and size() - 2 below could reach outside a short
  // profile.
  ASSERT_GE(p.size(), 5u);
  // The flank is an arc of radius 6 around (10, 0). It starts at r 10 - 6 = 4; the next point is
  // 7.5 degrees on, at (10 - 6 * cos 7.5°, 6 * sin 7.5°) = (4.051331, 0.783157). It ends at (10,
  // 6), and the profile goes on up to z 9.
  EXPECT_NEAR(p[1].x, 4, 1e-9);
  EXPECT_NEAR(p[2].x, 4.051331, 1e-6);
  EXPECT_NEAR(p[2].y, 0.783157, 1e-6);
  EXPECT_NEAR(p[p.size() - 2].x, 10, 1e-9);
  EXPECT_NEAR(p[p.size() - 2].y, 6, 1e-9);
  EXPECT_NEAR(p.back().y, 9, 1e-9);
  // This preset clears the shank that the dovetail had set, which gives the scaling below a shank
  // of 0 to work on.
  EXPECT_EQ(d.tool->shankDiameter, 0);
  EXPECT_EQ(d.tool->neckLength, 3);  // kept: it was set
  scaleWorkingSection(d, 10);
  // Zero has to stay zero here, while the top still halves from 9 to 4.5.
  EXPECT_EQ(d.tool->shankDiameter, 0);
  EXPECT_NEAR(d.tool->profile.back().y, 4.5, 1e-9);
}

// The accent-coloured pixels of the window's footer strip: the primary button.
UiRect footerAccentBox(const test::UiPicture& pic, Color accent, const UiWindow& win) {
  const test::Rgba want = test::bytesOf(accent);
  // The bounds start inside out, so the first matching pixel sets all four, and x1 stays -1 when
  // nothing matches.
  int x0 = pic.width, y0 = pic.height, x1 = -1, y1 = -1;
  // Only the bottom 44 pixel rows of the window are searched, so accent colour used higher up
  // cannot widen the box.
  for (int y = static_cast<int>(win.y + win.height - 44); y < win.y + win.height; ++y)
    for (int x = static_cast<int>(win.x); x < win.x + win.width; ++x) {
      const test::Rgba p = pic.at(x, y);
      // A tolerance of 3 per channel absorbs colour rounding. Label pixels inside the button fail
      // the test, but the box still spans them because it is built from the outermost matches.
      if (std::abs(p.r - want.r) > 3 || std::abs(p.g - want.g) > 3 || std::abs(p.b - want.b) > 3)
        continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  // An empty rect has width 0, which the caller's check for a width near 90 turns into a failure.
  if (x1 < 0) return UiRect{};
  // Both ends are pixels that belong to the button, hence the + 1: columns 500 to 589 make a width
  // of 90.
  return UiRect{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 - x0 + 1),
                static_cast<double>(y1 - y0 + 1)};
}

// Shared base of the window tests: it supplies a library tool to edit and the callback that draws
// the designer in each frame.
class FormDesignerTest : public test::DialogTest {
 protected:
  ToolPtr addEndMill() {
    ToolPtr tool = newTool("End Mill 6mm", tkEndMill, 6);
    // The id and feed rate are distinctive, so the "OK" test can tell in the saved file that they
    // came through from this tool.
    tool->fluteLength = 4;
    tool->id = 41;
    tool->feedRate = 1777;
    app->tools.push_back(tool);
    return tool;
  }
  // Captures only this; app is looked up when a frame runs, so the callback may be built before
  // SetUp has prepared the app.
  const std::function<void()> designer = [this] { formToolDesignerWindow(*app); };
};

TEST_F(FormDesignerTest, OpeningCopiesAndCancelLeavesTheTool) {
  ToolPtr mill = addEndMill();
  designToolProfile(*app, mill);
  // The same designer object serves later openings too, so this reference is still good when the
  // second tool is opened below.
  FormDesigner& d = formDesigner(*app);
  ASSERT_TRUE(d.win && d.win->open);
  EXPECT_EQ(d.tool->kind, tkFormTool);
  // The section has half the diameter as its radius and a height of 6, although the flute length
  // is 4, so the height is not simply the flute length.
  EXPECT_EQ(sectionText(*d.tool), "(0, 0)(3, 0)(3, 6)");
  EXPECT_EQ(d.diameterField, 6);
  EXPECT_EQ(formToolWindowTitle(*app), "Form Tool Designer: End Mill 6mm");
  // Changes the working copy first; without an edit, the checks after closing could not tell a
  // copy from the library tool itself.
  addSectionPoint(d);
  d.win->open = false;  // "Cancel"
  EXPECT_EQ(mill->kind, tkEndMill);
  EXPECT_TRUE(mill->profile.empty());

  // A top thinner than 1 mm with no shank gets a shank of clamp(0.4 d, 3, 12.7) and no neck.
  ToolPtr thin = newTool("Thin", tkFormTool, 6);
  // The top has r 0.4, so it is 0.8 mm across and falls under the 1 mm limit. 0.4 * 6 = 2.4 is
  // then raised to the lower bound of 3, and the neck length of 4 is dropped.
  setProfile(*thin, std::vector<Vec2>{{0, 0}, {3, 0}, {0.4, 5}});
  thin->neckLength = 4;
  designToolProfile(*app, thin);
  EXPECT_EQ(d.tool->shankDiameter, 3);
  EXPECT_EQ(d.tool->neckLength, 0);
  EXPECT_EQ(d.presetNeckDiameter, 3);
  EXPECT_EQ(d.presetSize, 2.5);
  // A null tool is ignored: the designer stays on the one it already had.
  designToolProfile(*app, nullptr);
  EXPECT_EQ(d.source, thin);
}

TEST_F(FormDesignerTest, OkWritesTheShapeAndSavesTheLibrary) {
  ToolPtr mill = addEndMill();
  openFormToolDesigner(*app, mill);
  FormDesigner& d = formDesigner(*app);
  d.presetKind = fpTSlot;
  d.presetDiameter = 20;
  d.presetSize = 4;
  d.presetNeckDiameter = 8;
  applyFormPreset(d);
  // Changed directly on the working tool, after the preset, to show that "OK" carries over more
  // than the section.
  d.tool->numFlutes = 3;
  acceptFormDesigner(*app);
  EXPECT_FALSE(d.win->open);
  EXPECT_EQ(mill->kind, tkFormTool);
  // Compared with the working tool's count rather than a number, because the preset decides how
  // many points it makes.
  EXPECT_EQ(mill->profile.size(), d.tool->profile.size());
  EXPECT_EQ(mill->diameter, 20);
  EXPECT_EQ(mill->numFlutes, 3);
  EXPECT_EQ(statusLineText(*app), "Form tool End Mill 6mm: \u00d8 20 mm, undercut");
  const std::string tools = (std::filesystem::path(app->settingsDir) / "tools.json").string();
  // Reads the file with a separate program, so a mistake shared by the app's own writer and reader
  // would still show. With -c jq prints the array on one line and ends it with a newline, which
  // the expected text includes.
  const std::string out = test::runOrFail(
      "jq -c '.[0] | [.name, .id, .feedRate, (.profile | length), .shankDiameter]' " +
      test::shellQuote(tools));
  // Name, id and feed rate are the end mill's own; the point count and the shank of 8, the
  // preset's neck diameter, come from the designer.
  EXPECT_EQ(out, "[\"End Mill 6mm\",41,1777," + std::to_string(mill->profile.size()) + ",8]\n");
}

TEST_F(FormDesignerTest, EscapeClosesLikeCancel) {
  useWindow(1100, 760);
  ToolPtr mill = addEndMill();
  openFormToolDesigner(*app, mill);
  windowFrames(designer, 2);
  // An edit made before Escape gives the key something to discard.
  addSectionPoint(formDesigner(*app));
  frames(UiScript().keyPress(keyEscape).next(), designer);
  EXPECT_FALSE(formToolWindow(*app)->open);
  // Closing also has to let go of the preview's GPU target, and the frames run for the key press
  // are enough for that.
  EXPECT_FALSE(formDesigner(*app).msaaTarget);
  EXPECT_EQ(mill->kind, tkEndMill);
  EXPECT_TRUE(mill->profile.empty());
}

TEST_F(FormDesignerTest, WindowDrawsAndXdotoolCancelsIt) {
  UiContext& ctx = useWindow(1100, 760);
  ToolPtr mill = addEndMill();
  openFormToolDesigner(*app, mill);
  windowFrames(designer, 3);
  // The window object outlives its closing, so win.open can still be read through this reference
  // after the click.
  const UiWindow& win = *formToolWindow(*app);
  EXPECT_EQ(win.width, 980);
  EXPECT_EQ(win.height, 660);
  // "OK", the primary button, sits left of "Cancel" at the right end of the footer.
  const UiRect ok = footerAccentBox(test::UiDriver::get().picture(), ctx.theme.accentColor, win);
  ASSERT_NEAR(ok.w, 90, 1.5);
  // To the right of "OK" come a gap of 8, "Cancel" with 90 and a margin of 8. For a window from x
  // 60 to 1040, the right edge of "OK" is expected at 934.
  EXPECT_NEAR(ok.x + ok.w, win.x + win.width - 8 - 90 - 8, 12);
  // Takes the middle between the right edge of "OK" and the window's edge, less 4. With those at
  // 934 and 1040 this is 983, well inside "Cancel", which spans 942 to 1032.
  const double cx = ok.x + ok.w + (win.x + win.width - ok.x - ok.w) / 2 - 4, cy = ok.y + ok.h / 2;
  xdotoolMove(cx, cy);
  // Real pointer events arrive through the window system some time after xdotool returns, so
  // frames run until the UI has seen the move. Clicking earlier could hit the old position.
  ASSERT_TRUE(
      windowFramesUntil(designer, [&] { return app->ui->mouse.x == static_cast<int>(cx); }));
  test::runOrFail("xdotool click 1");
  ASSERT_TRUE(windowFramesUntil(designer, [&] { return !win.open; }));
  EXPECT_EQ(mill->kind, tkEndMill);
  // The missing file shows that cancelling did not save the library.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(app->settingsDir) / "tools.json"));
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// Opens the designer with GL counters noted beforehand, so its tests can count the framebuffers
// made for the preview alone.
class FormPreviewTest : public FormDesignerTest {
 protected:
  void SetUp() override {
    FormDesignerTest::SetUp();
    ctx = &useWindow(1100, 760);
    gl::glHadError();  // what earlier cases left
    // Must be read before the first window frame, since that frame already makes the preview's
    // targets. The counter also holds what earlier tests made, so only the difference counts.
    madeBefore = gl::glFramebuffersMade();
    openFormToolDesigner(*app, addEndMill());
    windowFrames(designer, 2);
  }
  FormDesigner& d() { return formDesigner(*app); }
  std::int64_t made() { return gl::glFramebuffersMade() - madeBefore; }
  std::int64_t madeBefore = 0;
  // A point well inside the preview, at the middle of the window's right column.
  Vec2 previewMiddle() {
    // Read from the live window on each call, so the point follows a window that was moved or
    // resized.
    const UiWindow& win = *formToolWindow(*app);
    return {win.x + 452 + (win.width - 452) / 2, win.y + 260};
  }
  UiContext* ctx = nullptr;
};

// Follows the preview's GPU objects through their life: made by the first frame, kept while only
// the view or position changes, remade for a new size and freed on closing.
TEST_F(FormPreviewTest, PictureTargetsAndMeshFollowTheShape) {
  const test::UiPicture& pic = test::UiDriver::get().picture();
  const Vec2 m = previewMiddle();
  // The cutter stands in the middle; the preview's corner shows the field background.
  EXPECT_FALSE(pic.near(m.x, m.y + 120, ctx->theme.buttonFill, 6));
  EXPECT_TRUE(pic.near(m.x - 200, m.y - 150, ctx->theme.buttonFill, 6))
      << test::describe(pic.at(m.x - 200, m.y - 150));
  // Right way up: the turned part's tip lies below the middle of the picture and its top above.
  int lowest = -1, highest = -1;
  for (int y = static_cast<int>(m.y - 250); y < m.y + 250; ++y)
    if (!pic.near(m.x, y, ctx->theme.buttonFill, 6)) {
      if (highest < 0) highest = y;
      lowest = y;
    }
  EXPECT_GT(lowest, highest);

  // The first frame made the two targets; the next ones drew into them.
  EXPECT_EQ(made(), 2);
  EXPECT_FALSE(gl::glHadError());
  // Remembered as a baseline: the checks below tell reuse from replacement by comparing the
  // designer's current objects with these.
  const auto target = d().msaaTarget;
  const auto mesh = d().mesh;
  const std::string key = d().meshKey;
  // The snap setting does not alter the cutter's shape, so neither the mesh key nor the target may
  // change.
  d().snapHalfMm = !d().snapHalfMm;
  windowFrames(designer, 1);
  EXPECT_EQ(d().msaaTarget, target);
  EXPECT_EQ(d().meshKey, key);
  // A move keeps them.
  std::shared_ptr<UiWindow> win = formToolWindow(*app);
  // The position changes but not the size, so the existing targets still fit.
  win->x += 7;
  win->y += 5;
  windowFrames(designer, 1);
  EXPECT_EQ(made(), 2);
  EXPECT_EQ(d().msaaTarget, target);
  // A smaller cutter is a new shape, and the key must change or the preview would go on showing
  // the old mesh.
  scaleWorkingSection(d(), 10);
  windowFrames(designer, 1);
  EXPECT_NE(d().meshKey, key);
  EXPECT_EQ(d().mesh, mesh);  // the batch is refilled, not replaced

  // A window one pixel narrower makes both targets anew.
  win->width -= 1;
  windowFrames(designer, 1);
  // Two from the first frame plus two for the new size.
  EXPECT_EQ(made(), 4);
  EXPECT_NE(d().msaaTarget, target);
  EXPECT_EQ(d().msaaTarget->samples, 4);
  EXPECT_EQ(d().resolveTarget->width, d().msaaTarget->width);

  // Closing frees them all; the renderer stays.
  win->open = false;
  // The freeing happens while the designer is drawn, so one more frame has to run after the flag
  // is cleared.
  windowFrames(designer, 1);
  EXPECT_FALSE(d().msaaTarget);
  EXPECT_FALSE(d().resolveTarget);
  EXPECT_FALSE(d().mesh);
  EXPECT_TRUE(d().meshKey.empty());
  EXPECT_TRUE(d().renderer);
  EXPECT_EQ(made(), 4);
  EXPECT_FALSE(gl::glHadError());
}

TEST_F(FormPreviewTest, DraggingTurnsTheCameraAndSpinIsBounded) {
  const Vec2 m = previewMiddle();
  d().yaw = 0.7;
  d().pitch = 0.35;
  // The button stays down at the end of this script. Moving 100 pixels right turns yaw from 0.7 to
  // 1.7, which is 0.01 radians per pixel.
  frames(UiScript().moveTo(m.x, m.y).next().press(m.x, m.y).next().moveTo(m.x + 100, m.y).next(),
         designer);
  EXPECT_NEAR(d().yaw, 1.7, 1e-9);
  // The same drag goes on 300 pixels down. At 0.01 per pixel pitch would reach 3.35, so it stops
  // at its limit of 1.4.
  frames(UiScript().moveTo(m.x + 100, m.y + 300).next().release(m.x + 100, m.y + 300).next(),
         designer);
  EXPECT_DOUBLE_EQ(d().pitch, 1.4);

  app->settings.spinTools = true;
  d().spin = 0;
  // Pretends the last frame was half a second ago. A long pause must not make the cutter jump: one
  // frame may turn it by at most 0.3 pi, or 54 degrees, and the turn is in the negative direction.
  d().lastTime = app->ui->time - 0.5;
  windowFrames(designer, 1);
  EXPECT_LE(std::abs(d().spin), 0.3 * std::numbers::pi + 1e-9);
  EXPECT_LT(d().spin, 0);

  // A spinning cutter has to request the next frame itself, or it would stop when no input
  // arrives.
  EXPECT_TRUE(app->ui->needsFrame);

  // With spinTools off the cutter stands still and asks for no frames.
  app->settings.spinTools = false;
  const double spin = d().spin;
  for (int i = 0; i < 3; ++i) {
    // Both flags are cleared before each frame, so one found set afterwards was set by that frame.
    app->ui->needsFrame = false;
    app->redrawRequest = false;
    windowFrames(designer, 1);
    EXPECT_EQ(d().spin, spin);
    EXPECT_FALSE(app->ui->needsFrame);
    EXPECT_FALSE(app->redrawRequest);
  }
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

class FormCanvasTest : public FormDesignerTest {
 protected:
  void SetUp() override {
    FormDesignerTest::SetUp();
    useWindow(1100, 760);
    // Keeps the preview from turning and requesting frames, so the canvas tests see only the
    // effects of their own input.
    app->settings.spinTools = false;
    ToolPtr form = newTool("Cove", tkFormTool, 20);
    setProfile(*form, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 15}});
    form->shankDiameter = 8;
    app->tools.push_back(form);
    openFormToolDesigner(*app, form);
    windowFrames(designer, 2);
  }
  FormDesigner& d() { return formDesigner(*app); }
  // Turns a section point into window pixels. z grows upwards and y downwards, hence the minus. At
  // 10 pixels per mm, (10, 15) lies 100 right of the axis and 150 above the base line. It uses the
  // layout of the last frame drawn, so draw one before calling it.
  Vec2 at(Vec2 p) { return {d().axisX + p.x * d().scale, d().baseY - p.y * d().scale}; }
  std::vector<Vec2>& points() { return d().tool->profile; }
};

TEST_F(FormCanvasTest, DragsSnapByTheBoxAndCtrl) {
  // Ctrl reverses the box, so snapping is on when exactly one of the two is set. Then 5.26 is
  // 10.52 half-millimetres, rounds to 11 and lands at 5.5.
  const struct {
    bool box, ctrl;
    double want;  // r where the drag lands
  } cases[] = {{true, false, 5.5}, {true, true, 5.26}, {false, false, 5.26}, {false, true, 5.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.box) + std::to_string(c.ctrl));
    points() = {{0, 0}, {10, 0}, {10, 15}};
    d().snapHalfMm = c.box;
    // A scale of 0 makes the next frame fit the drawing anew, so at() is only usable after that
    // frame.
    d().scale = 0;
    windowFrames(designer, 1);
    const Vec2 from = at({10, 0});
    const Vec2 to = at({5.26, 3.2});
    UiScript script;
    if (c.ctrl) script.add(test::key(ieKeyDown, keyControl));
    script.moveTo(from.x, from.y).next().press(from.x, from.y).next().moveTo(to.x, to.y).next();
    frames(script, designer);
    // Without snap the canvas rounds to 0.01, and the tolerance is just over half of that step.
    EXPECT_NEAR(points()[1].x, c.want, 0.006);
    UiScript done;
    done.release(to.x, to.y);
    // Ctrl goes up after the button, so it counts for the drag to its very end.
    if (c.ctrl) done.add(test::key(ieKeyUp, keyControl));
    frames(done.next(), designer);
    EXPECT_EQ(d().dragged, -1);
  }
  // Dropped near the axis it lands on it.
  points() = {{0, 0}, {10, 0}, {10, 15}};
  d().snapHalfMm = false;
  d().scale = 0;
  windowFrames(designer, 1);
  const Vec2 from = at({10, 0});
  // r 0.3 is within the pull of the axis even with the grid off, as in the SnapSectionPoint table.
  const Vec2 to = at({0.3, 1});
  frames(UiScript()
             .moveTo(from.x, from.y)
             .next()
             .press(from.x, from.y)
             .next()
             .moveTo(to.x, to.y)
             .next()
             .release(to.x, to.y)
             .next(),
         designer);
  EXPECT_EQ(points()[1].x, 0);
}

TEST_F(FormCanvasTest, InsertAppendRemoveAndRenormalise) {
  // A press on the segment (10,0)-(10,15) inserts one point; the double-click appends nothing.
  const Vec2 mid = at({10, 7.5});
  // The first press inserts the point; the second lands on that new point, so it is no longer a
  // click in empty space.
  frames(UiScript().moveTo(mid.x, mid.y).next().doubleClick(mid.x, mid.y).next(2), designer);
  ASSERT_EQ(points().size(), 4u);
  // Index 2 lies between the two ends of the segment, so the order of the outline is kept.
  EXPECT_EQ(points()[2].x, 10);
  EXPECT_EQ(points()[2].y, 7.5);
  // A double-click in empty space appends; a right-click removes.
  d().scale = 0;
  windowFrames(designer, 1);
  const Vec2 empty = at({4, 12});
  // Here the first press hits neither a point nor a segment, which lets the double-click add its
  // point at the end.
  frames(UiScript().moveTo(empty.x, empty.y).next().doubleClick(empty.x, empty.y).next(2),
         designer);
  ASSERT_EQ(points().size(), 5u);
  EXPECT_EQ(points().back().x, 4);
  d().scale = 0;
  windowFrames(designer, 1);
  const Vec2 last = at(points().back());
  // Button 3 is the right one, pressed exactly on the point just appended.
  frames(UiScript().moveTo(last.x, last.y).next().click(last.x, last.y, 3).next(), designer);
  EXPECT_EQ(points().size(), 4u);
  // A drag below the tip shows there, and the release lifts every point to a tip at 0.
  d().scale = 0;
  windowFrames(designer, 1);
  const Vec2 from = at({10, 15});
  const Vec2 below = at({10, -2});
  frames(UiScript()
             .moveTo(from.x, from.y)
             .next()
             .press(from.x, from.y)
             .next()
             .moveTo(below.x, below.y)
             .next(),
         designer);
  // While the button is held the point may lie below the tip; lifting the section during the drag
  // would move it away under the pointer.
  EXPECT_EQ(points().back().y, -2);
  frames(UiScript().release(below.x, below.y).next(), designer);
  // The lowest z was -2, so everything rises by 2: the tip goes from 0 to 2 and the dragged point
  // from -2 to 0.
  EXPECT_EQ(points().front().y, 2);
  EXPECT_EQ(points().back().y, 0);
}

TEST_F(FormCanvasTest, ShiftLocksTheDragAndDrawsTheGuides) {
  d().snapHalfMm = false;
  const Vec2 from = at({10, 0});
  // From the start this is 3 across and 2.8 up, about 43 degrees, which the lock turns into 45.
  const Vec2 to = at({13, 2.8});
  frames(UiScript()
             .add(test::key(ieKeyDown, keyShift))
             .moveTo(from.x, from.y)
             .next()
             .press(from.x, from.y)
             .next()
             .moveTo(to.x, to.y)
             .next(2),
         designer);
  EXPECT_TRUE(d().guides);
  EXPECT_NEAR(d().guideAngle, std::numbers::pi / 4, 1e-9);
  // On a 45-degree line both offsets are equal. They are rounded to 0.01 separately, so they may
  // differ by one such step.
  EXPECT_NEAR(points()[1].x - 10, points()[1].y, 0.011);
  // Guide pixels along the 45-degree line through the start, away from the section.
  const test::UiPicture& pic = test::UiDriver::get().picture();
  int guide = 0;
  // Negative k runs down and to the left of the start, below the tip line, where the section's own
  // lines cannot be counted as the guide.
  for (int k = -60; k <= -20; ++k)
    if (pic.near(from.x + k, from.y - k, Color{1, 45 / 255.f, 149 / 255.f, 1}, 40)) ++guide;
  EXPECT_GT(guide, 5);
  frames(UiScript().release(to.x, to.y).add(test::key(ieKeyUp, keyShift)).next(), designer);
  EXPECT_FALSE(d().guides);
}

// The canvas alone in a rect of the test's choosing, on a working tool of this shape.
class FormCanvasAloneTest : public FormDesignerTest {
 protected:
  void SetUp() override {
    FormDesignerTest::SetUp();
    ctx = &useWindow(600, 400);
  }
  FormDesigner& on(std::vector<Vec2> section, double shankDiameter, double neck) {
    // Replaces the whole designer, so no scale, selection or drag from an earlier case remains.
    d = designerOn(std::move(section));
    d.tool->shankDiameter = shankDiameter;
    d.tool->neckLength = neck;
    return d;
  }
  const test::UiPicture& draw(const UiRect& rect) {
    // Draws just the canvas on the test's own designer, so the layout depends on this rect and not
    // on the window around it.
    return frames(UiScript().next(), [&] { sectionCanvas(*app, d, rect); });
  }
  FormDesigner d;
  UiContext* ctx = nullptr;
};

TEST_F(FormCanvasAloneTest, TheGridShowsAtTwelvePixelsPerMillimetreWithSnapOn) {
  const UiRect rect{40, 40, 428, 290};
  // The grid step is 0.5 mm and needs at least 6 pixels. At 22 pixels per mm it gets 11 and shows;
  // at 10.6 it gets 5.3 and is left out.
  const struct {
    const char* name;
    std::vector<Vec2> section;
    double shank;
    bool snap;
    bool grid;
  } cases[] = {
      {"22 px per mm", {{0, 0}, {3, 0}, {3, 6}}, 6, true, true},
      {"22 px per mm, snap off", {{0, 0}, {3, 0}, {3, 6}}, 6, false, false},
      {"10.6 px per mm", {{0, 0}, {10, 0}, {10, 15}}, 8, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    on(c.section, c.shank, 0).snapHalfMm = c.snap;
    const test::UiPicture& pic = draw(rect);
    const double step = 0.5 * d.scale;
    // Makes sure the row tests what it names: the second one has room for the grid and lacks it
    // only because snap is off.
    EXPECT_EQ(step >= 6, c.grid || !c.snap) << d.scale;
    // Above the drawing, halfway between two horizontal lines, right of the cutter and its
    // labels: the vertical lines only.
    const double y = d.baseY - (std::floor((d.baseY - rect.y - 26) / step) + 0.5) * step;
    // The last point is the widest in these sections, so probing from half a millimetre beyond it
    // stays clear of the cutter.
    const double widest = c.section.back().x + 0.5;
    int lines = 0, gaps = 0, probes = 0;
    for (double x = d.axisX + std::ceil(widest * d.scale / step) * step; x < rect.x + rect.w - 10;
         x += step, ++probes) {
      // A line at a fractional x may be drawn on either neighbouring pixel, so both are looked at.
      const test::Rgba a = pic.at(std::floor(x), y), b = pic.at(std::floor(x) + 1, y);
      const test::Rgba bg = test::bytesOf(ctx->theme.buttonFill);
      if (std::max(std::abs(a.g - bg.g), std::abs(b.g - bg.g)) > 4) ++lines;
      if (pic.near(x + step / 2, y, ctx->theme.buttonFill, 2)) ++gaps;
    }
    // Without this, a layout with no room for probes would pass the two counts below as 0 = 0.
    ASSERT_GE(probes, 4);
    EXPECT_EQ(lines, c.grid ? probes : 0);
    EXPECT_EQ(gaps, probes);
  }
  // The axis corner: a 10 px square outline on the tip line, right of the axis, empty inside.
  on({{0, 0}, {3, 0}, {3, 6}}, 6, 0).snapHalfMm = false;
  const test::UiPicture& pic = draw(rect);
  const Color fill = ctx->theme.buttonFill;
  // One probe on the square's right side and one on its top; the check after the loop takes its
  // middle.
  for (const Vec2 edge : {Vec2{9.5, -5}, Vec2{5, -9.5}})
    EXPECT_FALSE(pic.near(d.axisX + edge.x, d.baseY + edge.y, fill, 6)) << edge.x << " " << edge.y;
  EXPECT_TRUE(pic.near(d.axisX + 5, d.baseY - 5, fill, 2));
}

TEST_F(FormCanvasAloneTest, LabelsNameTheSizesAndStayInsideTheInset) {
  // The neck label gives the top of the section: r 8.5 reads 17 mm. With a shank of 0, the shank
  // label shows the cutter's own 6 mm.
  const struct {
    const char* name;
    UiRect rect;
    std::vector<Vec2> section;
    double shank, neck;
    std::vector<std::string> texts;
  } cases[] = {
      {"cove with a shank",
       {40, 40, 428, 290},
       {{0, 0}, {10, 0}, {10, 15}},
       8,
       0,
       {"Undercut cutter", "\u00d8 20 mm", "tip", "H 15 mm", "neck \u00d8 20 mm",
        "shank \u00d8 8 mm"}},
      {"no neck and no shank",
       {40, 40, 428, 290},
       {{0, 0}, {3, 0}, {3, 6}},
       0,
       0,
       {"No undercut", "\u00d8 6 mm", "tip", "H 6 mm", "shank \u00d8 6 mm"}},
      {"a dovetail in a short canvas",
       {40, 40, 240, 120},
       {{0, 0}, {10, 0}, {8.5, 6}},
       8,
       6,
       {"Undercut cutter", "\u00d8 20 mm", "tip", "H 6 mm", "neck \u00d8 17 mm",
        "shank \u00d8 8 mm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    on(c.section, c.shank, c.neck);
    // Drawn with the same designer and rect as the labels asked for next, so the boxes can be
    // compared with the pixels.
    const test::UiPicture& pic = draw(c.rect);
    const std::vector<CanvasLabel> labels = sectionCanvasLabels(*app, d, c.rect);
    std::vector<std::string> texts;
    for (const CanvasLabel& l : labels) texts.push_back(l.text);
    EXPECT_EQ(texts, c.texts);
    const UiRect inset{c.rect.x + 4, c.rect.y + 4, c.rect.w - 8, c.rect.h - 8};
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const UiRect& b = labels[i].box;
      SCOPED_TRACE(labels[i].text);
      // The first three labels are not held to the inset or checked against one another, but the
      // later ones must keep clear of them as well.
      if (i >= 3) {
        EXPECT_GE(b.x, inset.x);
        EXPECT_GE(b.y, inset.y);
        EXPECT_LE(b.x + b.w, inset.x + inset.w + 1e-9);
        EXPECT_LE(b.y + b.h, inset.y + inset.h + 1e-9);
        for (std::size_t j = 0; j < i; ++j) {
          // Boxes that only touch at an edge do not count as overlapping.
          const UiRect& o = labels[j].box;
          EXPECT_FALSE(b.x < o.x + o.w && o.x < b.x + b.w && b.y < o.y + o.h && o.y < b.y + b.h)
              << "over " << labels[j].text;
        }
      }
      // The text is drawn in its box: pixels of its colour there.
      EXPECT_GT(pic.count(labels[i].colour, b, 40), 3);
    }
  }
}

TEST_F(FormCanvasTest, TooltipsNameThePointOrThePlace) {
  const auto tooltipAt = [&](Vec2 p) {
    // Cleared first, so a tooltip left from the previous place cannot pass for a new one. The
    // pointer then has to rest for half a second.
    app->ui->tooltipShown.clear();
    frames(UiScript().moveTo(p.x, p.y).next().wait(0.5).next(), designer);
    return app->ui->tooltipShown;
  };
  // The text counts points from 1, so index 1 is "Point 2".
  EXPECT_EQ(tooltipAt(at({10, 0})),
            "Point 2: r 10 mm, z 0 mm (drag, Shift locks the angle, Ctrl toggles the grid snap; "
            "right-click removes)");
  const std::string empty = tooltipAt(at({4, 12}));
  // The expected numbers come from where the UI says the pointer is, turned back into section
  // millimetres by the inverse of at().
  const Vec2 m{(app->ui->mouse.x - d().axisX) / d().scale,
               (d().baseY - app->ui->mouse.y) / d().scale};
  EXPECT_EQ(empty, "r " + formatLengthAs(m.x, false, 1) + ", z " + formatLengthAs(m.y, false, 1) +
                       ": click a segment to add a point, double-click to add one at the end");
  // Slightly left of the axis still counts as the canvas, with r shown as 0; a full millimetre
  // left gives no tooltip.
  EXPECT_EQ(tooltipAt(at({-0.3, 12})).substr(0, 8), "r 0 mm, ");
  EXPECT_EQ(tooltipAt(at({-1, 12})), "");
}

// Oracle: xdotool's real pointer drags a point; Delete typed in a point field edits the text
// and keeps the point.
TEST_F(FormCanvasTest, XdotoolDragsAPointAndDeleteInAFieldKeepsIt) {
  // Whole screen pixels rarely hit an exact millimetre value; the grid brings r to exactly 6,
  // which the wait below compares for.
  d().snapHalfMm = true;
  const Vec2 from = at({10, 0});
  const Vec2 to = at({6, 0});
  xdotoolMove(from.x, from.y);
  ASSERT_TRUE(
      windowFramesUntil(designer, [&] { return app->ui->mouse.x == static_cast<int>(from.x); }));
  test::runOrFail("xdotool mousedown 1");
  // The press must have been taken up before the pointer moves on, or the drag would start away
  // from the point.
  ASSERT_TRUE(windowFramesUntil(designer, [&] { return d().dragged == 1; }));
  xdotoolMove(to.x, to.y);
  ASSERT_TRUE(windowFramesUntil(designer, [&] { return points()[1].x == 6; }));
  test::runOrFail("xdotool mouseup 1");
  ASSERT_TRUE(windowFramesUntil(designer, [&] { return d().dragged == -1; }));
  EXPECT_EQ(d().selected, 1);

  // While a text field holds the focus, Delete is the field's; otherwise it removes the point.
  WidgetId field = 0;
  // The states hold widgets of several kinds, so the cast picks out text fields. Whichever is
  // found last will do, since the test only needs one to hold the focus.
  for (const auto& [id, state] : app->ui->states)
    if (dynamic_cast<TextFieldState*>(state.get())) field = id;
  ASSERT_NE(field, 0u);
  app->ui->focusId = field;
  frames(UiScript().keyPress(keyDelete).next(), designer);
  EXPECT_EQ(points().size(), 3u);
  app->ui->focusId = 0;
  d().selected = 1;
  // Nothing has the focus now, so the same key reaches the canvas and removes the selected point.
  frames(UiScript().keyPress(keyDelete).next(), designer);
  EXPECT_EQ(points().size(), 2u);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

TEST_F(FormDesignerTest, FormToolFromTheSelectedVector) {
  app->doc = newDocument();
  // With nothing selected the call fails and tells the user what to draw.
  EXPECT_FALSE(formToolFromVector(*app));
  EXPECT_EQ(statusLineText(*app),
            "Select the vector that draws the cutter's half-section (the axis on the left, the "
            "tip at the bottom)");
  for (int i = 0; i < 7; ++i) {
    ToolPtr tool = newTool("T" + std::to_string(i), tkEndMill, 6);
    // The ids are 10, 13 and so on up to 28, with gaps. The new tool's 29 shows that it takes the
    // highest id plus one, not the number of tools or the first free id.
    tool->id = 10 + i * 3;
    app->tools.push_back(tool);
  }
  // Drawn away from the origin: the left edge x 50 becomes the axis and the lowest y 10 the tip,
  // so (52, 26) turns into (2, 16).
  const std::vector<Vec2> drawn = {{50, 10}, {54, 10}, {54, 22}, {52, 26}};
  const DocObjectPtr object = addPathObject(*app->doc, pathFromPoints(drawn, false), "cutter");
  const std::int64_t ids[] = {object->id};
  selectByIds(*app->doc, ids);
  ASSERT_TRUE(formToolFromVector(*app));
  ASSERT_EQ(app->tools.size(), 8u);
  const Tool& made = *app->tools.back();
  EXPECT_EQ(made.name, "Form tool 8");
  EXPECT_EQ(made.id, 29);
  EXPECT_EQ(made.feedRate, 1200);
  EXPECT_EQ(made.plungeRate, 300);
  EXPECT_EQ(sectionText(made), "(0, 0)(4, 0)(4, 12)(2, 16)");
  // The tool joins the library before the designer opens, so cancelling drops only the edits made
  // in the window.
  formDesigner(*app).win->open = false;  // "Cancel" keeps the new tool
  EXPECT_EQ(app->tools.size(), 8u);
}

}  // namespace
}  // namespace torlen
