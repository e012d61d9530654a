#include "document/change_counters.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/projectjson/project_json.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document_fixtures.h"
#include "geometry/core/core.h"

namespace torlen {
namespace {

// Ids 2 to 5: four unit squares in a row, the second one selected.
DocumentPtr fourSquares() {
  DocumentPtr doc = newDocument();
  for (int i = 0; i < 4; ++i) addPathObject(*doc, test::squarePath(2.0 * i, 0, 1), "");
  doc->objects[1]->selected = true;
  syncSelectionOrder(*doc);
  return doc;
}

struct Counters {
  std::int64_t objects = 0, selection = 0;
};

// What the frame reads, after its per-frame upkeep.
Counters read(Document& doc) {
  syncSelectionOrder(doc);
  return {objectsCounter(doc), selectionCounter(doc)};
}

struct Case {
  std::string name;
  std::function<void(Document&)> act;
  bool objects = false;    // the objects counter must change
  bool selection = false;  // the selection counter must change
};

TEST(ChangeCounters, EditsChangeTheObjectsCounterAndSelectingTheSelectionCounter) {
  const std::vector<Case> cases = {
      {"add", [](Document& d) { addPathObject(d, test::squarePath(9, 9, 1), ""); }, true, false},
      {"remove", [](Document& d) { removeObject(d, 4); }, true, false},
      {"remove the selected", [](Document& d) { removeObject(d, 3); }, true, true},
      {"delete selected", [](Document& d) { deleteSelected(d); }, true, true},
      {"group",
       [](Document& d) {
         groupObjects(d, std::vector<DocObjectPtr>{d.objects[2], d.objects[3]});
       },
       true, true},
      {"copy to the other side",
       [](Document& d) { copyToOtherSide(d, std::vector<DocObjectPtr>{d.objects[0]}); }, true,
       false},
      {"undo",
       [](Document& d) {
         pushUndo(d, "Move");
         transformObject(*d.objects[0], translateAffine({5, 0}));
         d.changed = false;  // saved since
         read(d);
         undo(d);
       },
       true, true},  // the snapshot's objects are other objects, selected as they were then
      {"redo",
       [](Document& d) {
         pushUndo(d, "Move");
         transformObject(*d.objects[0], translateAffine({5, 0}));
         undo(d);
         read(d);
         redo(d);
       },
       true, true},
      // A command marks its edit, as a live node drag does each frame: one vertex inside the
      // path moves, which nothing but the mark tells.
      {"node drag",
       [](Document& d) {
         d.objects[0]->path.verts[1].p.x += 0.5;
         d.changed = true;
       },
       true, false},
      {"noted edit",
       [](Document& d) {
         d.objects[0]->path.verts[2].p.y += 0.5;
         noteObjectsChanged(d);
       },
       true, false},
      // A sheet's contents moved: the flag stays clear, the counter moves.
      {"sheet move",
       [](Document& d) {
         moveSheetContents(d, 0, {1, 1});
       },
       true, false},
      {"replace the selected",
       [](Document& d) {
         d.objects[1] = cloneObject(*d.objects[1]);
         d.changed = true;
       },
       true, true},
      // Selecting only.
      {"select by ids",
       [](Document& d) {
         selectByIds(d, std::vector<std::int64_t>{2, 4});
       },
       false, true},
      {"deselect all", [](Document& d) { deselectAll(d); }, false, true},
      {"select all", [](Document& d) { selectAllVisible(d); }, false, true},
      {"flag set directly", [](Document& d) { d.objects[3]->selected = true; }, false, true},
      {"picking order",
       [](Document& d) {
         selectByIds(d, std::vector<std::int64_t>{2, 4});
         read(d);
         selectByIds(d, std::vector<std::int64_t>{4, 2});
       },
       false, true},
      // Neither.
      {"saved", [](Document& d) { d.changed = false; }, false, false},
      {"queries",
       [](Document& d) {
         selectionBounds(d);
         contentBounds(d);
         visibleObjects(d);
         selectedInOrder(d);
       },
       false, false},
      {"select the selected again", [](Document& d) { d.objects[1]->selected = true; }, false,
       false},
      {"active side", [](Document& d) { d.activeSide = 1; }, false, false},
  };
  for (const Case& c : cases) {
    DocumentPtr doc = fourSquares();
    const Counters before = read(*doc);
    EXPECT_EQ(read(*doc).objects, before.objects) << c.name << ": reading twice";
    c.act(*doc);
    const Counters after = read(*doc);
    EXPECT_EQ(after.objects != before.objects, c.objects) << c.name;
    EXPECT_EQ(after.selection != before.selection, c.selection) << c.name;
  }
}

TEST(ChangeCounters, NoTwoDocumentsShareACounter) {
  DocumentPtr first = fourSquares();
  DocumentPtr loaded = documentFromJson(documentToJson(*first));
  syncSelectionOrder(*loaded);
  EXPECT_NE(objectsCounter(*loaded), objectsCounter(*first));
  EXPECT_NE(selectionCounter(*loaded), selectionCounter(*first));
  DocumentPtr fresh = newDocument();
  EXPECT_NE(objectsCounter(*fresh), objectsCounter(*first));
  EXPECT_NE(selectionCounter(*fresh), selectionCounter(*first));
  // The counters only go forward.
  const std::int64_t was = objectsCounter(*first);
  first->changed = true;
  EXPECT_GT(objectsCounter(*first), was);
}

TEST(ChangeCounters, SelectionBoundsFollowEveryChange) {
  DocumentPtr doc = fourSquares();
  auto uncached = [](const Document& d) {
    Rect box = emptyRect();
    for (const DocObjectPtr& o : d.objects)
      if (o->selected) box = unionRects(box, objectBounds(*o));
    return box;
  };
  auto expectFresh = [&](const char* what) {
    const Rect got = selectionBounds(*doc), want = uncached(*doc);
    EXPECT_EQ(got.minX, want.minX) << what;
    EXPECT_EQ(got.minY, want.minY) << what;
    EXPECT_EQ(got.maxX, want.maxX) << what;
    EXPECT_EQ(got.maxY, want.maxY) << what;
  };
  expectFresh("first");
  // A live drag moves one inner vertex of the selected square and marks the edit.
  doc->objects[1]->path.verts[1].p.x += 4;
  doc->changed = true;
  expectFresh("dragged vertex");
  doc->objects[2]->selected = true;  // within the same frame, before any upkeep
  expectFresh("selected another");
  doc->objects[2] = cloneObject(*doc->objects[2]);
  doc->objects[2]->path = test::squarePath(-7, -7, 1);
  expectFresh("replaced the selected");
  pushUndo(*doc, "Move");
  transformObject(*doc->objects[1], translateAffine({0, 10}));
  doc->changed = true;
  expectFresh("moved");
  undo(*doc);
  expectFresh("undone");
  deselectAll(*doc);
  expectFresh("none selected");
}

// deselectAll visits only the objects the document knows may be selected once the frame's walk
// has listed them: whatever way an object was selected since, it is cleared.
TEST(ChangeCounters, DeselectAllClearsWhateverWaySelectedItSince) {
  using Act = std::function<void(Document&, const DocObjectPtr&)>;
  const std::vector<std::pair<std::string, Act>> cases = {
      {"flag set directly", [](Document& d, auto&) { d.objects[3]->selected = true; }},
      {"a selected copy swapped in",
       [](Document& d, auto&) {
         DocObject copy = *d.objects[1];
         *d.objects[2] = copy;
       }},
      {"a selected object put in its place",
       [](Document& d, const DocObjectPtr& stray) { d.objects[0] = stray; }},
      {"a selected object added",
       [](Document& d, const DocObjectPtr& stray) { d.objects.push_back(stray); }},
      {"selected by index, then directly",
       [](Document& d, auto&) {
         const std::size_t first = 0;
         selectTopLevel(d, std::span<const std::size_t>(&first, 1));
         d.objects[2]->selected = true;
       }},
      {"by index twice over a deselect",
       [](Document& d, auto&) {
         const std::size_t i[] = {0, 3};
         selectTopLevel(d, i);
         deselectAll(d);
         selectTopLevel(d, i);
       }},
      {"undo to a selected state",
       [](Document& d, auto&) {
         pushUndo(d, "Move");
         transformObject(*d.objects[1], translateAffine({5, 0}));
         deselectAll(d);
         undo(d);
       }},
  };
  for (const auto& [name, act] : cases) {
    // Selected before the list is taken, and not in the document then.
    DocObjectPtr stray = cloneObject(*fourSquares()->objects[1]);
    DocumentPtr doc = fourSquares();
    topLevelBounds(*doc);  // the list is only kept beside the kept boxes
    syncSelectionOrder(*doc);
    act(*doc, stray);
    topLevelBounds(*doc);
    deselectAll(*doc);
    for (const DocObjectPtr& o : doc->objects) EXPECT_FALSE(o->selected) << name;
    EXPECT_TRUE(selectedInOrder(*doc).empty()) << name;
  }
}

// With the kept list complete, the order is taken from its objects alone: it gives what the walk
// over all objects gives, however the objects were selected since.
TEST(ChangeCounters, SelectionOrderFromTheKeptListIsTheFullWalks) {
  using Act = std::function<void(Document&)>;
  const std::vector<std::pair<std::string, Act>> cases = {
      {"by index out of order",
       [](Document& d) {
         const std::size_t i[] = {3, 0};
         selectTopLevel(d, i);
       }},
      {"by index, deselected directly, by index again",
       [](Document& d) {
         const std::size_t i[] = {2, 0};
         selectTopLevel(d, i);
         d.objects[2]->selected = false;
         d.objects[1]->selected = false;
         selectTopLevel(d, i);
       }},
      {"replaced, then added to",
       [](Document& d) {
         const std::size_t a[] = {3}, b[] = {0, 3};
         replaceTopLevelSelection(d, a, false);
         replaceTopLevelSelection(d, b, true);
       }},
      {"picking order named first",
       [](Document& d) {
         const std::size_t i[] = {0, 2};
         selectTopLevel(d, i);
         d.selectionOrder = {d.objects[2]->id, d.objects[0]->id};
       }},
      {"flag set directly", [](Document& d) { d.objects[3]->selected = true; }},
  };
  const auto ids = [](Document& d) {
    std::vector<std::int64_t> out;
    for (const DocObjectPtr& o : selectedInOrder(d)) out.push_back(o->id);
    return out;
  };
  for (const auto& [name, act] : cases) {
    DocumentPtr kept = fourSquares(), walked = fourSquares();
    topLevelBounds(*kept);
    syncSelectionOrder(*kept);
    const std::int64_t keptBefore = selectionCounter(*kept);
    const std::int64_t walkedBefore = selectionCounter(*walked);
    act(*kept);
    act(*walked);
    syncSelectionOrder(*kept);
    syncSelectionOrder(*walked);
    EXPECT_EQ(ids(*kept), ids(*walked)) << name;
    EXPECT_EQ(selectionCounter(*kept) != keptBefore, selectionCounter(*walked) != walkedBefore)
        << name;
    // A second frame changes nothing.
    const std::int64_t after = selectionCounter(*kept);
    EXPECT_EQ(ids(*kept), ids(*walked)) << name;
    syncSelectionOrder(*kept);
    EXPECT_EQ(selectionCounter(*kept), after) << name;
  }
}

}  // namespace
}  // namespace torlen
