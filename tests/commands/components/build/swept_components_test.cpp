// Oracle: the relief builders called directly with the same inputs, on a copy of the relief as
// the command found it; and the project as a save writes it, before and after a command.
#include <gtest/gtest.h>

#include <functional>

#include "commands/components/build/build.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// An app with the undo table's project in it, plus helpers that add vectors and pick them. The ids
// member is declared before app because undoTableApp fills it while app is being initialised, and
// members are initialised in order of declaration.
struct Scene {
  test::UndoFixtureIds ids;
  AppStateRef app = test::undoTableApp(ids);

  // Returns the id and not the object, since the picks store ids. The id is read after addObject
  // has taken the object in.
  std::int64_t addPath(std::vector<Vec2> points, bool closed, std::string name = {}) {
    DocObjectPtr object = test::undoTablePath(std::move(points), closed);
    object->name = std::move(name);
    addObject(*app->doc, object);
    return object->id;
  }
  // Rails along the length of the job with an arch between them.
  void pickSweep() {
    // Both rails run from x = 4 to 40, at y = 6 and y = 16, so the sweep has a span of 10 to
    // cover. The arch is 4 wide and 3 high and is drawn apart from the rails' own size.
    SweepPicks& p = app->sweepPicks;
    p.rail1 = addPath({{4, 6}, {40, 6}}, false);
    p.rail2 = addPath({{4, 16}, {40, 16}}, false);
    p.crossSections = {addPath({{0, 0}, {2, 3}, {4, 0}}, false)};
  }
  void pickExtrude(int curves) {
    SweepPicks& p = app->sweepPicks;
    p.crossSection = addPath({{0, 0}, {1, 2}, {2, 0}}, false);
    p.driveCurves.clear();
    for (int i = 0; i < curves; ++i)
      p.driveCurves.push_back(addPath({{5, 4.0 + 6 * i}, {30, 4.0 + 6 * i}}, false));
  }
  // The project as saved text. Comparing two of these covers the whole saved state at once, where
  // single field checks could miss a change.
  std::string saved() { return test::undoTableJson(*app).dump(); }
  // Returns a copy of the path, so a builder's input doesn't depend on the object afterwards. The
  // id must belong to an object in the document, as the result of the lookup is used unchecked.
  Path path(std::int64_t id) { return objectById(*app->doc, id)->path; }
};

// Compares cell values exactly, without a tolerance: the command and the direct builder call are
// given the same inputs and must agree to the last bit. Ids are left out of the comparison.
void expectSameComponent(const Component& got, const Component& want) {
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.cellX, want.cellX);
  EXPECT_EQ(got.cellY, want.cellY);
  EXPECT_EQ(got.mask, want.mask);
  // An ASSERT ends this helper before the fields are read through null pointers, but it doesn't
  // stop the test that called it.
  ASSERT_TRUE(got.field && want.field);
  EXPECT_EQ(got.field->w, want.field->w);
  EXPECT_EQ(got.field->h, want.field->h);
  EXPECT_EQ(got.field->data, want.field->data);
}

TEST(SweptComponents, SweepMatchesTheBuilder) {
  Scene s;
  s.pickSweep();
  // Copied before the command runs, so the direct build starts from the same relief the command
  // will find.
  Relief reference = *s.app->relief;
  const SweepPicks& p = s.app->sweepPicks;
  const std::vector<Path> sections = {s.path(p.crossSections[0])};
  // Built first because the expected name uses the next id, which the command moves on. With a
  // next id of 9 the name would be Sweep 9.
  const ComponentRef want =
      newSweepComponent(reference, s.path(p.rail1), s.path(p.rail2), sections, p.sweep,
                        "Sweep " + std::to_string(s.app->relief->nextId));
  ASSERT_TRUE(twoRailSweep(*s.app));
  // The command leaves its new component as the primary selection, and that is how the test finds
  // it.
  const ComponentRef got = findComponent(*s.app->relief, s.app->componentSelection.primary);
  ASSERT_TRUE(got);
  expectSameComponent(*got, *want);
  EXPECT_EQ(s.app->statusMessage, "Created component " + want->name);
  EXPECT_EQ(s.app->reliefUndo.modelUndo.back().label, "Two rail sweep");
}

TEST(SweptComponents, ExtrusionsAlongThreeCurvesShareOneStep) {
  Scene s;
  s.pickExtrude(3);
  Relief reference = *s.app->relief;
  // Remembered before the command: the three results take this id and the two after it, in the
  // order of the drive curves.
  const std::int64_t first = s.app->relief->nextId;
  const std::size_t steps = s.app->reliefUndo.modelUndo.size();
  ASSERT_TRUE(extrude(*s.app));
  // Three components but one step, so a single Undo takes the whole extrusion back.
  EXPECT_EQ(s.app->reliefUndo.modelUndo.size(), steps + 1);
  EXPECT_EQ(s.app->statusMessage, "Created 3 extrusion component(s)");
  const SweepPicks& p = s.app->sweepPicks;
  for (int i = 0; i < 3; ++i) {
    const ComponentRef got = findComponent(*s.app->relief, first + i);
    ASSERT_TRUE(got) << i;
    const ComponentRef want = newExtrudeComponent(
        reference, s.path(p.driveCurves[static_cast<std::size_t>(i)]), s.path(p.crossSection),
        p.extrude, "Extrude " + std::to_string(first + i));
    expectSameComponent(*got, *want);
  }
  // The last component made ends up as the primary one.
  EXPECT_EQ(s.app->componentSelection.primary, first + 2);
}

TEST(SweptComponents, RopeMatchesTheBuilderAndHidesItsLink) {
  Scene s;
  SweepPicks& p = s.app->sweepPicks;
  p.driveCurves = {s.addPath({{5, 8}, {35, 12}}, false)};
  p.rope = ropeDefaults();
  p.rope.width = 3;
  p.rope.height = 1.5;
  p.rope.link = rlTwistedStrands;
  // A component already in the project serves as the link. It gets a name of its own so that the
  // status line can be checked for it.
  const ComponentRef link = findComponent(*s.app->relief, s.ids.masked);
  link->name = "Bead";
  s.app->componentSelection.primary = link->id;
  // Takes the link from the primary component selection, so the selection has to be set first.
  pickLinkComponent(*s.app);
  EXPECT_EQ(linkComponent(*s.app), link);
  Relief reference = *s.app->relief;
  const std::vector<Path> drives = {s.path(p.driveCurves[0])};
  // Must come before the command, which hides the link: the direct build should see the link in
  // the state the command finds it. The link goes to the builder although the style set above is
  // twisted strands.
  const ComponentRef want = makeRopeComponent(reference, drives, p.rope, link.get(),
                                              "Rope " + std::to_string(s.app->relief->nextId));
  ASSERT_TRUE(rope(*s.app));
  EXPECT_EQ(s.app->statusMessage, "Created component " + want->name + " (link Bead hidden)");
  EXPECT_FALSE(link->visible);
  expectSameComponent(*findComponent(*s.app->relief, s.app->componentSelection.primary), *want);

  // Without a link a Component rope is refused.
  p.linkComponent = 0;
  p.rope.link = rlComponent;
  EXPECT_FALSE(rope(*s.app));
  EXPECT_EQ(s.app->statusMessage, "Pick the link component");
}

TEST(SweptComponents, ComponentFromImageMatchesTheBuilder) {
  Scene s;
  const DocObjectPtr image = objectById(*s.app->doc, s.ids.bitmap);
  image->name = "Photo";
  const std::int64_t only[] = {image->id};
  selectByIds(*s.app->doc, only);
  ImageComponentOptions settings;
  settings.height = 2;
  settings.invert = true;
  // As in the sweep test, the copy and the expected component come before the command changes the
  // relief.
  Relief reference = *s.app->relief;
  const ComponentRef want = newImageComponent(reference, image->bitmap.get(), image->origin,
                                              image->size, settings, image->name);
  ASSERT_TRUE(componentFromImage(*s.app, settings));
  expectSameComponent(*findComponent(*s.app->relief, s.app->componentSelection.primary), *want);
  EXPECT_EQ(s.app->statusMessage, "Created component " + want->name);
  EXPECT_EQ(s.app->reliefUndo.modelUndo.back().label, "Component from image");
}

TEST(SweptComponents, AnEmptyRopeAddsNothing) {
  Scene s;
  SweepPicks& p = s.app->sweepPicks;
  p.driveCurves = {s.addPath({{5, 8}, {35, 12}}, false)};
  p.rope = ropeDefaults();
  // So small a width and height leave the rope without any content, although its drive curve is a
  // good one.
  p.rope.width = 1e-4;
  p.rope.height = 1e-4;
  // Saved after the drive curve was added, so that the new vector doesn't count as a difference.
  const std::string before = s.saved();
  const std::size_t steps = s.app->reliefUndo.modelUndo.size();
  EXPECT_FALSE(rope(*s.app));
  EXPECT_EQ(s.app->statusMessage, "The rope came out empty: check the width and the link");
  EXPECT_EQ(test::undoTableDiff(s.saved(), before), "");
  EXPECT_EQ(s.app->reliefUndo.modelUndo.size(), steps);
}

TEST(SweptComponents, ChecksBeforeBuilding) {
  Scene s;
  // The steps below go from nothing picked towards complete picks, so each refusal shows which
  // check comes next. Nothing is built on the way.
  EXPECT_FALSE(twoRailSweep(*s.app));
  EXPECT_EQ(s.app->statusMessage, "Pick both rails first");
  s.pickSweep();
  SweepPicks& p = s.app->sweepPicks;
  // Kept because the list is cleared next; its arch is used again later as the section for
  // extruding.
  const std::vector<std::int64_t> sections = p.crossSections;
  p.crossSections.clear();
  EXPECT_FALSE(twoRailSweep(*s.app));
  EXPECT_EQ(s.app->statusMessage, "Pick a cross section");
  // Two reasons: only the first shows.
  p.crossSections = {s.addPath({{0, 0}, {5, 0}}, false, "Flat"),
                     s.addPath({{2, 0}, {2, 5}, {2, 0}}, false, "Spike")};
  EXPECT_FALSE(twoRailSweep(*s.app));
  EXPECT_EQ(s.app->statusMessage, checkCrossSection(*s.app, p.crossSections[0]));
  // The cross sections picked for the sweep don't count here: extruding looks at crossSection,
  // which is still 0.
  EXPECT_FALSE(extrude(*s.app));
  EXPECT_EQ(s.app->statusMessage, "Pick a cross section");
  p.crossSection = sections[0];
  EXPECT_FALSE(extrude(*s.app));
  EXPECT_EQ(s.app->statusMessage, "Pick one or more drive curves");
  // Rope and extrude share the driveCurves list, so the same empty list stops both.
  EXPECT_FALSE(rope(*s.app));
  EXPECT_EQ(s.app->statusMessage, "Pick one or more drive curves");
  deselectAll(*s.app->doc);
  EXPECT_FALSE(componentFromImage(*s.app, {}));
  EXPECT_EQ(s.app->statusMessage, "Select an image first");
  s.app->componentSelection.primary = 0;
  pickLinkComponent(*s.app);
  EXPECT_EQ(s.app->statusMessage, "Select a component first");
}

// Does the work of Scene::addPath for the undo rows, whose functions are given an AppState and no
// Scene.
std::int64_t addOpenPath(AppState& app, std::vector<Vec2> points) {
  DocObjectPtr object = test::undoTablePath(std::move(points), false);
  addObject(*app.doc, object);
  return object->id;
}

// Searches by kind, so it needs no fixture ids. Selecting by ids replaces the selection, so if
// there were several images the last would stay selected.
void selectImage(AppState& app) {
  for (const DocObjectPtr& object : app.doc->objects) {
    if (object->kind != okBitmap) continue;
    const std::int64_t only[] = {object->id};
    selectByIds(*app.doc, only);
  }
}

// A grid past the limits fails the build part way: the project and both histories stay as they
// were, and the status line names the command.
TEST(SweptComponents, ABuildThatFailsPutsEverythingBack) {
  struct Case {
    const char* verb;
    std::function<void(Scene&)> setUp;
    std::function<bool(AppState&)> run;
  };
  const Case cases[] = {
      {"Extrude failed: ",
       [](Scene& s) {
         s.pickExtrude(2);
         // The first two curves fit and the third runs to x = 4,000,000, so the failure comes with
         // other extrusions already under way. Those must not be left in the relief.
         s.app->sweepPicks.driveCurves.push_back(s.addPath({{5, 20}, {4e6, 20}}, false));
       },
       extrude},
      {"Two rail sweep failed: ",
       [](Scene& s) {
         s.pickSweep();
         SweepPicks& p = s.app->sweepPicks;
         // Replaces the rails from pickSweep with ones of enormous length and keeps its arch, so
         // the picks pass the checks and the failure comes from the build.
         p.rail1 = s.addPath({{4, 6}, {4e6, 6}}, false);
         p.rail2 = s.addPath({{4, 16}, {4e6, 16}}, false);
       },
       twoRailSweep},
      {"Rope failed: ",
       [](Scene& s) {
         s.app->sweepPicks.rope = ropeDefaults();
         s.app->sweepPicks.driveCurves = {s.addPath({{5, 8}, {4e6, 12}}, false)};
       },
       rope},
      {"Component from image failed: ",
       [](Scene& s) {
         // Only the size in the drawing grows, not the bitmap: the grid needed follows from the
         // area the image covers.
         objectById(*s.app->doc, s.ids.bitmap)->size = {4e6, 4e6};
         selectImage(*s.app);
       },
       [](AppState& app) { return componentFromImage(app, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb);
    Scene s;
    c.setUp(s);
    // A redo step is put in place so that the test can tell whether a failed build left it alone.
    s.app->reliefUndo.modelRedo.push_back(snapshotRelief(*s.app->relief, "Earlier", 1));
    const std::string before = s.saved();
    const std::size_t steps = s.app->reliefUndo.modelUndo.size();
    const std::int64_t nextId = s.app->relief->nextId;
    EXPECT_FALSE(c.run(*s.app));
    // rfind with position 0 can match only at the start, so a result of 0 means the status line
    // begins with this text. What follows it is free to vary.
    EXPECT_EQ(s.app->statusMessage.rfind(c.verb, 0), 0u) << s.app->statusMessage;
    EXPECT_EQ(test::undoTableDiff(s.saved(), before), "");
    // Ids taken during the failed build are given back too, so the next component gets the name it
    // would have had without the failure.
    EXPECT_EQ(s.app->relief->nextId, nextId);
    EXPECT_EQ(s.app->reliefUndo.modelUndo.size(), steps);
    ASSERT_EQ(s.app->reliefUndo.modelRedo.size(), 1u);
    EXPECT_EQ(s.app->reliefUndo.modelRedo.back().label, "Earlier");
  }
}

TEST(SweptComponents, EachBuildIsOneStepThatUndoesByteForByte) {
  // Each row gives a name, a preparation, the command, and a last true where the command should
  // record nothing. The vectors are added in the preparation, so they are not part of the step
  // being undone.
  const std::vector<test::UndoRow> rows = {
      {"two rail sweep",
       [](AppState& app) {
         SweepPicks& p = app.sweepPicks;
         p.rail1 = addOpenPath(app, {{4, 6}, {40, 6}});
         p.rail2 = addOpenPath(app, {{4, 16}, {40, 16}});
         p.crossSections = {addOpenPath(app, {{0, 0}, {2, 3}, {4, 0}})};
       },
       twoRailSweep},
      {"extrude along three curves",
       [](AppState& app) {
         SweepPicks& p = app.sweepPicks;
         p.crossSection = addOpenPath(app, {{0, 0}, {1, 2}, {2, 0}});
         for (int i = 0; i < 3; ++i)
           p.driveCurves.push_back(addOpenPath(app, {{5, 4.0 + 6 * i}, {30, 4.0 + 6 * i}}));
       },
       extrude},
      {"rope with a link component",
       [](AppState& app) {
         SweepPicks& p = app.sweepPicks;
         p.driveCurves = {addOpenPath(app, {{5, 8}, {35, 12}})};
         p.rope = ropeDefaults();
         p.rope.width = 3;
         p.rope.height = 1.5;
         p.rope.link = rlComponent;
         p.rope.linkSpacing = 4;
         // Takes the last component in the list as the link, which spares the row from knowing its
         // id.
         p.linkComponent = app.relief->components.back()->id;
       },
       rope},
      {"component from image", selectImage,
       [](AppState& app) { return componentFromImage(app, {}); }},
      {"rope that comes out empty",
       [](AppState& app) {
         SweepPicks& p = app.sweepPicks;
         p.driveCurves = {addOpenPath(app, {{5, 8}, {35, 12}})};
         p.rope = ropeDefaults();
         p.rope.width = 1e-4;
         p.rope.height = 1e-4;
       },
       rope, true},
  };
  for (const test::UndoRow& row : rows) test::checkUndoRow(row);
}

}  // namespace
}  // namespace torlen
