// The Nest command's checks of the selection and the job it hands over, seen through a stand-in
// for the worker's post.
#include <gtest/gtest.h>

#include <optional>

#include "base/constants.h"
#include "base/errors.h"
#include "commands/edit/nest/nest_fixtures.h"
#include "commands/edit/nest/nest_steps.h"
#include "document/object_transform.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "imaging/bitmap.h"

namespace torlen {
namespace {

// Keeps the jobs posted while it lives; the worker sees none.
struct PostedNests {
  std::vector<NestJob> jobs;
  // The callback holds this, so the object has to stay where it is for as long as it is installed;
  // the destructor removes it.
  PostedNests() {
    setNestPost([this](NestJob&& job) {
      jobs.push_back(std::move(job));
      // The size is read after the push, so the first job gets id 901, the next 902.
      return std::int64_t{900} + static_cast<std::int64_t>(jobs.size());
    });
  }
  ~PostedNests() { setNestPost({}); }
};

// Writing the selected flag alone records no order, so the order is synced after each object. That
// makes the object added last the one selected last, which is the one the nest takes as its
// container.
DocObjectPtr addNestObject(AppState& app, Path path, const char* name, bool selected) {
  DocObjectPtr object = addPathObject(*app.doc, path, name);
  object->selected = selected;
  syncSelectionOrder(*app.doc);
  return object;
}

TEST(NestCommand, SelectionsItCannotNest) {
  struct Case {
    const char* name;
    int parts;
    std::optional<std::vector<Vec2>> container;  // added last and selected
    bool openContainer;
    const char* status;
  };
  // The last container is flagged closed, but its third point repeats the second. The two points
  // that are left enclose no area, so it is refused like an open one.
  const Case cases[] = {
      {"nothing selected", 0, std::nullopt, false, "Select the vectors to nest"},
      {"only the container", 0, std::vector<Vec2>{{0, 0}, {50, 0}, {50, 50}}, false,
       "Select the parts, then the vector to nest them inside"},
      {"an open container", 2, std::vector<Vec2>{{0, 0}, {50, 0}, {50, 50}}, true,
       "The last selected vector must be closed to nest inside it"},
      {"a closed container of two distinct points", 2, std::vector<Vec2>{{0, 0}, {50, 0}, {50, 0}},
       false, "The last selected vector must be closed to nest inside it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::NestScene scene = test::nestScene(c.parts);
    AppState& app = *scene.app;
    // Added after the parts, so it is the last one selected.
    if (c.container)
      addNestObject(app, pathFromPoints(*c.container, !c.openContainer), "Box", true);
    PostedNests posted;
    EXPECT_FALSE(
        nestSelection(app, test::nestTestSettings(), false, c.container.has_value(), true, 2));
    // A refusal must come before anything is recorded: no job is posted, no undo step is made and
    // no session starts.
    EXPECT_EQ(app.statusMessage, c.status);
    EXPECT_TRUE(posted.jobs.empty());
    EXPECT_FALSE(canUndo(*app.doc));
    EXPECT_FALSE(nestRunning(app));
  }
}

TEST(NestCommand, AnImageCannotBeTheContainer) {
  test::NestScene scene = test::nestScene(1);
  AppState& app = *scene.app;
  auto image = std::make_shared<Image>();
  image->width = image->height = 1;
  // One pixel of four channels needs exactly four bytes.
  image->channels = 4;
  image->pixels = Bytes(4, 0);
  DocObjectPtr picture = std::make_shared<DocObject>();
  picture->kind = okBitmap;
  picture->bitmap = newBitmap(image, {}, false);
  // At 100 x 100 the picture has an area to nest in, so it is its kind that rules it out.
  picture->size = {100, 100};
  picture->selected = true;
  addObject(*app.doc, picture);
  syncSelectionOrder(*app.doc);
  PostedNests posted;
  EXPECT_FALSE(nestSelection(app, test::nestTestSettings(), false, true, true, 2));
  EXPECT_EQ(app.statusMessage, "The last selected vector must be closed to nest inside it");
}

TEST(NestCommand, TheJobHandedToTheWorker) {
  struct Case {
    const char* name;
    bool inside;
    const char* containerName;
    bool newSheets;
    const char* label;
    std::int64_t maxSheets;
  };
  // Only a nest on new sheets may use up to 50 of them. The third case asks for new sheets as
  // well, but nesting inside a vector keeps it to 1.
  const Case cases[] = {
      {"on the material", false, "", false, " on the material", 1},
      {"on new sheets", false, "", true, " on the material", 50},
      {"inside a named vector", true, "Frame", true, " inside Frame", 1},
      {"inside a vector without a name", true, "", false, " inside the vector", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::NestScene scene = test::nestScene(3);
    AppState& app = *scene.app;
    // Picked in another order than the document's.
    deselectAll(*app.doc);
    // Syncing after each pick is what records the order 2, 0, 1; a single sync at the end would
    // see only three flags.
    for (const int i : {2, 0, 1}) {
      scene.parts[static_cast<std::size_t>(i)]->selected = true;
      syncSelectionOrder(*app.doc);
    }
    if (c.inside) addNestObject(app, rectPath(0, 0, 300, 200), c.containerName, true);
    PostedNests posted;
    NestSettings settings = test::nestTestSettings();
    settings.rotationSteps = 6;
    ASSERT_TRUE(nestSelection(app, settings, c.newSheets, c.inside, false, 0.25));
    EXPECT_EQ(app.statusMessage, "Nesting...");
    ASSERT_EQ(posted.jobs.size(), 1u);
    const NestJob& job = posted.jobs[0];
    EXPECT_EQ(job.maxSheets, c.maxSheets);
    EXPECT_EQ(job.timeBudget, 0.25);
    EXPECT_EQ(job.settings.rotationSteps, 6);
    ASSERT_EQ(job.parts.size(), 3u);
    // The first part of the job is the one picked first, scene part 2, not the first in the
    // document.
    EXPECT_EQ(job.parts[0].paths[0].verts[0].p.x, scene.parts[2]->path.verts[0].p.x);
    EXPECT_TRUE(job.companions.empty());
    ASSERT_EQ(job.sheet.size(), 1u);
    EXPECT_EQ(job.sheet[0].size(), 4u);
    // Without a container the sheet is the material's rectangle, 600 x 400, with corner 2 opposite
    // corner 0.
    if (!c.inside) {
      EXPECT_EQ(job.sheet[0][0].x, 0);
      EXPECT_EQ(job.sheet[0][2].x, 600);
      EXPECT_EQ(job.sheet[0][2].y, 400);
    }
    const NestSession& session = *app.nest.session;
    EXPECT_TRUE(session.active);
    EXPECT_EQ(session.jobId, 901);
    EXPECT_EQ(session.label, c.label);
    EXPECT_EQ(session.inside, c.inside);
    EXPECT_EQ(session.parts.size(), 3u);
    EXPECT_EQ(session.parts[0], scene.parts[2]);
    EXPECT_EQ(session.originals.size(), 3u);
    EXPECT_EQ(undoLabel(*app.doc), "Nest");
    // The session notes the serial of its own undo step, which ties it to that step even when
    // others are recorded later.
    EXPECT_EQ(session.undoSerial, lastUndoSerial(*app.doc));

    // A second Nest while this one runs does nothing.
    EXPECT_FALSE(nestSelection(app, settings, false, false, false, 1));
    // The refused call must leave no trace: still one job and one undo step.
    EXPECT_EQ(posted.jobs.size(), 1u);
    EXPECT_EQ(app.doc->undoSteps.size(), 1u);
  }
}

TEST(NestCommand, OtherSideObjectsOfTheSheetGoAlong) {
  test::NestScene scene = test::nestScene(1);
  AppState& app = *scene.app;
  Document& doc = *app.doc;
  JobSetup job = doc.job;
  job.doubleSided = true;
  setJobSetup(doc, job);
  // Side and sheet are set after the object is added; the selection order does not depend on them.
  const auto bottom = [&](double x, bool selected, std::int64_t sheet) {
    DocObjectPtr object = addNestObject(app, rectPath(x, 300, 20, 20), "Bottom", selected);
    object->side = 1;
    object->sheet = sheet;
    return object;
  };
  // Of the four objects added, only this one follows along: it is on the other side, on the nested
  // sheet and not selected. The selected one joins the scene's part, which makes two parts, and
  // the ones on sheet 1 and on the top side are left out.
  const DocObjectPtr follows = bottom(10, false, 0);
  bottom(60, true, 0);    // selected: a part itself
  bottom(110, false, 1);  // on another sheet
  addNestObject(app, rectPath(160, 300, 20, 20), "Top", false);
  PostedNests posted;
  ASSERT_TRUE(nestSelection(app, test::nestTestSettings(), false, false, false, 1));
  const NestSession& session = *app.nest.session;
  ASSERT_EQ(session.otherSide.size(), 1u);
  EXPECT_EQ(session.otherSide[0], follows);
  EXPECT_EQ(session.parts.size(), 2u);
  ASSERT_EQ(posted.jobs[0].companions.size(), 1u);
  // Seen from the top side: under the flip.
  const Vec2 seen = applyAffine(flipSideTransform(doc.job), follows->path.verts[0].p);
  EXPECT_DOUBLE_EQ(posted.jobs[0].companions[0].paths[0].verts[0].p.y, seen.y);
  // The companion's original is kept although it is not a part, because it moves along with the
  // sheet.
  EXPECT_EQ(session.originals.count(follows->id), 1u);
}

TEST(NestCommand, AWorkerThatCannotStartLeavesNoStep) {
  test::NestScene scene = test::nestScene(2);
  AppState& app = *scene.app;
  // The return type has to be spelled out: a body that only throws would be deduced as void, which
  // does not fit the callback.
  setNestPost([](NestJob&&) -> std::int64_t {
    throw OSError("nest: cannot start the worker thread: Resource temporarily unavailable", 11);
  });
  EXPECT_FALSE(nestSelection(app, test::nestTestSettings(), false, false, true, 1));
  // Reset before the checks, so that the throwing callback does not reach later tests.
  setNestPost({});
  EXPECT_EQ(app.statusMessage,
            "Nest failed: nest: cannot start the worker thread: Resource temporarily unavailable");
  // The step made for the nest has to be taken back when the job cannot be posted, or Undo would
  // offer a nest that never ran.
  EXPECT_FALSE(canUndo(*app.doc));
  EXPECT_FALSE(nestRunning(app));
}

TEST(NestCommand, ShapesAsTheNestSeesThem) {
  // A quarter turn about the origin takes (x, y) to (-y, x).
  const Affine2 turn = rotateAbout(kPi / 2, {0, 0});
  DocObject open;
  open.path = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 5}}, false);
  // An open outline encloses nothing, so it is handed over as a polyline and not as a path. Its
  // point (10, 0) turns to (0, 10).
  NestItem item = nestShapeOf(open, turn);
  EXPECT_TRUE(item.paths.empty());
  ASSERT_EQ(item.polylines.size(), 1u);
  ASSERT_EQ(item.polylines[0].size(), 3u);
  EXPECT_NEAR(item.polylines[0][1].y, 10, 1e-12);

  DocObject dot;
  dot.path = pathFromPoints(std::vector<Vec2>{{3, 3}}, false);
  // A single point has neither area nor length and gives an empty item.
  item = nestShapeOf(dot, turn);
  EXPECT_TRUE(item.paths.empty() && item.polylines.empty());

  DocObject group;
  group.kind = okGroup;
  auto closed = std::make_shared<DocObject>();
  closed->path = rectPath(0, 0, 4, 2);
  // The open child is a copy of the object above. Each child of a group is sorted by its own
  // shape, so one group can fill both lists.
  group.children = {closed, std::make_shared<DocObject>(open)};
  item = nestShapeOf(group, identityAffine());
  EXPECT_EQ(item.paths.size(), 1u);
  EXPECT_EQ(item.polylines.size(), 1u);

  DocObject picture;
  picture.kind = okBitmap;
  picture.origin = {1, 2};
  picture.size = {8, 4};
  // The picture spans (1, 2) to (9, 6). Turned, its x runs from -6 to -2 and its y from 1 to 9.
  // The smallest and largest values are taken anew, since the corner that was the minimum lands at
  // (-2, 1).
  item = nestShapeOf(picture, turn);
  EXPECT_TRUE(item.isRect);
  EXPECT_NEAR(item.rectMin.x, -6, 1e-12);
  EXPECT_NEAR(item.rectMin.y, 1, 1e-12);
  EXPECT_NEAR(item.rectMax.x, -2, 1e-12);
  EXPECT_NEAR(item.rectMax.y, 9, 1e-12);
}

}  // namespace
}  // namespace torlen
