// Oracle: ImageMagick's convert writes the PNG files; the real image import job runs on the
// command worker.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "commands/workers_phase.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {
namespace {

// One rectangle and one circle, so each successful import of this text adds two objects.
const char* const kOpenSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40mm\" height=\"20mm\" viewBox=\"0 0 40 "
    "20\"><rect x=\"5\" y=\"5\" width=\"10\" height=\"10\"/><circle cx=\"30\" cy=\"10\" "
    "r=\"4\"/></svg>";

// The text is SVG whatever the name says, which lets a test show that the extension picks the
// reader.
std::string writeOpenFile(const test::TempDir& dir, const std::string& name,
                          const std::string& text = kOpenSvg) {
  const std::string path = (dir / name).string();
  test::writeFile(path, Bytes(text.begin(), text.end()));
  return path;
}

TEST(OpenPaths, ListsWithNothingImportable) {
  // The status names the first file and counts the rest: three paths give "a.txt and 2 more". Only
  // a forward slash separates folders, so the backslash path is shown whole. The newline and the
  // 0x7f byte each become a space, and each invalid UTF-8 byte becomes one replacement character
  // (EF BF BD). An empty list gives an empty message.
  struct Case {
    std::vector<std::string> paths;
    std::string status;
  } cases[] = {
      {{"/x/a.txt", "/x/b.doc", "/x/c.zip"},
       "Can't import a.txt and 2 more: not a file type Torlen imports"},
      {{"/x/notes.txt"}, "Can't import notes.txt: not a file type Torlen imports"},
      {{"/x/archive.svg.gz"}, "Can't import archive.svg.gz: not a file type Torlen imports"},
      {{"/x/.svg"}, "Can't import .svg: not a file type Torlen imports"},
      {{"C:\\docs\\a.txt"}, "Can't import C:\\docs\\a.txt: not a file type Torlen imports"},
      {{"/x/a\nb\x7f.txt"}, "Can't import a b .txt: not a file type Torlen imports"},
      {{"/x/\xff\xfe.txt"},
       "Can't import \xEF\xBF\xBD\xEF\xBF\xBD.txt: not a file type Torlen imports"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    AppStateRef app = test::commandApp(600, 400);
    EXPECT_FALSE(openPaths(*app, c.paths, {0, 0}, false));
    EXPECT_EQ(app->statusMessage, c.status);
    EXPECT_TRUE(app->files.importQueue.empty());
  }
}

TEST(OpenPaths, ASettingsArchiveAnywhereInTheListImportsNothing) {
  test::TempDir dir;
  // The archive stands between two importable drawings, so neither the one before it nor the one
  // after it may be imported. Its upper-case extension must still match, and it is never written
  // to disk: the call only records its path.
  const std::vector<std::string> paths = {writeOpenFile(dir, "a.svg"),
                                          (dir / "Plan.TORLENSETTINGS").string(),
                                          writeOpenFile(dir, "b.svg")};
  AppStateRef app = test::commandApp(600, 400);
  EXPECT_FALSE(openPaths(*app, paths, {0, 0}, false));
  EXPECT_EQ(app->files.pendingSettingsFile, paths[1]);
  EXPECT_TRUE(app->doc->objects.empty());
  EXPECT_TRUE(app->files.importQueue.empty());
}

TEST(OpenPaths, FilesReachTheReaderOfTheirType) {
  test::TempDir dir;
  // A folder whose name ends in .svg passes the check on the type but is reported as not found,
  // like a missing file.
  std::filesystem::create_directory(dir / "x.svg");
  const std::string svg = writeOpenFile(dir, "Drawing.SVG");
  const std::string other = writeOpenFile(dir, "a.xyz");
  // SVG text under a LightBurn name goes to the LightBurn reader, which rejects it; the content
  // isn't used to find a better reader.
  const std::string badLbrn = writeOpenFile(dir, "bad.lbrn2", "<svg/>");
  struct Case {
    std::string path;
    bool imported;
    std::string status;
  } cases[] = {
      {svg, true, "Imported 2 vectors from Drawing.SVG"},
      {(dir / "x.svg").string(), false, "Import failed: x.svg not found"},
      {(dir / "gone.dxf").string(), false, "Import failed: gone.dxf not found"},
      {other, false, "Can't import a.xyz: not a file type Torlen reads"},
      {badLbrn, false, "Import failed: not a LightBurn project"},
      {writeOpenFile(dir, "c.torlenclip"), false,
       "Can't import c.torlenclip: not a file type Torlen reads"},
      {writeOpenFile(dir, "p.torlenclips"), false,
       "Can't import p.torlenclips: not a file type Torlen reads"},
  };
  for (const Case& c : cases) {
    AppStateRef app = test::commandApp(600, 400);
    EXPECT_EQ(importFile(*app, c.path, {0, 0}, false), c.imported) << c.path;
    EXPECT_EQ(app->statusMessage, c.status);
    EXPECT_EQ(app->doc->objects.size(), c.imported ? 2u : 0u);
  }

  // The clip-art library's hook takes clips and packs; never the document.
  std::vector<std::string> clips;
  setClipImportHook([&](AppState&, const std::string& path, Vec2, bool) {
    clips.push_back(path);
    return true;
  });
  AppStateRef app = test::commandApp(600, 400);
  // Entry 6 is the .torlenclips pack that importFile refused above; through openPaths, with the
  // hook set, the same path is accepted.
  EXPECT_TRUE(openPaths(*app, std::vector<std::string>{cases[6].path}, {0, 0}, false));
  // The hook isn't tied to an app and captures the local list by reference, so it must be removed
  // before this test returns.
  setClipImportHook({});
  EXPECT_EQ(clips, std::vector<std::string>{cases[6].path});
  EXPECT_TRUE(app->doc->objects.empty());
}

TEST(OpenPaths, WhatTheReaderLeftOutIsSaid) {
  test::TempDir dir;
  // DXF text alternates a group code and its value. This opens the entities section with one
  // INSERT of block B at (0, 0); the line added below runs from (0, 0) to (5, 5).
  const std::string entities = "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB\n10\n0\n20\n0\n";
  const std::string line = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n5\n";
  const std::string end = "0\nENDSEC\n0\nEOF\n";
  AppStateRef app = test::commandApp(600, 400);
  EXPECT_TRUE(importFile(*app, writeOpenFile(dir, "x.dxf", entities + line + end), {0, 0}, false));
  EXPECT_EQ(app->statusMessage,
            "Imported 1 shape from x.dxf; left out: 1 block reference (INSERT)");
  // Without the line nothing can be imported, so the call returns false and the message gives the
  // reason instead of a count.
  EXPECT_FALSE(importFile(*app, writeOpenFile(dir, "only.dxf", entities + end), {0, 0}, false));
  EXPECT_EQ(app->statusMessage,
            "Nothing imported from only.dxf: it holds only block references (INSERT), which are "
            "not read");
}

TEST(OpenPaths, QueuedImagesWaitForTheJobBeforeThem) {
  test::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    paths.push_back((dir / ("photo" + std::to_string(i) + ".png")).string());
    test::runOrFail("convert -size 6x4 xc:red " + test::shellQuote(paths.back()));
  }
  AppStateRef app = test::commandApp(600, 400);
  // The first image starts at once and occupies the worker, so four of the five stay queued.
  ASSERT_TRUE(openPaths(*app, paths, {0, 0}, false));
  EXPECT_TRUE(isImportBusy(*app));
  EXPECT_EQ(app->files.importQueue.size(), 4u);
  std::vector<std::string> started = {app->files.imageImportName};
  // Each frame collects a finished job before the queue goes on.
  for (int frame = 0; frame < 60000 && started.size() < 5; ++frame) {
    pollWorkers(*app, 0);
    runImportQueue(*app);
    // A changed name is the sign that the next job has started, which works because the five names
    // differ.
    if (app->files.imageImportName != started.back()) started.push_back(app->files.imageImportName);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(started, (std::vector<std::string>{"photo0.png", "photo1.png", "photo2.png",
                                               "photo3.png", "photo4.png"}));
  EXPECT_TRUE(app->files.importQueue.empty());
  // The loop above ends when the fifth job starts, not when it finishes. Its result is collected
  // here, before the app and the folder with its file are destroyed.
  for (int i = 0; i < 60000 && app->calcQueue.imageImportPending; ++i) {
    pollWorkers(*app, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(OpenPaths, ACalculationHoldsTheQueue) {
  test::TempDir dir;
  const std::string svg = writeOpenFile(dir, "a.svg");
  AppStateRef app = test::commandApp(600, 400);
  app->calcQueue.calcRunning = true;
  // The same path twice makes two entries; duplicates aren't merged.
  EXPECT_TRUE(openPaths(*app, std::vector<std::string>{svg, svg}, {0, 0}, false));
  EXPECT_EQ(app->files.importQueue.size(), 2u);
  EXPECT_TRUE(app->doc->objects.empty());
  app->calcQueue.calcRunning = false;
  // One call empties the queue: vector files are imported on the spot, unlike images, which wait
  // for each other. Two files of two shapes give four objects.
  runImportQueue(*app);
  EXPECT_TRUE(app->files.importQueue.empty());
  EXPECT_EQ(app->doc->objects.size(), 4u);
}

}  // namespace
}  // namespace torlen
