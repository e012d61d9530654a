// Projects to merge are written by the project writer from generated documents; the merged
// document is compared with one built by hand, and Undo with the project JSON of before.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/files/files.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/torlenfile.h"
#include "imaging/bitmap.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {
namespace {

// Saves the state through the same JSON that a project save uses, with the remaining parts of the
// file left empty.
void writeMergedProject(AppState& app, const std::string& path) {
  writeTorlen(path, "project", projectSaveJson(app), {}, {}, {});
}

// Adds a closed 10 x 8 rectangle with its lower corner at the given point. The object is already
// in the document when it is returned, so changes through the pointer change the document.
DocObjectPtr mergeBox(AppState& app, Vec2 at, std::int64_t layer, const std::string& name) {
  DocObjectPtr o = addPathObject(
      *app.doc,
      test::commandPolygon({at, {at.x + 10, at.y}, {at.x + 10, at.y + 8}, {at.x, at.y + 8}}), name);
  o->layer = layer;
  return o;
}

// The project JSON without the id counter, which Undo leaves where it is so that ids are not
// given twice, and the relief's sheet planes, which are recomposed when next needed.
std::string mergeJsonText(AppState& app) {
  nlohmann::ordered_json json = projectSaveJson(app);
  json.erase("nextId");
  // The check matters: indexing a missing key would insert a null, and erasing from a null throws.
  if (json.contains("relief")) json["relief"].erase("planes");
  return json.dump();
}

// Returns the first layer of that name, or null when there is none, so callers test the result
// before using it.
LayerPtr mergeLayerNamed(const Document& doc, const std::string& name) {
  for (const LayerPtr& l : doc.layers)
    if (l->name == name) return l;
  return nullptr;
}

// The source uses a finer relief than the open document, so its component cannot be copied cell by
// cell and has to be resampled.
TEST(ImportProject, ObjectsOnMatchedLayersAndComponentsResampledUnderOneUndo) {
  test::TempDir dir;
  AppStateRef src = test::commandApp(200, 120, rsHigh);
  const std::int64_t cutsA = addLayer(*src->doc, "Cuts")->id;
  const std::int64_t cutsB = addLayer(*src->doc, "Cuts")->id;
  const LayerPtr engrave = addLayer(*src->doc, "Engrave");
  engrave->color = {0.25f, 0.5f, 0.75f};
  mergeBox(*src, {10, 10}, cutsA, "a");
  mergeBox(*src, {30, 10}, cutsB, "b");
  const DocObjectPtr group = std::make_shared<DocObject>();
  group->kind = okGroup;
  group->id = newObjectId(*src->doc);
  group->layer = engrave->id;
  // The box is built in the document only to get a valid path. The group takes a copy, the
  // original is popped off again, and the copy gets a new id. The pop has to come before the group
  // is pushed, or it would remove the group.
  DocObjectPtr child = std::make_shared<DocObject>(*mergeBox(*src, {50, 10}, engrave->id, "c"));
  src->doc->objects.pop_back();
  child->id = newObjectId(*src->doc);
  group->children.push_back(child);
  src->doc->objects.push_back(group);
  mergeBox(*src, {70, 10}, engrave->id, "d");
  const DocObjectPtr picture = std::make_shared<DocObject>();
  picture->kind = okBitmap;
  picture->id = newObjectId(*src->doc);
  picture->name = "picture";
  picture->bitmap = newBitmap(newImage(4, 3, 4), {}, false);
  picture->origin = {90, 20};
  picture->size = {8, 6};
  picture->layer = cutsB;
  src->doc->objects.push_back(picture);
  // The relief must exist before a component can be put on it.
  syncRelief(*src);
  test::commandLeaf(*src->relief, 20, 30, 12, 8, 2);
  const std::string path = (dir / "src.torlen").string();
  writeMergedProject(*src, path);

  AppStateRef app = test::commandApp(200, 120, rsStandard);
  const std::int64_t openCuts = addLayer(*app->doc, "Cuts")->id;
  const DocObjectPtr own = mergeBox(*app, {100, 80}, openCuts, "own");
  // Selected beforehand, so the test can see that the import moves the selection to the new
  // objects.
  own->selected = true;
  syncRelief(*app);
  const std::size_t layersBefore = app->doc->layers.size();
  // Taken after the relief is set up, so that setup does not count as a change Undo would have to
  // take back.
  const std::string before = mergeJsonText(*app);

  ASSERT_TRUE(importProjectFile(*app, path, {0, 0}, false));
  // The five are a, b, the group, d and the picture; the group's child is not counted.
  EXPECT_EQ(app->statusMessage, "Imported 5 objects and 1 components from src.torlen");
  const Document& doc = *app->doc;
  ASSERT_EQ(doc.objects.size(), 6u);
  EXPECT_FALSE(doc.objects[0]->selected);
  std::vector<std::int64_t> ids = {own->id};
  for (std::size_t i = 1; i < 6; ++i) {
    const DocObject& o = *doc.objects[i];
    EXPECT_TRUE(o.selected);
    EXPECT_NE(o.id, 0);
    // Each new id is compared with the open document's own object and with those before it, since
    // ids from the source file could collide with ids already in use.
    for (std::int64_t id : ids) EXPECT_NE(o.id, id);
    ids.push_back(o.id);
  }
  EXPECT_NE(doc.objects[3]->children[0]->id, 0);
  // Both source "Cuts" layers go to the open one; "Engrave" is added once, with its colour.
  EXPECT_EQ(doc.objects[1]->layer, openCuts);
  EXPECT_EQ(doc.objects[2]->layer, openCuts);
  EXPECT_EQ(doc.layers.size(), layersBefore + 1);
  const LayerPtr added = mergeLayerNamed(doc, "Engrave");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->color, engrave->color);
  EXPECT_EQ(doc.objects[3]->layer, added->id);
  EXPECT_EQ(doc.objects[4]->layer, added->id);
  EXPECT_EQ(objectBounds(*doc.objects[1]).minX, 10);  // kept where it was
  EXPECT_EQ(doc.objects[5]->kind, okBitmap);
  EXPECT_EQ(doc.objects[5]->layer, openCuts);
  ASSERT_TRUE(doc.objects[5]->bitmap);
  EXPECT_EQ(doc.objects[5]->bitmap->width, 4);
  EXPECT_EQ(doc.objects[5]->origin.x, 90);

  ASSERT_EQ(app->relief->components.size(), 1u);
  const Component& c = *app->relief->components[0];
  ASSERT_TRUE(c.field);
  EXPECT_EQ(c.field->cell, app->relief->cell);  // resampled onto the coarser live grid
  // Guards the test itself: with equal cell sizes, the check above would hold without resampling.
  EXPECT_NE(app->relief->cell, src->relief->cell);
  // Components are not matched by layer name as objects are; this one goes to the active layer.
  EXPECT_EQ(c.layerId, app->doc->activeLayer);
  EXPECT_TRUE(doc.changed);

  const std::string after = mergeJsonText(*app);
  undoCommand(*app);
  // One undo must take back objects, the added layer and the component together, and one redo must
  // bring them all back.
  EXPECT_EQ(mergeJsonText(*app), before);
  redoCommand(*app);
  EXPECT_EQ(mergeJsonText(*app), after);
}

TEST(ImportProject, OnlyAComponentIsShiftedByWholeCellsAtThePoint) {
  test::TempDir dir;
  AppStateRef src = test::commandApp(200, 120, rsHigh);
  syncRelief(*src);
  const ComponentRef leaf = test::commandLeaf(*src->relief, 20, 30, 12, 8, 2);
  // A component whose every cell is uncovered adds nothing to the box but is still imported.
  const ComponentRef empty = test::commandLeaf(*src->relief, 300, 200, 2, 2, 1);
  // The component is 2 x 2 cells, so four zeros uncover it completely.
  empty->mask.assign(4, 0);
  const std::string path = (dir / "only relief.torlen").string();
  writeMergedProject(*src, path);

  AppStateRef app = test::commandApp(200, 120, rsHigh);
  syncRelief(*app);
  const double cell = app->relief->cell;
  // Equal cell sizes are what allow the component's data to be copied unchanged.
  ASSERT_EQ(cell, src->relief->cell);
  // The centre of the first component alone, 12 x 8 cells starting at cell (20, 30). If the
  // uncovered one at (300, 200) counted towards the box, the centre would lie elsewhere and the
  // cells below would be wrong.
  const Vec2 centre{src->relief->ox + (20 + 6) * cell, src->relief->oy + (30 + 4) * cell};
  const std::size_t docUndo = app->doc->undoSteps.size();

  ASSERT_TRUE(importProjectFile(*app, path, {centre.x + 3 * cell, centre.y + 2 * cell}, true));
  EXPECT_EQ(app->statusMessage, "Imported 2 components from only relief.torlen");
  EXPECT_TRUE(app->doc->objects.empty());
  // With no objects imported, the document's undo list gets no step; the single step goes to the
  // relief's own list.
  EXPECT_EQ(app->doc->undoSteps.size(), docUndo);
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo[0].label, "Import only relief.torlen");
  ASSERT_EQ(app->relief->components.size(), 2u);
  const Component& c = *app->relief->components[0];
  // The drop point lies 3 cells across and 2 cells up from the centre, so cell (20, 30) becomes
  // (23, 32).
  EXPECT_EQ(c.cellX, 23);
  EXPECT_EQ(c.cellY, 32);
  EXPECT_EQ(c.field->data, leaf->field->data);  // copied, not resampled
  EXPECT_NE(c.id, app->relief->components[1]->id);
}

TEST(ImportProject, AtAPointTheWholeImportIsCentredElseItStays) {
  test::TempDir dir;
  AppStateRef src = test::commandApp(200, 120, rsStandard);
  mergeBox(*src, {500, 500}, 0, "far");  // outside the material
  syncRelief(*src);
  const ComponentRef leaf = test::commandLeaf(*src->relief, 0, 0, 4, 4, 2);
  const std::string path = (dir / "far.torlen").string();
  writeMergedProject(*src, path);
  const Rect leafBox{src->relief->ox, src->relief->oy, src->relief->ox + 4 * src->relief->cell,
                     src->relief->oy + 4 * src->relief->cell};
  // Objects and components share one box and therefore one shift, which keeps their places
  // relative to each other.
  const Rect all = unionRects(leafBox, Rect{500, 500, 510, 508});

  AppStateRef kept = test::commandApp(200, 120, rsStandard);
  ASSERT_TRUE(importProjectFile(*kept, path, {0, 0}, false));
  // Without a point, a project stays where it was even when it lies off the 200 x 120 material,
  // whereas loose vectors would be centred.
  EXPECT_EQ(objectBounds(*kept->doc->objects[0]).minX, 500);

  AppStateRef centred = test::commandApp(200, 120, rsStandard);
  ASSERT_TRUE(importProjectFile(*centred, path, {100, 60}, true));
  const Rect moved = objectBounds(*centred->doc->objects[0]);
  // The shift is the point less the centre of the joint box. Were the relief's corner at (0, 0),
  // the box would run to (510, 508) with its centre at (255, 254), so x would shift by -155 and
  // the square would start at 345.
  EXPECT_NEAR(moved.minX, 500 + 100 - (all.minX + all.maxX) / 2, 1e-9);
  EXPECT_NEAR(moved.minY, 500 + 60 - (all.minY + all.maxY) / 2, 1e-9);
}

TEST(ImportProject, NothingToImportAndUnreadableFiles) {
  test::TempDir dir;
  AppStateRef src = test::commandApp(200, 120);
  const std::string empty = (dir / "e.torlen").string();
  writeMergedProject(*src, empty);
  const std::string bad = (dir / "bad.torlen").string();
  test::writeFile(bad, Bytes{'n', 'o'});

  AppStateRef app = test::commandApp(200, 120);
  // The file is a valid project that merely holds neither objects nor components, so it gets its
  // own message and not "Import failed".
  EXPECT_FALSE(importProjectFile(*app, empty, {0, 0}, false));
  EXPECT_EQ(app->statusMessage, "Nothing to import in e.torlen");
  EXPECT_FALSE(importFile(*app, bad, {0, 0}, false));
  // Finding the text at position 0 means the status starts with it; what follows is the reader's
  // own wording.
  EXPECT_EQ(app->statusMessage.rfind("Import failed: bad.torlen: ", 0), 0u) << app->statusMessage;
  EXPECT_TRUE(app->doc->objects.empty());
  // Neither refusal may leave an undo step behind, or Undo would appear to do nothing.
  EXPECT_TRUE(app->doc->undoSteps.empty());
}

}  // namespace
}  // namespace torlen
