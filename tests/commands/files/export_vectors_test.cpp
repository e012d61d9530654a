// Oracles: svgelements and rsvg-convert read the SVG, ezdxf the DXF, xmllint and Python's
// xml.etree the LightBurn project, whose tab points shapely places along the outline.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "geometry/path/path_eval.h"
#include "toolpaths/laser/laser_params.h"
#include "tools/tool.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Reads the job file named by its first argument and prints one JSON object. "svg" gives a box of
// least x, least y, greatest x, greatest y per path; "dxf" gives one per entity and one round them
// all; any other kind gives the LightBurn settings, the shapes with their tabs, and the tab points
// expected at the fractions ts of the outline's length, moved by shift. The imports stand inside
// the branches, so each kind loads only its own packages.
constexpr const char* kExportOracle = R"PY(
import json, sys
import xml.etree.ElementTree as ET
job = json.load(open(sys.argv[1]))
out = {}
if job["kind"] == "svg":
    import svgelements as se
    svg = se.SVG.parse(job["file"])
    # Back from the page's pixels to its millimetre user units.
    k = svg.viewbox.width / svg.width
    out["boxes"] = [[v * k for v in e.bbox()] for e in svg.elements() if isinstance(e, se.Path)]
elif job["kind"] == "dxf":
    import ezdxf
    from ezdxf import bbox
    msp = ezdxf.readfile(job["file"]).modelspace()
    boxes = []
    for e in msp:
        b = bbox.extents([e])
        boxes.append([b.extmin.x, b.extmin.y, b.extmax.x, b.extmax.y])
    out["boxes"] = boxes
    b = bbox.extents(msp)
    out["extents"] = [b.extmin.x, b.extmin.y, b.extmax.x, b.extmax.y]
else:
    from shapely.geometry import LinearRing
    root = ET.parse(job["file"]).getroot()
    out["settings"] = [{"index": int(c.find("index").get("Value")),
                        "name": c.find("name").get("Value"),
                        "type": c.get("type"),
                        "priority": int(c.find("priority").get("Value")),
                        "subLayers": len(c.findall("SubLayer"))}
                       for c in root.findall("CutSetting")]
    shapes = []
    for s in root.findall("Shape"):
        tabs = s.find("Tabs")
        points = []
        if tabs is not None:
            points = [[float(v) for v in p.split(",")] for p in tabs.text.split()]
        shapes.append({"cut": int(s.get("CutIndex")), "tabs": points})
    out["shapes"] = shapes
    ring = LinearRing(job["outline"])
    out["expectedTabs"] = [[ring.interpolate(t * ring.length).x + job["shift"][0],
                            ring.interpolate(t * ring.length).y + job["shift"][1]]
                           for t in job["ts"]]
print(json.dumps(out))
)PY";

// extra carries what a kind needs besides the file, such as the outline for tabs. It is taken by
// value, so the two keys added here do not reach the caller's object.
nlohmann::json readExport(const std::string& kind, const fs::path& file,
                          nlohmann::json extra = nlohmann::json::object()) {
  extra["kind"] = kind;
  extra["file"] = file.string();
  return test::runCommandOracle(kExportOracle, extra);
}

// The corners run from the lower left along the bottom edge first. The tab positions further down
// count their length from there.
Path exportSquare(double x, double y, double size) {
  return test::commandPolygon({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
}

void expectExportBox(const nlohmann::json& box, double x0, double y0, double x1, double y1,
                     const std::string& what) {
  // Guards the four reads below. A failed ASSERT leaves only this helper, and the calling test
  // goes on.
  ASSERT_EQ(box.size(), 4u) << what;
  EXPECT_NEAR(box[0].get<double>(), x0, 1e-6) << what;
  EXPECT_NEAR(box[1].get<double>(), y0, 1e-6) << what;
  EXPECT_NEAR(box[2].get<double>(), x1, 1e-6) << what;
  EXPECT_NEAR(box[3].get<double>(), y1, 1e-6) << what;
}

// A centred 100 x 80 job: a square, a triangle, a group of two paths and a picture.
AppStateRef exportDrawing() {
  AppStateRef app = test::commandApp(100, 80);
  JobSetup job = app->doc->job;
  // With the origin in the middle, work coordinates run from -50 to 50 in x and -40 to 40 in y, so
  // a shift left out or done twice shows in the boxes.
  job.origin = soCenter;
  test::setCommandJob(*app, job);
  Document& doc = *app->doc;
  addPathObject(doc, exportSquare(-40, -30, 12.5), "Square");
  // Lopsided on purpose of no symmetry: a mirrored axis would give another box.
  addPathObject(doc, test::commandPolygon({{5, -35}, {45, -20}, {20, 38}}), "Triangle");
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  for (double x : {-30.0, 10.0}) {
    auto member = std::make_shared<DocObject>();
    member->path = test::commandPolygon({{x, 10}, {x + 15, 25}}, false);
    group->children.push_back(member);
  }
  addObject(doc, group);
  // Has a size but no path, so it must add nothing to the count: 1 + 1 + 2 + 0 = 4 paths.
  auto picture = std::make_shared<DocObject>();
  picture->kind = okBitmap;
  picture->size = {10, 10};
  addObject(doc, picture);
  return app;
}

// Flattens the objects in document order, a group giving each member's path. The tests match
// exported boxes to these by index, so the export has to keep the same order.
std::vector<Path> exportDrawingPaths(const AppState& app) {
  std::vector<Path> paths;
  for (const DocObjectPtr& object : app.doc->objects)
    for (const Path& p : objectPaths(*object)) paths.push_back(p);
  return paths;
}

TEST(ExportVectorsTest, SvgFromTheStockCornerAndDxfInWorkCoordinates) {
  test::TempDir dir;
  AppStateRef app = exportDrawing();
  const std::vector<Path> paths = exportDrawingPaths(*app);
  ASSERT_EQ(paths.size(), 4u);

  // The capital extension checks that the format is chosen without regard to case.
  const fs::path svg = dir / "drawing.SVG";
  ASSERT_TRUE(exportVectors(*app, svg.string())) << app->statusMessage;
  EXPECT_EQ(app->statusMessage, "Exported 4 vectors");
  const nlohmann::json svgRead = readExport("svg", svg);
  ASSERT_EQ(svgRead["boxes"].size(), paths.size());
  // The square spans x -40 to -27.5 and y -30 to -17.5. On the page that is x 10 to 22.5 and y 80
  // - 22.5 = 57.5 to 80 - 10 = 70: the flip makes the upper edge the smaller y.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Rect b = pathBounds(paths[i]);
    // Moved by half the stock, y down from the top of the page.
    expectExportBox(svgRead["boxes"][i], b.minX + 50, 80 - (b.maxY + 40), b.maxX + 50,
                    80 - (b.minY + 40), "svg path " + std::to_string(i));
  }
  // A second reader that has to accept the file; only its exit code counts, not the picture.
  EXPECT_EQ(test::runCommand("rsvg-convert -o " + test::shellQuote((dir / "d.png").string()) + " " +
                             test::shellQuote(svg.string()))
                .exitCode,
            0);

  const fs::path dxf = dir / "drawing.dxf";
  ASSERT_TRUE(exportVectors(*app, dxf.string()));
  const nlohmann::json dxfRead = readExport("dxf", dxf);
  ASSERT_EQ(dxfRead["boxes"].size(), paths.size());
  // Starts from the first path's box and not from an empty Rect, whose zeros would pull the origin
  // into the union.
  Rect all = pathBounds(paths[0]);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Rect b = pathBounds(paths[i]);
    all = {std::min(all.minX, b.minX), std::min(all.minY, b.minY), std::max(all.maxX, b.maxX),
           std::max(all.maxY, b.maxY)};
    expectExportBox(dxfRead["boxes"][i], b.minX, b.minY, b.maxX, b.maxY,
                    "dxf entity " + std::to_string(i));
  }
  expectExportBox(dxfRead["extents"], all.minX, all.minY, all.maxX, all.maxY, "dxf extents");
  // Proves that the drawing tells the two systems apart: the least x is -40 here, but would be 10
  // if measured from the stock corner.
  EXPECT_LT(all.minX, 0);
}

// Goes from refusals that come before any file is made to failures of the write itself.
TEST(ExportVectorsTest, RefusalsWriteNothing) {
  test::TempDir dir;
  AppStateRef pictures = test::commandApp(100, 80);
  auto picture = std::make_shared<DocObject>();
  picture->kind = okBitmap;
  addObject(*pictures->doc, picture);
  EXPECT_FALSE(exportVectors(*pictures, (dir / "a.svg").string()));
  EXPECT_EQ(pictures->statusMessage, "Nothing to export");

  AppStateRef app = exportDrawing();
  EXPECT_FALSE(exportVectors(*app, (dir / "a.PDF").string()));
  // The message has the extension in lower case although the path has ".PDF".
  EXPECT_EQ(app->statusMessage, "Unsupported export format: .pdf");
  // Checked here, before the cases below put a folder of their own into dir.
  EXPECT_TRUE(fs::is_empty(dir.path()));

  EXPECT_FALSE(exportVectors(*app, (dir / "missing" / "a.dxf").string()));
  // Only the start is compared, as the rest of the text depends on the path and the system's
  // reason.
  EXPECT_EQ(app->statusMessage.rfind("Export failed: ", 0), 0u) << app->statusMessage;
  // A folder in the file's place: the old entry stays.
  fs::create_directories(dir / "taken.lbrn2" / "inside");
  EXPECT_FALSE(exportVectors(*app, (dir / "taken.lbrn2").string()));
  EXPECT_TRUE(fs::exists(dir / "taken.lbrn2" / "inside"));
}

TEST(ExportVectorsTest, AWritePastTheFileSizeLimitSaysSoAndKeepsTheOldFile) {
  test::TempDir dir;
  AppStateRef app = exportDrawing();
  const Bytes old{'o', 'l', 'd'};
  for (const char* name : {"drawing.svg", "drawing.dxf", "drawing.lbrn2"}) {
    const fs::path path = dir / name;
    test::writeFile(path, old);
    // The limit of 64 bytes makes the write fail midway. The status comes back as the result of
    // the callback and is compared outside the limit.
    const std::string status = test::underFileSizeLimit(64, [&] {
      exportVectors(*app, path.string());
      return app->statusMessage;
    });
    EXPECT_EQ(status, "Export failed: cannot write: " + path.string() + ": File too large");
    // The old bytes must survive and no temporary file may stay, so a failed export leaves the
    // folder as it was.
    EXPECT_EQ(test::readFile(path), old) << name;
    EXPECT_EQ(test::temporaryFiles(dir.path()), std::vector<std::string>{}) << name;
  }
}

// Builds a toolpath whose settings lie under "p" beside the operation's name. Power 80, feed rate
// 1200 and stepover 0.2 come from the tool, and the tests expect them again as greatest power,
// speed and interval. sourceId ties the toolpath to a shape and through it to that shape's layer.
ToolpathPtr laserToolpath(const std::string& op, const nlohmann::ordered_json& block,
                          std::int64_t sourceId) {
  ToolPtr laser = newTool("Laser", tkLaser, 0.1);
  laser->power = 80;
  laser->feedRate = 1200;
  laser->stepover = 0.2;
  ToolpathPtr tp = newToolpath(op, op, laser);
  tp->params.set(nlohmann::ordered_json{{"op", op}, {"p", block}});
  tp->sourceIds = {sourceId};
  return tp;
}

TEST(ExportVectorsTest, LightBurnLayersSettingsPrioritiesAndTabs) {
  test::TempDir dir;
  AppStateRef app = test::commandApp(400, 300);
  JobSetup job = app->doc->job;
  job.origin = soCenter;
  test::setCommandJob(*app, job);
  Document& doc = *app->doc;
  std::vector<DocObjectPtr> squares;  // one per layer, 32 layers
  for (int i = 0; i < 32; ++i) {
    // The first square uses the layer the document starts with, and the other 31 each get a new
    // one.
    const std::int64_t layer =
        i == 0 ? doc.layers.front()->id : addLayer(doc, "L" + std::to_string(i + 1))->id;
    // Squares 10 wide at steps of 11 leave a gap of 1. The last runs from x 151 to 161, inside the
    // stock's edge at 200.
    DocObjectPtr square = addPathObject(doc, exportSquare(-190 + 11.0 * i, -100, 10), "Square");
    square->layer = layer;
    squares.push_back(square);
  }
  // Placed on the first layer as everywhere else.
  addPathObject(doc, exportSquare(0, 50, 20), "Lost")->layer = 999;

  LaserCutParams tabbed = defaultLaserCutParams();
  tabbed.tabs = true;
  tabbed.manualTabs = true;
  // These two choices are looked for again in lbrnOptimize at the end of the test.
  tabbed.innerFirst = false;
  tabbed.removeOverlaps = true;
  // The third entry names a square that is not a source of this toolpath, so it must give no tab.
  tabbed.tabPositions = {{squares[2]->id, 0.25}, {squares[2]->id, 0.6}, {squares[5]->id, 0.5}};
  LaserFillParams rings = defaultLaserFillParams();
  rings.pattern = lfRings;
  // The order matters, as it sets the cutting order of the layers: square 2 comes first, so its
  // layer gets priority 0, and the layer of square 0 gets 1. The three toolpaths on square 0 share
  // one layer. Square 30 lies on a layer past the 30 that the file keeps.
  doc.toolpaths = {
      laserToolpath("lasercut", laserCutParamsToJson(tabbed), squares[2]->id),
      laserToolpath("laserfill", laserFillParamsToJson(defaultLaserFillParams()), squares[0]->id),
      laserToolpath("laserfill", laserFillParamsToJson(rings), squares[0]->id),
      laserToolpath("lasercut", laserCutParamsToJson(defaultLaserCutParams()), squares[0]->id),
      laserToolpath("lasercut", laserCutParamsToJson(defaultLaserCutParams()), squares[30]->id),
  };

  const fs::path file = dir / "laser.lbrn2";
  ASSERT_TRUE(exportVectors(*app, file.string())) << app->statusMessage;
  // 32 squares and the one with the unknown layer make 33.
  EXPECT_EQ(app->statusMessage, "Exported 33 vectors; layers 31 to 32 were merged into layer 30");
  EXPECT_EQ(test::runCommand("xmllint --noout " + test::shellQuote(file.string())).exitCode, 0);

  // The square starts at (-168, -100) and is 40 round. The fraction 0.25 is 10 along, the corner
  // (-158, -100), which becomes (32, 50) after the shift by half the stock. The fraction 0.6 is 24
  // along, at (-162, -90), which becomes (38, 60).
  nlohmann::json outline = nlohmann::json::array();
  for (const Vertex& v : squares[2]->path.verts) outline.push_back({v.p.x, v.p.y});
  const nlohmann::json read =
      readExport("lbrn2", file, {{"outline", outline}, {"ts", {0.25, 0.6}}, {"shift", {200, 150}}});
  const nlohmann::json& settings = read["settings"];
  ASSERT_EQ(settings.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(settings[i]["index"], i);
  EXPECT_EQ(settings[0]["name"], doc.layers[0]->name);
  // Of the three toolpaths on this layer the first, a fill, gives the main setting, and the other
  // two become sub-layers.
  EXPECT_EQ(settings[0]["type"], "Scan");
  EXPECT_EQ(settings[0]["subLayers"], 2);
  // The merged layer 31 brings its shape along but not its toolpath: there is no sub-layer, and
  // the priority below stays last.
  EXPECT_EQ(settings[29]["subLayers"], 0);
  // Layer 3 is cut first, layer 1 next, the rest in their order.
  EXPECT_EQ(settings[2]["priority"], 0);
  EXPECT_EQ(settings[0]["priority"], 1);
  EXPECT_EQ(settings[1]["priority"], 2);
  EXPECT_EQ(settings[3]["priority"], 3);
  EXPECT_EQ(settings[29]["priority"], 29);

  const nlohmann::json& shapes = read["shapes"];
  ASSERT_EQ(shapes.size(), 33u);
  // Index 0 holds its own square and the one with the unknown layer; index 29 holds the squares of
  // layers 30, 31 and 32.
  std::map<int, int> perLayer;
  for (const nlohmann::json& s : shapes) ++perLayer[s["cut"].get<int>()];
  EXPECT_EQ(perLayer[0], 2);
  EXPECT_EQ(perLayer[29], 3);
  std::size_t tabbedShapes = 0;
  for (const nlohmann::json& s : shapes) {
    if (s["tabs"].empty()) continue;
    ++tabbedShapes;
    EXPECT_EQ(s["cut"], 2);
    ASSERT_EQ(s["tabs"].size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(s["tabs"][k][0].get<double>(), read["expectedTabs"][k][0].get<double>(), 1e-6);
      EXPECT_NEAR(s["tabs"][k][1].get<double>(), read["expectedTabs"][k][1].get<double>(), 1e-6);
    }
  }
  // Without this count the loop would also pass if no shape had tabs at all.
  EXPECT_EQ(tabbedShapes, 1u);

  // The tabbed cut's choices become options of the whole file, though the other cuts keep their
  // defaults.
  const LbrnOptimize options = lbrnOptimize(*app);
  EXPECT_FALSE(options.innerToOuter);
  EXPECT_TRUE(options.removeOverlaps);
  EXPECT_TRUE(options.byPriority);
}

TEST(ExportVectorsTest, CutSettingsFromLaserToolpaths) {
  LaserFillParams fill = defaultLaserFillParams();
  fill.outline = true;
  fill.eachShape = true;
  fill.angleStep = 15;
  fill.passes = 3;
  // Shared by the calls below: the second has to overwrite the kind and the number of passes left
  // by the first.
  LbrnCutSetting s;
  ASSERT_TRUE(
      cutSettingFromToolpath(*laserToolpath("laserfill", laserFillParamsToJson(fill), 1), s));
  // The outline flag turns a plain scan into scan and cut, and eachShape shows up as "individual".
  EXPECT_EQ(s.kind, lkScanCut);
  EXPECT_EQ(s.speed, 1200);
  EXPECT_EQ(s.maxPower, 80);
  EXPECT_EQ(s.interval, 0.2);
  EXPECT_EQ(s.numPasses, 3);
  EXPECT_EQ(s.angleIncrement, 15);
  EXPECT_EQ(s.scanOpt, "individual");

  LaserCutParams cut = defaultLaserCutParams();
  cut.passes = 2;
  cut.perforate = true;
  cut.perfCut = 3;
  ToolpathPtr off = laserToolpath("lasercut", laserCutParamsToJson(cut), 1);
  // A disabled toolpath still yields a setting, with its output switched off.
  off->enabled = false;
  ASSERT_TRUE(cutSettingFromToolpath(*off, s));
  EXPECT_EQ(s.kind, lkCut);
  EXPECT_EQ(s.numPasses, 2);
  EXPECT_TRUE(s.perforate);
  EXPECT_EQ(s.perfLen, 3);
  EXPECT_FALSE(s.doOutput);

  // An operation that is neither cut nor fill is refused by the return value.
  EXPECT_FALSE(cutSettingFromToolpath(*laserToolpath("laserpicture", {}, 1), s));
}

}  // namespace
}  // namespace torlen
