// A clip dragged from a tile onto the views in real frames of the main window: when it drops,
// where it lands, the cursor and the picture by the pointer.
#include <chrono>
#include <string>
#include <thread>

#include "app/app_fixture.h"
#include "app/loop/frame.h"
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "clipart/packs/packs.h"
#include "clipart/panel/panel.h"
#include "commands/files/files.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/torlenfile.h"
#include "geometry/path/path_build.h"
#include "imaging/png/png.h"
#include "state/app/app.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "views/view2d/state.h"
#include "views/view3d/mapping.h"

namespace torlen {
namespace {

// Cases drive whole frames with made-up input events and arm the drag by writing clipDrag
// directly, so they don't depend on where the Clipart panel puts a tile. SetUp leaves early
// without an app, which is why each case starts by asserting that there is one.
class ClipDragTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    if (!app) return;
    app->showWelcome = false;
    // This frame lays out the window, so view() has a rectangle before a case computes pointer
    // positions from it.
    frame();
  }
  // A frame of the program; only a frame whose pixels the case reads (drawn) shades them.
  void frame(bool drawn = false) {
    makeWindowCurrent(window());
    test::discardWindowDrawing(!drawn);
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    runFrame(*app, 1.0 / 60);
    // The window is made current again so that switching discarding off reaches it, whatever
    // runFrame left current.
    makeWindowCurrent(window());
    test::discardWindowDrawing(false);
    lastFrameDrawn = drawn;
  }
  void feed(const InputEvent& e) { feedInputEvent(*app->ui, e); }

  // A clip of 20 x 10 mm, its tile pressed at press as the Clipart panel arms the drag.
  ClipItemRef arm(Vec2 press) {
    auto object = std::make_shared<DocObject>();
    object->kind = okPath;
    // The rectangle is centred on the origin, so after a drop the middle of its bounds is the
    // point where it was placed.
    object->path = pathFromPoints(std::vector<Vec2>{{-10, -5}, {10, -5}, {10, 5}, {-10, 5}}, true);
    auto item = std::make_shared<ClipItem>();
    item->path = "/clips/Star.torlenclip";
    item->name = "Star";
    item->loaded = true;
    item->previewState = 2;
    item->objects = {object};
    item->width = 20;
    item->height = 10;
    // The preview outline in a unit square: 20 x 10 fills the full width and half the height,
    // hence 0.25 to 0.75. The first point is repeated to close the ring.
    item->rings = {{{0, 0.25}, {1, 0.25}, {1, 0.75}, {0, 0.75}, {0, 0.25}}};
    feed(test::move(press.x, press.y));
    feed(test::button(ieMouseDown, press.x, press.y, 1));
    frame();
    ClipDrag& drag = clipartOf(*app).clipDrag;
    // The drag is armed after the frame that took the press, so the next frame is the first to see
    // it pending, with the button already down.
    drag.pending = true;
    drag.item = item;
    drag.press = press;
    return item;
  }
  void moveTo(double x, double y) {
    feed(test::move(x, y));
    frame();
  }
  void release(double x, double y) {
    feed(test::move(x, y));
    feed(test::button(ieMouseUp, x, y, 1));
    frame();
  }
  UiRect view() const { return app->mainWindow.viewRect; }
};

// A move of 5 pixels must not start the drag and one of 9 must, so the threshold lies between
// them.
TEST_F(ClipDragTest, ShortMovesDropNothingLongerOnesPlaceUnderThePointer) {
  ASSERT_TRUE(app);
  const UiRect v = view();
  const Vec2 at{v.x + v.w / 2, v.y + v.h / 2};
  arm(at);
  moveTo(at.x + 5, at.y);
  release(at.x + 5, at.y);
  EXPECT_TRUE(app->doc->objects.empty());
  // The release also clears a drag that was armed but never started; the second part has to arm it
  // again.
  EXPECT_FALSE(app->clipart->clipDrag.pending);

  arm(at);
  moveTo(at.x + 9, at.y);
  EXPECT_TRUE(app->clipart->clipDrag.started);
  EXPECT_EQ(app->ui->cursor, curCrosshair);
  moveTo(at.x + 40, at.y + 30);
  // The expected point is taken before the release, from the view as it stands under the drag.
  const Vec2 world = screenToWorld2D(app->view.view2D, Vec2{at.x + 40, at.y + 30});
  release(at.x + 40, at.y + 30);
  ASSERT_EQ(app->doc->objects.size(), 1u);
  const Rect r = objectBounds(*app->doc->objects[0]);
  EXPECT_NEAR((r.minX + r.maxX) / 2, world.x, 1e-6);
  EXPECT_NEAR((r.minY + r.maxY) / 2, world.y, 1e-6);
  EXPECT_EQ(statusLineText(*app), "Placed Star");
  EXPECT_FALSE(app->clipart->clipDrag.item);
}

// The drag starts 20 pixels inside the view's corner and ends 30 pixels left of the view: it is
// under way, shown by the cursor, but has no place to drop.
TEST_F(ClipDragTest, OutsideTheViewTheCursorMovesAndNothingDrops) {
  ASSERT_TRUE(app);
  const UiRect v = view();
  const Vec2 at{v.x + 20, v.y + 20};
  arm(at);
  moveTo(v.x - 30, v.y + 40);
  EXPECT_EQ(app->ui->cursor, curSizeAll);
  release(v.x - 30, v.y + 40);
  EXPECT_TRUE(app->doc->objects.empty());
}

TEST_F(ClipDragTest, ThePictureStaysInsideTheWindowsLowerRightCorner) {
  ASSERT_TRUE(app);
  const UiRect v = view();
  const double w = static_cast<double>(window().width), h = static_cast<double>(window().height);
  const Vec2 at{v.x + 20, v.y + 20};
  arm(at);
  const Vec2 corner{w - 20, h - 20};
  moveTo(corner.x, corner.y);
  // The frame inside moveTo was not shaded, so the same position is fed once more and drawn for
  // reading back.
  feed(test::move(corner.x, corner.y));
  frame(true);
  const std::vector<std::uint8_t> pixels = readBack();
  // The picture's accent outline sits up and left of the pointer: 12 to 76 pixels away.
  const Color accent = app->ui->theme.accentColor;
  const test::Rgba want = test::bytesOf(accent);
  int found = 0;
  const auto near = [&](int x, int y) {
    // Four bytes a pixel, row after row. Differences of up to 8 in a channel pass.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) *
        4;
    return std::abs(pixels[i] - want.r) <= 8 && std::abs(pixels[i + 1] - want.g) <= 8 &&
           std::abs(pixels[i + 2] - want.b) <= 8;
  };
  // With a 1500 x 900 window the corner is (1480, 880): the scan takes column 1404 in rows 806 to
  // 865. More than 30 of these 60 rows must show the accent colour.
  for (int y = static_cast<int>(corner.y) - 74; y < static_cast<int>(corner.y) - 14; ++y)
    if (near(static_cast<int>(corner.x) - 76, y)) ++found;
  EXPECT_GT(found, 30) << "the left edge of the picture's outline";
  release(corner.x, corner.y);
}

TEST_F(ClipDragTest, TexturesFitTheirSizeAndGoWithAReleasedItem) {
  ASSERT_TRUE(app);
  // No frame runs in this case, so the window is made current by hand before textures are made.
  makeWindowCurrent(window());
  Image square;
  square.width = square.height = 160;
  square.channels = 3;
  square.pixels.assign(160 * 160 * 3, 200);
  auto item = std::make_shared<ClipItem>();
  item->path = "/clips/Photo.png";
  item->kind = ckBitmap;
  item->loaded = true;
  item->png = encodePng(square, true);
  // The expected widths agree with halving while the result still covers the request: 160 / 2 = 80
  // is short of 90, so 160 stays, while 160 / 4 = 40 meets 40.
  const GpuTexture at90 = clipPreviewTexture(*item, 90);
  ASSERT_TRUE(at90);
  EXPECT_EQ(at90->width, 160);
  const GpuTexture at40 = clipPreviewTexture(*item, 40);
  ASSERT_TRUE(at40);
  EXPECT_EQ(at40->width, 40);
  EXPECT_EQ(item->textureStamp, 40);
  // Asking again for the same size returns the same texture instead of making another.
  EXPECT_EQ(clipPreviewTexture(*item, 40), at40);

  // A rescan without the file releases the item: a drag still holding it finds no texture
  // whose memory is gone, and makes one anew when drawn.
  auto folder = std::make_shared<ClipFolder>();
  folder->path = "/clips";
  folder->clips = {item};
  clipartOf(*app).libraryRoots = {folder};
  // The empty tree replaces the one holding the item. The local reference keeps the item alive, as
  // a drag would, while its texture goes and its stamp returns to 0.
  installLibraryTree(*app, {});
  EXPECT_FALSE(item->texture);
  EXPECT_EQ(item->textureStamp, 0);
  EXPECT_TRUE(clipPreviewTexture(*item, 90));
}

TEST_F(ClipDragTest, ImportedClipFilesGoIntoTheJob) {
  ASSERT_TRUE(app);
  const std::string dir = (test::AppEnvironment::home() / "clips").string();
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/Star.torlenclip";
  const std::string json =
      R"({"format":"torlenclip","version":1,"kind":"vectors","name":"Star","width":40,)"
      R"("height":38,"objects":[{"id":1,"kind":"path","name":"Star","layer":1,"path":)"
      R"({"closed":true,"v":[{"p":[0,0]},{"p":[40,0]},{"p":[40,38]},{"p":[0,38]}]}}]})";
  test::writeFile(path, packTorlen("clip", json, {}, {}, {}));
  // A single clip is added within the call, so its status line and object can be checked at once,
  // without polling.
  ASSERT_TRUE(importFile(*app, path, {}, false));
  EXPECT_EQ(statusLineText(*app), "Added Star (40 mm x 38 mm)");
  ASSERT_EQ(app->doc->objects.size(), 1u);
  EXPECT_TRUE(app->doc->objects[0]->selected);

  test::writeFile(dir + "/Pack.torlenclips", packTorlen("clips", "{}", {}, {}, {}));
  // A pack goes to the clip pack thread, which reports what it found.
  ASSERT_TRUE(importFile(*app, dir + "/Pack.torlenclips", {}, false));
  // No frames run here, so the loop itself collects the thread's results until none is pending.
  while (clipartOf(*app).packs.packPending > 0) {
    pollClipPackResults(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(statusLineText(*app),
            "Can't add clip pack: Pack.torlenclips: it is not a Torlen clip pack");
}

}  // namespace
}  // namespace torlen
