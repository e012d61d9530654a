// The Component Properties panel, its depth diagram and the Component Tree on real frames, over
// reliefs built here: the warnings at their tolerances, the reorder buttons' ends, the choice of
// the assembly view, the edit buffers' key, renaming on Enter, the band pixels, and the tree's
// rows, folding, sheets, selection, delete request and drag record.
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "document/units.h"
#include "panels/components/components.h"
#include "panels/panels_fixture.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"

namespace torlen {
namespace {

using test::UiScript;

constexpr UiRect kPropertiesArea{10, 10, 340, 1060};

class ComponentPanel : public test::PanelTest {
 protected:
  void SetUp() override {
    app = test::commandApp(300, 200, rsLow);
    useWindow(600, 1080);
    syncRelief(*app);
  }
  // A paragraph or label of the last frame.
  bool drawnText(const std::string& text) const { return rectOf(text).w > 0; }
  ComponentRef leaf(std::int64_t cx, std::int64_t cy, std::int64_t w = 4, std::int64_t h = 3) {
    return test::commandLeaf(*app->relief, cx, cy, w, h);
  }
  void panel(const ComponentRef& c, const UiScript& script = UiScript()) {
    frames(script, [&] {
      beginArea(*app->ui, kPropertiesArea);
      componentPropertiesPanel(*app, *c);
      endArea(*app->ui);
    });
  }
  void clickOn(const ComponentRef& c, const std::string& text) {
    const UiRect r = rectOf(text);
    ASSERT_GT(r.w, 0) << text;
    panel(c, UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  // Opens the drop-down of the row and picks the item of the index.
  // With lastFrame, the pick's frame is the last one drawn.
  void pick(const ComponentRef& c, const std::string& row, int item, bool lastFrame = false) {
    panel(c);
    const UiRect r = rectOf(row);
    ASSERT_GT(r.w, 0) << row;
    const double fieldX = kPropertiesArea.x + 200;
    panel(c, UiScript().click(fieldX, r.y + 12).next());
    const double itemY = r.y + 24 + 2 + 4 + 22 * item + 11;
    UiScript script;
    script.click(fieldX, itemY);
    if (!lastFrame) script.next();
    panel(c, script);
  }
  // The rows of the last frame, with a delete request made in any frame.
  ComponentTreeContext tree(const UiScript& script = UiScript()) {
    ComponentTreeContext result;
    std::int64_t request = 0;
    frames(script, [&] {
      beginArea(*app->ui, kPropertiesArea);
      result = {app.get(), app->ui.get(), 0, {}, {}};
      componentTree(app->relief->components, 0, 0, result);
      if (result.deleteRequest != 0) request = result.deleteRequest;
      endArea(*app->ui);
    });
    result.deleteRequest = request;
    return result;
  }
  std::vector<std::int64_t> order() const {
    std::vector<std::int64_t> ids;
    for (const ComponentRef& c : app->relief->components) ids.push_back(c->id);
    return ids;
  }
};

const char* const kHeightWarning =
    "Part extends outside the stock. Red regions cannot be machined from this blank.";
const char* const kFootprintWarning =
    "The footprint extends beyond the stock. Move or resize this part.";

TEST_F(ComponentPanel, WarningsComeOnlyPastTheirTolerances) {
  const ComponentRef c = leaf(10, 10);
  struct Case {
    double gap;
    bool warned;
  };
  for (const Case k : {Case{0, false}, Case{-0.01, false}, Case{-0.03, true}}) {
    c->topGap = k.gap;
    panel(c);
    EXPECT_EQ(drawnText(kHeightWarning), k.warned) << k.gap;
    EXPECT_EQ(shown("Fit Model to Material"), k.warned) << k.gap;
  }
  // Reaching below the back face warns too.
  c->topGap = app->doc->job.thickness - 0.5;
  panel(c);
  EXPECT_TRUE(drawnText(kHeightWarning));
  c->topGap = 0;
  // One cell over the stock's edge is within the tolerance; two are not.
  for (const auto& [cells, warned] : {std::pair{0, false}, std::pair{1, false}, {2, true}}) {
    shiftComponent(*c, -c->cellX - cells, 0);
    panel(c);
    EXPECT_EQ(drawnText(kFootprintWarning), warned) << cells;
  }
  // A plain one-sided component shows no notice line.
  EXPECT_FALSE(shown("This side only"));
  EXPECT_FALSE(
      drawnText("Inside a group. Select the group to place the complete assembly in stock."));
}

TEST_F(ComponentPanel, ReorderButtonsStopAtTheEndsAndInsideAGroup) {
  const ComponentRef a = leaf(1, 1), b = leaf(10, 1), d = leaf(20, 1);
  const std::vector<std::int64_t> start = order();
  panel(a);
  clickOn(a, "Move up");
  EXPECT_EQ(order(), start);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
  panel(d);
  clickOn(d, "Move down");
  EXPECT_EQ(order(), start);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
  panel(a);
  clickOn(a, "Move down");
  EXPECT_EQ(order(), (std::vector<std::int64_t>{b->id, a->id, d->id}));
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Reorder components");
  // A grouped component has no top-level place: neither button moves it.
  const ComponentRef g = groupComponents(*app->relief, {b->id, a->id}, "Group");
  ASSERT_TRUE(g);
  const std::vector<ComponentRef> members = g->children;
  panel(a);
  EXPECT_TRUE(
      drawnText("Inside a group. Select the group to place the complete assembly in stock."));
  clickOn(a, "Move up");
  clickOn(a, "Move down");
  EXPECT_EQ(g->children, members);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
}

TEST_F(ComponentPanel, TheActiveOneOfSeveralShowsTheAssemblyView) {
  const ComponentRef a = leaf(1, 1), b = leaf(10, 1), d = leaf(20, 1);
  app->componentSelection.ids = {a->id, b->id, d->id};
  app->componentSelection.primary = b->id;
  panel(b);
  EXPECT_TRUE(shown("3 components selected"));
  EXPECT_FALSE(shown("Name"));
  panel(a);
  EXPECT_FALSE(shown("3 components selected"));
  EXPECT_TRUE(shown("Name"));
  // The size line follows a change of the selection's components.
  const auto sizeLine = [&] {
    const ComponentSize3D size = selectionSize3D(*app);
    const auto mm = [&](double v) { return formatLength(app->doc->job, v, 2); };
    return mm(size.width) + " x " + mm(size.depth) + " x " + mm(size.height);
  };
  panel(b);
  const std::string before = sizeLine();
  EXPECT_TRUE(shown(before)) << before;
  shiftComponent(*d, 10, 0);
  markReliefChanged(*app);
  refreshRelief(*app->relief);
  panel(b);
  EXPECT_NE(sizeLine(), before);
  EXPECT_TRUE(shown(sizeLine())) << sizeLine();
}

TEST_F(ComponentPanel, TypedSizesLastUntilTheBoxOrTheReliefChanges) {
  const ComponentRef c = leaf(4, 4);
  panel(c);
  const double width = app->componentEdits.sizeX;
  EXPECT_NEAR(width, 4 * app->relief->cell, 1e-9);
  app->componentEdits.sizeX = 77;
  panel(c);
  EXPECT_EQ(app->componentEdits.sizeX, 77);
  ++app->relief->generation;
  panel(c);
  EXPECT_NEAR(app->componentEdits.sizeX, width, 1e-9);
  app->componentEdits.sizeX = 77;
  shiftComponent(*c, 1, 0);
  panel(c);
  EXPECT_NEAR(app->componentEdits.sizeX, width, 1e-9);
}

TEST_F(ComponentPanel, TheNameIsRenamedOnceWhenTheEditEnds) {
  const ComponentRef c = leaf(4, 4);
  c->name = "Leaf";
  panel(c);
  const UiRect name = rectOf("Name");
  ASSERT_GT(name.w, 0);
  // The field lies right of the label column (at most 138 px) on the same row.
  const double x = kPropertiesArea.x + 200, y = name.y + name.h / 2;
  panel(c, UiScript().click(x, y).next().keyPress(keyEnd).next().type("Oak").next(2));
  EXPECT_EQ(c->name, "Leaf");
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
  panel(c, UiScript().keyPress(keyEnter).next(2));
  EXPECT_EQ(c->name, "LeafOak");
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
}

TEST_F(ComponentPanel, CombineAndLayerChangesAreOneUndoStepEach) {
  const ComponentRef c = leaf(4, 4);
  const LayerPtr second = addLayer(*app->doc, "Layer 2");
  pick(c, "Combine", 1);
  EXPECT_EQ(c->mode, cmSubtract);
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Combine mode");
  // Choosing the mode it has records nothing.
  pick(c, "Combine", 1);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  pick(c, "Layer", 1);
  EXPECT_EQ(c->layerId, second->id);
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 2u);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Component layer");
  undoCommand(*app);
  undoCommand(*app);
  const ComponentRef back = findComponent(*app->relief, c->id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->mode, cmAdd);
  EXPECT_NE(back->layerId, second->id);
}

TEST_F(ComponentPanel, AnEditTheReliefCannotComposeIsTakenBackWhole) {
  const ComponentRef a = leaf(1, 1), b = leaf(8, 1);
  ASSERT_TRUE(groupComponents(*app->relief, {a->id, b->id}, "Group"));
  panel(a);
  // A member beyond the grid limits of its group, found when the relief is next composed: the
  // edit's composing refuses it (later frames would meet it too, as the frame's error).
  b->cellX = kMaxGridSide + 10;
  pick(a, "Combine", 1, true);
  EXPECT_EQ(app->statusMessage.rfind("Component failed: height grid too large", 0), 0u)
      << app->statusMessage;
  const ComponentRef back = findComponent(*app->relief, a->id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->mode, cmAdd);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
}

TEST_F(ComponentPanel, TheDepthDiagramPutsEachBandWhereItsDepthMaps) {
  const ComponentRef c = leaf(4, 4);
  c->topGap = -2;  // the part stands 2 mm above the face
  const UiRect rect{20, 40, 200, 106};
  const test::UiPicture& picture = frames(UiScript(), [&] {
    beginArea(*app->ui, kPropertiesArea);
    componentDepthDiagram(*app, *c, rect);
    endArea(*app->ui);
  });
  EXPECT_TRUE(shown("This face"));
  EXPECT_TRUE(shown("Back face"));
  const double t = app->doc->job.thickness, g = -2;
  const double start = g, span = t - start;
  const auto y = [&](double d) { return rect.y + 14 + (d - start) / span * (rect.h - 28); };
  const double barW = rect.w - 96, bandX = rect.x + 82 + 0.18 * barW + 0.32 * barW;
  const Theme& theme = app->ui->theme;
  EXPECT_TRUE(picture.near(bandX, y(-1), theme.dangerColor, 8));
  EXPECT_TRUE(picture.near(bandX, y(0.5), theme.accentColor, 8));
  // Below the part only the stock's tint shows.
  EXPECT_FALSE(picture.near(bandX, y(t - 1), theme.accentColor, 8));
}

TEST_F(ComponentPanel, TreeRowsFoldListBySheetAndStandTwoPixelsApart) {
  const ComponentRef a = leaf(1, 1), b = leaf(10, 1), d = leaf(20, 1), e = leaf(30, 1);
  const ComponentRef g = groupComponents(*app->relief, {a->id, b->id}, "Group");
  ASSERT_TRUE(g);
  g->expanded = false;
  e->sheet = 2;  // another sheet than the active first one
  d->sheet = 0;
  ComponentTreeContext t = tree();
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].component, g->id);
  EXPECT_EQ(t.rows[1].component, d->id);
  EXPECT_TRUE(shown("Unfold"));
  for (const bool dark : {false, true}) {
    useWindow(600, 1080, 1, dark);
    t = tree();
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_NEAR(t.rows[1].rect.y - (t.rows[0].rect.y + t.rows[0].rect.h), 2, 1e-9) << dark;
  }
  // The chevron sits in the second column, left of the name.
  const UiRect first = t.rows[0].rect;
  t = tree(UiScript().click(first.x - 9, first.y + first.h / 2).next());
  t = tree();
  ASSERT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.rows[1].depth, 1);
  EXPECT_EQ(t.rows[1].parent, g->id);
  EXPECT_TRUE(shown("Fold"));
  app->doc->activeSheet = 1;
  t = tree();
  EXPECT_EQ(t.rows.back().component, e->id);
}

TEST_F(ComponentPanel, TreeRowsOutOfSightKeepTheirPlacesWithoutWidgets) {
  for (int i = 0; i < 6; ++i) leaf(i * 5, 1)->name = "Part " + std::to_string(i);
  const ComponentTreeContext open = tree();
  ASSERT_EQ(open.rows.size(), 6u);
  EXPECT_TRUE(drawnText("list:Part 5"));
  // Only the first two rows are in sight.
  ComponentTreeContext clipped;
  frames(UiScript(), [&] {
    beginArea(*app->ui, kPropertiesArea);
    pushClip(*app->ui->renderer, UiRect{0, 0, 600, kPropertiesArea.y + 40});
    clipped = {app.get(), app->ui.get(), 0, {}, {}};
    componentTree(app->relief->components, 0, 0, clipped);
    popClip(*app->ui->renderer);
    endArea(*app->ui);
  });
  ASSERT_EQ(clipped.rows.size(), open.rows.size());
  for (std::size_t i = 0; i < open.rows.size(); ++i) {
    EXPECT_EQ(clipped.rows[i].component, open.rows[i].component);
    EXPECT_EQ(clipped.rows[i].rect.x, open.rows[i].rect.x) << i;
    EXPECT_EQ(clipped.rows[i].rect.y, open.rows[i].rect.y) << i;
    EXPECT_EQ(clipped.rows[i].rect.w, open.rows[i].rect.w) << i;
  }
  EXPECT_TRUE(drawnText("list:Part 0"));
  EXPECT_FALSE(drawnText("list:Part 5"));
}

TEST_F(ComponentPanel, TreeClicksSelectRequestDeletesAndFillTheDragRecordOnce) {
  const ComponentRef a = leaf(1, 1), b = leaf(10, 1), d = leaf(20, 1);
  const ComponentRef g = groupComponents(*app->relief, {a->id, b->id}, "Group");
  ASSERT_TRUE(g);
  g->expanded = false;
  ComponentTreeContext t = tree();
  ASSERT_EQ(t.rows.size(), 2u);
  const UiRect groupRow = t.rows[0].rect, leafRow = t.rows[1].rect;
  const auto mid = [](const UiRect& r) { return Vec2{r.x + r.w / 2, r.y + r.h / 2}; };
  tree(UiScript().click(mid(leafRow).x, mid(leafRow).y).next());
  EXPECT_EQ(app->componentSelection.ids, std::vector<std::int64_t>{d->id});
  app->interactiveTools.addToSelectionToggle = 1;
  tree(UiScript().click(mid(groupRow).x, mid(groupRow).y).next());
  EXPECT_EQ(app->componentSelection.ids, (std::vector<std::int64_t>{d->id, g->id}));
  app->interactiveTools.addToSelectionToggle = 0;
  app->sidePages.treeDrag = {};
  tree(UiScript().click(mid(leafRow).x, mid(leafRow).y).next());
  EXPECT_EQ(app->componentSelection.ids, std::vector<std::int64_t>{d->id});
  // A held press fills the record with the first row pressed and never replaces it.
  app->sidePages.treeDrag = {};
  tree(UiScript()
           .press(mid(groupRow).x, mid(groupRow).y)
           .next(3)
           .moveTo(mid(leafRow).x, mid(leafRow).y)
           .next(2));
  EXPECT_EQ(app->sidePages.treeDrag.componentId, g->id);
  EXPECT_FALSE(app->sidePages.treeDrag.dragging);
  tree(UiScript().release(mid(leafRow).x, mid(leafRow).y).next());
  app->sidePages.treeDrag = {};
  // The delete button is the row's last column.
  t = tree(UiScript().click(kPropertiesArea.x + kPropertiesArea.w - 11, mid(groupRow).y).next());
  EXPECT_EQ(t.deleteRequest, g->id);
  EXPECT_TRUE(findComponent(*app->relief, g->id));
  EXPECT_EQ(g->children.size(), 2u);
}

TEST_F(ComponentPanel, TheVisibilityTickIsOneUndoStep) {
  const ComponentRef a = leaf(1, 1);
  ComponentTreeContext t = tree();
  ASSERT_EQ(t.rows.size(), 1u);
  const UiRect r = t.rows[0].rect;
  tree(UiScript().click(kPropertiesArea.x + 8, r.y + r.h / 2).next());
  EXPECT_FALSE(a->visible);
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Component visibility");
}

}  // namespace
}  // namespace torlen
