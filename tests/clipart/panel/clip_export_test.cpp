// Export as Clipart and the clip export dialog: the clip files written (read back by the Python
// container reader), their names, the dialog's Save and Create, and edits of own clips moving
// their files. Oracles: tests/support/torlen_container.py and the files on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include "../../commands/command_fixtures.h"
#include "base/json_parse.h"
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "clipart/panel/panel.h"
#include "commands/files/files.h"
#include "dialogs/common/common.h"
#include "document/document.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/torlenfile.h"
#include "geometry/path/shapes.h"
#include "relief/builders/builders.h"
#include "relief/compose.h"
#include "relief/mesh/mesh.h"
#include "relief/render/render.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Prints the clip's key order, then "objects <n> centre <x> <y>" for vectors, or the back's
// presence for components, as a second reader sees the file.
constexpr const char* kReadClip = R"(
import os, sys
sys.path.insert(0, os.environ['TORLEN_SOURCE_DIR'] + '/tests/support')
import torlen_container as tc
parts = tc.unpack(open(sys.argv[1], 'rb').read())
doc = tc.read_json_bytes(open(sys.argv[1], 'rb').read())
print(parts['kind'], ' '.join(k for k, _ in doc))
d = dict(doc)
if d['kind'] == 'vectors':
    points = []
    def walk(value):
        if isinstance(value, list) and value and all(isinstance(m, tuple) for m in value):
            for key, member in value:
                if key == 'p': points.append(member)
                else: walk(member)
        elif isinstance(value, list):
            for member in value: walk(member)
    walk(d['objects'])
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    print('objects', len(d['objects']), 'centre', round((min(xs) + max(xs)) / 2, 6) + 0.0,
          round((min(ys) + max(ys)) / 2, 6) + 0.0)
else:
    print('version', d['version'], 'size', d['width'], d['height'])
print('thumbnail', parts['thumbnail'][:4] == b'\x89PNG')
)";

// Runs the script with the clip's path as its argument and returns what it prints. The script
// finds its container module through TORLEN_SOURCE_DIR, so that variable must be set when the
// tests run. The first line printed is the file's kind followed by the JSON keys in the order they
// are stored, which a comparison of parsed objects could miss.
std::string readClip(const std::string& path) {
  const test::TempDir dir;
  const fs::path script = dir / "read.py";
  // The range ends at strlen, which keeps the terminating zero byte out of the script.
  test::writeFile(script, Bytes(kReadClip, kReadClip + std::strlen(kReadClip)));
  return test::runOrFail(std::string(test::kSystemPython) + " " + test::shellQuote(script) + " " +
                         test::shellQuote(path));
}

// Tells a file left alone from one replaced by another with the same bytes. It does not follow
// symbolic links, and it gives 0 when the file can't be read, so two missing files compare as
// equal: check the content or existence as well.
ino_t inodeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class ClipExport : public testing::Test {
 protected:
  // Settings, cache and library all lie in the temporary folder. The rescan comes last because it
  // has to find the folders created just before it. Afterwards ownFolders lists three: the root,
  // Animals and Animals / Birds, at the indexes 0, 1 and 2 that later tests use.
  void SetUp() override {
    app = newAppState(nullptr);
    app->doc = newDocument();
    app->settingsDir = (dir / "settings").string();
    app->cacheDir = (dir / "cache").string();
    user = (dir / "data" / "Torlen" / "clipart").string();
    fs::create_directories(user + "/Animals/Birds");
    rescanLibraryNow(*app);
  }
  // Runs before the members are destroyed, so the workers are stopped while the app state and the
  // temporary folder still exist.
  void TearDown() override { stopClipartWorkers(*app); }
  // Leaves the earlier selection alone, so calling it twice gives two selected objects.
  DocObjectPtr square(double x, const std::string& name) {
    DocObjectPtr object = addPathObject(*app->doc, rectPath(x, 10, 20, 20), name);
    object->selected = true;
    return object;
  }
  // A reference to the live dialog state: writing to it stands for typing in the dialog, and later
  // reads see what the app changed.
  ClipExportState& state() { return clipartOf(*app).exportState; }

  // The order of these members matters. The environment value is built from dir, so dir must come
  // first; as members are destroyed in reverse, the app goes first and the folder last.
  test::TempDir dir;
  test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  AppStateRef app;
  std::string user;
};

TEST_F(ClipExport, VectorClipsAreReadByTheContainerReaderAndNeverReplaceAFile) {
  square(100, "a");
  square(140, "b");
  const std::string path = saveVectorClip(selectedObjects(*app->doc), user, "My pair", "", {});
  EXPECT_EQ(path, user + "/My pair.torlenclip");
  // The squares lie around x = 100 and 140 in the job, yet the reader finds their common centre at
  // 0, 0: the saved points are moved as a pair, keeping their distance.
  EXPECT_EQ(readClip(path),
            "clip format version kind name description tags width height objects created\n"
            "objects 2 centre 0.0 0.0\nthumbnail True\n");
  const Bytes first = test::readFile(path);
  // The name is taken now, so the file gets the next free number, while the first file must keep
  // its bytes.
  EXPECT_EQ(saveVectorClip(selectedObjects(*app->doc), user, "My pair", "", {}),
            user + "/My pair 2.torlenclip");
  EXPECT_EQ(saveVectorClip(selectedObjects(*app->doc), user, "My pair", "", {}),
            user + "/My pair 3.torlenclip");
  EXPECT_EQ(test::readFile(path), first);
  // Unsafe names are made safe in the file's name only.
  const std::pair<std::string, std::string> names[] = {
      {"a/b:c", "a_b_c.torlenclip"}, {"..", "clip.torlenclip"}, {"../up", "_up.torlenclip"}};
  // Slash and colon become underscores and leading dots are dropped, so "../up" can't leave the
  // folder. Nothing remains of "..", which therefore falls back to "clip". The JSON keeps the name
  // as typed.
  for (const auto& [name, file] : names) {
    const std::string saved = saveVectorClip(selectedObjects(*app->doc), user, name, "", {});
    EXPECT_EQ(saved, user + "/" + file) << name;
    EXPECT_EQ(loadTorlenJson(saved, "clip")["name"], name);
  }
}

TEST_F(ClipExport, AFullDiskLeavesNoFileBehind) {
  square(100, "a");
  const std::string folder = user + "/Animals";
  // The limit of 100 bytes makes the write fail part of the way through. The exception is turned
  // into text inside the limited call, so success and failure both come back as a string to
  // compare.
  const std::string outcome = test::underFileSizeLimit(100, [&] {
    try {
      saveVectorClip(selectedObjects(*app->doc), folder, "Big", "", {});
      return std::string("saved");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  EXPECT_NE(outcome.find("File too large"), std::string::npos) << outcome;
  EXPECT_FALSE(fs::exists(folder + "/Big.torlenclip"));
  EXPECT_TRUE(test::temporaryFiles(folder).empty());
  // The one entry left is the Birds folder from SetUp.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A flat block, 1 high in every cell. No mask is set, which counts as fully covered, so the size
// is simply cells times 0.5 mm: 40 x 20 cells give 20 x 10 mm.
Component gridOf(std::int64_t w, std::int64_t h, double ox, double oy) {
  Component c;
  c.name = "Knob";
  c.field = std::make_shared<HeightGrid>();
  c.field->w = w;
  c.field->h = h;
  c.field->cell = 0.5;
  c.field->ox = ox;
  c.field->oy = oy;
  c.field->data.assign(static_cast<std::size_t>(w * h), 1.0f);
  return c;
}

TEST_F(ClipExport, ComponentClipsKeepTheirKeyOrderAndTheBackWidensTheExtent) {
  const Component front = gridOf(40, 20, 0, 0);
  const std::string one = saveComponentClip(front, user, "Knob", "d", {"t"}, nullptr, false);
  // Width and height come last in the key order, and a back puts its two keys in front of them. A
  // file with a back also says version 2 instead of 1.
  EXPECT_EQ(readClip(one),
            "clip format version kind name description tags component created width height\n"
            "version 1 size 20.0 10.0\nthumbnail True\n");
  const ordered_json flat = loadTorlenJson(one, "clip");
  EXPECT_FALSE(flat.contains("backComponent"));
  const Component back = gridOf(40, 20, 0, 0);
  for (const bool flip : {false, true}) {
    const std::string two = saveComponentClip(front, user, "Knob", "", {}, &back, flip);
    const std::string read = readClip(two);
    EXPECT_EQ(read.substr(0, read.find('\n')),
              "clip format version kind name description tags component created backComponent "
              "backFlipHorizontal width height");
    const ordered_json clip = loadTorlenJson(two, "clip");
    EXPECT_EQ(clip["version"], 2);
    EXPECT_EQ(clip["backFlipHorizontal"], flip);
    // Both sides lie about the centre, so the back under the front keeps the extent.
    EXPECT_EQ(clip["width"], 20.0);
    EXPECT_EQ(clip["height"], 10.0);
  }
  // The save without a back and the two passes of the loop have used "Knob", "Knob 2" and "Knob
  // 3".
  EXPECT_EQ(fs::path(saveComponentClip(front, user, "Knob", "", {}, nullptr, false)).filename(),
            "Knob 4.torlenclip");
}

// The box of a component's covered cells in mm: its size as the properties show it.
Vec2 coveredSize(const std::vector<std::uint8_t>& mask, std::int64_t w, std::int64_t h,
                 double cell) {
  // The box starts inside out, so the first covered cell sets all four edges. An empty mask means
  // that every cell is covered. At least one cell must be covered, otherwise the edges stay
  // reversed and the size comes out as zero or negative.
  std::int64_t x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      if (mask.empty() || mask[static_cast<std::size_t>(x + y * w)] != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  // Adding 1 counts the cells at both ends: columns 3 to 5 are three cells, 1.5 mm at a cell of
  // 0.5.
  return {static_cast<double>(x1 - x0 + 1) * cell, static_cast<double>(y1 - y0 + 1) * cell};
}

// A dome exported as a clip and placed again, anywhere on the job, keeps its size to 0.01 mm:
// the clip records the covered cells' box, and the import lands them back on whole cells. Both
// ways a component is prepared: as its grid, and baked from the source it is linked to.
TEST_F(ClipExport, AComponentClipComesBackAtTheSizeItWasExportedWith) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    // A new relief for each pass, so the second dome is not combined with the first.
    app->relief = newRelief(300, 300, {0, 0}, 1000);
    Relief& relief = *app->relief;
    ShapeParams params;
    initShapeParams(params);
    const std::vector<Path> paths = {ellipsePath({150, 150}, 108.6 / 2, 108.9 / 2)};
    const ComponentRef dome = createShapeComponent(relief, paths, params, "Dome");
    relief.components.push_back(dome);
    refreshRelief(relief);
    if (linked) {
      ASSERT_TRUE(ensureSourceLink(*dome));
    }
    // Makes sure the two passes really take different ways: the cache is valid for the linked dome
    // and not for the plain one.
    EXPECT_EQ(componentCacheValid(*dome), linked);
    // Measured from the mask rather than taken from the ellipse, because the covered cells form a
    // box of whole cells that need not equal 108.6 x 108.9.
    const Vec2 size = coveredSize(dome->mask, dome->field->w, dome->field->h, relief.cell);
    const ordered_json clip =
        loadTorlenJson(saveComponentClip(*dome, user, "Dome", "", {}, nullptr, false), "clip");
    EXPECT_NEAR(clip["width"].get<double>(), size.x, 0.01);
    EXPECT_NEAR(clip["height"].get<double>(), size.y, 0.01);

    const MeshRef solid = clipSolid(clip);
    for (const Vec2 at : {Vec2{150, 150}, Vec2{100.1, 80.05}, Vec2{151.17, 149.9}}) {
      ModelImportJob job;
      // The import is scaled by the width stored in the clip, so a wrong width there would show as
      // a wrong size after placing.
      job.fitWidth = clip["width"].get<double>();
      job.centre = at;
      // The raster uses the relief's own origin and cell size, so its covered cells can be
      // measured just as those of the dome were.
      job.reliefOrigin = {relief.ox, relief.oy};
      job.reliefCell = relief.cell;
      job.stock = {0, 0, 300, 300};
      ModelImportResult result;
      rasterizeImportedMesh(*solid, job, result);
      const MeshRaster& placed = result.topRaster;
      const Vec2 back = coveredSize(placed.mask, placed.w, placed.h, relief.cell);
      EXPECT_NEAR(back.x, size.x, 0.01) << at.x << ", " << at.y;
      EXPECT_NEAR(back.y, size.y, 0.01) << at.x << ", " << at.y;
      // The left edge plus half the size is the centre the dome really got. Landing on whole cells
      // may shift it from the requested point by up to half a cell; the 1e-9 allows for rounding.
      EXPECT_LE(std::abs(result.x + 0.5 * size.x - at.x), relief.cell / 2 + 1e-9);
    }
  }
}

TEST_F(ClipExport, ExportProposesANameAndSaveRefusesAnEmptySelection) {
  exportAsClipart(*app, true);
  // With nothing selected the export stops with a message and the dialog stays closed.
  EXPECT_EQ(app->statusMessage, "Select the vectors to export");
  EXPECT_FALSE(state().window->open);
  exportAsClipart(*app, false);
  EXPECT_EQ(app->statusMessage, "Select the component to export");

  struct Case {
    std::vector<std::string> names;
    std::string proposed;
  };
  // A single object lends its name to the clip, unless that is empty or just "Group". Otherwise
  // the proposal is "Clip" with the number of selected objects, hence "Clip 2" for a and b.
  const Case cases[] = {
      {{"Sign"}, "Sign"}, {{"Group"}, "Clip 1"}, {{""}, "Clip 1"}, {{"a", "b"}, "Clip 2"}};
  for (const Case& c : cases) {
    // Removes the objects of the previous row, which are still selected and would be counted too.
    app->doc->objects.clear();
    double x = 0;
    for (const std::string& name : c.names) square(x += 40, name);
    exportAsClipart(*app, true);
    EXPECT_EQ(state().name, c.proposed);
    EXPECT_EQ(state().mode, cemVectors);
    EXPECT_TRUE(state().window->open);
  }
  EXPECT_EQ(clipExportText(*app),
            "2 selected vector(s), with their groups and text, centred on "
            "the origin.");

  // The dialog does not hold the view: a click there may have cleared the selection.
  for (const DocObjectPtr& object : app->doc->objects) object->selected = false;
  // Save checks the selection again and, when it refuses, leaves the dialog open so that nothing
  // typed is lost.
  EXPECT_FALSE(saveClipExport(*app));
  EXPECT_EQ(app->statusMessage, "Select the vectors to export");
  EXPECT_TRUE(state().window->open);
  // Just the Animals folder is there, so the refused save wrote no clip.
  EXPECT_EQ(std::distance(fs::directory_iterator(user), fs::directory_iterator()), 1);
  state().mode = cemComponent;
  EXPECT_FALSE(saveClipExport(*app));
  EXPECT_EQ(app->statusMessage, "Select the component to export");
  EXPECT_TRUE(state().window->open);
}

TEST_F(ClipExport, SaveWritesIntoTheChosenFolderAndSelectsTheClip) {
  square(40, "Sign");
  // The folder selected in the library becomes the dialog's choice, which folderIndex holds as a
  // position in ownFolders.
  clipartOf(*app).selectedFolder = ownFolders(*app)[1];  // My clipart / Animals
  exportAsClipart(*app, true);
  EXPECT_EQ(state().folderIndex, 1);
  EXPECT_EQ(exportFolderLabels(ownFolders(*app)),
            (std::vector<std::string>{"My clipart", "My clipart / Animals",
                                      "My clipart / Animals / Birds"}));
  // Without any own folder the list still offers the root, so the dialog has something to choose.
  EXPECT_EQ(exportFolderLabels({}), std::vector<std::string>{"My clipart"});
  // A name of spaces counts as empty and is saved as "Clip". Tags are split at commas and trimmed,
  // and the second "red" is dropped.
  state().name = "  ";
  state().tagsText = "red, red , sign";
  ASSERT_TRUE(saveClipExport(*app));
  EXPECT_EQ(app->statusMessage, "Saved Clip.torlenclip to the clipart library");
  EXPECT_FALSE(state().window->open);
  const std::string path = user + "/Animals/Clip.torlenclip";
  EXPECT_EQ(loadTorlenJson(path, "clip")["tags"], (ordered_json{"red", "sign"}));
  // After saving, the library shows the new clip and its folder as selected, though the export
  // began with no clip chosen.
  ASSERT_TRUE(clipartOf(*app).selectedClip);
  EXPECT_EQ(clipartOf(*app).selectedClip->path, path);
  EXPECT_EQ(clipartOf(*app).selectedFolder->path, user + "/Animals");

  // Create makes a safe folder under the chosen one and chooses it; ".." stays inside.
  state().newFolderText = " a/b ";
  ASSERT_TRUE(createExportFolder(*app));
  // The spaces around the text are trimmed and the slash is replaced, so one folder appears rather
  // than b inside a.
  EXPECT_TRUE(fs::is_directory(user + "/Animals/a_b"));
  // The list of folders has grown, so it is fetched again before the index is looked up in it.
  EXPECT_EQ(ownFolders(*app)[static_cast<std::size_t>(state().folderIndex)]->path,
            user + "/Animals/a_b");
  EXPECT_TRUE(state().newFolderText.empty());
  state().newFolderText = "..";
  ASSERT_TRUE(createExportFolder(*app));
  // The folder made by the first call was chosen, so the second lies inside it; ".." turns into
  // "clip", as it does for file names.
  EXPECT_EQ(ownFolders(*app)[static_cast<std::size_t>(state().folderIndex)]->path,
            user + "/Animals/a_b/clip");
}

TEST_F(ClipExport, ComponentsAreProposedPicturedAndSaved) {
  app->relief = newRelief(100, 100, {0, 0}, 200);
  const ComponentRef knob = test::commandLeaf(*app->relief, 2, 2, 10, 8);
  knob->name = "Knob";
  const ComponentRef leaf = test::commandLeaf(*app->relief, 20, 20, 6, 6);
  // Component export goes by these ids, not by the objects selected in the document.
  app->componentSelection.ids = {knob->id};
  exportAsClipart(*app, false);
  EXPECT_EQ(state().mode, cemComponent);
  EXPECT_EQ(state().name, "Knob");
  ASSERT_TRUE(state().previewImage);
  // The preview is ready as soon as the dialog opens, before anything is saved.
  EXPECT_EQ(state().previewImage->width, 160);
  EXPECT_EQ(clipExportText(*app),
            "1 selected component(s), cropped to their footprint (several "
            "are baked into one).");
  ASSERT_TRUE(saveClipExport(*app));
  EXPECT_EQ(app->statusMessage, "Saved Knob.torlenclip to the clipart library");
  const ordered_json one = loadTorlenJson(user + "/Knob.torlenclip", "clip");
  EXPECT_EQ(one["kind"], "component");
  EXPECT_EQ(one["version"], 1);

  app->componentSelection.ids = {knob->id, leaf->id};
  exportAsClipart(*app, false);
  // Several components are baked into one, so no single name fits and a general one is proposed.
  EXPECT_EQ(state().name, "Component clip");
  ASSERT_TRUE(state().previewImage);
  ASSERT_TRUE(saveClipExport(*app));
  EXPECT_EQ(app->statusMessage, "Saved Component clip.torlenclip to the clipart library");
  const ordered_json baked = loadTorlenJson(user + "/Component clip.torlenclip", "clip");
  EXPECT_GT(baked["width"].get<double>(), 10.0);
}

// The text is made from the lengths of the lists alone, so empty byte blocks and null clips are
// enough here.
TEST_F(ClipExport, PackTextsCountTheClipsAndTheFilesLeftOut) {
  ClipExportState& s = state();
  s.mode = cemPack;
  auto folder = std::make_shared<ClipFolder>();
  folder->name = "Roses";
  s.packFolder = folder;
  // Of 70 clips 64 fit, and the other 70 - 64 = 6 are reported as left out.
  s.packClips.assign(70, Bytes{});
  EXPECT_EQ(clipExportText(*app),
            "64 clips from Roses go into the pack. A pack holds 64, so the last 6 are left out.");
  s.packClips.assign(1, Bytes{});
  // Files that can't go into a pack are counted apart from clips beyond the limit, and the noun
  // follows the number: one file, two files.
  s.packLeftOut.assign(1, nullptr);
  EXPECT_EQ(clipExportText(*app),
            "1 clip from Roses go into the pack. Left out: 1 image or 3D model file (add them "
            "to a job and export them as clipart first).");
  s.packLeftOut.assign(2, nullptr);
  EXPECT_NE(clipExportText(*app).find("Left out: 2 image or 3D model files"), std::string::npos);
}

// An own clip of the rescanned library by its path.
ClipItemRef listed(AppState& app, const std::string& path) {
  // Sees what the last scan found, so rescan after writing files directly. Returns null when no
  // own clip has that path, which callers assert on before using the result.
  for (const ClipFolderRef& folder : ownFolders(app))
    for (const ClipItemRef& clip : folder->clips)
      if (clip->path == path) return clip;
  return nullptr;
}

TEST_F(ClipExport, EditsMoveTheFileAndItsSideFileWithoutReplacingAny) {
  const std::string birds = user + "/Animals/Birds";
  // rose.png and rose.svg share the side file rose.txt through their common base name, while "Red
  // rose.txt" has no picture beside it.
  test::writeFile(user + "/rose.png", Bytes{'p', 'n', 'g'});
  test::writeFile(user + "/rose.txt", Bytes{'o', 'l', 'd', '\n'});
  test::writeFile(user + "/rose.svg", Bytes{'<', 's', 'v', 'g', '/', '>'});
  test::writeFile(user + "/Red rose.txt", Bytes{'m', 'i', 'n', 'e', '\n'});
  rescanLibraryNow(*app);
  const Bytes theirs = test::readFile(user + "/Red rose.txt");
  // Together with the bytes, the inode shows that the file was neither rewritten through a new
  // file nor replaced by an equal copy.
  const ino_t theirsInode = inodeOf(user + "/Red rose.txt");

  // Changed name, same folder: "Red rose.txt" belongs to no clip of ours and stays.
  ClipItemRef png = listed(*app, user + "/rose.png");
  ASSERT_TRUE(png);
  // "Red rose.png" would be free, but its side file would be the existing "Red rose.txt". A name
  // must be free for both files, so both get the 2.
  EXPECT_EQ(saveEditedClip(*app, png, "Red rose", "A rose", {"flower"}, user),
            user + "/Red rose 2.png");
  EXPECT_EQ(test::readFile(user + "/Red rose.txt"), theirs);
  EXPECT_EQ(inodeOf(user + "/Red rose.txt"), theirsInode);
  // rose.svg still reads rose.txt, so that stays too; the edited clip has its own text.
  EXPECT_TRUE(fs::exists(user + "/rose.txt"));
  EXPECT_EQ(test::readFile(user + "/Red rose 2.txt"),
            (Bytes{'A', ' ', 'r', 'o', 's', 'e', '\n', 'T', 'a', 'g',
                   's', ':', ' ', 'f', 'l', 'o', 'w',  'e', 'r', '\n'}));
  // The clip object is updated in place, so the same reference can be edited again without a
  // search.
  EXPECT_EQ(png->path, user + "/Red rose 2.png");
  EXPECT_EQ(png->name, "Red rose");

  // Same name, other folder: the file keeps its base name, and its own text moves first.
  rescanLibraryNow(*app);
  ClipItemRef svg = listed(*app, user + "/rose.svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->description, "old");
  // With the PNG renamed, no other clip reads rose.txt any more, so the text moves along and
  // nothing stays behind in the old folder.
  EXPECT_EQ(saveEditedClip(*app, svg, svg->name, svg->description, {}, birds), birds + "/rose.svg");
  EXPECT_FALSE(fs::exists(user + "/rose.svg"));
  EXPECT_FALSE(fs::exists(user + "/rose.txt"));
  EXPECT_EQ(test::readFile(birds + "/rose.txt"), (Bytes{'o', 'l', 'd', '\n'}));
  // Both texts emptied: the side file goes.
  EXPECT_EQ(saveEditedClip(*app, svg, svg->name, "", {}, birds), birds + "/rose.svg");
  EXPECT_FALSE(fs::exists(birds + "/rose.txt"));

  // A clip file keeps its text inside: only the JSON changes, its picture stays.
  const std::string clipPath = saveVectorClip({}, user, "Leaf", "", {});
  const Bytes thumbnail = readTorlenFile(clipPath, "clip").thumbnail;
  rescanLibraryNow(*app);
  ClipItemRef clip = listed(*app, clipPath);
  ASSERT_TRUE(clip);
  // The rows build on each other, each starting from the file the row before left: unchanged
  // place, new name, new folder, then both at once. The first must keep its own name and not count
  // itself as taken, which would give "Leaf 2".
  const struct {
    std::string name, folder, expected;
  } rows[] = {
      {"Leaf", user, user + "/Leaf.torlenclip"},
      {"Oak leaf", user, user + "/Oak leaf.torlenclip"},
      {"Oak leaf", birds, birds + "/Oak leaf.torlenclip"},
      {"Elm", user + "/Animals", user + "/Animals/Elm.torlenclip"},
  };
  for (const auto& row : rows) {
    // An assertion that ends the test, since the following rows depend on the file being where
    // this one put it.
    ASSERT_EQ(saveEditedClip(*app, clip, row.name, "Green", {"tree"}, row.folder), row.expected)
        << row.name;
    const ordered_json json = loadTorlenJson(row.expected, "clip");
    EXPECT_EQ(json["name"], row.name);
    EXPECT_EQ(json["description"], "Green");
    EXPECT_EQ(readTorlenFile(row.expected, "clip").thumbnail, thumbnail);
    EXPECT_FALSE(fs::exists(sidecarPath(row.expected)));
  }
  EXPECT_EQ(test::readFile(user + "/Red rose.txt"), theirs);

  // A clip that is not the user's own is refused with an empty path, although its file could be
  // written.
  clip->user = false;
  EXPECT_EQ(saveEditedClip(*app, clip, "X", "", {}, user), "");
  clip->user = true;
  // With the file gone the edit fails, and the caller gets an empty path and a message instead of
  // an exception.
  fs::remove(clip->path);
  EXPECT_EQ(saveEditedClip(*app, clip, "X", "", {}, user), "");
  // Finding the text at position 0 means the message starts with it; the reason that follows is
  // left open.
  EXPECT_EQ(app->statusMessage.rfind("Could not save the clip: ", 0), 0u) << app->statusMessage;
}

TEST_F(ClipExport, AFolderIsNamedInTheDialogBeforeItsPackIsWritten) {
  const std::string roses = user + "/Roses";
  fs::create_directories(roses);
  square(40, "Rose");
  saveVectorClip(selectedObjects(*app->doc), roses, "Rose", "", {});
  saveVectorClip(selectedObjects(*app->doc), roses, "Bud", "", {});
  // One byte is no real picture, but it is enough for the file to be listed and counted as left
  // out.
  test::writeFile(roses + "/photo.png", Bytes{'x'});
  // The first line becomes the pack's description and the line starting with "Tags:" fills the
  // tags field.
  const std::string about = "Garden roses\nTags: red, garden\n";
  test::writeFile(roses + "/About this pack.txt", Bytes(about.begin(), about.end()));
  rescanLibraryNow(*app);
  ClipFolderRef folder;
  for (const ClipFolderRef& own : ownFolders(*app))
    if (own->path == roses) folder = own;
  ASSERT_TRUE(folder);

  exportFolderAsPack(*app, folder);
  ClipExportState& s = state();
  EXPECT_EQ(s.mode, cemPack);
  EXPECT_TRUE(s.window->open);
  // Exporting a folder takes two steps: the dialog comes first, and the file chooser opens once
  // Save is pressed.
  EXPECT_FALSE(fileChooserOpen(*app));
  EXPECT_EQ(s.name, "Roses");
  EXPECT_EQ(s.description, "Garden roses");
  EXPECT_EQ(s.tagsText, "red, garden");
  ASSERT_TRUE(s.previewImage);
  EXPECT_EQ(s.previewImage->width, 512);
  EXPECT_EQ(clipExportText(*app),
            "2 clips from Roses go into the pack. Left out: 1 image or 3D model file (add them "
            "to a job and export them as clipart first).");

  s.name = " Garden ";
  // For a pack, Save writes nothing yet. It closes the dialog and opens the chooser with a file
  // name made from the trimmed name.
  ASSERT_TRUE(saveClipExport(*app));
  EXPECT_FALSE(s.window->open);
  EXPECT_TRUE(fileChooserOpen(*app));
  EXPECT_EQ(app->fileChooser.kind, foExportClipPack);
  EXPECT_EQ(app->fileChooser.fileName, "Garden.torlenclips");
  const std::string pack = (dir / "Garden.torlenclips").string();
  // Called directly with a path, in place of picking one in the chooser. The clips and the name
  // come from the dialog's state, so the dialog steps above have to run first.
  ASSERT_TRUE(exportClipPack(*app, pack));
  EXPECT_EQ(app->statusMessage, "Saved 2 clips in Garden.torlenclips");
  EXPECT_EQ(loadTorlenJson(pack, "clips")["name"], "Garden");
}

}  // namespace
}  // namespace torlen
