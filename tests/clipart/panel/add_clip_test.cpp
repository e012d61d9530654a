// Clips added to the job: where they land, what is added, what the status line says, and the
// model import a component clip opens.
#include <gtest/gtest.h>

#include <string>
#include "clipart/clips/clips.h"
#include "clipart/panel/panel.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "geometry/path/path_build.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/toolpathform/feature_keys.h"
#include "support/test_support.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// Every box has the same id 7, so two added copies can differ in their children's ids only if
// adding a clip hands out new ones.
DocObjectPtr box(double x0, double y0, double x1, double y1) {
  auto object = std::make_shared<DocObject>();
  object->kind = okPath;
  object->id = 7;
  object->name = "part";
  object->path = pathFromPoints(std::vector<Vec2>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
  return object;
}

// The path names a file that is not created here: loaded is set and the objects are handed over,
// as after a finished read. Width and height are taken as given rather than measured, so they must
// match the objects, as 50 x 20 does for boxes from -25 to 25 and -10 to 10.
ClipItemRef vectorClip(std::vector<DocObjectPtr> objects, double w, double h) {
  auto item = std::make_shared<ClipItem>();
  item->path = "/clips/Star.torlenclip";
  item->name = "Star";
  item->kind = ckVectors;
  item->loaded = true;
  item->objects = std::move(objects);
  item->width = w;
  item->height = h;
  return item;
}

// Changes a copy of the job and hands it back through setJobSetup, so the other settings of the
// new document's job are kept.
AppStateRef jobApp(double w, double h) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  JobSetup job = app->doc->job;
  job.width = w;
  job.height = h;
  setJobSetup(*app->doc, job);
  return app;
}

TEST(AddClip, VectorsLandCentredAsOneGroupOrOneObject) {
  AppStateRef app = jobApp(300, 200);
  const ClipItemRef clip = vectorClip({box(-25, -10, 0, 10), box(0, -10, 25, 10)}, 50, 20);
  // With the last argument false the point is ignored: {} would be the origin, yet the clip lands
  // in the middle of the job.
  ASSERT_TRUE(addClipToJob(*app, clip, {}, false));
  ASSERT_EQ(app->doc->objects.size(), 1u);
  const DocObjectPtr group = app->doc->objects[0];
  EXPECT_EQ(group->kind, okGroup);
  EXPECT_EQ(group->name, "Star");
  EXPECT_EQ(group->children.size(), 2u);
  EXPECT_TRUE(group->selected);
  const Rect r = objectBounds(*group);
  // The 300 x 200 job has its centre at (150, 100); the clip reaches 25 and 10 to either side,
  // which gives 125 to 175 and 90 to 110.
  EXPECT_NEAR(r.minX, 125, 1e-9);
  EXPECT_NEAR(r.minY, 90, 1e-9);
  EXPECT_NEAR(r.maxX, 175, 1e-9);
  EXPECT_NEAR(r.maxY, 110, 1e-9);
  EXPECT_EQ(statusLineText(*app), "Added Star (50 mm x 20 mm)");
  EXPECT_NEAR(objectBounds(*clip->objects[0]).minX, -25, 1e-9) << "the clip's own objects stay";

  // A second add is a copy of its own; one object at a point keeps no group.
  ASSERT_TRUE(addClipToJob(*app, clip, {10, 10}, true));
  ASSERT_EQ(app->doc->objects.size(), 2u);
  EXPECT_NE(app->doc->objects[1]->id, group->id);
  EXPECT_NE(app->doc->objects[1]->children[0]->id, group->children[0]->id);
  // The selection passes to the newest object, so the first group loses it.
  EXPECT_FALSE(group->selected);
  const ClipItemRef single = vectorClip({box(-1, -1, 1, 1)}, 2, 2);
  ASSERT_TRUE(addClipToJob(*app, single, {10, 20}, true));
  const DocObjectPtr one = app->doc->objects.back();
  EXPECT_EQ(one->kind, okPath);
  // The object itself is called "part"; without a group around it, it takes the clip's name.
  EXPECT_EQ(one->name, "Star");
  // The clip reaches 1 below its centre, and the centre goes to y = 20.
  EXPECT_NEAR(objectBounds(*one).minY, 19, 1e-9);
}

TEST(AddClip, InchJobsAndFailures) {
  AppStateRef app = jobApp(300, 200);
  JobSetup job = app->doc->job;
  job.units = unInches;
  setJobSetup(*app->doc, job);
  // Sizes are kept in mm and shown in the job's units: 25.4 / 25.4 is 1 in and 12.7 / 25.4 is 0.5
  // in.
  ASSERT_TRUE(addClipToJob(*app, vectorClip({box(0, 0, 25.4, 12.7)}, 25.4, 12.7), {}, false));
  EXPECT_EQ(statusLineText(*app), "Added Star (1 in x 0.5 in)");

  struct Case {
    const char* name;
    ClipItemRef item;
    std::string status;
  };
  // These two count as loaded, so the refusal is about their content, and the kind decides which
  // message appears.
  auto empty = vectorClip({}, 0, 0);
  auto component = vectorClip({}, 0, 0);
  component->kind = ckComponent;
  // Without an error text the status line falls back to a general reason; the damaged clip below
  // brings its own. Both messages show the file's name with its extension, not the clip's name.
  auto broken = vectorClip({}, 0, 0);
  broken->loaded = false;
  broken->broken = true;
  auto damaged = vectorClip({}, 0, 0);
  damaged->loaded = false;
  damaged->broken = true;
  damaged->error = "the file is damaged";
  const Case cases[] = {
      {"no vectors", empty, "The clip has no vectors"},
      {"no component", component, "The clip has no component"},
      {"broken", broken, "Can't add clip: Star.torlenclip: it could not be read"},
      {"damaged", damaged, "Can't add clip: Star.torlenclip: the file is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The inch clip added above is still in the document, so the count is compared with its value
    // before the call, not with zero.
    const std::size_t before = app->doc->objects.size();
    EXPECT_FALSE(addClipToJob(*app, c.item, {}, false));
    EXPECT_EQ(statusLineText(*app), c.status);
    EXPECT_EQ(app->doc->objects.size(), before);
  }
}

TEST(AddClip, ComponentClipsOpenTheModelImport) {
  for (const bool twoSided : {false, true}) {
    SCOPED_TRACE(twoSided ? "two-sided job" : "one-sided job");
    AppStateRef app = jobApp(300, 200);
    JobSetup job = app->doc->job;
    job.doubleSided = twoSided;
    setJobSetup(*app->doc, job);
    auto clip = vectorClip({}, 0, 0);
    clip->kind = ckComponent;
    clip->name = "Bracket";
    // An empty JSON object is enough to get past the check that refuses a clip without a
    // component.
    clip->component = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{});
    // Leftovers of an earlier import: the width must be overwritten by the clip's own 0 and the
    // key emptied, or the new clip would be shown with the old settings.
    app->files.modelImport.fitWidth = 99;
    app->files.modelImport.appliedKey = "old";
    ASSERT_TRUE(addClipToJob(*app, clip, {30, 40}, true));
    const ModelImportSettings& s = app->files.modelImport;
    EXPECT_EQ(s.path, clip->path);
    EXPECT_EQ(s.lastPlacedPath, clip->path);
    EXPECT_TRUE(s.placed);
    EXPECT_EQ(s.lastPlacedPosition.x, 30);
    EXPECT_EQ(s.fitWidth, 0) << "a clip of width 0";
    EXPECT_EQ(s.keepAtTop, !twoSided);
    EXPECT_EQ(s.slice, twoSided ? 50 : 0);
    EXPECT_TRUE(s.appliedKey.empty());
    EXPECT_EQ(app->dock.activeFeature, fkImportMesh);
    EXPECT_EQ(app->view.activeView, 1);
    EXPECT_EQ(statusLineText(*app), "Choose the size and machining sides, then Import Bracket");
    // A successful add still leaves the document empty, because it just fills in the import
    // settings and opens that feature.
    EXPECT_TRUE(app->doc->objects.empty());
  }
}

TEST(AddClip, OneUndoStep) {
  // Two objects end up in a group and one stays as it is, so both results of an add go through the
  // undo check.
  const ClipItemRef group = vectorClip({box(-5, -2, 0, 2), box(0, -2, 5, 2)}, 10, 4);
  const ClipItemRef single = vectorClip({box(-5, -2, 5, 2)}, 10, 4);
  test::checkUndoRow({"add a clip as a group", nullptr,
                      [&](AppState& app) { return addClipToJob(app, group, {}, false); }});
  test::checkUndoRow({"add a clip at a point", nullptr, [&](AppState& app) {
                        return addClipToJob(app, single, {3, 4}, true);
                      }});
}

}  // namespace
}  // namespace torlen
