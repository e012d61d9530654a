/*
 * Checks which objects count as closed shapes and what turning a selection into avoid areas leaves
 * behind. The avoid tests fill a fresh document, select its objects, call makeAvoidAreas, and read
 * back the fields on the objects, the status message and the undo state. Closed paths take the
 * mark while open ones are left out and counted in the message. A selection with nothing closed is
 * refused without an undo step.
 */
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/edit/vectors/vectors.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"

namespace torlen {
namespace {

Path rectangle(double x, double y) {
  return test::commandPolygon({{x, y}, {x + 20, y}, {x + 20, y + 10}, {x, y + 10}});
}
Path line(double y) { return test::commandPolygon({{0, y}, {30, y}}, false); }

// Takes the paths by value and moves them into the children. The group is never added to a
// document, so its members have no ids from one.
DocObjectPtr groupOf(std::vector<Path> paths) {
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  for (Path& path : paths) {
    auto child = std::make_shared<DocObject>();
    child->path = std::move(path);
    group->children.push_back(child);
  }
  return group;
}

// Texts are judged by their outlines, so one without any is not closed. One open member is enough
// to make a group not closed.
TEST(IsClosedShape, ImagesEmptyTextsAndOpenMembersAreNotClosed) {
  DocObject image;
  image.kind = okBitmap;
  DocObject emptyText;
  emptyText.kind = okText;
  DocObject letter;
  letter.kind = okText;
  letter.outlines = {rectangle(0, 0)};
  EXPECT_FALSE(isClosedShape(image));
  EXPECT_FALSE(isClosedShape(emptyText));
  EXPECT_TRUE(isClosedShape(letter));
  EXPECT_FALSE(isClosedShape(*groupOf({rectangle(0, 0), line(20)})));
  EXPECT_TRUE(isClosedShape(*groupOf({rectangle(0, 0), rectangle(30, 0)})));
}

struct AvoidCase {
  int closed, open;
  const char* status;
};

TEST(MakeAvoidAreas, MessagesByCountAndStoredFields) {
  const AvoidCase cases[] = {
      {1, 0, "1 avoid area: the toolpaths keep out of it when calculated"},
      {1, 1,
       "1 avoid area: the toolpaths keep out of it when calculated (1 vector is not closed and "
       "stayed as it was)"},
      {2, 3,
       "2 avoid areas: the toolpaths keep out of them when calculated (3 vectors are not closed "
       "and stayed as they were)"},
      {0, 1, "Select closed vectors to make an avoid area"},
  };
  for (const AvoidCase& c : cases) {
    SCOPED_TRACE(c.status);
    AppStateRef app = test::commandApp(200, 200);
    // Rectangles 20 wide at steps of 30 do not overlap.
    for (int i = 0; i < c.closed; ++i) addPathObject(*app->doc, rectangle(30.0 * i, 0), "R");
    for (int i = 0; i < c.open; ++i) addPathObject(*app->doc, line(50.0 + i), "L");
    for (const DocObjectPtr& o : app->doc->objects) o->selected = true;
    // The negative clearance must come back as 0 below, while the pass-over flag is stored as
    // given.
    EXPECT_EQ(makeAvoidAreas(*app, -5, true), c.closed > 0);
    EXPECT_EQ(app->statusMessage, c.status);
    EXPECT_EQ(canUndo(*app->doc), c.closed > 0);
    for (const DocObjectPtr& o : app->doc->objects) {
      const bool closed = o->path.closed;
      EXPECT_EQ(o->avoid, closed);
      EXPECT_TRUE(o->selected);
      if (closed) {
        EXPECT_EQ(o->clearance, 0);
        EXPECT_TRUE(o->passOver);
      }
    }
  }
}

TEST(MakeAvoidAreas, ClearanceThatIsNotANumberIsStoredAsZero) {
  AppStateRef app = test::commandApp(200, 200);
  addPathObject(*app->doc, rectangle(0, 0), "R")->selected = true;
  ASSERT_TRUE(makeAvoidAreas(*app, 2.5, false));
  EXPECT_EQ(app->doc->objects.front()->clearance, 2.5);
  // Marks the same object again, so the 0 must replace the 2.5 and cannot be a default that was
  // never written.
  ASSERT_TRUE(makeAvoidAreas(*app, std::numeric_limits<double>::quiet_NaN(), false));
  EXPECT_EQ(app->doc->objects.front()->clearance, 0);
}

}  // namespace
}  // namespace torlen
