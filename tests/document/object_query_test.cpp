/*
 * Looks up objects by id, filters them by sheet, side and layer, gathers their paths and measures
 * their boxes, each on small hand-built documents. Bounds are compared exactly, with an inverted
 * infinite box standing for empty, so NaN, infinite and missing geometry have definite answers.
 * The last test pits the grid lookup for overlapping boxes against a plain walk over the boxes it
 * returns.
 */
#include "document/object_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "document/object_edit.h"
#include "document/selection.h"
#include "document_fixtures.h"

namespace torlen {
namespace {

using test::groupObject;
using test::pathObject;
using test::squarePath;

// Comparison is exact, which also works for infinities, where a tolerance would subtract infinity
// from itself and get NaN.
void expectRect(const Rect& r, double minX, double minY, double maxX, double maxY) {
  EXPECT_EQ(r.minX, minX);
  EXPECT_EQ(r.minY, minY);
  EXPECT_EQ(r.maxX, maxX);
  EXPECT_EQ(r.maxY, maxY);
}

// An empty box has its minimum at +infinity and its maximum at -infinity, so merging it with a
// real box by min and max yields the real box unchanged.
void expectEmpty(const Rect& r) { expectRect(r, INFINITY, INFINITY, -INFINITY, -INFINITY); }

// Ids are repeated on purpose. The 7 inside the first group comes before the top-level 7, and the
// 9 two levels down before the top-level 9, because a group is searched to its end before the next
// object.
TEST(ObjectQuery, ObjectByIdSearchesDepthFirst) {
  DocumentPtr doc = newDocument();
  DocObjectPtr child = pathObject(7, squarePath(0, 0, 1));
  DocObjectPtr later = pathObject(7, squarePath(0, 0, 1));
  DocObjectPtr inner = pathObject(9, squarePath(0, 0, 1));
  doc->objects = {groupObject(5, {groupObject(6, {inner}), child}), later,
                  pathObject(9, squarePath(0, 0, 1))};
  EXPECT_EQ(objectById(*doc, 7), child);
  EXPECT_EQ(objectById(*doc, 9), inner);
  EXPECT_EQ(objectById(*doc, 5), doc->objects[0]);
  EXPECT_EQ(objectById(*doc, 4), nullptr);
  // In one walk, the same answers in the order asked, a repeated id at each of its places.
  const std::vector<std::int64_t> ids = {9, 4, 7, 5, 9, 6};
  // Results line up with the request by position, so the unknown id 4 leaves a null at index 1
  // instead of shortening the list.
  const std::vector<DocObjectPtr> found = objectsByIds(*doc, ids);
  ASSERT_EQ(found.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(found[i], objectById(*doc, ids[i])) << i;
}

TEST(ObjectQuery, VisibleObjectsLieOnTheActiveSheetSideAndVisibleLayers) {
  DocumentPtr doc = newDocument();
  LayerPtr hidden = addLayer(*doc, "hidden");
  hidden->visible = false;
  auto make = [&](std::int64_t sheet, std::int64_t side, std::int64_t layer) {
    // Objects are pushed straight into the list, since addObject would overwrite the sheet and
    // side chosen here.
    DocObjectPtr o = pathObject(0, squarePath(0, 0, 1));
    o->sheet = sheet;
    o->side = side;
    o->layer = layer;
    doc->objects.push_back(o);
    return o;
  };
  DocObjectPtr top = make(0, 0, 1), bottom = make(0, 1, 1), otherSheet = make(1, 0, 1),
               onHidden = make(0, 0, hidden->id), unknownLayer = make(0, 0, 77);
  // On a single-sided job the side is ignored, so the bottom object counts. An object whose layer
  // id 77 is unknown counts as visible too.
  EXPECT_EQ(visibleObjects(*doc), (std::vector<DocObjectPtr>{top, bottom, unknownLayer}));
  doc->job.doubleSided = true;
  EXPECT_EQ(visibleObjects(*doc), (std::vector<DocObjectPtr>{top, unknownLayer}));
  doc->activeSide = 1;
  EXPECT_EQ(visibleObjects(*doc), (std::vector<DocObjectPtr>{bottom}));
  // With the layers gone, the object on the hidden layer refers to an unknown one and so becomes
  // visible.
  doc->layers.clear();
  doc->activeSide = 0;
  EXPECT_EQ(visibleObjects(*doc), (std::vector<DocObjectPtr>{top, onHidden, unknownLayer}));
  (void)otherSheet;
}

TEST(ObjectQuery, PathsAndAvoidAreas) {
  auto text = std::make_shared<DocObject>();
  text->kind = okText;
  text->outlines = {squarePath(0, 0, 1), squarePath(2, 0, 1)};
  DocObjectPtr plain = pathObject(1, squarePath(0, 0, 5));
  DocObjectPtr openAvoid = pathObject(2, test::polygonPath({{0, 0}, {1, 1}}, false));
  openAvoid->avoid = true;
  DocObjectPtr closedAvoid = pathObject(3, squarePath(9, 9, 1));
  closedAvoid->avoid = true;
  DocObjectPtr group = groupObject(4, {plain, closedAvoid, openAvoid, text});
  DocObjectPtr bitmap = test::bitmapObject(5, {0, 0}, {1, 1});

  // The five paths are three single ones and the two text outlines. Groups contribute their
  // children's paths, while bitmaps and empty groups have none.
  EXPECT_EQ(objectPaths(*group).size(), 5u);
  EXPECT_EQ(objectPaths(*text).size(), 2u);
  EXPECT_TRUE(objectPaths(*bitmap).empty());
  EXPECT_TRUE(objectPaths(*groupObject(6, {})).empty());

  std::vector<Path> cut = pathsWithoutAvoid(*group);
  // Both avoid paths drop out, leaving the plain square and the two outlines.
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[0].verts[2].p, (Vec2{5, 5}));
  std::vector<Path> avoid = avoidPaths(*group);
  ASSERT_EQ(avoid.size(), 1u);  // the open avoid path is dropped
  EXPECT_EQ(avoid[0].verts[0].p, (Vec2{9, 9}));
  // Flags follow the order of objectPaths. The open avoid path is flagged although avoidPaths
  // drops it, so the number of set flags can exceed the number of avoid areas.
  EXPECT_EQ(pathAvoidFlags(*group, false), (std::vector<bool>{false, true, true, false, false}));
  EXPECT_TRUE(hasAvoid(*group));
  EXPECT_FALSE(hasAvoid(*text));

  DocObjectPtr avoidGroup =
      groupObject(7, {pathObject(8, squarePath(0, 0, 1)), pathObject(9, squarePath(3, 0, 1))});
  // The flag on the group covers its children, neither of which carries it.
  avoidGroup->avoid = true;
  EXPECT_EQ(pathAvoidFlags(*avoidGroup, false), (std::vector<bool>{true, true}));
  EXPECT_EQ(avoidPaths(*avoidGroup).size(), 2u);
  EXPECT_TRUE(pathsWithoutAvoid(*avoidGroup).empty());

  EXPECT_TRUE(allClosed(*avoidGroup));
  EXPECT_FALSE(allClosed(*group));
  // An object without any paths does not count as closed.
  EXPECT_FALSE(allClosed(*bitmap));

  DocumentPtr doc = newDocument();
  DocObjectPtr holder = groupObject(10, {pathObject(11, squarePath(0, 0, 1)), closedAvoid});
  holder->selected = true;
  doc->objects = {holder, pathObject(12, squarePath(0, 0, 1))};
  // The selected group holds one plain and one avoid path, and just the plain one is returned. The
  // other top-level path is not selected.
  EXPECT_EQ(selectedPaths(*doc).size(), 1u);
}

TEST(ObjectQuery, BoundsSkipInvertedBoxesAndNaN) {
  DocObjectPtr square = pathObject(1, squarePath(1, 2, 3));
  expectRect(objectBounds(*square), 1, 2, 4, 5);
  // A negative width runs leftwards from the origin: x from 5 - 2 = 3 to 5, y from 5 to 5 + 3 = 8.
  expectRect(objectBounds(*test::bitmapObject(2, {5, 5}, {-2, 3})), 3, 5, 5, 8);
  expectEmpty(objectBounds(*groupObject(3, {})));
  DocObjectPtr emptyPath = pathObject(4, Path{});
  expectEmpty(objectBounds(*emptyPath));

  const double nan = std::nan("");
  // Coordinates are judged singly. The NaN ones are passed over, but x = 10 and y = 0 still count
  // and stretch the square's box from 1, 2, 4, 5 to 1, 0, 10, 5.
  DocObjectPtr halfNan = pathObject(5, test::polygonPath({{nan, 0}, {10, nan}}, false));
  DocObjectPtr group = groupObject(6, {square, emptyPath, halfNan});
  expectRect(objectBounds(*group), 1, 0, 10, 5);

  DocumentPtr doc = newDocument();
  DocObjectPtr bitmap = test::bitmapObject(7, {0, 0}, {nan, 1});
  doc->objects = {groupObject(8, {}), bitmap, pathObject(9, Path{})};
  for (const DocObjectPtr& o : doc->objects) o->selected = true;
  // Without the bitmap, the selection holds an empty group and an empty path, which give no box at
  // all.
  bitmap->selected = false;
  expectEmpty(selectionBounds(*doc));
  bitmap->selected = true;
  expectRect(selectionBounds(*doc), 0, 0, 0, 1);  // a NaN corner replaces nothing
}

TEST(ObjectQuery, ContentBoundsMapsTheOtherSideOntoThisOne) {
  DocumentPtr doc = newDocument();  // 300 x 200, bottom left origin
  LayerPtr hidden = addLayer(*doc, "hidden");
  hidden->visible = false;
  DocObjectPtr top = addPathObject(*doc, squarePath(10, 10, 10), "top");
  DocObjectPtr bottom = addPathObject(*doc, squarePath(10, 10, 10), "bottom");
  bottom->side = 1;
  DocObjectPtr onHidden = addPathObject(*doc, squarePath(-50, -50, 1), "hidden");
  onHidden->layer = hidden->id;
  DocObjectPtr elsewhere = addPathObject(*doc, squarePath(500, 500, 1), "elsewhere");
  elsewhere->sheet = 1;
  // On a single-sided job both squares share the same box. The objects on the hidden layer and on
  // sheet 1 would widen it if they were counted.
  expectRect(contentBounds(*doc), 10, 10, 20, 20);
  doc->job.doubleSided = true;
  // The bottom square's y range 10 to 20 becomes 200 - 20 = 180 to 200 - 10 = 190, while x stays,
  // so the union reaches from y 10 to 190.
  expectRect(contentBounds(*doc), 10, 10, 20, 190);  // the copy lies at y 180 .. 190
  doc->activeSheet = 2;
  expectEmpty(contentBounds(*doc));
}

// One infinite coordinate excludes the whole object, finite corner included: the left edge stays
// at 10, not 0. The square at 1e300 is huge but finite, so it counts and supplies the bottom edge
// 0.
TEST(ObjectQuery, ContentBoundsLeaveOutObjectsThatReachInfinity) {
  DocumentPtr doc = newDocument();
  addPathObject(*doc, test::polygonPath({{0, 0}, {INFINITY, 5}}, false), "far");
  addPathObject(*doc, squarePath(1e300, 0, 1), "huge");
  addPathObject(*doc, squarePath(10, 10, 10), "square");
  expectRect(contentBounds(*doc), 10, 0, 1e300, 20);
}

// The grid behind topLevelBoxesOverlapping answers as a walk over every box would: boxes on a
// coarse lattice so that edges meet exactly, on cell borders too, beside boxes over many cells,
// empty, NaN and infinite ones, and scenes whose boxes all share one point or one line.
TEST(ObjectQuery, BoxesOverlappingARectAreThoseAWalkOverEveryBoxFinds) {
  // A fixed seed gives the same scenes on each run, so a failure can be repeated.
  std::mt19937 rng(87);
  // Multiples of one half are exact in binary, so edges that should touch compare as equal.
  const auto lattice = [&](int n) { return 0.5 * static_cast<double>(rng() % n); };
  // Touching edges count as overlap. A NaN on either side makes a comparison false, so such a box
  // or rectangle meets nothing.
  const auto meets = [](const Rect& b, const Rect& r) {
    return !isEmpty(b) && b.maxX >= r.minX && b.minX <= r.maxX && b.maxY >= r.minY &&
           b.minY <= r.maxY;
  };
  const std::vector<std::function<DocObjectPtr(int)>> scenes = {
      [&](int i) {
        // These boxes start between 0 and 4.5 and span 60 by 40, far more than the ordinary ones,
        // which are at most 3.5 wide.
        if (i % 50 == 7) return test::bitmapObject(i, {lattice(10), lattice(10)}, {60, 40});
        if (i % 50 == 9) return test::pathObject(i, Path{});
        if (i % 50 == 11) return test::bitmapObject(i, {NAN, 3}, {2, 2});
        if (i % 50 == 13)
          return test::pathObject(i, test::polygonPath({{0, 1}, {INFINITY, 5}}, false));
        return test::bitmapObject(i, {lattice(80), lattice(80)}, {lattice(8), lattice(8)});
      },
      [&](int i) {
        return test::bitmapObject(i, {3, 4}, {0, 0});
      },
      [&](int i) {
        return test::bitmapObject(i, {lattice(80), 2}, {lattice(6), 0});
      },
  };
  // One result vector serves all the calls, so hits left over from an earlier query would show up
  // as errors.
  std::vector<std::size_t> got;
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    DocumentPtr doc = newDocument();
    for (int i = 0; i < 400; ++i) doc->objects.push_back(scenes[s](i + 2));
    // The special queries are the whole plane, the single point on which the second scene lies, a
    // NaN edge and an inverted rectangle.
    std::vector<Rect> rects = {{-INFINITY, -INFINITY, INFINITY, INFINITY},
                               {3, 4, 3, 4},
                               {NAN, 0, 10, 10},
                               {10, 10, 5, 20}};
    for (int k = 0; k < 300; ++k) {
      // Queries start between -5 and 39.5, so some begin outside the boxes, and a width or height
      // of 0 can occur.
      const double x = lattice(90) - 5, y = lattice(90) - 5;
      rects.push_back({x, y, x + lattice(30), y + lattice(30)});
    }
    // The second round repeats the queries after every third object was replaced. In the first
    // scene, slot 9 turns from a bitmap with a NaN origin into an empty path, so remembered boxes
    // would give wrong hits.
    for (int round = 0; round < 2; ++round) {
      for (const Rect& r : rects) {
        const std::vector<Rect>& boxes = topLevelBoxesOverlapping(*doc, r, got);
        std::vector<std::size_t> want;
        // The inverted rectangle needs its own test: a wide box from x 4 to 64 passes both x
        // comparisons against 10 and 5, though nothing overlaps an empty rectangle.
        for (std::size_t i = 0; i < boxes.size() && !isEmpty(r); ++i)
          if (meets(boxes[i], r)) want.push_back(i);
        // The order of the hits is not part of the check, so they are sorted to match the
        // ascending walk.
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << "scene " << s << " round " << round << " rect " << r.minX << ' '
                             << r.minY << ' ' << r.maxX << ' ' << r.maxY;
      }
      // Objects replaced behind the counters' back: the grid follows.
      for (int i = 0; i < 400; i += 3) doc->objects[static_cast<std::size_t>(i)] = scenes[s](i);
    }
  }
}

}  // namespace
}  // namespace torlen
