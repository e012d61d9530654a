/*
 * Brings vector files, images and ready-made shapes into a headless 600 x 400 document and checks
 * what lands there, what the status line says and what Undo removes. Files are written to a
 * temporary folder first, by an outside program or from literal text, then handed to the import.
 * Expected boxes come from ezdxf and svgelements, so the geometry is not judged by the code that
 * read it. Images take another path: the import only queues them, and the test polls for the
 * worker's result. The later tests make toolpaths from object ids, where an earlier stored
 * toolpath decides what rest machining leaves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "commands/files/project_files_fixtures.h"
#include "commands/toolpaths/calc_scene.h"
#include "document/object_query.h"
#include "document/projectjson/project_json.h"
#include "document/selection.h"
#include "document/undo.h"
#include "state/app/app.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// ezdxf writes a plate of closed polylines with an arc, a circle and a spline inside their
// extent, and gives the file's box by its own measure.
constexpr const char* kPlateOracle = R"PY(
import json, sys, ezdxf
from ezdxf import bbox
args = json.load(open(sys.argv[1]))
doc = ezdxf.new("R2010")
doc.header["$INSUNITS"] = 4  # millimetres
msp = doc.modelspace()
for i in range(47):
    x, y = 20 + (i % 8) * 60.0, 30 + (i // 8) * 55.0
    msp.add_lwpolyline([(x, y), (x + 40.5, y), (x + 40.5, y + 30.25), (x, y + 30.25)], close=True)
msp.add_arc((200, 200), 10, 0, 90)
msp.add_circle((250, 150), 8)
msp.add_spline([(100, 100), (120, 140), (150, 110), (170, 130)])
doc.saveas(args["path"])
box = bbox.extents(msp)
print(json.dumps({"count": len(msp), "box": [box.extmin.x, box.extmin.y, box.extmax.x,
                                              box.extmax.y]}))
)PY";

// svgelements' box of every shape of the file, from its pixels (96 to the inch) to millimetres.
constexpr const char* kSvgBoxOracle = R"PY(
import json, sys, svgelements
args = json.load(open(sys.argv[1]))
svg = svgelements.SVG.parse(args["path"])
boxes = [e.bbox() for e in svg.elements() if isinstance(e, svgelements.Shape)]
mm = 25.4 / 96
print(json.dumps({"width": (max(b[2] for b in boxes) - min(b[0] for b in boxes)) * mm,
                  "height": (max(b[3] for b in boxes) - min(b[1] for b in boxes)) * mm}))
)PY";

// Grows from the empty rectangle over the top-level objects, so a document with no objects gives
// that empty rectangle back. Callers check the object count first, so that a failed import shows
// as a wrong count and not as a strange box.
Rect importedBox(const Document& doc) {
  Rect box = emptyRect();
  for (const DocObjectPtr& obj : doc.objects) box = unionRects(box, objectBounds(*obj));
  return box;
}

TEST(ImportFile, ADxfBecomesObjectsUnderOneUndoStep) {
  test::TempDir dir;
  AppStateRef app = test::commandApp(600, 400);
  const std::string path = (dir / "plate.dxf").string();
  // The oracle writes the DXF as well as measuring it, so it has to run before the import: until
  // then there is no file at the path.
  const nlohmann::json seen = test::runCommandOracle(kPlateOracle, {{"path", path}});
  ASSERT_TRUE(importVectorFile(*app, path, {}, false));
  // 47 polylines, an arc, a circle and a spline make 50. The status gives the count and the bare
  // file name, not the whole path.
  EXPECT_EQ(statusLineText(*app), "Imported 50 vectors from plate.dxf");
  ASSERT_EQ(app->doc->objects.size(), seen["count"].get<std::size_t>());
  // What was just imported is left selected, so that the next command acts on it.
  for (const DocObjectPtr& obj : app->doc->objects) EXPECT_TRUE(obj->selected);
  const Rect box = importedBox(*app->doc);
  EXPECT_NEAR(box.minX, seen["box"][0].get<double>(), 1e-6);
  EXPECT_NEAR(box.minY, seen["box"][1].get<double>(), 1e-6);
  EXPECT_NEAR(box.maxX, seen["box"][2].get<double>(), 1e-6);
  EXPECT_NEAR(box.maxY, seen["box"][3].get<double>(), 1e-6);
  EXPECT_EQ(undoLabel(*app->doc), "Import plate.dxf");
  // A single undo has to empty the document. Were each object its own step, 49 would remain.
  undo(*app->doc);
  EXPECT_TRUE(app->doc->objects.empty());
}

// The extension is matched without regard to case. Neither shape in this text has an id, and both
// objects end up with the name "SVG".
TEST(ImportFile, AnUpperCaseSvgIsReadAsSvgAndNamedSvg) {
  test::TempDir dir;
  AppStateRef app = test::commandApp(600, 400);
  const std::string path = (dir / "LOGO.SVG").string();
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"50mm\" "
      "viewBox=\"0 0 100 50\"><path d=\"M10 10 L90 10 L90 40 Z\"/>"
      "<circle cx=\"30\" cy=\"30\" r=\"12.5\"/></svg>";
  test::writeFile(path, Bytes(svg.begin(), svg.end()));
  ASSERT_TRUE(importVectorFile(*app, path, {}, false)) << statusLineText(*app);
  ASSERT_EQ(app->doc->objects.size(), 2u);
  for (const DocObjectPtr& obj : app->doc->objects) EXPECT_EQ(obj->name, "SVG");
  const nlohmann::json seen = test::runCommandOracle(kSvgBoxOracle, {{"path", path}});
  const Rect box = importedBox(*app->doc);
  // Only the size is compared, not the position, so the result does not depend on where the origin
  // lies or which way y runs. One viewBox unit is 1 mm here: the path spans x 10 to 90, giving 80
  // wide, and the circle reaches y 42.5 against the path's top at 10, giving 32.5 high.
  EXPECT_NEAR(box.maxX - box.minX, seen["width"].get<double>(), 1e-3);
  EXPECT_NEAR(box.maxY - box.minY, seen["height"].get<double>(), 1e-3);
}

// The status counts top-level objects: the group's three members are one vector. The members stay
// inside the group as its children and are not spread over the document.
TEST(ImportFile, ALightBurnGroupCountsOnce) {
  test::TempDir dir;
  AppStateRef app = test::commandApp(600, 400);
  const std::string path = (dir / "tag.lbrn2").string();
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LightBurnProject AppVersion=\"1\">"
      "<Shape Type=\"Group\" XForm=\"1 0 0 1 50 50\"><Children>"
      "<Shape Type=\"Rect\" W=\"10\" H=\"4\"/><Shape Type=\"Circle\" Rx=\"3\"/>"
      "<Shape Type=\"Rect\" W=\"6\" H=\"6\" XForm=\"1 0 0 1 20 0\"/>"
      "</Children></Shape></LightBurnProject>\n";
  test::writeFile(path, Bytes(text.begin(), text.end()));
  ASSERT_TRUE(importVectorFile(*app, path, {}, false)) << statusLineText(*app);
  EXPECT_EQ(statusLineText(*app), "Imported 1 vectors from tag.lbrn2");
  ASSERT_EQ(app->doc->objects.size(), 1u);
  EXPECT_EQ(app->doc->objects[0]->kind, okGroup);
  EXPECT_EQ(app->doc->objects[0]->children.size(), 3u);
}

// A refused import returns false, gives its reason in the status line and adds neither an object
// nor an undo step.
TEST(ImportFile, RefusalsLeaveTheDocumentAlone) {
  test::TempDir dir;
  const std::string empty = (dir / "empty.svg").string();
  const std::string emptySvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  test::writeFile(empty, Bytes(emptySvg.begin(), emptySvg.end()));
  const std::string broken = (dir / "broken.lbrn2").string();
  test::writeFile(broken, Bytes{'<', 'x'});
  struct Case {
    std::string path;
    std::string status;
  };
  // notes.txt, photo.png and gone.dxf are never written. The .txt case still reports its extension
  // and not a missing file, so the kind is settled before the absence of the file is reported. The
  // empty SVG is well formed and fails only because it holds no shapes.
  const Case cases[] = {
      {(dir / "notes.txt").string(), "Unsupported file: .txt"},
      {(dir / "photo.png").string(), "Import failed: photo.png not found"},
      {(dir / "gone.dxf").string(), "Import failed: cannot open: " + (dir / "gone.dxf").string()},
      {empty, "No vectors found in empty.svg"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh state, so a status or an undo step from the case before cannot make
    // this one pass.
    AppStateRef app = test::commandApp(600, 400);
    EXPECT_FALSE(importVectorFile(*app, c.path, {}, false));
    EXPECT_EQ(statusLineText(*app), c.status);
    EXPECT_TRUE(app->doc->objects.empty());
    EXPECT_FALSE(canUndo(*app->doc));
  }
  AppStateRef app = test::commandApp(600, 400);
  EXPECT_FALSE(importVectorFile(*app, broken, {}, false));
  // The file holds just "<x", which is not valid XML. Only the prefix is compared, because the
  // rest is the wording of the reader's error.
  EXPECT_TRUE(statusLineText(*app).starts_with("Import failed: ")) << statusLineText(*app);
}

TEST(ImportFile, PlacementOnTheMaterial) {
  struct Case {
    Rect box;  // of the one imported square; empty: a group with no members
    Vec2 point;
    bool atPoint;
    Vec2 centre;  // expected afterwards
  };
  // The material is 600 x 400. Without a point, a box that overlaps or merely touches it stays
  // put, and one wholly outside has its centre moved to (300, 200). With a point, the box centre
  // goes exactly there, even when the point is off the material as in (-50, 20), and the centring
  // rule no longer applies.
  const Case cases[] = {
      {{100, 100, 120, 110}, {}, false, {110, 105}},       // on the material
      {{600, 400, 640, 420}, {}, false, {620, 410}},       // touching its corner
      {{700, 500, 720, 520}, {}, false, {300, 200}},       // wholly outside: centred
      {{100, 100, 120, 110}, {-50, 20}, true, {-50, 20}},  // dropped at a point
      {{700, 500, 720, 520}, {40, 30}, true, {40, 30}},
  };
  for (const Case& c : cases) {
    AppStateRef app = test::commandApp(600, 400);
    auto obj = std::make_shared<DocObject>();
    obj->name = "Square";
    obj->path = test::commandPolygon({{c.box.minX, c.box.minY},
                                      {c.box.maxX, c.box.minY},
                                      {c.box.maxX, c.box.maxY},
                                      {c.box.minX, c.box.maxY}});
    // The shape is passed in directly, with no file behind it; "square.svg" serves only as the
    // name of the source.
    ASSERT_TRUE(addImportedShapes(*app, {obj}, "square.svg", c.point, c.atPoint));
    const Rect r = objectBounds(*app->doc->objects[0]);
    EXPECT_NEAR((r.minX + r.maxX) / 2, c.centre.x, 1e-9) << c.box.minX;
    EXPECT_NEAR((r.minY + r.maxY) / 2, c.centre.y, 1e-9) << c.box.minX;
  }
  AppStateRef app = test::commandApp(600, 400);
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  // A group without members has no outline to measure, yet placing it at a point must work and it
  // still counts as an object. An empty list of shapes is different: it is refused with a message.
  ASSERT_TRUE(addImportedShapes(*app, {group}, "hollow.lbrn2", {5, 5}, true));
  EXPECT_EQ(app->doc->objects.size(), 1u);
  EXPECT_FALSE(addImportedShapes(*app, {}, "none.svg", {}, false));
  EXPECT_EQ(statusLineText(*app), "No vectors found in none.svg");
}

// Waits for the worker's decode and takes it.
ImageResult waitForImportedImage(AppState& app) {
  // At most 6000 sleeps of 10 ms, about a minute, so a decode that never finishes ends in failed
  // expectations and not in an endless loop.
  for (int i = 0; i < 6000 && !imageDone(app); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return takeImageResult(app);
}

TEST(ImportFile, ImagesOfEveryFormatReachTheWorkerOneAtATime) {
  test::TempDir dir;
  const std::string source = (dir / "source.png").string();
  // Needs ImageMagick's convert on the path. The source is 24 x 16, unequal sides, so that swapped
  // width and height would show.
  test::runOrFail("convert -size 24x16 gradient:red-blue " + test::shellQuote(source));
  for (const char* ext : {".png", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".bmp"}) {
    const std::string path = (dir / (std::string("photo") + ext)).string();
    // A true-colour BMP3, the uncompressed form the reader takes.
    const bool bmp = std::string(ext) == ".bmp";
    // The "BMP3:" prefix is part of convert's output argument, so it is quoted together with the
    // path.
    test::runOrFail("convert " + test::shellQuote(source) + (bmp ? " -type truecolor " : " ") +
                    test::shellQuote((bmp ? "BMP3:" : "") + path));
    AppStateRef app = test::commandApp(600, 400);
    // True means the image was queued, not that it has been decoded. The name and drop point are
    // therefore kept in the state until the result arrives.
    ASSERT_TRUE(importVectorFile(*app, path, {12, 34}, true)) << ext;
    EXPECT_TRUE(app->calcQueue.imageImportPending);
    EXPECT_EQ(app->files.imageImportName, std::string("photo") + ext);
    EXPECT_TRUE(app->files.imageImportAtPoint);
    EXPECT_EQ(app->files.imageImportPoint.y, 34);
    // A second image while the first is pending is dropped.
    EXPECT_FALSE(importVectorFile(*app, source, {}, false));
    EXPECT_EQ(statusLineText(*app), "Busy; please wait");
    // Taking the result hands over the decoded bitmap only; the document is not looked at here.
    const ImageResult result = waitForImportedImage(*app);
    EXPECT_EQ(result.error, "") << ext;
    ASSERT_TRUE(result.bitmap) << ext;
    EXPECT_EQ(result.bitmap->width, 24) << ext;
    EXPECT_EQ(result.bitmap->height, 16) << ext;
  }
}

// The toolpath is calculated before the call returns: its moves are there and needsCalc is 0, with
// no worker to wait for.
TEST(ImportFile, MakeToolpathsNowStoresWhatCuts) {
  test::CalcScene scene;
  deselectAll(*scene.app->doc);  // the sources come by id, not from the selection
  ToolpathParams form = scene.app->toolpathForm;
  form.name = "Laser cut";
  form.profile.cutDepth = 20;  // through the 18 mm stock: the spoilboard question follows
  const std::vector<ToolpathPtr> made =
      makeToolpathsNow(*scene.app, fmProfile, form, {scene.square->id});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(hasCuts(*made.front()));
  // The returned list and the document's list must match, so the caller holds what was stored and
  // not a separate draft.
  EXPECT_EQ(scene.app->doc->toolpaths, made);
  EXPECT_NE(made.front()->id, 0);
  EXPECT_EQ(made.front()->params.get()["name"], "Laser cut");
  EXPECT_EQ(made.front()->needsCalc, 0);
  // The pending question carries the toolpath's id in its action text, so an id of 7 gives
  // "spoil-cut:7" and the answer can find the toolpath it is about.
  EXPECT_EQ(scene.app->confirmPrompt.confirmAction,
            "spoil-cut:" + std::to_string(made.front()->id));

  // Nothing to cut: nothing stored, nothing returned.
  const DocObjectPtr tiny = scene.addSquare({70, 60}, 2, 2);
  EXPECT_TRUE(makeToolpathsNow(*scene.app, fmPocket, form, {tiny->id}).empty());
  // The profile made earlier must survive the call that made nothing.
  EXPECT_EQ(scene.app->doc->toolpaths, made);
}

// No OpenGL context in this process: the stock the earlier pocket left is stamped on the CPU.
TEST(ImportFile, MakeToolpathsNowMachinesRestStockWithoutAGpu) {
  test::CalcScene scene;
  ToolPtr wide = newTool("Wide end mill", tkEndMill, 12);
  wide->id = 2;
  scene.app->tools.push_back(wide);
  ToolpathParams form = scene.app->toolpathForm;
  form.name = "Clear";
  // toolIdx is a position in the tools list and not a tool id: the wide mill has id 2 but is
  // chosen by index 1.
  form.toolIdx = 1;
  // The wide pocket has to be stored first, because rest machining starts from the stock that
  // earlier toolpaths leave.
  ASSERT_EQ(makeToolpathsNow(*scene.app, fmPocket, form, {scene.square->id}).size(), 1u);
  form.toolIdx = 0;
  form.name = "Corners";
  const std::vector<ToolpathPtr> whole =
      makeToolpathsNow(*scene.app, fmPocket, form, {scene.square->id});
  // The form differs from the one before only in this flag, so the fewer moves below come from the
  // rest machining and not from another tool or depth.
  form.rest = true;
  const std::vector<ToolpathPtr> rest =
      makeToolpathsNow(*scene.app, fmPocket, form, {scene.square->id});
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(hasCuts(*rest.front()));
  EXPECT_FALSE(rest.front()->restEmptied);
  // The wide tool cleared all but the corners its radius cannot reach.
  EXPECT_LT(rest.front()->moves.size(), whole.front()->moves.size());
}

TEST(ImportFile, MakeToolpathsNowWaitsForTheWorker) {
  test::CalcScene scene;
  // The busy state is set by hand and no worker runs, so the refusal cannot vanish through a
  // calculation finishing midway.
  scene.app->calcQueue.calcRunning = true;
  scene.app->calcQueue.calcLabel = "3 toolpath(s)";
  // A marker value: the call must turn back before it touches this list, which belongs to the
  // command already under way.
  scene.app->command.replacedToolpathIds = {44};
  EXPECT_TRUE(
      makeToolpathsNow(*scene.app, fmProfile, scene.app->toolpathForm, {scene.square->id}).empty());
  EXPECT_EQ(scene.app->statusMessage, "Still calculating 3 toolpath(s); please wait");
  EXPECT_TRUE(scene.app->doc->toolpaths.empty());
  EXPECT_EQ(scene.app->command.replacedToolpathIds, std::vector<std::int64_t>{44});
}

// A file import gives the very document that reading the text and adding its shapes gives.
TEST(ImportFile, AFileImportEqualsItsTextAddedAsShapes) {
  // DXF text is pairs of lines, a group code and then its value. The drawing spans x 700 to 760
  // and y 480 to 566, wholly off the 600 x 400 material. Centring therefore shifts it from (730,
  // 523) to (300, 200), by (-430, -323). The entities lie on three different layers, so layer
  // handling is compared too.
  const std::string lines =
      "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n8\nCuts\n10\n700\n20\n500\n11\n730.5\n21\n520\n"
      "0\nLINE\n8\n0\n10\n740\n20\n480\n11\n760\n21\n530.25\n"
      "0\nCIRCLE\n8\nHoles\n10\n720\n20\n560\n40\n6\n0\nENDSEC\n0\nEOF\n";
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"50mm\" "
      "viewBox=\"0 0 100 50\"><path id=\"edge\" d=\"M10 10 L90 10 L90 40 Z\"/>"
      "<circle cx=\"30\" cy=\"30\" r=\"12.5\"/></svg>";
  struct Case {
    std::string file, text;
    Vec2 point;
    bool atPoint;
  };
  // Each text is imported once without a point and once dropped at one, so both placement rules
  // run on both formats.
  const Case cases[] = {{"outside.dxf", lines, {}, false},
                        {"dropped.dxf", lines, {100, 80}, true},
                        {"logo.svg", svg, {}, false},
                        {"dropped.svg", svg, {550, 20}, true}};
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = (dir / c.file).string();
    test::writeFile(path, Bytes(c.text.begin(), c.text.end()));
    // Two states built alike, so that ids handed out during the import run the same in both and
    // the JSON can be compared as text.
    AppStateRef fromFile = test::commandApp(600, 400);
    AppStateRef fromText = test::commandApp(600, 400);
    ASSERT_TRUE(importVectorFile(*fromFile, path, c.point, c.atPoint)) << statusLineText(*fromFile);
    const std::string ext = fs::path(c.file).extension().string();
    // The extension is passed with its dot, and the last argument is the name for the shapes,
    // "SVG" as in the upper-case test above, otherwise "DXF".
    ASSERT_TRUE(addImportedShapes(*fromText,
                                  readVectorText(ext, c.text, ext == ".svg" ? "SVG" : "DXF"),
                                  c.file, c.point, c.atPoint));
    // Comparing the whole JSON catches differences in order, names, layers or ids that a
    // comparison of boxes would miss.
    EXPECT_EQ(documentToJson(*fromFile->doc).dump(), documentToJson(*fromText->doc).dump())
        << c.file;
    EXPECT_EQ(statusLineText(*fromFile), statusLineText(*fromText)) << c.file;
    EXPECT_EQ(undoLabel(*fromFile->doc), undoLabel(*fromText->doc)) << c.file;
  }
}

}  // namespace
}  // namespace torlen
