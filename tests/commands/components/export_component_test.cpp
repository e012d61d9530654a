// Oracles: numpy-stl reads the binary STL files back and meshio the OBJ files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "dialogs/common/common.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/relief_json.h"
#include "state/app/app.h"

namespace torlen {
namespace {

constexpr const char* kSelectText = "Select a component to export";

// Reads a list of files and prints one result per file in the same order. A binary STL is
// recognised by its size, an 80 byte header, a 4 byte count and 50 bytes per triangle, so 12
// triangles make 684 bytes. It must also not begin with "solid", the word that opens a text STL.
constexpr const char* kExportReadBack = R"(
import sys, json, os, warnings
warnings.simplefilter('ignore')
import numpy as np
from stl import mesh as stlmesh
import meshio
out = []
for path in json.load(open(sys.argv[1])):
    if path.lower().endswith('.obj'):
        m = meshio.read(path, file_format='obj')
        tris = sum(len(c.data) for c in m.cells if c.type == 'triangle')
        pts = m.points
        names = [l.split(None, 1)[1].strip() for l in open(path) if l.startswith('o ')]
        binary = False
    else:
        m = stlmesh.Mesh.from_file(path)
        tris = len(m.vectors)
        pts = m.vectors.reshape(-1, 3)
        names = []
        binary = os.path.getsize(path) == 84 + 50 * tris and open(path, 'rb').read(5) != b'solid'
    out.append({'triangles': int(tris), 'min': pts.min(axis=0).tolist(),
                'max': pts.max(axis=0).tolist(), 'names': names, 'binary': bool(binary)})
print(json.dumps(out))
)";

// A job with a live relief of 1 mm cells.
AppStateRef exportTestApp() {
  // The small job and low resolution give cells of 1 mm, so sizes in the exported files can be
  // read as cell counts.
  AppStateRef app = test::commandApp(600, 20, rsLow);
  syncRelief(*app);
  EXPECT_EQ(app->relief->cell, 1);
  return app;
}

ComponentRef exportLeaf(AppState& app, std::int64_t cx, std::int64_t w, std::int64_t h,
                        const std::string& name) {
  ComponentRef c = test::commandLeaf(*app.relief, cx, 0, w, h);
  c->name = name;
  return c;
}

// The primary stays 0 on purpose: the export has to go by the list of ids alone.
void selectForExport(AppState& app, std::vector<std::int64_t> ids) {
  app.componentSelection.ids = std::move(ids);
  app.componentSelection.primary = 0;
}

TEST(ComponentExport, ChoosesTheSelectionAndProposesItsName) {
  AppStateRef app = exportTestApp();
  const ComponentRef a = exportLeaf(*app, 0, 2, 2, "a/b:c");
  const ComponentRef b = exportLeaf(*app, 4, 1, 1, "");
  const ComponentRef c = exportLeaf(*app, 8, 2, 1, "Inner");
  const ComponentRef d = exportLeaf(*app, 12, 1, 3, "Other");
  // The group holds the last two components, so these are no longer at the top level, which the
  // final case below relies on.
  const ComponentRef g = groupComponents(*app->relief, {c->id, d->id}, "Set");
  ASSERT_TRUE(g);
  refreshRelief(*app->relief);
  const std::string several =
      "Export failed: select top-level components, or their group, to export several at once";
  struct Case {
    std::vector<std::int64_t> ids;
    ComponentRef same;     // the component itself, when not baked
    std::string name;      // the chosen one's name; "" for none
    std::string fileName;  // proposed to the chooser
    std::string status;    // when nothing is chosen
  };
  // A repeated id counts once, so the pair of equal ids gives the component itself and not a bake.
  // An unknown id is skipped, but two valid ones remain and are baked. A group member can be
  // exported alone, yet two members together are refused.
  const Case cases[] = {
      {{}, nullptr, "", "", kSelectText},
      {{999}, nullptr, "", "", kSelectText},
      {{a->id}, a, "a/b:c", "a_b_c.stl", ""},
      {{b->id, b->id}, b, "", "component.stl", ""},
      {{c->id}, c, "Inner", "Inner.stl", ""},
      {{g->id}, g, "Set", "Set.stl", ""},
      {{a->id, b->id}, nullptr, "Export", "Export.stl", ""},
      {{a->id, 999, g->id}, nullptr, "Export", "Export.stl", ""},
      {{c->id, d->id}, nullptr, "", "", several},
  };
  for (const Case& k : cases) {
    const std::string label = ::testing::PrintToString(k.ids);
    selectForExport(*app, k.ids);
    // Choosing must not change the relief, even when several components are baked into one, so its
    // whole JSON is compared before and after.
    const std::string before = reliefToJson(*app->relief).dump();
    const ComponentRef chosen = componentToExport(*app);
    EXPECT_EQ(reliefToJson(*app->relief).dump(), before) << label;
    if (k.fileName.empty()) {
      EXPECT_FALSE(chosen) << label;
    } else if (k.same) {
      EXPECT_EQ(chosen, k.same) << label;
    } else {
      ASSERT_TRUE(chosen && chosen->field) << label;
      // The baked component is made for the export alone: it has id 0 and is not added to the
      // relief, as the JSON comparison shows.
      EXPECT_EQ(chosen->id, 0) << label;
      EXPECT_EQ(chosen->kind, "baked") << label;
      EXPECT_EQ(chosen->name, k.name) << label;
    }

    // Status and chooser are cleared so that the values read below come from this call and not
    // from the case before.
    showStatus(*app, "");
    app->fileChooser = {};
    exportComponentMesh(*app);
    EXPECT_EQ(statusLineText(*app), k.status) << label;
    // When nothing can be chosen the expected name is empty, which also shows that no file name
    // was proposed.
    EXPECT_EQ(app->fileChooser.fileName, k.fileName) << label;
    if (!k.fileName.empty()) {
      EXPECT_EQ(app->fileChooser.kind, foExportComponent);
      EXPECT_EQ(app->fileChooser.types, (std::vector<std::string>{".stl", ".obj"}));
      EXPECT_EQ(chooserTitleFor(*app), "Export Component");
    }
  }
  // The group's field covers both members.
  selectForExport(*app, {g->id});
  ASSERT_TRUE(componentToExport(*app)->field);
  // The members lie at columns 8 to 9 and at column 12, so the group spans 8 to 12, which is 5
  // cells; the taller member gives the 3 rows.
  EXPECT_EQ(g->field->w, 5);
  EXPECT_EQ(g->field->h, 3);

  // Each of the seven characters becomes an underscore. Dots are kept, so ".." simply gets the
  // extension added.
  EXPECT_EQ(exportFileName(R"(\*?"<>|)"), "_______.stl");
  EXPECT_EQ(exportFileName(".."), "...stl");
  AppStateRef bare = test::commandApp(40, 30);
  // This app has had no syncRelief, and an id in the selection must then give no component instead
  // of failing.
  bare->componentSelection.ids = {1};
  EXPECT_FALSE(componentToExport(*bare));
}

TEST(ComponentExport, WrittenFilesReadBackAsTheSolid) {
  AppStateRef app = exportTestApp();
  const ComponentRef part = exportLeaf(*app, 0, 1, 1, "My Part");
  // One cell of height 2 makes a box of 1 x 1 x 2 mm.
  part->field->data = {2};
  const ComponentRef other = exportLeaf(*app, 3, 2, 1, "Other");
  other->field->data = {1, 1};
  refreshRelief(*app->relief);
  test::TempDir dir;
  struct Case {
    std::vector<std::int64_t> ids;
    std::string file;
    std::string status;
    // Two triangles per exposed cell face. A single cell has 6 faces, so 12. The other component's
    // two cells have 2 tops, 2 bottoms and 6 sides, so 20 more and 32 for both.
    std::int64_t triangles;
    double maxX, maxZ;
    std::string objectName;  // OBJ only
  };
  // The extension picks the format without regard to case, so "part.OBJ" is an OBJ file. Another
  // extension, or none, gives a binary STL under the name as it stands. The space in the
  // component's name becomes an underscore in the OBJ object name.
  const std::vector<Case> cases = {
      {{part->id},
       "part.stl",
       "Exported My Part as part.stl (12 triangles, 1.0 x 1.0 x 2.00 mm)",
       12,
       1,
       2,
       ""},
      {{part->id},
       "part.OBJ",
       "Exported My Part as part.OBJ (12 triangles, 1.0 x 1.0 x 2.00 mm)",
       12,
       1,
       2,
       "My_Part"},
      {{part->id},
       "part.txt",
       "Exported My Part as part.txt (12 triangles, 1.0 x 1.0 x 2.00 mm)",
       12,
       1,
       2,
       ""},
      // One bake over the union of both: cells 0 .. 4, the gap between them left out.
      {{part->id, other->id},
       "both",
       "Exported Export as both (32 triangles, 5.0 x 1.0 x 2.00 mm)",
       32,
       5,
       2,
       ""},
  };
  nlohmann::json paths = nlohmann::json::array();
  for (const Case& k : cases) {
    selectForExport(*app, k.ids);
    EXPECT_TRUE(writeComponentMesh(*app, (dir / k.file).string())) << k.file;
    EXPECT_EQ(statusLineText(*app), k.status);
    paths.push_back((dir / k.file).string());
  }
  // All files are read in one run of the script, and the results are matched to the cases by
  // index.
  const nlohmann::json got = test::runCommandOracle(kExportReadBack, paths);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    EXPECT_EQ(got[i]["triangles"], k.triangles) << k.file;
    EXPECT_EQ(got[i]["min"], (nlohmann::json{0.0, 0.0, 0.0})) << k.file;
    EXPECT_EQ(got[i]["max"], (nlohmann::json{k.maxX, 1.0, k.maxZ})) << k.file;
    if (k.objectName.empty()) {
      EXPECT_TRUE(got[i]["binary"]) << k.file;
    } else {
      EXPECT_EQ(got[i]["names"], nlohmann::json::array({k.objectName}));
    }
  }

  // A component with no inside cell writes nothing.
  part->mask = {0};
  // The component is still found by its id, so the failure comes from its empty mask and not from
  // the selection.
  selectForExport(*app, {part->id});
  EXPECT_FALSE(writeComponentMesh(*app, (dir / "empty.stl").string()));
  EXPECT_EQ(statusLineText(*app), "The component is empty");
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.stl"));
  selectForExport(*app, {});
  EXPECT_FALSE(writeComponentMesh(*app, (dir / "none.stl").string()));
  EXPECT_EQ(statusLineText(*app), kSelectText);
}

TEST(ComponentExport, AFailedWriteKeepsTheOldFile) {
  AppStateRef app = exportTestApp();
  const ComponentRef part = exportLeaf(*app, 0, 3, 3, "Part");
  selectForExport(*app, {part->id});
  test::TempDir dir;
  // The folder in this path was never made, so opening the file fails.
  const std::filesystem::path missing = dir / "no folder" / "part.stl";
  EXPECT_FALSE(writeComponentMesh(*app, missing.string()));
  EXPECT_EQ(statusLineText(*app),
            "Export failed: cannot open: " + missing.string() + ": No such file or directory");

  // The disk fills up part way: a file size limit in a child process.
  const std::filesystem::path file = dir / "part.stl";
  test::writeFile(file, Bytes{'o', 'l', 'd'});
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The size limit applies to a whole process, so the write runs in a child and the test process
  // keeps its own limits. The pipe is made first so that both share it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 200 bytes is less than the 684 that even a single cell needs, so the write must fail part
    // way. With the signal ignored, the system reports "File too large" as an error instead of
    // ending the child.
    const rlimit limit{200, 200};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = writeComponentMesh(*app, file.string());
    // The child changes its own copy of the app, so the status text has to go back through the
    // pipe. The prefix makes the comparison fail if the write unexpectedly succeeds.
    const std::string reason = (written ? "written: " : "") + std::string(statusLineText(*app));
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], reason.data(), reason.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string reason;
  char buffer[512];
  // Reads until the end of the pipe, which comes once every write end is closed. That is why the
  // parent closes its own first; otherwise this loop would wait forever.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(reason, "Export failed: cannot write: " + file.string() + ": File too large");
  // The old content must survive the failed write in full.
  EXPECT_EQ(test::readFile(file), (Bytes{'o', 'l', 'd'}));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);  // no temporary file left
}

}  // namespace
}  // namespace torlen
