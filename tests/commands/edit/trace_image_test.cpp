// Oracle: potrace (-b geojson -t 0 -z black) on the same picture written as PBM by ImageMagick,
// with the areas compared through shapely.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/command_fixtures.h"
#include "commands/edit/edit_steps.h"
#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/path/path.h"
#include "imaging/bitmap.h"
#include "imaging/png/png.h"

namespace torlen {
namespace {

// A job the size of the picture with the picture selected on it, mm for pixels, and the Trace
// Image form open.
struct TraceScene {
  AppStateRef app;
  DocObjectPtr image;

  // The job takes its size from the bitmap, so the bitmap must not be null.
  explicit TraceScene(BitmapPtr bitmap)
      : app(test::commandApp(static_cast<double>(bitmap->width),
                             static_cast<double>(bitmap->height))) {
    image = std::make_shared<DocObject>();
    image->kind = okBitmap;
    image->name = "Picture";
    image->bitmap = bitmap;
    image->origin = {0, 0};
    // One pixel is one mm with the origin at zero, so traced paths can be compared directly with
    // pixel positions.
    image->size = {static_cast<double>(bitmap->width), static_cast<double>(bitmap->height)};
    addObject(*app->doc, image);
    // The trace works on the selected image; without this selection a request drops the preview
    // instead of starting a trace.
    selectByIds(*app->doc, std::vector<std::int64_t>{image->id});
    app->dock.activeFeature = fkTraceBitmap;
  }

  // Frames of the form until the trace in flight is taken.
  void runFrames() {
    // The time limit turns a trace that never ends into a failed check instead of a hanging test.
    // Settings are read by the single request below, so they must be changed before this call.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    requestTracePreview(*app);
    while (traceInFlight(*app) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      collectTraceResult(*app);
    }
    EXPECT_FALSE(traceInFlight(*app));
  }

  // Looks at top-level objects only, so traced paths inside a group are not returned.
  std::vector<DocObjectPtr> traced() const {
    std::vector<DocObjectPtr> out;
    for (const DocObjectPtr& object : app->doc->objects) {
      if (object->name.starts_with("Trace ")) out.push_back(object);
    }
    return out;
  }
};

// Takes the pixels as given without checking them against the size, four bytes for each pixel. The
// failure test uses this to pass a buffer that is too short.
BitmapPtr traceTestBitmap(std::int64_t w, std::int64_t h, Bytes pixels) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->id = nextBitmapId();
  bitmap->width = w;
  bitmap->height = h;
  bitmap->pixels = std::move(pixels);
  return bitmap;
}

// One black disc of radius r on white.
BitmapPtr traceTestDisc(std::int64_t w, std::int64_t h, double r) {
  // Filling with 255 makes each pixel white and opaque; the disc later clears just the three
  // colour bytes.
  Bytes pixels(static_cast<std::size_t>(w * h * 4), 255);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      // Measures from pixel centres. On 40 x 30 with radius 10, pixel (10, 15) lies about 9.5 from
      // the middle and turns black, while (9, 15) lies about 10.5 away and stays white.
      if (std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) >= r) continue;
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
      p[0] = p[1] = p[2] = 0;
    }
  }
  return traceTestBitmap(w, h, std::move(pixels));
}

// Combines our rings by symmetric difference, so a ring inside another cuts a hole whatever its
// direction. The contour count adds each polygon's outline and its holes, which matches one
// preview path for each ring.
constexpr const char* kTraceAreaOracle = R"PY(
import json, sys
from shapely.geometry import Polygon, shape
from shapely.ops import unary_union
data = json.load(open(sys.argv[1]))
ours = Polygon()
for ring in data["rings"]:
    ours = ours.symmetric_difference(Polygon(ring).buffer(0))
feats = json.load(open(data["potrace"]))["features"]
polys = [shape(f["geometry"]) for f in feats]
parts = [q for p in polys for q in ([p] if p.geom_type == "Polygon" else p.geoms)]
theirs = unary_union([p.buffer(0) for p in parts])
print(json.dumps({"ours": ours.area, "theirs": theirs.area,
                  "contours": sum(1 + len(q.interiors) for q in parts)}))
)PY";

// The picture has four discs, one with a white disc inside it, so five contours are expected. Only
// counts and areas are compared, so the direction of the y axis in either output does not matter.
TEST(TraceImage, TracesAsPotraceDoesAndAppliesUnderOneStep) {
  test::TempDir dir;
  const std::string png = (dir / "discs.png").string(), pbm = (dir / "discs.pbm").string();
  // Large beside a pixel: potrace's edge and ours lie a fraction of a pixel apart.
  test::runOrFail(
      "convert -size 600x450 xc:white +antialias -fill black -draw 'circle 120,120 120,45' "
      "-draw 'circle 330,120 330,60' -draw 'circle 510,330 510,264' "
      "-draw 'circle 180,315 180,210' -fill white -draw 'circle 180,315 180,264' "
      "-type TrueColor PNG32:" +
      test::shellQuote(png));
  test::runOrFail("convert " + test::shellQuote(png) + " -threshold 50% " + test::shellQuote(pbm));
  test::runOrFail("potrace -b geojson -t 0 -z black " + test::shellQuote(pbm) + " -o " +
                  test::shellQuote((dir / "discs.json").string()));
  const Bytes file = test::readFile(png);
  TraceScene scene(newBitmap(decodePng(file), file, false));
  AppState& app = *scene.app;
  // With the image deleted and the result grouped, a single object must remain in the document
  // after applying.
  app.traceImage.deleteImage = true;
  app.traceImage.groupResult = true;
  app.traceImage.settings.smoothEdges = false;  // potrace sees the pixels as they are
  // The counter keeps running across tests, so the difference is what counts: 600 x 450 x 4 =
  // 1080000 bytes, the picture sent exactly once.
  const std::uint64_t sentBefore = tracePixelBytesSent();
  scene.runFrames();
  EXPECT_EQ(tracePixelBytesSent() - sentBefore, 600u * 450 * 4);
  EXPECT_EQ(app.traceImage.previewCount, std::ssize(app.traceImage.previewPaths));

  nlohmann::json input = {{"potrace", (dir / "discs.json").string()},
                          {"rings", nlohmann::json::array()}};
  for (const Path& path : app.traceImage.previewPaths) {
    nlohmann::json ring = nlohmann::json::array();
    // Curves become polygons within 0.01 mm, far finer than the 2 percent allowed between the
    // areas.
    for (const Vec2 q : flattenPath(path, 0.01)) ring.push_back({q.x, q.y});
    input["rings"].push_back(ring);
  }
  const nlohmann::json areas = test::runCommandOracle(kTraceAreaOracle, input);
  EXPECT_EQ(std::ssize(app.traceImage.previewPaths), areas["contours"].get<std::int64_t>());
  EXPECT_NEAR(areas["ours"].get<double>(), areas["theirs"].get<double>(),
              0.02 * areas["theirs"].get<double>());

  // Counted before applying, so the checks below do not need the preview to survive it.
  const std::size_t count = app.traceImage.previewPaths.size();
  ASSERT_TRUE(traceImage(app));
  EXPECT_EQ(app.statusMessage, "Traced " + std::to_string(count) + " vectors");
  EXPECT_EQ(undoLabel(*app.doc), "Trace image");
  EXPECT_FALSE(objectById(*app.doc, scene.image->id));
  ASSERT_EQ(app.doc->objects.size(), 1u);
  const DocObjectPtr group = app.doc->objects[0];
  EXPECT_EQ(group->kind, okGroup);
  EXPECT_TRUE(group->selected);
  ASSERT_EQ(group->children.size(), count);
  for (std::size_t i = 0; i < count; ++i)
    EXPECT_EQ(group->children[i]->name, "Trace " + std::to_string(i + 1));
  // One undo must both remove the group and bring the image back; that nothing is left to undo
  // shows it was a single step.
  undo(*app.doc);
  EXPECT_TRUE(scene.traced().empty());
  EXPECT_TRUE(objectById(*app.doc, scene.image->id));
  EXPECT_FALSE(canUndo(*app.doc));
}

TEST(TraceImage, OneTracedPathIsOnePlainObjectAndTheImageStays) {
  TraceScene scene(traceTestDisc(40, 30, 10));
  AppState& app = *scene.app;
  // Grouping is asked for, yet a lone path is not wrapped in a group.
  app.traceImage.groupResult = true;
  scene.runFrames();
  ASSERT_EQ(app.traceImage.previewPaths.size(), 1u);
  ASSERT_TRUE(traceImage(app));
  const std::vector<DocObjectPtr> traced = scene.traced();
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0]->name, "Trace 1");
  EXPECT_EQ(traced[0]->kind, okPath);
  EXPECT_TRUE(traced[0]->selected);
  // The selection passes from the image to the new path.
  EXPECT_FALSE(scene.image->selected);
  EXPECT_TRUE(objectById(*app.doc, scene.image->id));
  EXPECT_EQ(app.statusMessage, "Traced 1 vectors");
}

TEST(TraceImage, SettingsChangesSendNoPixelsAndGoingBackKeepsThePreview) {
  TraceScene scene(traceTestDisc(40, 30, 10));
  AppState& app = *scene.app;
  scene.runFrames();
  // The key stands for the image and settings behind the preview in view; comparing it with a new
  // request tells whether a trace is needed.
  const std::string shown = app.traceImage.shownKey;
  const std::vector<Path> preview = app.traceImage.previewPaths;
  ASSERT_FALSE(preview.empty());
  const std::uint64_t sentBefore = tracePixelBytesSent();
  app.traceImage.settings.threshold = 0.7;
  requestTracePreview(app);  // posted
  EXPECT_TRUE(traceInFlight(app));
  const std::int64_t posted = app.traceImage.generation;
  // The settings match the shown preview again, so the request drops the running trace and posts
  // none. The generation still moves on, which makes the dropped trace's result out of date should
  // it arrive.
  app.traceImage.settings.threshold = 0.5;  // moved back before it ended
  requestTracePreview(app);
  EXPECT_FALSE(traceInFlight(app));
  EXPECT_GT(app.traceImage.generation, posted);
  // The shared counter must agree with the form's, as it is what marks older work as stale.
  EXPECT_EQ(currentTraceGeneration(app).load(), app.traceImage.generation);
  EXPECT_EQ(app.traceImage.shownKey, shown);
  EXPECT_EQ(app.traceImage.previewPaths.size(), preview.size());
  requestTracePreview(app);  // nothing new to ask
  EXPECT_FALSE(traceInFlight(app));
  app.traceImage.settings.threshold = 0.6;
  scene.runFrames();
  EXPECT_NE(app.traceImage.shownKey, shown);
  // Two further traces were posted after the first, at 0.7 and 0.6, and neither sent the picture
  // again.
  EXPECT_EQ(tracePixelBytesSent(), sentBefore);
}

TEST(TraceImage, ApplyPressedDuringATraceWaitsForItUnlessTheTraceIsCancelled) {
  {
    TraceScene scene(traceTestDisc(40, 30, 10));
    AppState& app = *scene.app;
    // There is no preview yet, so Apply starts the trace, returns false and leaves a flag for the
    // moment the result is collected.
    EXPECT_FALSE(traceImage(app));
    EXPECT_EQ(app.statusMessage, "Tracing...");
    EXPECT_TRUE(app.traceImage.applyWhenDone);
    // The request made here asks for the same trace, so the waiting Apply is kept and carried out
    // when the result comes in.
    scene.runFrames();
    EXPECT_EQ(scene.traced().size(), 1u);
    EXPECT_EQ(app.dock.activeFeature, fkNone);  // the tool was left
  }
  {
    TraceScene scene(traceTestDisc(40, 30, 10));
    AppState& app = *scene.app;
    EXPECT_FALSE(traceImage(app));
    deselectAll(*app.doc);
    requestTracePreview(app);  // the image went: the trace and its apply with it
    EXPECT_FALSE(traceInFlight(app) || app.traceImage.applyWhenDone);
    EXPECT_TRUE(app.traceImage.previewPaths.empty());
    // Selecting the image again starts a new trace, but the cancelled Apply must not come back
    // with it: a preview appears, no objects are added and the tool stays open.
    selectByIds(*app.doc, std::vector<std::int64_t>{scene.image->id});
    scene.runFrames();
    EXPECT_EQ(app.traceImage.previewPaths.size(), 1u);
    EXPECT_TRUE(scene.traced().empty());
    EXPECT_EQ(app.dock.activeFeature, fkTraceBitmap);
  }
  {
    TraceScene scene(traceTestDisc(40, 30, 10));
    AppState& app = *scene.app;
    EXPECT_FALSE(traceImage(app));
    app.traceImage.settings.threshold = 0.6;  // a newer request replaces the one Apply waited for
    scene.runFrames();
    EXPECT_FALSE(app.traceImage.previewPaths.empty());
    EXPECT_TRUE(scene.traced().empty());
  }
}

TEST(TraceImage, FailuresAndNothingToTrace) {
  {
    // One byte short of the 10 x 10 x 4 = 400 needed, so the trace reports a failure and leaves no
    // preview.
    TraceScene scene(traceTestBitmap(10, 10, Bytes(399, 0)));
    scene.runFrames();
    EXPECT_EQ(scene.app->statusMessage, "Trace failed: the bitmap's pixels did not arrive");
    EXPECT_TRUE(scene.app->traceImage.previewPaths.empty());
  }
  {
    // Here the trace itself succeeds but finds no paths, so applying is refused without adding an
    // undo step.
    TraceScene scene(traceTestBitmap(10, 10, Bytes(400, 255)));  // all white
    scene.runFrames();
    EXPECT_FALSE(traceImage(*scene.app));
    EXPECT_EQ(scene.app->statusMessage, "Nothing traced: adjust the threshold");
    EXPECT_FALSE(canUndo(*scene.app->doc));
  }
  // With no image in the document there is nothing to start, and the call returns false.
  AppStateRef none = test::commandApp(10, 10);
  EXPECT_FALSE(traceImage(*none));
}

TEST(TraceImage, KeysFollowEverySettingAndThePlace) {
  TraceScene scene(traceTestDisc(10, 10, 3));
  // A copy, so moving its origin below leaves the scene's image alone.
  DocObject image = *scene.image;
  const TraceOptions base = defaultTraceOptions();
  const std::string key = traceKey(image, base);
  EXPECT_EQ(key, traceKey(image, base));
  EXPECT_NE(key.find(":0.75:"), std::string::npos) << key;  // shortest number texts
  // Each copy differs from the base in one option, so a setting missing from the key fails its own
  // comparison.
  std::vector<TraceOptions> changed(6, base);
  // The next double above 0.5. A key that printed just a few digits would show both as 0.5 and
  // keep an outdated preview.
  changed[0].threshold = 0.5000000000000001;
  changed[1].traceLight = true;
  changed[2].cornerFit = 0.8;
  changed[3].minSpeckArea = 5;
  changed[4].fitArcs = false;
  changed[5].smoothEdges = false;
  for (const TraceOptions& options : changed) EXPECT_NE(traceKey(image, options), key);
  // The traced paths lie where the image lies, so even a tiny move needs a new key.
  image.origin.x = 1e-9;
  EXPECT_NE(traceKey(image, base), key);
}

}  // namespace
}  // namespace torlen
