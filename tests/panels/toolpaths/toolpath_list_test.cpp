// The toolpath list on real frames: its warning suffixes and icons, the output tick, the row
// drag with its marker, Escape and the move it ends in, the double click opening the form, and
// the colour row's swatches.
#include <optional>
#include <string>
#include <vector>

#include "commands/toolpaths/toolpath_commands.h"
#include "panels/panels_fixture.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::UiScript;

ToolpathPtr listed(std::int64_t id, std::string name) {
  ToolpathPtr tp = newToolpath(std::move(name), "Profile", newTool("End Mill 6mm", tkEndMill, 6));
  tp->id = id;
  tp->color = {0.95f, 0.45f, 0.15f};
  return tp;
}

TEST(ToolpathWarnings, TheFirstProblemThatAppliesIsShown) {
  struct Case {
    const char* name;
    void (*set)(Toolpath&);
    double spoilboard;
    const char* suffix;
    bool attention;
  };
  const Case cases[] = {
      {"none", [](Toolpath&) {}, 0, "", false},
      {"out of date over all",
       [](Toolpath& t) {
         t.needsCalc = 1;
         t.shankCheck.rubCount = 3;
         t.tabsDropped = 2;
       },
       1, "  - out of date", true},
      {"shank hits", [](Toolpath& t) { t.shankCheck.rubCount = 1; }, 1, "  - shank hits", true},
      {"shank rubs",
       [](Toolpath& t) {
         t.shankCheck.rubCount = 1;
         t.shankCheck.narrowShank = true;
       },
       0, "  - shank rubs", true},
      {"spoilboard", [](Toolpath& t) { t.avoidBlocked = 1; }, 0.5, "  - cuts into the spoilboard",
       true},
      {"avoid",
       [](Toolpath& t) {
         t.avoidBlocked = 1;
         t.liftsInMaterial = 1;
       },
       0, "  - crosses an avoid area", true},
      {"lifts",
       [](Toolpath& t) {
         t.liftsInMaterial = 2;
         t.tabsCutPast = 1;
       },
       0, "  - goes down in the material", true},
      {"tab ends",
       [](Toolpath& t) {
         t.tabsCutPast = 1;
         t.tabsDropped = 1;
       },
       0, "  - cuts past a tab's end", true},
      {"tabs",
       [](Toolpath& t) {
         t.tabsDropped = 1;
         t.leadsDropped = 1;
       },
       0, "  - tabs left off", true},
      {"leads",
       [](Toolpath& t) {
         t.leadsDropped = 1;
         t.restEmptied = true;
       },
       0, "  - leads left off", true},
      {"rest emptied alone", [](Toolpath& t) { t.restEmptied = true; }, 0,
       "  - nothing left to cut", false},
  };
  for (const Case& c : cases) {
    ToolpathPtr tp = listed(1, "Outline");
    c.set(*tp);
    EXPECT_EQ(toolpathWarningSuffix(*tp, c.spoilboard), c.suffix) << c.name;
    EXPECT_EQ(toolpathNeedsAttention(*tp, c.spoilboard), c.attention) << c.name;
    EXPECT_EQ(toolpathRowText(*tp, c.spoilboard), std::string("Outline  (End Mill 6mm)") + c.suffix)
        << c.name;
  }
}

class ToolpathList : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    app->doc->toolpaths = {listed(11, "First"), listed(12, "Second"), listed(13, "Third")};
  }
  // The list in a 400 px column; seen records whether a widget after it saw Escape.
  const test::UiPicture& list(const UiScript& script, bool allowReorder = true) {
    return frames(script, [&] {
      beginArea(*app->ui, UiRect{10, 10, 400, 300});
      toolpathList(*app, allowReorder);
      escapeSeen = keyPressed(*app->ui, keyEscape, 0, false);
      endArea(*app->ui);
    });
  }
  UiRect rowOf(std::int64_t id) const { return app->toolpathList.rows.at(id); }
  Vec2 middle(std::int64_t id) const {
    const UiRect r = rowOf(id);
    return {r.x + 200, r.y + r.h / 2};
  }
  bool escapeSeen = false;
};

TEST_F(ToolpathList, IconsShowWarningTypeAndTheTickMarksTheProjectChanged) {
  UiContext& ctx = useWindow(600, 400);
  app->doc->toolpaths[1]->needsCalc = 1;
  app->doc->toolpaths[2]->restEmptied = true;
  const test::UiPicture& pic = list(UiScript().moveTo(590, 390).next(2));
  EXPECT_GT(rectOf("list:Second  (End Mill 6mm)  - out of date").h, 0);
  EXPECT_GT(rectOf("list:Third  (End Mill 6mm)  - nothing left to cut").h, 0);
  // Icons sit 6 px into the item, which starts after the 22 px tick column.
  auto iconArea = [&](std::int64_t id) {
    const UiRect r = rowOf(id);
    return UiRect{r.x + 22 + 6, r.y + (r.h - 16) / 2, 16, 16};
  };
  const Color own = rgba(0.95, 0.45, 0.15, 1);
  EXPECT_GT(pic.count(own, iconArea(11), 8), 0);
  EXPECT_GT(pic.count(ctx.theme.dangerColor, iconArea(12), 8), 0);
  EXPECT_EQ(pic.count(own, iconArea(12), 8), 0);
  // Emptied by rest machining: set apart, neither in its own colour nor as a warning.
  EXPECT_EQ(pic.count(own, iconArea(13), 8), 0);
  EXPECT_GT(pic.count(ctx.theme.dimTextColor, iconArea(13), 8), 0);

  // The tick is kept in the project file, so unticking must count as an unsaved change.
  app->doc->changed = false;
  app->simulation.loaded = true;
  const UiRect first = rowOf(11);
  list(UiScript().click(first.x + 11, first.y + first.h / 2).next(2));
  EXPECT_FALSE(app->doc->toolpaths[0]->visible);
  EXPECT_TRUE(app->doc->changed);
  EXPECT_FALSE(app->simulation.loaded);
}

TEST_F(ToolpathList, ASmallMovementSelectsAndADragShowsTheMarkerUntilEscape) {
  UiContext& ctx = useWindow(600, 400);
  list(UiScript().moveTo(590, 390).next());
  const Vec2 a = middle(11);
  // 5 px with the button held, then release: a plain click.
  list(UiScript().press(a.x, a.y).next().moveTo(a.x, a.y + 5).next().release(a.x, a.y + 5).next());
  EXPECT_EQ(app->command.selectedToolpathId, 11);
  EXPECT_EQ(app->toolpathList.pressedId, 0);
  EXPECT_FALSE(app->toolpathList.dragging);

  // Dragged over the third row, above its middle: the accent marker stands 1 px above it.
  const Vec2 c = middle(13);
  const test::UiPicture& pic = list(
      UiScript().press(a.x, a.y).next().moveTo(a.x, a.y + 10).next().moveTo(c.x, c.y - 3).next());
  EXPECT_TRUE(app->toolpathList.dragging);
  const UiRect third = rowOf(13);
  EXPECT_TRUE(pic.near(third.x + 100, third.y - 1, ctx.theme.accentColor, 8));
  EXPECT_FALSE(pic.near(third.x + 100, third.y - 8, ctx.theme.accentColor, 8));

  // Escape ends the drag and no later widget of that frame sees the key.
  list(UiScript().keyPress(keyEscape));
  EXPECT_FALSE(app->toolpathList.dragging);
  EXPECT_EQ(app->toolpathList.pressedId, 0);
  EXPECT_FALSE(escapeSeen);
  // Without a drag Escape stays for others.
  list(UiScript().keyPress(keyEscape));
  EXPECT_TRUE(escapeSeen);
}

TEST_F(ToolpathList, TheRowsAreThoseOfTheToolpathsListedNow) {
  useWindow(600, 400);
  list(UiScript().moveTo(590, 390).next());
  const UiRect third = rowOf(13);
  // The rows are kept from frame to frame; a deleted toolpath's row goes, the others move up.
  app->doc->toolpaths.erase(app->doc->toolpaths.begin());
  list(UiScript().next());
  EXPECT_EQ(app->toolpathList.rows.size(), 2u);
  EXPECT_EQ(app->toolpathList.rows.count(11), 0u);
  EXPECT_LT(rowOf(13).y, third.y);
  app->doc->toolpaths.push_back(listed(14, "Fourth"));
  list(UiScript().next());
  EXPECT_EQ(app->toolpathList.rows.size(), 3u);
  EXPECT_GT(rowOf(14).y, rowOf(13).y);
}

TEST_F(ToolpathList, WithoutReorderingAPressNeverStartsADrag) {
  useWindow(600, 400);
  list(UiScript().moveTo(590, 390).next(), false);
  const Vec2 a = middle(11), c = middle(13);
  list(UiScript().press(a.x, a.y).next().moveTo(a.x, a.y + 10).next().moveTo(c.x, c.y - 3).next(),
       false);
  EXPECT_FALSE(app->toolpathList.dragging);
  EXPECT_EQ(app->toolpathList.pressedId, 0);
  list(UiScript().release(c.x, c.y - 3).next(), false);
  EXPECT_EQ(app->doc->toolpaths[0]->id, 11);
}

TEST_F(ToolpathList, ADragMovesTheRowOnlyWhenDroppedPastTheRowBelow) {
  useWindow(600, 400);
  list(UiScript().moveTo(590, 390).next());
  auto ids = [&] {
    std::vector<std::int64_t> out;
    for (const ToolpathPtr& tp : app->doc->toolpaths) out.push_back(tp->id);
    return out;
  };
  auto drag = [&](Vec2 from, Vec2 to) {
    list(UiScript()
             .press(from.x, from.y)
             .next()
             .moveTo(from.x, from.y + 7)
             .next()
             .moveTo(to.x, to.y)
             .next()
             .release(to.x, to.y)
             .next());
  };
  // Onto the middle of the row below: it would land where it is.
  drag(middle(11), middle(12));
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{11, 12, 13}));
  EXPECT_FALSE(app->toolpathList.dragging);
  // Over the third row's upper half: the first goes in front of it.
  const Vec2 third = middle(13);
  drag(middle(11), {third.x, third.y - 4});
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{12, 11, 13}));
  EXPECT_TRUE(app->doc->changed);
  // Below every row: to the end.
  const UiRect last = rowOf(13);
  drag(middle(12), {last.x + 200, last.y + last.h + 20});
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{11, 13, 12}));
  EXPECT_EQ(app->toolpathList.pressedId, 0);
}

TEST_F(ToolpathList, ADoubleClickOpensTheToolpathsFormInThePanel) {
  useWindow(600, 400);
  ToolpathPtr& second = app->doc->toolpaths[1];
  ToolpathParams form = startingToolpathParams();
  form.name = "Second";
  form.pocket.cutDepth = 4.5;
  const std::vector<ToolpathPtr> one = {second};
  writeToolpathParams(*app, one, fmPocket, form);
  app->toolpathForm.pocket.cutDepth = 1;
  list(UiScript().moveTo(590, 390).next());
  const Vec2 b = middle(12);
  list(UiScript().doubleClick(b.x, b.y).next());
  EXPECT_EQ(app->command.selectedToolpathId, 12);
  EXPECT_EQ(app->dock.activeFeature, static_cast<FeatureKey>(fmPocket));
  EXPECT_EQ(app->toolpathForm.pocket.cutDepth, 4.5);
  // A toolpath without a stored form opens nothing.
  app->dock.activeFeature = fkNone;
  const Vec2 c = middle(13);
  list(UiScript().doubleClick(c.x, c.y).next());
  EXPECT_EQ(app->command.selectedToolpathId, 13);
  EXPECT_EQ(app->dock.activeFeature, fkNone);
}

TEST_F(ToolpathList, TheColourRowShowsTheColourAndAutomaticOnlyForAChosenOne) {
  useWindow(600, 400);
  ToolpathPtr& tp = app->doc->toolpaths[1];
  tp->color = kToolpathSwatches[1];
  auto row = [&] {
    return frames(UiScript().moveTo(590, 390).next(2), [&] {
      beginArea(*app->ui, UiRect{10, 10, 400, 100});
      toolpathColourRow(*app, *tp);
      endArea(*app->ui);
    });
  };
  const test::UiPicture& pic = row();
  const UiRect automatic = rectOf("Automatic");
  ASSERT_GT(automatic.w, 0);
  // The swatch shows the palette's second colour.
  EXPECT_GT(pic.count(rgba(0.95, 0.45, 0.15, 1), UiRect{10, 10, 400, 100}, 6), 200);
  // Clicking the disabled "Automatic" does nothing.
  tp->color = {0.1f, 0.1f, 0.1f};
  frames(UiScript().click(automatic.x + automatic.w / 2, automatic.y + automatic.h / 2).next(),
         [&] {
           beginArea(*app->ui, UiRect{10, 10, 400, 100});
           toolpathColourRow(*app, *tp);
           endArea(*app->ui);
         });
  EXPECT_EQ(tp->color, (std::array<float, 3>{0.1f, 0.1f, 0.1f}));
}

// The centre of the pixels of colour c; none when no pixel has it.
std::optional<Vec2> centreOf(const test::UiPicture& pic, Color c) {
  double sx = 0, sy = 0, n = 0;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (pic.near(x + 0.5, y + 0.5, c, 3)) {
        sx += x + 0.5;
        sy += y + 0.5;
        n += 1;
      }
  if (n == 0) return std::nullopt;
  return Vec2{sx / n, sy / n};
}

TEST_F(ToolpathList, ASwatchClickChoosesTheColourAndAutomaticGivesThePalettesBack) {
  useWindow(600, 400);
  ToolpathPtr& tp = app->doc->toolpaths[1];  // index 1: the palette's second colour
  tp->color = kToolpathSwatches[1];
  tp->colorSet = false;
  auto row = [&](const UiScript& script) -> const test::UiPicture& {
    return frames(script, [&] {
      beginArea(*app->ui, UiRect{10, 10, 400, 100});
      toolpathColourRow(*app, *tp);
      endArea(*app->ui);
    });
  };
  const std::optional<Vec2> swatch =
      centreOf(row(UiScript().moveTo(590, 390).next()), rgba(0.95, 0.45, 0.15, 1));
  ASSERT_TRUE(swatch);
  const test::UiPicture& open = row(UiScript().click(swatch->x, swatch->y).next(2));
  // The thirteenth swatch, a lime green nothing else on screen has.
  const std::array<float, 3> lime = kToolpathSwatches[12];
  const std::optional<Vec2> at = centreOf(open, rgba(lime[0], lime[1], lime[2], 1));
  ASSERT_TRUE(at);
  row(UiScript().click(at->x, at->y).next());
  EXPECT_EQ(tp->color, lime);
  EXPECT_TRUE(tp->colorSet);
  row(UiScript().keyPress(keyEscape).next(2));
  const UiRect automatic = rectOf("Automatic");
  row(UiScript().click(automatic.x + automatic.w / 2, automatic.y + automatic.h / 2).next());
  EXPECT_EQ(tp->color, kToolpathSwatches[1]);
  EXPECT_FALSE(tp->colorSet);
}

TEST(CalculationBar, TheCaptionEndsInTheWholePercentage) {
  EXPECT_EQ(calculationBarText("Calculating 4 of 10: Pocket 1", 0.34),
            "Calculating 4 of 10: Pocket 1  34%");
  EXPECT_EQ(calculationBarText("Cancelling", 0), "Cancelling  0%");
  EXPECT_EQ(calculationBarText("Calculating Profile", 0.996), "Calculating Profile  100%");
}

}  // namespace
}  // namespace torlen
