/*
 * Runs the calls that add, remove, clone, copy, group, ungroup and shift a document's objects, and
 * compares ids, list order, sides and the changed flag with worked values. Shared data is caught
 * through dumps: one object is dumped, its counterpart is altered, and a second dump of the first
 * must match. Setup raises the changed flag as well, so several tests lower it just before the
 * call they examine.
 */
#include "document/object_edit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/errors.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document_dump.h"
#include "document_fixtures.h"
#include "geometry/core/core.h"
#include "imaging/bitmap.h"

namespace torlen {
namespace {

using test::dumpObject;
using test::groupObject;
using test::pathObject;
using test::squarePath;

// Ids come in document order and children are not descended into, so a group counts as one entry.
std::vector<std::int64_t> topLevelIds(const Document& doc) {
  std::vector<std::int64_t> ids;
  for (const DocObjectPtr& o : doc.objects) ids.push_back(o->id);
  return ids;
}

// A group of a path, a text on a curve and a bitmap: every kind of content.
DocObjectPtr richGroup() {
  auto text = std::make_shared<DocObject>();
  text->id = 31;
  text->kind = okText;
  text->text.text = "Oak";
  text->text.size = 10;
  text->text.onCurve = true;
  text->text.curve = squarePath(0, 0, 10);
  // The outlines are filled in by hand, apart from the curve, so a copy that missed one of the two
  // would show.
  text->outlines = {squarePath(1, 1, 2), squarePath(4, 1, 2)};
  DocObjectPtr bitmap = test::bitmapObject(32, {5, 5}, {10, 5});
  bitmap->bitmap = newBitmap(newImage(2, 1, 4), {}, false);
  // Tests reach these children by index: 0 is the path, 1 the text, 2 the bitmap. Their ids 33, 31
  // and 32 are out of order, so index and id must not be mixed up.
  return groupObject(30, {pathObject(33, squarePath(0, 0, 3)), text, bitmap});
}

// An id of 0 asks for a fresh one, and any other id is kept. Counting from 10, the group takes 10,
// its first child 11, the child with 7 keeps it, and the next id ends at 12.
TEST(ObjectEdit, AddObjectGivesIdsLayerSideAndSheet) {
  DocumentPtr doc = newDocument();
  addSheet(*doc, "");
  doc->activeSheet = 1;
  doc->nextId = 10;
  DocObjectPtr group =
      groupObject(0, {pathObject(0, squarePath(0, 0, 1)), pathObject(7, squarePath(0, 0, 1))});
  // The whole group starts on side 1, so the 0 expected below must have been written by the add
  // rather than left over.
  setSide(*group, 1);
  addObject(*doc, group);
  EXPECT_EQ(group->id, 10);
  EXPECT_EQ(group->children[0]->id, 11);
  EXPECT_EQ(group->children[1]->id, 7);
  EXPECT_EQ(doc->nextId, 12);
  EXPECT_EQ(group->layer, doc->activeLayer);
  for (const DocObjectPtr& o : {group, group->children[0], group->children[1]}) {
    EXPECT_EQ(o->side, 0);
    EXPECT_EQ(o->sheet, 1);
  }
  EXPECT_TRUE(doc->changed);

  DocObjectPtr kept = addPathObject(*doc, squarePath(2, 2, 1), "kept");
  EXPECT_EQ(kept->kind, okPath);
  EXPECT_EQ(kept->name, "kept");
  EXPECT_EQ(kept->path.verts.size(), 4u);
  EXPECT_EQ(doc->objects.back(), kept);

  // A layer that is already set survives the add, even though this test adds no layer with id 99.
  auto onLayer = pathObject(0, squarePath(0, 0, 1));
  onLayer->layer = 99;
  addObject(*doc, onLayer);
  EXPECT_EQ(onLayer->layer, 99);
}

TEST(ObjectEdit, RemoveObjectTakesOnlyTopLevelObjects) {
  DocumentPtr doc = newDocument();
  addObject(*doc, groupObject(5, {pathObject(6, squarePath(0, 0, 1))}));
  addObject(*doc, pathObject(8, squarePath(0, 0, 1)));
  addObject(*doc, pathObject(8, squarePath(0, 0, 2)));
  // The adds above raised the flag. Lowered here, it shows that asking for id 6, which sits inside
  // a group, changes nothing.
  doc->changed = false;
  removeObject(*doc, 6);
  EXPECT_EQ(topLevelIds(*doc), (std::vector<std::int64_t>{5, 8, 8}));
  EXPECT_FALSE(doc->changed);
  // Both remaining candidates carry id 8, so ids cannot tell which one went. The pointer proves
  // that the first in document order is removed and the second stays.
  DocObjectPtr secondEight = doc->objects[2];
  removeObject(*doc, 8);
  EXPECT_EQ(doc->objects, (std::vector<DocObjectPtr>{doc->objects[0], secondEight}));
  EXPECT_TRUE(doc->changed);
}

TEST(ObjectEdit, CloneKeepsIdsAndSharesOnlyTheBitmap) {
  DocObjectPtr source = richGroup();
  source->selected = true;
  // The dump is a snapshot by value, so later edits to either object cannot alter it.
  const std::string before = dumpObject(*source);
  DocObjectPtr clone = cloneObject(*source);
  EXPECT_EQ(dumpObject(*clone), before);
  ASSERT_EQ(clone->children.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(clone->children[i], source->children[i]);
  // Pointer equality is meant here: the clone refers to the same bitmap, while the child objects
  // above are distinct.
  EXPECT_EQ(clone->children[2]->bitmap, source->children[2]->bitmap);

  // Independence both ways, down to the bit.
  transformObject(*clone, rotateAffine(0.3));
  clone->children[1]->text.text = "Ash";
  // Growing the vertex list, beside changing values in place, would expose vertex storage held in
  // common with the source.
  clone->children[0]->path.verts.push_back({});
  EXPECT_EQ(dumpObject(*source), before);
  const std::string cloneBefore = dumpObject(*clone);
  transformObject(*source, scaleAffine(2, 3));
  source->children[1]->text.curve.verts.clear();
  EXPECT_EQ(dumpObject(*clone), cloneBefore);
}

// The shape moves over while the target's id, name, layer, sheet and avoid flag stay. Children
// arrive as separate objects, because sharing the pointers would make a later transform of one
// group move the members of both.
TEST(ObjectEdit, CopyObjectShapeGivesTheTargetChildrenOfItsOwn) {
  DocObjectPtr source = richGroup();
  auto target = groupObject(40, {});
  target->name = "Target";
  target->layer = 3;
  target->sheet = 2;
  target->avoid = true;
  copyObjectShape(*target, *source);
  EXPECT_EQ(target->id, 40);
  EXPECT_EQ(target->name, "Target");
  EXPECT_EQ(target->layer, 3);
  EXPECT_EQ(target->sheet, 2);
  EXPECT_TRUE(target->avoid);
  ASSERT_EQ(target->children.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(target->children[i], source->children[i]);
    EXPECT_EQ(dumpObject(*target->children[i]), dumpObject(*source->children[i]));
  }

  // Moving one group in place leaves the other's members where they were.
  const std::string sourceBefore = dumpObject(*source);
  transformObject(*target, translateAffine({5, 0}));
  EXPECT_EQ(dumpObject(*source), sourceBefore);
  const std::string targetBefore = dumpObject(*target);
  transformObject(*source, translateAffine({0, 5}));
  EXPECT_EQ(dumpObject(*target), targetBefore);

  // Copying across kinds brings the text settings and both outlines along, yet leaves the target a
  // path.
  auto text = richGroup()->children[1];
  auto plain = pathObject(50, squarePath(0, 0, 1));
  copyObjectShape(*plain, *text);
  EXPECT_EQ(plain->kind, okPath);  // kind is identity
  EXPECT_EQ(plain->text.text, "Oak");
  EXPECT_EQ(plain->outlines.size(), 2u);
  // Source and target are the same object here. Emptying the target before reading the source
  // would lose the two outlines.
  copyObjectShape(*plain, *plain);
  EXPECT_EQ(plain->outlines.size(), 2u);
}

TEST(ObjectEdit, CopyToOtherSideMirrorsFreshDeselectedCopies) {
  DocumentPtr doc = newDocument();
  doc->job.doubleSided = true;
  DocObjectPtr group = richGroup();
  group->selected = true;
  addObject(*doc, group);
  setSheet(*group, 0);
  group->layer = 4;
  const std::int64_t next = doc->nextId;
  const std::string before = dumpObject(*group);
  doc->changed = false;
  // The list passed in is the document's own, which also grows by the copy. Exactly one result
  // shows that the new copy is not copied in turn.
  std::vector<DocObjectPtr> copies = copyToOtherSide(*doc, doc->objects);
  ASSERT_EQ(copies.size(), 1u);
  DocObjectPtr copy = copies[0];
  EXPECT_EQ(doc->objects.back(), copy);
  EXPECT_TRUE(doc->changed);
  EXPECT_FALSE(copy->selected);
  EXPECT_EQ(copy->layer, 4);
  EXPECT_EQ(copy->side, 1);
  EXPECT_EQ(copy->children[1]->side, 1);
  // Fresh ids run parent first, then children in order: next for the group, then next + 1, + 2 and
  // + 3 for the path, text and bitmap.
  EXPECT_EQ(copy->id, next);
  EXPECT_EQ(copy->children[0]->id, next + 1);
  EXPECT_EQ(copy->children[2]->id, next + 3);
  // Mirrored in y about the stock's centre line y = 100.
  Rect box = objectBounds(*copy->children[0]);
  // The path spans y 0 to 3, and y becomes 200 - y, which gives 197 to 200.
  EXPECT_EQ(box.minY, 197);
  EXPECT_EQ(box.maxY, 200);

  EXPECT_EQ(dumpObject(*group), before);
  const std::string copyBefore = dumpObject(*copy);
  transformObject(*group, translateAffine({1, 1}));
  EXPECT_EQ(dumpObject(*copy), copyBefore);
  transformObject(*copy, translateAffine({1, 1}));
  EXPECT_NE(dumpObject(*group), before);

  // An empty request returns no copies and must not mark the document as changed.
  doc->changed = false;
  EXPECT_TRUE(copyToOtherSide(*doc, {}).empty());
  EXPECT_FALSE(doc->changed);
}

// The group takes the place of its earliest member, and the other members leave the top level, so
// five objects become four.
TEST(ObjectEdit, GroupTakesMembersInDocumentOrder) {
  DocumentPtr doc = newDocument();
  for (int i = 0; i < 5; ++i) {
    DocObjectPtr o = addPathObject(*doc, squarePath(i, 0, 1), "p" + std::to_string(i));
    o->selected = true;
  }
  doc->objects[3]->layer = 9;
  std::vector<DocObjectPtr> before = doc->objects;
  const std::int64_t next = doc->nextId;
  // Members are named in reverse on purpose. The children still follow document order, 1 before 3,
  // but the group's layer comes from the member named first, object 3 with layer 9.
  DocObjectPtr group = groupObjects(*doc, std::vector{before[3], before[1]});
  EXPECT_EQ(doc->objects, (std::vector<DocObjectPtr>{before[0], group, before[2], before[4]}));
  EXPECT_EQ(group->children, (std::vector<DocObjectPtr>{before[1], before[3]}));
  EXPECT_FALSE(before[1]->selected || before[3]->selected);
  EXPECT_TRUE(group->selected);
  EXPECT_EQ(group->id, next);
  EXPECT_EQ(group->kind, okGroup);
  EXPECT_EQ(group->name, "Group");
  EXPECT_EQ(group->layer, 9);  // the first member's

  // Members below the top level are not taken; the group goes first.
  DocObjectPtr outer = groupObjects(*doc, std::vector{before[1]});
  // Object 1 already lies inside the first group, so no top-level member is found. The new group
  // stays empty and the first group keeps both children.
  EXPECT_EQ(doc->objects.front(), outer);
  EXPECT_TRUE(outer->children.empty());
  EXPECT_EQ(group->children.size(), 2u);
  EXPECT_EQ(groupObjects(*doc, {}), nullptr);

  // With the counter at its maximum no further id can be handed out. The call must throw before it
  // touches the list, so that a failed grouping loses no object.
  doc->nextId = std::numeric_limits<std::int64_t>::max();
  const std::vector<DocObjectPtr> kept = doc->objects;
  EXPECT_THROW(groupObjects(*doc, std::vector{before[0]}), OverflowError);
  EXPECT_EQ(doc->objects, kept);
}

TEST(ObjectEdit, UngroupPutsTheChildrenInTheGroupsPlace) {
  DocumentPtr doc = newDocument();
  DocObjectPtr a = addPathObject(*doc, squarePath(0, 0, 1), "a");
  DocObjectPtr b = addPathObject(*doc, squarePath(0, 0, 1), "b");
  DocObjectPtr c = addPathObject(*doc, squarePath(0, 0, 1), "c");
  DocObjectPtr d = addPathObject(*doc, squarePath(0, 0, 1), "d");
  // Side 1 is given to one child, and the group is later put on side 0. Ungrouping must hand back
  // each child's own side, not the group's.
  b->side = 1;
  DocObjectPtr group = groupObjects(*doc, std::vector{b, c});
  group->side = 0;
  doc->changed = false;
  ungroupObject(*doc, *a);  // not a group
  EXPECT_FALSE(doc->changed);
  ungroupObject(*doc, *group);
  // The children return in order to the group's slot between a and d, and come out selected.
  EXPECT_EQ(doc->objects, (std::vector<DocObjectPtr>{a, b, c, d}));
  EXPECT_TRUE(b->selected && c->selected);
  EXPECT_EQ(b->side, 1);
  EXPECT_TRUE(doc->changed);
}

TEST(ObjectEdit, MoveSheetContentsMovesObjectsAndToolpathsOfThatSheet) {
  DocumentPtr doc = newDocument();
  addSheet(*doc, "");
  DocObjectPtr here = addPathObject(*doc, squarePath(0, 0, 1), "here");
  DocObjectPtr there = addPathObject(*doc, squarePath(0, 0, 1), "there");
  setSheet(*there, 1);
  ToolpathPtr cut = newToolpath("cut", "Profile", nullptr);
  // In the arc, 3, 4 is the end point and 5, 6 the centre. Both need shifting, or the arc would
  // change shape.
  cut->moves = {{mkFeed, 1, 2, -1, 0, 0, 0, 0, 0}, {mkArcCW, 3, 4, -1, 5, 6, 0, 0, 0}};
  cut->linkRegion = {{{1, 1}, {2, 2}}};
  ToolpathPtr other = newToolpath("other", "Profile", nullptr);
  other->sheet = 1;
  other->moves = {{mkFeed, 1, 2, -1, 0, 0, 0, 0, 0}};
  doc->toolpaths = {cut, other};
  doc->changed = false;

  // Each point on sheet 0 moves by (10, 20): the arc centre's y goes from 6 to 26 and the link
  // point (2, 2) to (12, 22). The toolpath records the shift in its sheet offset, and the call
  // does not raise the changed flag.
  moveSheetContents(*doc, 0, {10, 20});
  EXPECT_EQ(here->path.verts[0].p, (Vec2{10, 20}));
  EXPECT_EQ(there->path.verts[0].p, (Vec2{0, 0}));
  EXPECT_EQ(cut->moves[0].x, 11);
  EXPECT_EQ(cut->moves[1].cy, 26);
  EXPECT_EQ(cut->linkRegion[0][1], (Vec2{12, 22}));
  EXPECT_EQ(cut->sheetOffset, (Vec2{10, 20}));
  EXPECT_EQ(other->moves[0].x, 1);
  EXPECT_FALSE(doc->changed);

  // A shift this small is dropped. Doubles near 20 lie about 3.6e-15 apart, so adding 1e-13 would
  // have altered the value and failed the exact comparison.
  moveSheetContents(*doc, 0, {0, 1e-13});
  EXPECT_EQ(here->path.verts[0].p, (Vec2{10, 20}));
  EXPECT_EQ(cut->sheetOffset, (Vec2{10, 20}));
}

}  // namespace
}  // namespace torlen
