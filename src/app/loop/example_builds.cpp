/*
 * Builds ten sample projects by driving the program's own commands on the live application state,
 * then writes a list holding each saved file's size and SHA-512. The tools are appended once, and
 * a single Builder then carries their positions through every project. Each project function
 * starts a job, which replaces the open document, adds vectors and text, makes relief where it has
 * any, and calculates toolpaths from the ids it was given back. Those ids belong to the current
 * job and must not be carried into the next. A refused step throws, which ends the whole run and
 * makes it return false.
 */
#include "app/loop/example_builds.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/sha512.h"
#include "commands/components/build/build.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/text/text.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"
#include "relief/builders/builders.h"
#include "service/examples/examples.h"
#include "service/examples/examples_steps.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/toolpathform/toolpath_params.h"
#include "tools/tool.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

// The examples' own tools. Their ids lie far above a library's, so that a stored toolpath
// always finds its own tool again (a library tool is used only when name and id both match)
// and recalculates to the moves it was saved with on any installation.
enum ExampleTool : std::int64_t {
  // These values index both the table in addExampleTools and Builder::tools, so a new tool needs
  // its enumerator and its table row at the same position, before etCount.
  etEndMill6 = 0,
  etEndMill3,
  etVBit60,
  etVBit90,
  etBallNose3,
  etBallNose6,
  etLaser,
  etCount,
};

// Appends the tools to app.tools and records in index where each one landed. The recorded values
// are positions, not ids, so they hold only while nothing before them in app.tools is removed or
// reordered.
void addExampleTools(AppState& app, std::int64_t (&index)[etCount]) {
  struct Made {
    const char* name;
    ToolKind kind;
    double diameter, angle, stepoverPercent, passDepth;
  };
  const Made made[etCount] = {
      {"Example 6 mm End Mill", tkEndMill, 6, 0, 40, 3},
      {"Example 3 mm End Mill", tkEndMill, 3, 0, 40, 1.5},
      {"Example 60 deg V-Bit", tkVBit, 12.7, 60, 20, 3},
      {"Example 90 deg V-Bit", tkVBit, 12.7, 90, 20, 3},
      {"Example 3 mm Ball Nose", tkBallNose, 3, 0, 12, 1.5},
      {"Example 6 mm Ball Nose", tkBallNose, 6, 0, 12, 3},
      {"Example Diode Laser", tkLaser, 0.1, 0, 100, 1},
  };
  for (std::int64_t i = 0; i < etCount; ++i) {
    const Made& m = made[i];
    ToolPtr tool = newTool(m.name, m.kind, m.diameter);
    tool->id = 9001 + i;
    // An angle of 0 in the table leaves includedAngle as newTool set it; only the two V-bits
    // override it.
    if (m.angle > 0) tool->includedAngle = m.angle;
    // The table gives stepover as a percentage of the diameter, while the tool stores a length: 6
    // mm at 40 percent becomes 2.4 mm, and the 3 mm ball nose at 12 percent becomes 0.36 mm.
    tool->stepover = m.diameter * m.stepoverPercent / 100;
    tool->passDepth = m.passDepth;
    // Taken before the push, the size is the position the new tool is about to get.
    index[i] = static_cast<std::int64_t>(app.tools.size());
    app.tools.push_back(std::move(tool));
  }
}

// Wraps the commands so that a project reads as a list of steps. It keeps a reference to the
// application state, and its tool positions are all zero until addExampleTools fills them.
struct Builder {
  AppState& app;
  std::int64_t tools[etCount] = {};

  // Width, height and thickness are in millimetres whatever units says: the inch projects multiply
  // by kInch first and pass unInches as well.
  void job(const char* name, double w, double h, double t, Units units, const char* material) {
    JobSetup setup = defaultJobSetup(app.settings);
    setup.name = name;
    setup.units = units;
    setup.width = w;
    setup.height = h;
    setup.thickness = t;
    setup.material = material;
    setup.resolution = rsLow;
    if (!newJob(app, setup)) throw ValueError(std::string("the job of ") + name + " was refused");
  }

  std::int64_t path(const Path& shape, const char* name) {
    return addPathObject(*app.doc, shape, name)->id;
  }

  // Centred on at along its base line.
  std::int64_t text(const char* words, double size, Vec2 at) {
    TextSettings settings;
    settings.text = words;
    settings.fontFamily = "DejaVu Sans";
    settings.bold = true;
    settings.size = size;
    settings.align = taCenter;
    settings.charSpacing = 100;  // percent of the font's own
    settings.lineSpacing = 100;
    settings.anchor = at;
    // The id under edit is cleared first so that the call makes a new text instead of updating an
    // earlier one. The return below relies on that, taking the last object in the document as the
    // new text.
    app.textEditing.textEditId = 0;
    createOrUpdateText(app, settings, at, false, false);
    return app.doc->objects.back()->id;
  }

  void select(const std::vector<std::int64_t>& ids) {
    deselectAll(*app.doc);
    selectByIds(*app.doc, ids);
  }

  // A round shape of the vectors in the live relief.
  void shape(const std::vector<std::int64_t>& ids, double height, std::uint8_t profile = 1) {
    // createShape is given no ids, so the vectors reach it through the selection, which must be
    // set before the call.
    select(ids);
    ShapeParams params;
    initShapeParams(params);
    params.profile = profile;
    params.heightLimit = 2;
    params.height = height;
    if (!createShape(app, params)) throw ValueError("a shape component was not made");
  }

  // The model's top at the material's top, as Place Model in Material "At top" puts it.
  void modelAtTop() { placeModelInMaterial(app, 2, 0); }

  // The drive curve and the sizes travel through app.sweepPicks, not through arguments. The picked
  // curve is cleared afterwards because its id means nothing in the next job.
  void rope(std::int64_t drive, double width, double height) {
    app.sweepPicks.driveCurves = {drive};
    app.sweepPicks.rope = ropeDefaults();
    app.sweepPicks.rope.width = width;
    app.sweepPicks.rope.height = height;
    // The qualification is needed: a plain rope would find this member function instead of the
    // command.
    if (!torlen::rope(app)) throw ValueError("the rope component was not made");
    app.sweepPicks.driveCurves.clear();
  }

  // The form of the kind as a user leaves it: the tool and its rates, the name, what change
  // sets; then Calculate on the selected sources.
  void toolpath(FormKind kind, const char* name, ExampleTool tool,
                const std::vector<std::int64_t>& sources,
                const std::function<void(ToolpathParams&)>& change) {
    // The order matters from here on. The form is reset before the tool is chosen, the rates are
    // applied for that tool, and change runs after them so that its values are the ones that last.
    // The sources are selected just before the calculation, which reads them from the selection.
    endTool(app);
    ToolpathParams& form = app.toolpathForm;
    form = startingToolpathParams();
    form.name = name;
    form.toolIdx = tools[tool];
    form.rest = false;
    form.keepTabs = false;
    form.texture = defaultTextureParams();
    applyToolRates(app);
    // vcarve passes nullptr, which makes an empty function; calling it untested would throw.
    if (change) change(form);
    select(sources);
    if (!calculateNow(app, kind))
      throw ValueError(std::string("the toolpath ") + name +
                       " was not calculated: " + std::string(statusLineText(app)));
  }

  // Cuts outside the sources, so the cutter's width comes off the waste and the part keeps its
  // drawn size. Callers pass the full material thickness as depth, which frees the part except at
  // the four tabs.
  void profile(const char* name, ExampleTool tool, const std::vector<std::int64_t>& sources,
               double depth, bool tabs) {
    toolpath(fmProfile, name, tool, sources, [&](ToolpathParams& f) {
      f.profile.side = csOutside;
      f.profile.cutDepth = depth;
      f.profile.tabs.enabled = tabs;
      f.profile.tabs.count = 4;
      f.profile.tabs.length = 8;
      f.profile.tabs.height = 3;
    });
  }

  void pocket(const char* name, ExampleTool tool, const std::vector<std::int64_t>& sources,
              double depth) {
    toolpath(fmPocket, name, tool, sources, [&](ToolpathParams& f) { f.pocket.cutDepth = depth; });
  }

  void vcarve(const char* name, ExampleTool tool, const std::vector<std::int64_t>& sources) {
    toolpath(fmVCarve, name, tool, sources, nullptr);
  }

  // The boundary vectors are also the selected sources; mbVectors makes the form take its limits
  // from them instead of from another boundary choice.
  void finish3d(const char* name, ExampleTool tool, const std::vector<std::int64_t>& boundary) {
    toolpath(fmFinishing3d, name, tool, boundary, [&](ToolpathParams& f) {
      f.finish3d.boundary = mbVectors;
      f.finish3d.rasterAngle = 0;
    });
  }

  // Closes any open tool and clears the selection before writing, and sets the demo mark first so
  // that it is in place when the project is saved.
  void save(const fs::path& folder, const char* file) {
    endTool(app);
    deselectAll(*app.doc);
    app.doc->demo = true;
    if (!saveProject(app, (folder / file).string()))
      throw IOError(std::string(statusLineText(app)));
  }
};

constexpr double kInch = 25.4;

void houseSign(Builder& b) {
  b.job("Family house sign", 300, 200, 18, unMm, "Oak");
  // Seven corners, closed by the true below. The eaves at x 40 and 260 overhang the walls at 60
  // and 240 by 20 mm on each side, and the ridge is at x 150, the middle of the 300 mm sheet.
  const Vec2 roof[] = {{40, 110}, {150, 180}, {260, 110}, {240, 110},
                       {240, 20}, {60, 20},   {60, 110}};
  const std::int64_t house = b.path(pathFromPoints(roof, true), "House");
  const std::int64_t door = b.path(roundedRectPath(135, 30, 30, 50, 4), "Door");
  const std::int64_t name = b.text("THE MILLERS", 18, {150, 95});
  b.vcarve("V-Carve name", etVBit60, {name});
  b.pocket("Pocket door", etEndMill3, {door}, 4);
  b.profile("Profile house", etEndMill6, {house}, 18, true);
}

void butterflyDish(Builder& b) {
  b.job("Butterfly dish", 220, 200, 25, unMm, "Cherry");
  const std::int64_t w1 = b.path(circlePath({70, 130}, 40), "Upper left wing");
  const std::int64_t w2 = b.path(circlePath({150, 130}, 40), "Upper right wing");
  const std::int64_t w3 = b.path(circlePath({80, 60}, 28), "Lower left wing");
  const std::int64_t w4 = b.path(circlePath({140, 60}, 28), "Lower right wing");
  const std::int64_t body = b.path(ellipsePath({110, 100}, 9, 70), "Body");
  const std::int64_t outline = b.path(roundedRectPath(15, 15, 190, 170, 30), "Dish outline");
  const std::int64_t words = b.text("FLY", 10, {110, 172});
  b.shape({w1, w2, w3, w4}, 8);
  b.shape({body}, 12);
  // Placed once both reliefs exist, since it moves the model as a whole, and before the finishing
  // toolpath, which is calculated from the model where it then lies.
  b.modelAtTop();
  b.finish3d("3D Finishing wings", etBallNose3, {outline});
  b.vcarve("V-Carve FLY", etVBit60, {words});
  b.profile("Profile dish", etEndMill6, {outline}, 25, true);
}

void coasterSet(Builder& b) {
  b.job("Coaster set", 220, 220, 10, unMm, "Walnut");
  std::vector<std::int64_t> rims, recesses;
  const char* letters[] = {"A", "B", "C", "D"};
  std::vector<std::int64_t> initials;
  for (int i = 0; i < 4; ++i) {
    // The remainder picks the column and the quotient the row: i = 2 gives (57.5, 162.5). With a
    // radius of 47.5 the coasters lie 10 mm from the sheet's edges and 10 mm from each other,
    // which leaves room for the 6 mm cutter between them.
    const Vec2 centre{57.5 + 105 * (i % 2), 57.5 + 105 * (i / 2)};
    rims.push_back(b.path(circlePath(centre, 47.5), "Coaster"));
    recesses.push_back(b.path(circlePath(centre, 37), "Recess"));
    // Text is anchored on its base line, so it starts 8 mm below the centre to bring a letter of
    // size 20 near the middle.
    initials.push_back(b.text(letters[i], 20, {centre.x, centre.y - 8}));
  }
  b.pocket("Pocket recesses", etEndMill6, recesses, 2);
  b.vcarve("V-Carve initials", etVBit90, initials);
  b.profile("Profile coasters", etEndMill6, rims, 10, true);
}

void servingBoard(Builder& b) {
  // The sheet is 406.4 by 228.6 by 19.05 mm. The shapes below are given directly in millimetres.
  b.job("Serving board", 16 * kInch, 9 * kInch, 0.75 * kInch, unInches, "Maple");
  // The board ends at x 342 and the handle's circle begins at 362 - 24 = 338, so the two outlines
  // overlap by 4 mm.
  const std::int64_t board = b.path(roundedRectPath(12, 12, 330, 204, 25), "Board");
  const std::int64_t handle = b.path(circlePath({362, 114}, 24), "Handle");
  const std::int64_t hole = b.path(circlePath({372, 114}, 8), "Hanging hole");
  const std::int64_t groove = b.path(roundedRectPath(30, 30, 294, 168, 15), "Juice groove");
  const std::int64_t words = b.text("BON APPETIT", 14, {177, 105});
  b.toolpath(fmEngrave, "Engrave groove", etBallNose6, {groove},
             [](ToolpathParams& f) { f.engraveDepth = 3; });
  b.vcarve("V-Carve words", etVBit60, {words});
  b.pocket("Pocket hole", etEndMill3, {hole}, 0.75 * kInch);
  b.profile("Profile board", etEndMill6, {board, handle}, 0.75 * kInch, true);
}

void inlayLid(Builder& b) {
  b.job("Inlay box lid", 200, 200, 12, unMm, "Walnut");
  const std::int64_t lid = b.path(roundedRectPath(10, 10, 180, 180, 14), "Lid");
  const std::int64_t frame = b.path(roundedRectPath(25, 25, 150, 150, 8), "Frame groove");
  const std::int64_t diamond = b.path(regularPolygonPath({100, 105}, 48, 4, 0), "Diamond");
  const std::int64_t words = b.text("KEEPSAKES", 9, {100, 36});
  b.toolpath(fmInlay, "Inlay diamond pocket", etVBit60, {diamond}, [&](ToolpathParams& f) {
    f.inlay.kind = ikFemale;
    f.inlay.depth = 4;
    // The clearance tool is a second cutter beside the V-bit of the form. It is built from
    // f.rates, which toolpath has already filled by the time this function runs.
    f.inlay.clearanceTool = toolWithRates(b.app, b.tools[etEndMill3], f.rates, false);
  });
  b.toolpath(fmEngrave, "Engrave frame", etVBit90, {frame},
             [](ToolpathParams& f) { f.engraveDepth = 1.5; });
  b.vcarve("V-Carve words", etVBit60, {words});
  b.profile("Profile lid", etEndMill6, {lid}, 12, true);
}

void laserKeyTags(Builder& b) {
  b.job("Laser key tags", 150, 120, 3, unMm, "Plywood");
  std::vector<std::int64_t> cuts, names;
  const char* labels[] = {"HOME", "CAR", "SHED"};
  for (int i = 0; i < 3; ++i) {
    // Tags start at x 15, 60 and 105 and are 32 mm wide, which leaves 13 mm between them and ends
    // the last at 137 on the 150 mm sheet. The hole and the name use x + 16, the tag's middle.
    const double x = 15 + 45.0 * i;
    cuts.push_back(b.path(roundedRectPath(x, 10, 32, 100, 8), "Tag"));
    cuts.push_back(b.path(circlePath({x + 16, 96}, 4), "Key ring hole"));
    names.push_back(b.text(labels[i], 6, {x + 16, 47}));
  }
  b.toolpath(fmLaserFill, "Laser Fill names", etLaser, names,
             [](ToolpathParams& f) { f.laserFill.angle = 0; });
  b.toolpath(fmLaserCut, "Laser Cut tags", etLaser, cuts, [](ToolpathParams& f) {
    f.laserCut.side = csOutside;
    f.laserCut.passes = 2;
  });
}

void texturedTray(Builder& b) {
  b.job("Textured tray", 300, 200, 25, unMm, "Ash");
  const std::int64_t tray = b.path(roundedRectPath(10, 10, 280, 180, 20), "Tray");
  const std::int64_t well = b.path(roundedRectPath(30, 30, 240, 140, 12), "Well");
  const std::int64_t rim = b.path(roundedRectPath(20, 20, 260, 160, 16), "Rim");
  const std::int64_t words = b.text("ASH", 8, {150, 178});
  b.shape({rim}, 6, 2);
  b.modelAtTop();
  b.finish3d("3D Finishing rim", etBallNose6, {rim});
  b.toolpath(fmTexture, "Texture well", etBallNose6, {well}, [](ToolpathParams& f) {
    f.texture.useSelection = true;
    f.texture.angle = 30;
    // A fixed seed keeps the texture's random part the same from one run to the next.
    f.texture.seed = 7;
  });
  b.vcarve("V-Carve ASH", etVBit60, {words});
  b.profile("Profile tray", etEndMill6, {tray}, 25, true);
}

void ropeBorderSign(Builder& b) {
  b.job("Rope border sign", 320, 200, 25, unMm, "Pine");
  const std::int64_t board = b.path(roundedRectPath(10, 10, 300, 180, 24), "Board");
  const std::int64_t border = b.path(roundedRectPath(30, 30, 260, 140, 16), "Rope line");
  const std::int64_t words = b.text("WELCOME", 34, {160, 85});
  // The rope follows the border line, while the finishing below is bounded by the larger board
  // outline, so the rope's outer half, which lies outside its drive line, is covered too.
  b.rope(border, 14, 6);
  b.modelAtTop();
  b.finish3d("3D Finishing rope", etBallNose6, {board});
  b.vcarve("V-Carve WELCOME", etVBit60, {words});
  b.profile("Profile sign", etEndMill6, {board}, 25, true);
}

void knotTrivet(Builder& b) {
  b.job("Knot trivet", 220, 220, 18, unMm, "Oak");
  // The centres are about 70 mm apart, so circles of radius 52 overlap their neighbours by about
  // 34 mm, and the inner circles of radius 38 by about 6 mm.
  const Vec2 centres[] = {{110, 145}, {75, 85}, {145, 85}};
  std::vector<std::int64_t> rings, holes;
  for (const Vec2& c : centres) {
    rings.push_back(b.path(circlePath(c, 52), "Ring"));
    holes.push_back(b.path(circlePath(c, 38), "Ring inside"));
  }
  const std::int64_t words = b.text("HOT", 10, {110, 108});
  b.pocket("Pocket ring insides", etEndMill6, holes, 6);
  b.vcarve("V-Carve HOT", etVBit90, {words});
  b.profile("Profile rings", etEndMill6, rings, 18, true);
}

void pictureFrame(Builder& b) {
  b.job("Picture frame", 8 * kInch, 10 * kInch, 0.75 * kInch, unInches, "Cherry");
  const double w = 8 * kInch, h = 10 * kInch;
  const std::int64_t outer = b.path(rectPath(8, 8, w - 16, h - 16), "Frame");
  // The outer edge is 8 mm from the sheet's edge and the opening 45 mm, which makes the frame 37
  // mm wide on all sides.
  const std::int64_t opening = b.path(rectPath(45, 45, w - 90, h - 90), "Opening");
  std::vector<std::int64_t> corners;
  const Vec2 at[] = {{26, 26}, {w - 26, 26}, {26, h - 26}, {w - 26, h - 26}};
  for (const Vec2& c : at) corners.push_back(b.path(regularPolygonPath(c, 10, 4, 0), "Corner"));
  const std::int64_t words = b.text("2027", 8, {w / 2, 22});
  b.vcarve("V-Carve corners", etVBit90, corners);
  b.vcarve("V-Carve year", etVBit60, {words});
  // The form is filled here because Builder::profile is fixed to the outside. Cutting inside keeps
  // the cutter in the waste, so the opening is not widened. The tabs' count and length stay at the
  // form's starting values.
  b.toolpath(fmProfile, "Profile opening", etEndMill6, {opening}, [](ToolpathParams& f) {
    f.profile.side = csInside;
    f.profile.cutDepth = 0.75 * kInch;
    f.profile.tabs.enabled = true;
    f.profile.tabs.height = 3;
  });
  b.profile("Profile frame", etEndMill6, {outer}, 0.75 * kInch, true);
}

}  // namespace

// Runs each build and its save in turn. Everything that can fail lies inside the try, so folder,
// build and write errors all end as one line on standard error and false.
bool writeExampleProjects(AppState& app, const std::string& folder) {
  using Build = void (*)(Builder&);
  // In the table's order.
  const Build builds[kExampleCount] = {houseSign,  butterflyDish, coasterSet,   servingBoard,
                                       inlayLid,   laserKeyTags,  texturedTray, ropeBorderSign,
                                       knotTrivet, pictureFrame};
  const fs::path out(folder);
  Builder b{app};
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  try {
    fs::create_directories(out);
    // Done once, before the first build: calling it again would append a second set of tools with
    // the same ids.
    addExampleTools(app, b.tools);
    for (std::size_t i = 0; i < kExampleCount; ++i) {
      const std::string file(exampleProjects()[i].file);
      // The build and the file name are paired only by position, so a change of order in one table
      // alone would save a project under another's name without an error.
      builds[i](b);
      b.save(out, file.c_str());
      // The saved file is read back so that the size and hash describe the bytes on disk.
      const Bytes bytes = readWholeFile(out / file);
      items.push_back({{"file", file},
                       {"size", static_cast<std::int64_t>(bytes.size())},
                       {"sha512", sha512Hex(bytes)}});
    }
    // Written after the last project, so a failed run does not write a list, though projects saved
    // before the failure stay in the folder.
    writeFileAtomic(out / kExampleListName,
                    nlohmann::ordered_json{{"items", items}}.dump(2) + "\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Torlen: examples: %s\n", e.what());
    std::fflush(stderr);
    return false;
  }
  return true;
}

}  // namespace torlen
