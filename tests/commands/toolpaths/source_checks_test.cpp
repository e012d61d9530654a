/*
 * Tests checkToolpathSources, which decides from the selection what a toolpath panel may work on,
 * and otherwise leaves a message saying what to select. Objects go straight into the document,
 * pick selects some of them, and the returned ids and the status message are compared. The ids
 * mostly follow document order whatever the order of picking; the picking order counts where the
 * last vector has a role of its own, as the moulding profile does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/selection.h"
#include "toolpaths/machining3d/surface_grid.h"

namespace torlen {
namespace {

struct SourceChecksTest : testing::Test {
  SourceChecksTest() : app(test::commandApp(300, 200)) {}

  // Objects are appended, so the order of the calls is the document order that the expected ids
  // rely on. Kinds other than path and bitmap get no geometry, which is how a text without paths
  // is made.
  DocObjectPtr addSourceObject(ObjectKind kind, bool closed = true, bool avoid = false) {
    auto o = std::make_shared<DocObject>();
    o->id = app->doc->nextId++;
    o->kind = kind;
    o->avoid = avoid;
    if (kind == okPath) o->path = test::commandPolygon({{0, 0}, {10, 0}, {10, 10}}, closed);
    if (kind == okBitmap) {
      auto bm = std::make_shared<Bitmap>();
      bm->width = 1;
      bm->height = 1;
      // Four bytes are enough for the one pixel.
      bm->pixels.resize(4);
      o->bitmap = bm;
    }
    app->doc->objects.push_back(o);
    return o;
  }
  // Passes the ids in the order given, which makes the last object the last selected. The message
  // is cleared so that a later comparison sees only what the check itself wrote.
  void pick(const std::vector<DocObjectPtr>& objects) {
    std::vector<std::int64_t> ids;
    for (const DocObjectPtr& o : objects) ids.push_back(o->id);
    selectByIds(*app->doc, ids);
    app->statusMessage.clear();
  }

  AppStateRef app;
};

using Ids = std::vector<std::int64_t>;

TEST_F(SourceChecksTest, VectorKindsAndTheirMessages) {
  const DocObjectPtr avoid = addSourceObject(okPath, true, true);
  const DocObjectPtr a = addSourceObject(okPath);
  const DocObjectPtr b = addSourceObject(okPath);

  pick({});
  EXPECT_FALSE(checkToolpathSources(*app, fkProfile).ok);
  EXPECT_EQ(app->statusMessage, "Select vectors first");
  pick({avoid});
  const SourceCheck onlyAvoid = checkToolpathSources(*app, fkPocket);
  EXPECT_FALSE(onlyAvoid.ok);
  EXPECT_TRUE(onlyAvoid.ids.empty());
  EXPECT_EQ(app->statusMessage, "Avoid areas can't be used for toolpaths: select other vectors");

  // An avoid area among usable vectors is left out without a message; only a selection of nothing
  // else is refused.
  pick({b, avoid, a});
  const SourceCheck profile = checkToolpathSources(*app, fkProfile);
  EXPECT_TRUE(profile.ok);
  EXPECT_EQ(profile.ids, (Ids{a->id, b->id}));  // document order
  EXPECT_EQ(app->statusMessage, "");

  // 3D toolpaths need no selection, and take the vectors only for a vector boundary.
  pick({});
  EXPECT_TRUE(checkToolpathSources(*app, fkRough3D).ok);
  pick({a});
  EXPECT_EQ(checkToolpathSources(*app, fkFinish3D).ids, Ids{});
  app->toolpathForm.finish3d.boundary = mbVectors;
  EXPECT_EQ(checkToolpathSources(*app, fkFinish3D).ids, Ids{a->id});
}

TEST_F(SourceChecksTest, ImagesAndProfiles) {
  // Created in the order rail, image, open, closed, text; the lists expected below depend on it.
  const DocObjectPtr rail = addSourceObject(okPath, false);
  const DocObjectPtr image = addSourceObject(okBitmap);
  const DocObjectPtr open = addSourceObject(okPath, false);
  const DocObjectPtr closed = addSourceObject(okPath, true);
  const DocObjectPtr emptyText = addSourceObject(okText);

  pick({rail});
  EXPECT_FALSE(checkToolpathSources(*app, fkLaserPicture).ok);
  EXPECT_EQ(app->statusMessage, "Select an image first (File > Import Image)");
  pick({open, image, rail});
  EXPECT_EQ(checkToolpathSources(*app, fkLaserPicture).ids, Ids{image->id});
  // The image comes first although the rail stands before it in the document; the vectors follow
  // in document order.
  EXPECT_EQ(checkToolpathSources(*app, fkPhotoVCarve).ids, (Ids{image->id, rail->id, open->id}));

  pick({image});
  EXPECT_EQ(checkToolpathSources(*app, fkPhotoVCarve).ids, Ids{image->id});
  // The image alone was enough a moment ago; vectors become necessary once the lines are to follow
  // the selected ones.
  app->toolpathForm.photoVCarve.lines = plSelectedVectors;
  EXPECT_FALSE(checkToolpathSources(*app, fkPhotoVCarve).ok);
  EXPECT_EQ(app->statusMessage,
            "Select the vectors to follow with the image (Shift-click), or pick other lines");

  pick({rail, open, emptyText});  // the text without paths is not the profile
  // The ids are the whole selection in document order, with the profile's id once more at the end.
  // The text has no paths, so the profile is the vector picked before it, and open appears twice.
  EXPECT_EQ(checkToolpathSources(*app, fkMoulding).ids,
            (Ids{rail->id, open->id, emptyText->id, open->id}));
  pick({rail, closed});
  EXPECT_FALSE(checkToolpathSources(*app, fkMoulding).ok);
  EXPECT_EQ(app->statusMessage, "The profile (the last selected vector) must be an open vector");
  pick({rail});
  EXPECT_FALSE(checkToolpathSources(*app, fkMoulding).ok);
  EXPECT_EQ(app->statusMessage,
            "Select the drive rail(s), then the profile vector last (Shift-click)");
  // With a single vector selected there is none left over to take the role of the last one.
  EXPECT_EQ(selectionWithBoundary(*app).last, nullptr);
}

}  // namespace
}  // namespace torlen
