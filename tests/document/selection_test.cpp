/*
 * Checks how a document tracks what is selected and in which order. Objects carry a selected flag,
 * and selectionOrder lists ids in the order of picking; syncSelectionOrder brings that list in
 * line with the flags. The tests change flags directly or through the select functions, then
 * compare the list with the objects in picking order and in document order.
 */
#include "document/selection.h"

#include <gtest/gtest.h>

#include "document/object_edit.h"
#include "document_fixtures.h"

namespace torlen {
namespace {

// A document of top-level objects with ids 2, 3, 4, 5 and 6.
DocumentPtr fiveObjects() {
  DocumentPtr doc = newDocument();
  for (int i = 0; i < 5; ++i) addPathObject(*doc, test::squarePath(i, 0, 1), "");
  return doc;
}

std::vector<std::int64_t> idsOf(const std::vector<DocObjectPtr>& objects) {
  std::vector<std::int64_t> ids;
  for (const DocObjectPtr& o : objects) ids.push_back(o->id);
  return ids;
}

// The sync has to follow each pick, because two flags set before one sync leave no trace of which
// came first.
void pick(Document& doc, std::int64_t id) {
  for (const DocObjectPtr& o : doc.objects) {
    if (o->id == id) o->selected = true;
  }
  syncSelectionOrder(doc);
}

TEST(Selection, PickingOrderKeepsTheUsersOrder) {
  DocumentPtr doc = fiveObjects();
  pick(*doc, 4);
  pick(*doc, 3);
  pick(*doc, 6);
  EXPECT_EQ(idsOf(selectedInOrder(*doc)), (std::vector<std::int64_t>{4, 3, 6}));
  doc->objects[1]->selected = false;  // id 3
  // No sync has run since the flag was cleared, yet id 3 is left out: the flag decides, and the
  // list gives just the order.
  EXPECT_EQ(idsOf(selectedInOrder(*doc)), (std::vector<std::int64_t>{4, 6}));
  pick(*doc, 2);  // lies before the others in the document
  EXPECT_EQ(idsOf(selectedInOrder(*doc)), (std::vector<std::int64_t>{4, 6, 2}));
  EXPECT_EQ(lastSelectedId(*doc), 2);
  EXPECT_EQ(idsOf(selectedObjects(*doc)), (std::vector<std::int64_t>{2, 4, 6}));

  // Selected by other means, deleted, duplicated: synced by the flags.
  doc->objects[4]->selected = false;
  doc->objects[3]->selected = true;
  doc->objects[2]->selected = true;
  // 99 names no object and the second 4 is a repeat, so they go. 4 and 2 keep their order, and 5,
  // flagged but not listed, is appended.
  doc->selectionOrder = {99, 4, 4, 2, 99};
  syncSelectionOrder(*doc);
  EXPECT_EQ(doc->selectionOrder, (std::vector<std::int64_t>{4, 2, 5}));

  deselectAll(*doc);
  syncSelectionOrder(*doc);
  EXPECT_TRUE(doc->selectionOrder.empty());
  EXPECT_EQ(lastSelectedId(*doc), 0);
  EXPECT_FALSE(anySelected(*doc));
}

TEST(Selection, SelectByIdsReachesChildrenAndSetsTheOrder) {
  DocumentPtr doc = fiveObjects();
  DocObjectPtr child = test::pathObject(0, test::squarePath(0, 0, 1));
  DocObjectPtr group = test::groupObject(0, {child});
  addObject(*doc, group);
  doc->objects[0]->selected = true;
  // The repeated 5 counts once, at its first place, and 1234 matches nothing. Id 2, selected until
  // now, is dropped.
  const std::int64_t ids[] = {5, child->id, 3, 5, 1234};
  selectByIds(*doc, ids);
  EXPECT_EQ(doc->selectionOrder, (std::vector<std::int64_t>{5, child->id, 3}));
  EXPECT_TRUE(child->selected);
  EXPECT_FALSE(group->selected);
  EXPECT_FALSE(doc->objects[0]->selected);
  // Only top-level objects count as the selection.
  EXPECT_EQ(idsOf(selectedInOrder(*doc)), (std::vector<std::int64_t>{5, 3}));
}

TEST(Selection, SelectAllVisibleSkipsLockedLayers) {
  DocumentPtr doc = fiveObjects();
  LayerPtr locked = addLayer(*doc, "locked");
  locked->locked = true;
  doc->objects[1]->layer = locked->id;
  doc->objects[2]->sheet = 1;
  selectAllVisible(*doc);
  EXPECT_EQ(idsOf(selectedObjects(*doc)), (std::vector<std::int64_t>{2, 5, 6}));
  deselectAll(*doc);
  // Id 3 now refers to a layer that doesn't exist, which doesn't block it. Id 4 stays out because
  // it lies on sheet 1 while sheet 0 is active.
  doc->layers.clear();
  selectAllVisible(*doc);
  EXPECT_EQ(idsOf(selectedObjects(*doc)), (std::vector<std::int64_t>{2, 3, 5, 6}));
}

TEST(Selection, DeleteSelectedKeepsTheRestAndChildren) {
  DocumentPtr doc = fiveObjects();
  DocObjectPtr child = test::pathObject(0, test::squarePath(0, 0, 1));
  addObject(*doc, test::groupObject(0, {child}));
  child->selected = true;
  doc->changed = false;
  // The selected child lies inside a group, not at the top level, so there is nothing to delete
  // and changed stays false.
  deleteSelected(*doc);
  EXPECT_FALSE(doc->changed);
  EXPECT_EQ(doc->objects.size(), 6u);
  doc->objects[1]->selected = true;
  doc->objects[3]->selected = true;
  deleteSelected(*doc);
  EXPECT_TRUE(doc->changed);
  EXPECT_EQ(idsOf(doc->objects), (std::vector<std::int64_t>{2, 4, 6, 7}));
}

}  // namespace
}  // namespace torlen
