/*
 * Saves projects built by a shared fixture and checks the result on disk and in the application
 * state. A saved file is read back through the program's own reader and through a separate Python
 * script, so a mistake shared by writer and reader still shows. Two tests fork: the child saves
 * under a file size limit or until it is killed, while the parent inspects what is left in the
 * directory. The fixture's application state is changed in place, so expected values are captured
 * before or after a save depending on what that save alters.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "base/file_io.h"
#include "commands/files/files.h"
#include "commands/files/project_files_fixtures.h"
#include "document/projectjson/project_json.h"
#include "document/sheets.h"
#include "document/torlenfile.h"
#include "relief/relief_json.h"
#include "state/app/app.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Reads the saved container on its own: the header, the zlib JSON part, the key order, and each
// picture through pngcheck and its IHDR size.
constexpr const char* kSavedFileOracle = R"PY(
import json, struct, subprocess, sys, tempfile, zlib
args = json.load(open(sys.argv[1]))
data = open(args["path"], "rb").read()
assert data.startswith(b"TORLEN1 ")
end = data.index(b"\n")
kind, thumb_len, json_len = data[8:end].decode().split(" ")
pos = end + 1
thumb = data[pos:pos + int(thumb_len)]
pos += int(thumb_len)
doc = json.loads(zlib.decompress(data[pos:pos + int(json_len)]), object_pairs_hook=list)
keys = [k for k, _ in doc]
app = dict(doc)["app"]
def png_size(png):
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(png); f.flush()
        ok = subprocess.run(["pngcheck", "-q", f.name], capture_output=True).returncode == 0
    w, h = struct.unpack(">II", png[16:24])
    return [ok, w, h]
print(json.dumps({"kind": kind, "tail": keys[-6:], "app": [k for k, _ in app],
                  "appValues": [v for _, v in app], "version": dict(doc).get("torlenVersion"),
                  "thumb": png_size(thumb) if thumb else None}))
)PY";

TEST(SaveProject, TheReliefsHeightsAndDocumentComeBack) {
  auto job = test::projectFilesJob();
  AppState& app = *job->app;
  const std::string path = (job->dir / "part.torlen").string();
  ASSERT_TRUE(saveProject(app, path));
  // After the save: drawing the pictures composes the reliefs, which fills their planes.
  const nlohmann::ordered_json topBefore = reliefToJson(*app.sideReliefs[0]);
  const nlohmann::ordered_json bottomBefore = reliefToJson(*app.sideReliefs[1]);
  // The status line shows only the file name, while the document and the recent list keep the full
  // path.
  EXPECT_EQ(statusLineText(app), "Saved part.torlen");
  EXPECT_EQ(app.doc->filePath, path);
  EXPECT_FALSE(app.doc->changed);
  ASSERT_FALSE(app.settings.recentFiles.empty());
  EXPECT_EQ(app.settings.recentFiles[0], path);

  // The reader reports failure through its error text, so that must be empty before the document
  // and the reliefs are dereferenced.
  const ProjectData data = readProjectFile(path);
  ASSERT_EQ(data.error, "");
  EXPECT_EQ(documentToJson(*data.document), documentToJson(*app.doc));
  ASSERT_TRUE(data.topRelief && data.bottomRelief);
  EXPECT_EQ(reliefToJson(*data.topRelief), topBefore);
  EXPECT_EQ(reliefToJson(*data.bottomRelief), bottomBefore);
  EXPECT_EQ(data.safeZ, 6);
  EXPECT_EQ(data.homeX, 11);
  EXPECT_EQ(data.homeY, 12);
  EXPECT_EQ(data.homeZ, 25);
  EXPECT_EQ(data.reliefTopGap, 0.5);

  const nlohmann::json seen = test::runCommandOracle(kSavedFileOracle, {{"path", path}});
  EXPECT_EQ(seen["kind"], "project");
  // The tail holds the last six keys in file order, and only its last four places are fixed here,
  // so a new key in front of them shifts nothing.
  EXPECT_EQ(seen["tail"][2], "relief");
  EXPECT_EQ(seen["tail"][3], "reliefBottom");
  EXPECT_EQ(seen["tail"][4], "torlenVersion");
  EXPECT_EQ(seen["tail"][5], "app");
  EXPECT_EQ(seen["version"], "1.1.2");
  // The script reads objects as lists of pairs, so this comparison fails on a changed key order as
  // well as on a missing key.
  EXPECT_EQ(seen["app"], nlohmann::json::parse(R"(["safeZ","homeX","homeY","homeZ",
      "safeAboveTop","homeAboveTop","reliefTopGap"])"));
  // The heights above the top repeat safeZ 6 and homeZ 25 for this job. JSON numbers compare by
  // value, so 6 and 6.0 are equal.
  EXPECT_EQ(seen["appValues"], nlohmann::json::parse("[6, 11, 12, 25, 6, 25, 0.5]"));
  // First whether pngcheck accepted the picture, then the width and height from its header.
  EXPECT_EQ(seen["thumb"], nlohmann::json::parse("[true, 256, 256]"));

  // The project as reopened saves to the same bytes.
  AppStateRef again = test::commandApp(10, 10);
  again->settingsDir = app.settingsDir;
  again->doc = data.document;
  // The live relief and the stored top side must be the same object, not two copies.
  again->sideReliefs = {data.topRelief, data.bottomRelief};
  again->relief = data.topRelief;
  // These values come back beside the document, not inside it, so each has to be put into the new
  // application state by hand.
  again->toolpathForm.safeZ = data.safeZ;
  again->toolpathForm.homeX = data.homeX;
  again->toolpathForm.homeY = data.homeY;
  again->toolpathForm.homeZ = data.homeZ;
  again->files.reliefTopGap = data.reliefTopGap;
  const std::string second = (job->dir / "again.torlen").string();
  ASSERT_TRUE(saveProject(*again, second));
  // This holds only if the file contains nothing about its own name or the time of saving, and if
  // the pictures come out the same on a second drawing.
  EXPECT_EQ(test::readFile(second), test::readFile(path));
}

TEST(SaveProject, AOneSidedJobHasNoBottomRelief) {
  auto job = test::projectFilesJob(false, 2);
  // The bottom key has to be absent for a one-sided job; a key holding null would still fail the
  // check.
  const nlohmann::ordered_json json = projectSaveJson(*job->app);
  EXPECT_TRUE(json.contains("relief"));
  EXPECT_FALSE(json.contains("reliefBottom"));
}

TEST(SaveProject, SheetPicturesBottomsAndNames) {
  struct Case {
    std::int64_t sheets;
    bool twoSided;
    std::int64_t bottomToolpathSheet;  // -1: none
    // pictures is counted in the saved file. bottoms, bottomPictures and names are counted in the
    // lists made before writing, where an empty entry still holds its sheet's place.
    std::size_t pictures, bottoms, bottomPictures, names;
    std::size_t namesInFile;  // the container keeps at most 64
  };
  // The sheet pictures expected are one fewer than the sheets kept: 1 sheet gives 0, and 70 sheets
  // are cut to 64 and give 63. The 70 names are likewise all collected but only 64 reach the file.
  const Case cases[] = {
      {1, false, -1, 0, 1, 0, 0, 0},
      {1, true, 0, 0, 1, 1, 1, 1},
      {1, false, 0, 0, 1, 0, 0, 0},  // a bottom toolpath of a one-sided job gives no picture
      {70, true, 5, 63, 64, 1, 70, 64},
  };
  for (const Case& c : cases) {
    auto job = test::projectFilesJob(c.twoSided, 2);
    AppState& app = *job->app;
    // Counting starts at 1 because the new document already has one sheet.
    for (std::int64_t i = 1; i < c.sheets; ++i) addSheet(*app.doc, "");
    if (c.bottomToolpathSheet >= 0) {
      // Side 1 is the bottom. The fixture's first toolpath is moved there instead of adding
      // another.
      app.doc->toolpaths[0]->side = 1;
      app.doc->toolpaths[0]->sheet = c.bottomToolpathSheet;
    }
    const std::string path = (job->dir / "sheets.torlen").string();
    ASSERT_TRUE(saveProject(app, path)) << statusLineText(app);
    const TorlenParts parts = readTorlenFile(path, "project");
    EXPECT_FALSE(parts.thumbnail.empty());
    EXPECT_EQ(parts.sheets.size(), c.pictures) << c.sheets;
    for (const Bytes& png : parts.sheets) EXPECT_FALSE(png.empty());
    // Empty entries are not written: the reader gives the list only when one holds a picture.
    const TorlenExtraParts extras = sheetParts(app);
    EXPECT_EQ(extras.bottoms.size(), c.bottoms) << c.sheets;
    std::size_t pictures = 0;
    for (const Bytes& b : extras.bottoms) pictures += b.empty() ? 0 : 1;
    EXPECT_EQ(pictures, c.bottomPictures) << c.sheets;
    if (c.bottomPictures > 0) {
      // The picture must sit at its own sheet's index, 5 in the last row, since the position is
      // all that ties it to the sheet.
      EXPECT_FALSE(extras.bottoms[static_cast<std::size_t>(c.bottomToolpathSheet)].empty());
    }
    EXPECT_EQ(extras.names.size(), c.names) << c.sheets;
    EXPECT_EQ(parts.names.size(), c.namesInFile) << c.sheets;
  }
}

TEST(SaveProject, AFailedWriteKeepsTheOldFileAndTheBookkeeping) {
  auto job = test::projectFilesJob(true, 200);
  AppState& app = *job->app;
  const std::string path = (job->dir / "part.torlen").string();
  test::writeFile(path, Bytes{'o', 'l', 'd'});
  app.doc->filePath = (job->dir / "older.torlen").string();
  app.settings.recentFiles = {"/elsewhere/a.torlen"};
  // The autosave is made before the failing save, so there is a file that a wrong clean-up would
  // delete.
  ASSERT_TRUE(autosaveProject(app));
  const std::string autosaveFile = autosavePath(app);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The size limit holds for a whole process, so the save runs in a child. Its changes to app stay
  // in its own memory, and the results have to come back through the pipe as text.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // Files may grow to 4096 bytes only. With SIGXFSZ ignored, a longer write returns the error
    // "File too large" instead of ending the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = saveProject(app, path);
    const std::string autosave = fs::exists(autosaveFile) ? "kept" : "gone";
    const std::string report = std::string(saved ? "saved|" : "failed|") +
                               std::string(statusLineText(app)) + "|" + app.doc->filePath + "|" +
                               (app.doc->changed ? "changed" : "unchanged") + "|" +
                               app.settings.recentFiles[0] + "|" + autosave;
    // The child then leaves by _exit, which skips the exit handlers and buffered output it
    // inherited from the test program.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[1024];
  // The read returns 0 only when no process holds the write end, which is why the parent closes
  // its own copy first.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The old path, the changed mark, the recent list and the autosave must all be as they were
  // before the attempt.
  EXPECT_EQ(report, "failed|Save failed: cannot write: part.torlen: File too large|" +
                        (job->dir / "older.torlen").string() + "|changed|/elsewhere/a.torlen|kept");
  EXPECT_EQ(test::readFile(path), (Bytes{'o', 'l', 'd'}));
  // A failed save must not leave its temporary file behind either.
  for (const fs::directory_entry& e : fs::directory_iterator(job->dir.path()))
    EXPECT_FALSE(e.path().extension() == ".tmp") << e.path();
}

TEST(SaveProject, AKilledSaveLeavesTheOldFileOrTheNewOne) {
  auto job = test::projectFilesJob(true, 300);
  AppState& app = *job->app;
  const std::string path = (job->dir / "part.torlen").string();
  const std::string probe = (job->dir / "probe.torlen").string();
  // A save to another name supplies the bytes a complete file must have, as the content does not
  // depend on the path.
  ASSERT_TRUE(saveProject(app, probe));
  const Bytes fresh = test::readFile(probe);
  const Bytes old{'o', 'l', 'd'};
  // The fixed seed repeats the same delays in each run, though where the kill lands still depends
  // on the machine's speed.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> delayMs(0, 120);
  for (int round = 0; round < 6; ++round) {
    // The old content is put back each round, otherwise a finished save from an earlier round
    // would hide a broken one.
    test::writeFile(path, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saving without end makes it likely that the signal lands inside a save, and the child
      // never returns into the test program.
      for (;;) saveProject(app, path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const Bytes now = test::readFile(path);
    // Either content is right, depending on when the kill came; a partial or empty file is not.
    EXPECT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes";
  }
}

TEST(SaveProject, ASuccessfulSaveDeletesTheAutosaveAndKeepsOneRecentEntry) {
  auto job = test::projectFilesJob(false, 2);
  AppState& app = *job->app;
  ASSERT_TRUE(autosaveProject(app));
  ASSERT_TRUE(autosaveExists(app));
  const std::string path = (job->dir / "part.torlen").string();
  ASSERT_TRUE(saveProject(app, path));
  EXPECT_FALSE(autosaveExists(app));
  // The first save cleared the mark. The second save to the same path must not add a second recent
  // entry.
  app.doc->changed = true;
  ASSERT_TRUE(saveProject(app, path));
  EXPECT_EQ(app.settings.recentFiles, std::vector<std::string>{path});
}

}  // namespace
}  // namespace torlen
