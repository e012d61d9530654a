// The program's own file chooser: its listing against a Python reference of the same order
// (os.scandir), and the window on real frames (the UI driver), with xdotool's real pointer for
// one double click. jq reads settings.json. Projects with flat sheet pictures of known colours
// give the previews.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "document/torlenfile.h"
#include "imaging/image.h"
#include "imaging/png/png.h"
#include "state/settings/settings.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using test::UiScript;

// Folders get a trailing slash, so a folder can't pass for a file of the same name. The order is
// kept as listed, so comparing the result checks the sorting as well as the filter.
std::vector<std::string> listedNames(const AppState& app) {
  std::vector<std::string> names;
  for (const ChooserEntry& e : app.fileChooser.entries)
    names.push_back(e.name + (e.isDir ? "/" : ""));
  return names;
}

// Builds a square RGBA picture of one opaque colour and encodes it. One colour throughout lets a
// test recognise the picture from a single pixel, at whatever size the preview draws it.
Bytes flatPng(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image;
  image.width = image.height = side;
  image.channels = 4;
  for (int i = 0; i < side * side; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, 255});
  return encodePng(image, true);
}

// Drives the chooser through scripted frames on a small folder tree. Call useWindow() first, then
// open(): the position helpers read the window's rectangle, which has to be laid out before a
// click can be aimed.
class Chooser : public test::DialogTest {
 protected:
  // The base SetUp comes first because it creates home and app. Setting lastDir makes each chooser
  // start in work, where notes.txt is there to be filtered out. The one-byte files are enough for
  // listing and choosing, but hold no project to preview.
  void SetUp() override {
    test::DialogTest::SetUp();
    work = home->path() / "work";
    fs::create_directories(work / "sub");
    test::writeFile(work / "sub" / "a.torlen", Bytes{'x'});
    test::writeFile(work / "b.torlen", Bytes{'x'});
    test::writeFile(work / "notes.txt", Bytes{'x'});
    app->settings.lastDir = work.string();
  }

  // Runs the chooser for the script; every path it handed over.
  std::vector<std::string> run(const UiScript& script, int count = 0) {
    // The chooser is called once a frame and returns an empty string while nothing is chosen.
    // Collecting the paths in a list means that comparing with a one-element vector also proves
    // the choice was handed over exactly once.
    std::vector<std::string> got;
    frames(
        script,
        [&] {
          const std::string path = fileChooser(*app);
          if (!path.empty()) got.push_back(path);
        },
        count);
    return got;
  }
  // The extra frames lay the window out with the pointer parked in the corner, before a test reads
  // win(). A failed ASSERT here leaves only this helper, not the test that called it.
  void open(FileOpKind kind, std::vector<std::string> types, std::string name = "") {
    chooseSaveFile(*app, kind, types, name, "");
    ASSERT_TRUE(fileChooserOpen(*app));
    run(UiScript().moveTo(2, 2).next(2));
  }
  // Places of the window's parts, from its rectangle.
  const UiWindow& win() { return *app->fileChooser.window; }
  double left() { return win().x + 8; }
  double right() { return win().x + win().width - 8; }
  // The Folder row starts 40 px down and the list 30 px below that. Rows are 28 px apart and 11 px
  // reaches into the row, so row 0 is hit at win().y + 81 and row 1 at win().y + 109.
  double listRowY(int i) { return win().y + 40 + 30 + i * 28 + 11; }
  // Measured from the bottom, since the footer keeps its place there: 8 + 66 - 12 puts the field
  // 62 px above the lower edge, and the buttons 32 px above it.
  double nameFieldY() { return win().y + win().height - 8 - 66 + 12; }
  double buttonsY() { return nameFieldY() + 30; }
  // The Cancel button's centre is 45 px from the right edge, and the primary button's centre is
  // another 96 px to the left.
  double primaryX() { return right() - 96 - 45; }
  double cancelX() { return right() - 45; }
  // Ctrl+A selects what the field already holds, so the text replaces it instead of being added.
  // The script ends on a frame of its own, so the text is in the field before the caller chains a
  // click or Enter to confirm it.
  UiScript typeName(const std::string& text) {
    UiScript s;
    s.click(left() + 120, nameFieldY()).next();
    s.keyPress(keyA, keyModCtrl).type(text).next();
    return s;
  }

  fs::path work;
};

// The script gets a folder path and a mode and prints JSON with one expected list per type set.
// The listing function is called directly on the state, so this test needs no window.
TEST_F(Chooser, ListsLikeThePythonReference) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (const char* mode : {"basic", "random"}) {
    SCOPED_TRACE(mode);
    const fs::path folder = home->path() / mode;
    const std::string out = test::runOrFail(
        std::string(test::kSystemPython) + " " +
        test::shellQuote(std::string(source) + "/tests/dialogs/common/chooser_listing.py") + " " +
        test::shellQuote(folder.string()) + " " + mode);
    const nlohmann::json want = nlohmann::json::parse(out);
    // The key names the list in the script's JSON that belongs to this type filter.
    struct Types {
      const char* key;
      std::vector<std::string> types;
    };
    const Types sets[] = {{"svg", {".svg"}}, {"all", {}}, {"bare", {""}}};
    for (const Types& t : sets) {
      SCOPED_TRACE(t.key);
      app->fileChooser.folder = folder.string();
      app->fileChooser.types = t.types;
      listChooserFolder(*app);
      EXPECT_EQ(listedNames(*app), want[t.key].get<std::vector<std::string>>());
    }
  }
  // A folder that can't be read must leave the list empty, not holding the entries of the folder
  // listed before.
  app->fileChooser.folder = (home->path() / "missing").string();
  listChooserFolder(*app);
  EXPECT_TRUE(app->fileChooser.entries.empty());
}

TEST_F(Chooser, SaveAndEnterAddTheFirstType) {
  useWindow(800, 600);
  open(foSaveProjectAs, {".torlen"});
  EXPECT_EQ(app->fileChooser.folder, work.string());
  // The folder is listed although it doesn't match the type, and comes before the files; notes.txt
  // is left out.
  EXPECT_EQ(listedNames(*app), (std::vector<std::string>{"sub/", "b.torlen"}));
  const std::string want = (work / "job.torlen").string();
  EXPECT_EQ(run(typeName("job").click(primaryX(), buttonsY()).next()),
            std::vector<std::string>{want});
  EXPECT_FALSE(fileChooserOpen(*app));
  // The same name can be chosen again without a question, because the chooser only returns the
  // path and job.torlen was never written.
  open(foSaveProjectAs, {".torlen"});
  EXPECT_EQ(run(typeName("job").keyPress(keyEnter).next()), std::vector<std::string>{want});
  // An Open choice keeps the name as typed.
  open(foOpenProject, {".torlen"});
  EXPECT_EQ(run(typeName("b.torlen").keyPress(keyEnter).next()),
            std::vector<std::string>{(work / "b.torlen").string()});
}

// Row 0 is sub/ at first. After entering it, row 0 is a.torlen, so the same point is
// double-clicked twice with different results: the first hands over nothing, the second returns
// the file.
TEST_F(Chooser, DoubleClicksEnterFoldersAndReturnFiles) {
  useWindow(800, 600);
  open(foOpenProject, {".torlen"});
  EXPECT_TRUE(run(UiScript().doubleClick(left() + 60, listRowY(0)).next(2)).empty());
  EXPECT_EQ(app->fileChooser.folder, (work / "sub").string());
  // The selection is an index into the entries, so it has to be dropped when the list is replaced.
  EXPECT_EQ(app->fileChooser.selected, -1);
  EXPECT_EQ(listedNames(*app), std::vector<std::string>{"a.torlen"});
  EXPECT_EQ(run(UiScript().doubleClick(left() + 60, listRowY(0)).next()),
            std::vector<std::string>{(work / "sub" / "a.torlen").string()});
}

TEST_F(Chooser, UpAndTypedFolders) {
  useWindow(800, 600);
  open(foOpenProject, {".torlen"});
  const double folderY = win().y + 40 + 12;
  // Replaces the Folder field's text and confirms it with Enter. The two frames at the end let the
  // new folder take effect before the state is checked.
  const auto typeFolder = [&](const std::string& text) {
    return UiScript()
        .click(left() + 200, folderY)
        .next()
        .keyPress(keyA, keyModCtrl)
        .type(text)
        .next()
        .keyPress(keyEnter)
        .next(2);
  };
  // Selects b.torlen first, so the -1 expected below comes from the change of folder and not from
  // a selection that was never made.
  run(UiScript().click(left() + 60, listRowY(1)).next());
  EXPECT_EQ(app->fileChooser.selected, 1);
  run(typeFolder("sub"));
  EXPECT_EQ(app->fileChooser.folder, (work / "sub").string());
  EXPECT_EQ(app->fileChooser.selected, -1);
  // This button at the right end of the Folder row goes to the parent, from work/sub back to work.
  run(UiScript().click(right() - 35, folderY).next(2));
  EXPECT_EQ(app->fileChooser.folder, work.string());
  // A folder that doesn't exist is refused and the current one stays.
  run(typeFolder("no such folder"));
  EXPECT_EQ(app->fileChooser.folder, work.string());
  // The tilde stands for HOME, which the fixture points at the temporary folder. The strings are
  // compared exactly, so the folder must be held without the "sub/.." part.
  run(typeFolder("~/work/sub/.."));
  EXPECT_EQ(app->fileChooser.folder, work.string());
  run(typeFolder("~"));
  EXPECT_EQ(app->fileChooser.folder, home->path().string());
}

// Each choice opens with the keyboard in the File field: a name typed at once confirms with
// Enter, and a suggested name is selected whole, so typing replaces it. The field takes the
// keyboard only on opening: a click in the Folder field keeps it there.
TEST_F(Chooser, TheFileFieldTakesTheKeyboardOnOpen) {
  useWindow(800, 600);
  test::writeFile(work / "plate.svg", Bytes{'x'});
  // The suggested name goes to open(), typed is what the keyboard sends, and chosen is the file
  // name expected in work.
  struct Case {
    FileOpKind kind;
    std::vector<std::string> types;
    const char* suggested;
    const char* typed;
    const char* chosen;
  };
  const Case cases[] = {
      {foOpenProject, {".torlen"}, "", "b.torlen", "b.torlen"},
      {foImport, {".svg", ".dxf"}, "", "plate.svg", "plate.svg"},
      {foSaveProjectAs, {".torlen"}, "untitled.torlen", "job", "job.torlen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    open(c.kind, c.types, c.suggested);
    // No click comes before the typing, unlike in typeName(), so the text arrives only if the
    // field already has the keyboard. In the third case "job" must replace "untitled.torlen" and
    // then gain the type.
    EXPECT_EQ(run(UiScript().type(c.typed).next().keyPress(keyEnter).next()),
              std::vector<std::string>{(work / c.chosen).string()});
    EXPECT_FALSE(fileChooserOpen(*app));
  }

  open(foOpenProject, {".torlen"});
  // The three frames after the click would give the File field time to take the keyboard back. If
  // it did, "sub" would end up in fileName and the folder would stay as it was.
  run(UiScript().click(left() + 200, win().y + 40 + 12).next(3));
  run(UiScript().keyPress(keyA, keyModCtrl).type("sub").next().keyPress(keyEnter).next(2));
  EXPECT_EQ(app->fileChooser.folder, (work / "sub").string());
  EXPECT_EQ(app->fileChooser.fileName, "");
}

TEST_F(Chooser, CancelEscapeAndCloseReturnNothing) {
  useWindow(800, 600);
  // Only a choice that is made may save the folder, so this file must not exist after any of the
  // three ways out.
  const fs::path settings = fs::path(app->settingsDir) / "settings.json";
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    // The suggested name gives the chooser a valid answer to return, so an empty result is due to
    // the cancelling and not to an empty field.
    open(foSaveProjectAs, {".torlen"}, "plan");
    UiScript s;
    if (way == 0) s.click(cancelX(), buttonsY()).next();
    if (way == 1) s.keyPress(keyEscape).next();
    if (way == 2) s.click(win().x + win().width - 18, win().y + 16).next();
    EXPECT_TRUE(run(s).empty());
    EXPECT_FALSE(fileChooserOpen(*app));
    EXPECT_FALSE(fs::exists(settings));
  }
}

TEST_F(Chooser, AskBeforeReplacingAndRefuseWhatCannotBeTheAnswer) {
  useWindow(800, 600);
  // As a folder it sorts ahead of the files, so the rows are box.torlen/, sub/ and b.torlen. That
  // is why the double click below aims at row 2.
  fs::create_directory(work / "box.torlen");
  const std::string taken = (work / "b.torlen").string();
  open(foSaveProjectAs, {".torlen"});
  // The button, Enter and a double click all ask first; only "Replace" confirms.
  EXPECT_TRUE(run(typeName("b").click(primaryX(), buttonsY()).next()).empty());
  EXPECT_EQ(app->fileChooser.footerNote, "b.torlen already exists. Replace it?");
  EXPECT_TRUE(
      run(UiScript().click(left() + 120, nameFieldY()).next().keyPress(keyEnter).next()).empty());
  EXPECT_EQ(app->fileChooser.footerNote, "b.torlen already exists. Replace it?");
  // Another name drops the question.
  run(typeName("c").click(left() + 20, buttonsY()).next());
  EXPECT_EQ(app->fileChooser.footerNote, "");
  EXPECT_TRUE(run(UiScript().doubleClick(left() + 60, listRowY(2)).next()).empty());
  EXPECT_EQ(app->fileChooser.footerNote, "b.torlen already exists. Replace it?");
  // While the question is shown, the primary button's place holds "Replace", and this second press
  // hands over the path.
  EXPECT_EQ(run(UiScript().click(primaryX(), buttonsY()).next()), std::vector<std::string>{taken});
  // Confirming doesn't touch the file; writing it is left to whoever receives the path.
  EXPECT_EQ(test::readFile(taken), Bytes{'x'});

  open(foSaveProjectAs, {".torlen"});
  EXPECT_TRUE(run(typeName("box.torlen").keyPress(keyEnter).next()).empty());
  EXPECT_EQ(app->fileChooser.footerNote, "box.torlen is a folder");
  // The chooser is still open after the refusal, and opening it again starts a new choice. For an
  // Open choice the name must exist, where a Save accepts a new one.
  open(foOpenProject, {".torlen"});
  EXPECT_TRUE(run(typeName("gone.torlen").click(primaryX(), buttonsY()).next()).empty());
  EXPECT_EQ(app->fileChooser.footerNote, "gone.torlen was not found");
  EXPECT_TRUE(fileChooserOpen(*app));
}

TEST_F(Chooser, TheFolderIsRememberedAcrossRuns) {
  useWindow(800, 600);
  open(foOpenProject, {".torlen"});
  // Enters sub and picks a.torlen there. The folder remembered is the one the file was chosen in,
  // not work, where the chooser started.
  run(UiScript().doubleClick(left() + 60, listRowY(0)).next(2));
  run(UiScript().doubleClick(left() + 60, listRowY(0)).next());
  const fs::path settings = fs::path(app->settingsDir) / "settings.json";
  // With -r jq prints the bare string without quotes, followed by a newline, which the expected
  // text therefore includes.
  EXPECT_EQ(test::runOrFail("jq -r .lastDir " + test::shellQuote(settings.string())),
            (work / "sub").string() + "\n");

  // A fresh state that shares only the settings folder stands for the next run of the program.
  AppStateRef again = newAppState(nullptr);
  again->settingsDir = app->settingsDir;
  loadSettings(*again);
  EXPECT_EQ(chooserStartFolder(*again), (work / "sub").string());
  // A remembered folder may be gone by the next run; the chooser then starts in HOME.
  fs::remove_all(work / "sub");
  EXPECT_EQ(chooserStartFolder(*again), home->path().string());
}

TEST_F(Chooser, ProjectsShowTheirSheetPicturesPageByPage) {
  UiContext& ctx = useWindow(800, 600);
  const nlohmann::ordered_json json = {{"format", "torlen"}};
  // The header thumbnail is the first sheet's picture; SHEETS holds the others.
  const std::vector<Bytes> sheets = {flatPng(64, 30, 160, 40), flatPng(64, 40, 60, 210)};
  // Each picture has its own colour, so the page shown can be told from one pixel: red is index 0,
  // green 1 and blue 2.
  writeTorlen(work / "three.torlen", "project", json, flatPng(64, 200, 30, 30), sheets, {});
  Bytes huge = flatPng(8, 1, 2, 3);
  // A PNG holds its width in bytes 16 to 19 and its height in bytes 20 to 23, highest byte first.
  // The edits enlarge both, while the pixel data remains that of an 8 x 8 picture.
  huge[16] = huge[20] = 0;
  huge[17] = huge[21] = 0x10;  // a header claiming 4096 x 4096
  Bytes cut = flatPng(64, 1, 2, 3);
  cut.resize(cut.size() / 2);
  const std::vector<Bytes> bad = {cut};
  writeTorlen(work / "bad.torlen", "project", json, huge, bad, {});

  open(foOpenProject, {".torlen"});
  ASSERT_EQ(listedNames(*app),
            (std::vector<std::string>{"sub/", "b.torlen", "bad.torlen", "three.torlen"}));
  // Neither the oversized thumbnail nor the truncated sheet may give a texture, and selecting the
  // file must not fail.
  run(UiScript().click(left() + 60, listRowY(2)).next(2));
  EXPECT_TRUE(app->fileChooser.previewTextures.empty());
  run(UiScript().click(left() + 60, listRowY(3)).next().moveTo(2, 2).next(2));
  const test::UiPicture& pic = test::UiDriver::get().picture();
  // One texture for the header thumbnail and two for SHEETS.
  ASSERT_EQ(app->fileChooser.previewTextures.size(), 3u);
  EXPECT_EQ(previewCaption(*app), "Sheet 1 of 3");
  // The square: 200 px at the list's right, field background, 1 px border.
  const double sx = right() - 200, sy = win().y + 70;
  EXPECT_TRUE(pic.near(sx, sy + 100, ctx.theme.borderColor))
      << test::describe(pic.at(sx, sy + 100));
  EXPECT_TRUE(pic.near(sx + 2, sy + 100, ctx.theme.buttonFill));
  EXPECT_TRUE(pic.near(sx + 100, sy + 100, Color{200 / 255.f, 30 / 255.f, 30 / 255.f, 1}))
      << test::describe(pic.at(sx + 100, sy + 100));
  // Previous is disabled at the first, Next at the last.
  const double pagingY = sy + 200 + 4 + 12;
  run(UiScript().click(sx + 12, pagingY).next());
  EXPECT_EQ(app->fileChooser.previewIndex, 0);
  // Each click has its own frame, so they count as two steps, from index 0 to 2.
  run(UiScript().click(sx + 200 - 12, pagingY).next().click(sx + 200 - 12, pagingY).next());
  EXPECT_EQ(app->fileChooser.previewIndex, 2);
  run(UiScript().click(sx + 200 - 12, pagingY).next());
  EXPECT_EQ(app->fileChooser.previewIndex, 2);
  EXPECT_EQ(previewCaption(*app), "Sheet 3 of 3");
  run(UiScript().moveTo(2, 2).next());
  const test::UiPicture& shown = test::UiDriver::get().picture();
  EXPECT_TRUE(shown.near(sx + 100, sy + 100, Color{40 / 255.f, 60 / 255.f, 210 / 255.f, 1}))
      << test::describe(shown.at(sx + 100, sy + 100));
  // A folder selected clears the cache.
  run(UiScript().click(left() + 60, listRowY(0)).next());
  EXPECT_TRUE(app->fileChooser.previewTextures.empty());
  EXPECT_EQ(app->fileChooser.previewPath, "");
}

// Captions depend on the whole list, not on one preview alone, so each case gives a complete set.
TEST(ChooserCaptions, NameSheetsAndSides) {
  // A preview starts with its sheet's index, its side (0 top, 1 bottom) and its name.
  struct Case {
    const char* what;
    std::vector<SheetPreview> previews;
    std::vector<std::string> captions;
  };
  // Numbers come from the sheet's index, not the preview's place: in the second case the third
  // preview is {1, 1}, so it reads "Sheet 2, bottom". A side is added only for a sheet that has
  // two, and a lone unnamed sheet needs just "Top" and "Bottom".
  const Case cases[] = {
      {"named, the second two-sided",
       {{0, 0, "Lid", {}}, {1, 0, "Base", {}}, {1, 1, "Base", {}}},
       {"Lid", "Base, top", "Base, bottom"}},
      {"unnamed, the second two-sided",
       {{0, 0, "", {}}, {1, 0, "", {}}, {1, 1, "", {}}},
       {"Sheet 1", "Sheet 2, top", "Sheet 2, bottom"}},
      {"one two-sided sheet", {{0, 0, "", {}}, {0, 1, "", {}}}, {"Top", "Bottom"}},
      {"three one-sided",
       {{0, 0, "", {}}, {1, 0, "", {}}, {2, 0, "", {}}},
       {"Sheet 1 of 3", "Sheet 2 of 3", "Sheet 3 of 3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sheetCaptions(c.previews), c.captions) << c.what;
}

// Oracle: xdotool's real pointer double-clicks a file.
TEST_F(Chooser, XdotoolDoubleClicksAFile) {
  useWindow(800, 600);
  // open() isn't used here because it runs scripted frames, while this test takes the window's own
  // events.
  chooseSaveFile(*app, foOpenProject, std::vector<std::string>{".torlen"}, "", "");
  std::vector<std::string> got;
  const std::function<void()> chooser = [&] {
    const std::string path = fileChooser(*app);
    if (!path.empty()) got.push_back(path);
  };
  // The window must have been drawn before its rectangle can be used to aim the pointer.
  windowFrames(chooser, 3);
  const double x = left() + 60, y = listRowY(1);
  xdotoolMove(x, y);
  // The move comes from another process and arrives some frames later. The position is compared as
  // a whole number because xdotoolMove() cuts off the fraction.
  ASSERT_TRUE(windowFramesUntil(chooser, [&] { return app->ui->mouse.y == static_cast<int>(y); }));
  // No frame runs while the command does, so both clicks have been sent before the chooser handles
  // the first.
  test::runOrFail("xdotool click --repeat 2 --delay 80 1");
  ASSERT_TRUE(windowFramesUntil(chooser, [&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{(work / "b.torlen").string()});
}

}  // namespace
}  // namespace torlen
