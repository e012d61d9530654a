// The finishing pass block and the diagram's marks on real frames.
#include <cmath>
#include <string>
#include <vector>

#include "panels/panels_fixture.h"
#include "panels/passes/passes.h"
#include "panels/passes/passes_steps.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::UiScript;

class FinishingBlock : public test::PanelTest {
 protected:
  // Draws the block in a column; returns the height it took.
  double draw(const UiScript& script, FinishPass& finish, const Tool& tool, bool onLine) {
    double used = 0;
    frames(script, [&] {
      beginArea(*app->ui, UiRect{10, 10, 400, 600});
      finishingPassBlock(*app, finish, tool, onLine);
      used = endArea(*app->ui).cursorY - 10;
    });
    return used;
  }
};

TEST_F(FinishingBlock, OffOnTheLineAndTheAllowanceCap) {
  useWindow(600, 700);
  const ToolPtr tool = newTool("End Mill 6mm", tkEndMill, 6);
  FinishPass finish;
  draw(UiScript().next(), finish, *tool, false);
  EXPECT_TRUE(shown("Separate finishing pass"));
  EXPECT_FALSE(shown("Finishing allowance"));
  EXPECT_FALSE(shown("Reverse finishing pass"));

  // On the line: ticking shows the explanation only.
  const UiRect tick = rectOf("Separate finishing pass");
  const double onLine =
      draw(UiScript().click(tick.x + 4, tick.y + tick.h / 2).next(), finish, *tool, true);
  EXPECT_TRUE(finish.enabled);
  EXPECT_FALSE(shown("Finishing allowance"));
  const double offLine = draw(UiScript().next(), finish, *tool, false);
  EXPECT_TRUE(shown("Finishing allowance"));
  EXPECT_TRUE(shown("Reverse finishing pass"));
  EXPECT_LT(onLine, offLine);

  // A typed 10 mm stops at the 6 mm tool's radius.
  const UiRect field = app->ui->fieldRects.at("Finishing allowance");
  UiScript typing;
  typing.click(field.x + field.w / 2, field.y + field.h / 2).next();
  typing.keyPress(keyA, keyModCtrl).type("10").next().keyPress(keyEnter).next();
  draw(typing, finish, *tool, false);
  EXPECT_EQ(finish.allowance, 3);

  // The warning shows from just above 2 mm (a third of the diameter).
  finish.allowance = 2;
  const double quiet = draw(UiScript().next(), finish, *tool, false);
  finish.allowance = 2.001;
  const double warned = draw(UiScript().next(), finish, *tool, false);
  EXPECT_GT(warned, quiet + 10);
}

class PassDiagramMarks : public test::PanelTest {
 protected:
  const test::UiPicture& drawDiagram(const PassContext& pass, const std::vector<double>& depths,
                                     const std::vector<bool>& cleared, const UiRect& rect,
                                     int count = 2) {
    return frames(UiScript().moveTo(2, 2).next(count - 1),
                  [&] { drawPassDiagram(*app, pass, depths, cleared, rect); });
  }
};

TEST_F(PassDiagramMarks, SelectedClearedAndTheMaterialBottom) {
  UiContext& ctx = useWindow(600, 700);
  app->tools = {newTool("End Mill 6mm", tkEndMill, 6)};
  app->toolpathForm.profile.startDepth = 0;
  app->toolpathForm.profile.cutDepth = 6;
  app->toolpathForm.profile.passes = PassPlan{pmByHand, 0, 0, {2, 4}};
  app->doc->job.thickness = 7;
  const PassContext pass = passContext(*app, fkProfile);
  const std::vector<double> depths{2, 4, 6};
  const UiRect rect{20, 20, 330, 430};
  app->panelWindows.passEditor.selected = 2;
  const test::UiPicture& pic = drawDiagram(pass, depths, {true, false, false}, rect);
  const PassDiagramFrame f = passDiagramFrame(rect, 1, 6, 7, pass.tool.get());
  ASSERT_TRUE(f.showBottom);  // 7 < 1.3 · 7.08

  // The cleared pass is dashed: along its line, some pixels are grey and some are not.
  const double y2 = std::round(passDepthY(f, 2));
  int grey = 0, gaps = 0;
  for (double x = f.cx + passCutHalfWidth(f, 2) - 20; x < f.cx + passCutHalfWidth(f, 2) + 12;
       x += 1) {
    bool on = false;
    for (int dy = -1; dy <= 1; ++dy) on = on || pic.near(x, y2 + dy, ctx.theme.dimTextColor, 50);
    (on ? grey : gaps) += 1;
  }
  EXPECT_GT(grey, 5);
  EXPECT_GT(gaps, 5);

  // The selected pass is danger red and about 2.5 px thick.
  const double x6 = f.cx + passCutHalfWidth(f, 6) + 8;
  int red = 0;
  for (int dy = -4; dy <= 4; ++dy)
    red += pic.near(x6, passDepthY(f, 6) + dy, ctx.theme.dangerColor, 60);
  EXPECT_GE(red, 2);
  EXPECT_LE(red, 4);

  // The material ends at its bottom; thicker than 1.3 R it runs to 16 px above the frame's foot.
  const Color material = hexColor(0xE2C79A, 1);
  EXPECT_TRUE(pic.near(f.drawX + 3, passDepthY(f, 7) - 3, material, 3));
  EXPECT_FALSE(pic.near(f.drawX + 3, passDepthY(f, 7) + 4, material, 3));
  app->doc->job.thickness = 40;
  const test::UiPicture& deep = drawDiagram(pass, depths, {}, rect);
  EXPECT_TRUE(deep.near(f.drawX + 3, rect.y + rect.h - 18, material, 3));
  EXPECT_FALSE(deep.near(f.drawX + 3, rect.y + rect.h - 13, material, 3));
}

// The finishing walls lie green along both sides of the cut, off on the line.
TEST_F(PassDiagramMarks, FinishingWalls) {
  useWindow(600, 700);
  app->tools = {newTool("End Mill 6mm", tkEndMill, 6)};
  app->toolpathForm.profile.cutDepth = 6;
  app->toolpathForm.profile.finish = FinishPass{true, 0.5, false};
  const UiRect rect{20, 20, 330, 430};
  const std::vector<double> depths{3, 6};
  const PassContext pass = passContext(*app, fkProfile);
  const PassDiagramFrame f = passDiagramFrame(rect, 1, 6, 0, pass.tool.get());
  const double y = passDepthY(f, 4.5), hw = passCutHalfWidth(f, 4.5);
  const double wall = std::max(0.5 * f.k, 3.0);
  auto greenish = [](const test::Rgba& p) { return p.g > p.r + 30 && p.g > p.b; };
  const test::UiPicture& on = drawDiagram(pass, depths, {}, rect);
  const test::Rgba left = on.at(f.cx - hw + wall / 2, y), right = on.at(f.cx + hw - wall / 2, y);
  const test::Rgba middle = on.at(f.cx + 8, y + 6);
  EXPECT_TRUE(greenish(left)) << test::describe(left);
  EXPECT_TRUE(greenish(right)) << test::describe(right);
  EXPECT_FALSE(greenish(middle)) << test::describe(middle);
  app->toolpathForm.profile.side = csOnLine;
  const test::UiPicture& onLine = drawDiagram(pass, depths, {}, rect);
  EXPECT_FALSE(greenish(onLine.at(f.cx - hw + wall / 2, y)));
}

}  // namespace
}  // namespace torlen
