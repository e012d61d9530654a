// Oracle: poppler's pdftoppm renders the PDF of the same pages that the preview draws, and
// ImageMagick's compare measures how far apart the two pictures are. Real UI frames on a
// private X server (Mesa's software OpenGL).
#include "paperwork/setupsheets/sheets_window.h"

#include <gtest/gtest.h>

#include <regex>

#include "document/document.h"
#include "paperwork/pagekit/page_preview.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "paperwork/sheet_pages.h"
#include "support/ui_driver.h"
#include "ui/core/context.h"
#include "ui/widgets/combos/combo_box.h"

namespace torlen {
namespace {

// Runs the window's frames for the tests below. The X server starts once for the suite and the
// driver is shared by all tests, while the application state and the temporary folder are new for
// each. A test calls setUp first, which ties the state to the driver's context; frames then draws
// the window, and clickLabel finds its target among the labels of frames already drawn.
struct SheetsWindowTest : testing::Test {
  static inline test::XServerEnvironment* server = nullptr;
  static void SetUpTestSuite() {
    server = new test::XServerEnvironment;
    server->SetUp();
  }
  static void TearDownTestSuite() {
    // The driver is closed while its server still runs; its window and OpenGL context live on that
    // server.
    test::UiDriver::get().close();
    server->TearDown();
    delete server;
  }
  void TearDown() override {
    // The state gives up the driver's context before it goes, as the driver carries on into the
    // next test. A test that never called setUp has no state, hence the check.
    if (app) app->ui = nullptr;
  }

  // An application state on the driver's context; the page faces are the UI's own.
  AppState& setUp(int width, int height, double scale = 1) {
    driver.setUp(width, height, false, scale);
    app = test::sheetApp();
    app->ui = driver.contextRef();
    // Settings are saved into the test's own folder, which keeps those of the person running the
    // tests out of it and lets a test look for the file.
    app->settingsDir = dir.path().string();
    app->doc->job.name = "Sign";
    return *app;
  }
  void frames(int n = 2, const test::UiScript& script = {}) {
    // Runs at least as many frames as the script has, so a small n cannot cut off its last steps.
    driver.run(
        script, [&](UiContext&, int) { setupSheetsWindow(*app); }, std::max(n, script.frames()));
  }
  UiRect labelRect(const std::string& text) {
    // A label that was not drawn gives an empty rectangle, so a width above 0 means that it was
    // seen. The map can hold labels of earlier frames; a test that expects one to be gone clears
    // it first. Labels are gathered only after the test sets collectLabels.
    const auto found = driver.ctx().labelTexts.find(text);
    return found == driver.ctx().labelTexts.end() ? UiRect{} : found->second;
  }
  void clickLabel(const std::string& text) {
    const UiRect r = labelRect(text);
    // Stops this helper and not the test that called it, so the test goes on without the click and
    // its later checks fail as well.
    ASSERT_GT(r.w, 0) << text;
    test::UiScript script;
    script.click(r.x + 6, r.y + r.h / 2).next();
    // The extra frame after the script lets the window draw what the click has changed.
    frames(script.frames() + 1, script);
  }

  test::UiDriver& driver = test::UiDriver::get();
  test::TempDir dir;
  AppStateRef app;
};

PageImage checkerImage(std::int64_t size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4));
  for (std::int64_t i = 0; i < size * size; ++i) {
    // Squares of 8 pixels: column and row are divided by 8 and an even sum is dark. At size 64,
    // pixel 8 is column 1, row 0 and light; pixel 520 is column 8, row 8, which gives 1 + 1 and is
    // dark.
    const bool dark = ((i % size) / 8 + (i / size) / 8) % 2 == 0;
    rgba[4 * i] = dark ? 40 : 220;
    rgba[4 * i + 1] = dark ? 90 : 200;
    rgba[4 * i + 2] = dark ? 160 : 60;
    rgba[4 * i + 3] = 255;
  }
  return newPageImage(size, size, rgba);
}

TEST_F(SheetsWindowTest, ThePreviewDrawsThePageAsThePdfHasIt) {
  // A4 at 100 %: 3.78 pixels per mm, the 96 pixels to the inch of pdftoppm -r 96.
  AppState& a = setUp(794, 1123);
  PageDocPtr doc = newPageDoc(loadPageFonts(a, pfRegular)->font, loadPageFonts(a, pfBold)->font);
  doc->compress = false;
  addPage(*doc, 210, 297);
  drawPageText(*doc, 0, 20, 30, "Setup Sheet", 18, 1, {0.1, 0.1, 0.1});
  for (int i = 0; i < 20; ++i)
    drawPageText(*doc, 0, 20, 50 + 8 * i,
                 "Profile 1  T1 6 mm end mill  12 min  line " + std::to_string(i), 9, 0,
                 {0.2, 0.2, 0.3});
  drawPageRect(*doc, 0, 120, 40, 70, 50, true, {0.9, 0.92, 0.95}, 0);
  drawPageRect(*doc, 0, 120, 40, 70, 50, false, {0.2, 0.4, 0.8}, 0.5);
  drawPageLine(*doc, 0, 14, 230, 196, 230, 0.1, {0, 0, 0}, 0);
  drawPageLine(*doc, 0, 14, 240, 196, 240, 0.3, {0.5, 0, 0}, 1);
  const std::vector<Vec2> ring = {{30, 250}, {80, 250}, {80, 280}, {30, 280}};
  // The two paths differ in their last flag: this ring is an outline of width 0, the triangle
  // after it is filled.
  drawPagePath(*doc, 0, ring, 0, {0, 0.3, 0}, true, false);
  drawPagePath(*doc, 0, std::vector<Vec2>{{100, 250}, {150, 250}, {125, 285}}, 0, {0.8, 0.5, 0},
               true, true);
  drawPageImage(*doc, 0, checkerImage(64), 140, 100, 40, 40);
  const test::UiPicture& picture = driver.run({}, [&](UiContext&, int) {
    // 210 mm * 3.78 is 793.8 and 297 mm * 3.78 is 1122.7, so the page fills the 794 by 1123
    // window. The two pictures need the same size to be compared.
    drawPagePreview(a, *doc, 0, {0, 0, 794, 1123}, 3.78);
  });
  const auto preview = dir / "preview.png";
  picture.savePng(preview);
  const std::string pdf = test::writePdf(dir, *doc, "page.pdf");
  test::runOrFail("pdftoppm -r 96 -png -singlefile " + test::shellQuote(pdf) + " " +
                  test::shellQuote((dir / "pdf").string()));
  // compare writes its figure to stderr, hence 2>&1, and returns a failure status whenever the
  // pictures differ at all, which "; true" hides from runOrFail. The null: output drops the
  // difference picture.
  const std::string psnr =
      test::runOrFail("compare -metric PSNR " + test::shellQuote(preview.string()) + " " +
                      test::shellQuote((dir / "pdf.png").string()) + " null: 2>&1; true");
  const double db = std::stod(psnr);
  std::cout << "preview against pdftoppm: " << db << " dB\n";
  // 25 dB is a root mean square difference of about 5.6 % of the full range. That leaves room for
  // the two renderers' different smoothing of edges.
  EXPECT_GE(db, 25) << psnr;

  // A 0.1 mm rule is one pixel wide; the unfilled path of width 0 still shows.
  const int y = static_cast<int>(230 * 3.78);
  int dark = 0;
  // Looks at seven pixels across the rule, at a column well inside its length. Two dark ones are
  // allowed, as a rule may fall across the border between two pixel rows.
  for (int dy = -3; dy <= 3; ++dy) dark += picture.at(400, y + dy).r < 128;
  EXPECT_GE(dark, 1);
  EXPECT_LE(dark, 2);
  // The middle of the ring's top edge, from x 30 to 80 at y 250. Its colour has no red, so a red
  // value below 200 on white paper shows that something was drawn.
  EXPECT_LT(picture.at(55 * 3.78, 250 * 3.78).r, 200);
}

TEST_F(SheetsWindowTest, APictureIsUploadedOnceAndItsTextureFreedWhenItGoes) {
  AppState& a = setUp(300, 400);
  PageDocPtr doc = newPageDoc(loadPageFonts(a, pfRegular)->font);
  // One picture on three pages. The cache goes by the picture and not by the page, so there must
  // be a single texture.
  PageImage picture = checkerImage(16);
  for (int p = 0; p < 3; ++p) {
    addPage(*doc, 60, 80);
    drawPageImage(*doc, p, picture, 10, 10, 20, 20);
  }
  auto draw = [&](UiContext&, int) {
    // Runs ahead of the drawing in each frame, so textures of pictures that are gone are freed
    // before new ones are uploaded.
    dropStalePreviewTextures(a);
    for (int p = 0; p < 3; ++p) drawPagePreview(a, *doc, p, {10.0 + 90 * p, 10, 60, 80}, 1);
    drawPagePreview(a, *doc, 3, {0, 0, 300, 400}, 1);  // outside the document: nothing
    drawPagePreview(a, *doc, -1, {0, 0, 300, 400}, 1);
  };
  driver.run({}, draw, 3);
  ASSERT_EQ(a.previewTextures.size(), 1u);
  const GpuTexture first = a.previewTextures.begin()->second.texture;
  EXPECT_TRUE(gpuTextureAlive(first));
  // The three pages end at y 90, so this point would be covered only if page 3 or page -1 had been
  // drawn over the whole window.
  EXPECT_TRUE(driver.picture().near(200, 200, driver.background()));

  // A rebuild with a new picture in place of the old one.
  doc = newPageDoc(loadPageFonts(a, pfRegular)->font);
  // With doc already replaced, this lets go of the last handle on the old picture. The cache holds
  // its pictures weakly, so it can tell that the old one is gone. The new one has the same pixels
  // but is another picture and needs its own upload.
  picture = checkerImage(16);
  for (int p = 0; p < 3; ++p) {
    addPage(*doc, 60, 80);
    drawPageImage(*doc, p, picture, 10, 10, 20, 20);
  }
  driver.run({}, draw, 2);
  EXPECT_FALSE(gpuTextureAlive(first));
  ASSERT_EQ(a.previewTextures.size(), 1u);
  EXPECT_EQ(a.previewTextures.begin()->second.image.lock(), picture);
  EXPECT_TRUE(gpuTextureAlive(a.previewTextures.begin()->second.texture));
}

TEST_F(SheetsWindowTest, ChoicesRebuildThePagesAndSaveTheSettings) {
  AppState& a = setUp(960, 720);
  driver.ctx().collectLabels = true;
  a.doc->toolpaths = {test::sheetToolpath("Cut", test::squareCut(10, 10, 20))};
  refreshSetupSheets(a);
  frames(3);
  ASSERT_TRUE(a.setupSheets.sheetsDoc);
  EXPECT_EQ(a.setupSheets.sheetsDoc->pages.size(), 2u);
  EXPECT_GT(labelRect("2 page(s)").w, 0);
  // One sheet: no "Sheets" combo; no notes: "Project notes" is greyed out.
  EXPECT_FALSE(driver.ctx().fieldRects.contains("Sheets"));

  // The click takes the setup sheet off, rebuilds the pages and saves the settings without any
  // further button: two pages become one, and the settings file appears.
  clickLabel("Setup sheet");
  EXPECT_FALSE(a.sheetOptions.setupSheet);
  EXPECT_EQ(a.setupSheets.sheetsDoc->pages.size(), 1u);
  EXPECT_GT(labelRect("1 page(s)").w, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "settings.json"));

  const UiRect notes = labelRect("Project notes");
  ASSERT_GT(notes.w, 0);
  clickLabel("Project notes");
  EXPECT_TRUE(a.sheetOptions.projectNotes) << "disabled while there are no notes";
  test::UiScript rest;
  // The tooltip needs the pointer to rest on the label for a while, hence the wait. It has to work
  // on a greyed-out choice, since it tells how to make the choice available.
  rest.moveTo(notes.x + 6, notes.y + notes.h / 2).wait(0.8).next().next();
  frames(rest.frames() + 1, rest);
  EXPECT_EQ(driver.ctx().tooltipShown, "File > Project Notes... to write them");

  // Typing in the notes field rebuilds only once Enter commits it; Escape keeps the pages.
  const PageDocPtr before = a.setupSheets.sheetsDoc;
  const UiRect field = labelRect("Notes for the operator");
  ASSERT_GT(field.w, 0);
  // The field has no label of its own to click, so the point is worked out from the heading above
  // it: down past the heading, then about half a row further.
  const double fx = field.x + 20, fy = field.y + field.h + rowPx(driver.ctx()) / 2 + 4;
  test::UiScript escape;
  escape.click(fx, fy).next().type("Left side up").next().keyPress(keyEscape).next();
  frames(escape.frames() + 1, escape);
  // Compares handles: a rebuild would give a new document even if its pages were alike.
  EXPECT_EQ(a.setupSheets.sheetsDoc, before);
  EXPECT_EQ(a.sheetOptions.operatorNotes, "");
  test::UiScript typing;
  typing.click(fx, fy).next().type("Left side up").next();
  frames(typing.frames() + 1, typing);
  EXPECT_EQ(a.setupSheets.sheetsDoc, before);
  test::UiScript enter;
  // The key goes out in a script of its own, so the check before it sees the typed text still
  // uncommitted. The field keeps the focus between the two runs.
  enter.keyPress(keyEnter).next();
  frames(enter.frames() + 1, enter);
  EXPECT_EQ(a.sheetOptions.operatorNotes, "Left side up");
  EXPECT_NE(a.setupSheets.sheetsDoc, before);
}

TEST_F(SheetsWindowTest, NarrowThePagesAndTheChoicesTakeTurns) {
  // At 500 pixels there is no room for pages and choices side by side, so a button switches
  // between them.
  AppState& a = setUp(500, 700);
  driver.ctx().collectLabels = true;
  a.doc->sheetNames = {"Oak", "Pine"};
  a.doc->notes = "Oil both faces.";
  refreshSetupSheets(a);
  frames(3);
  EXPECT_TRUE(driver.ctx().fieldRects.contains("Sheets")) << "two sheets: the Sheets combo";
  clickLabel("Project notes");
  EXPECT_FALSE(a.sheetOptions.projectNotes) << "enabled once there are notes";
  clickLabel("Show the pages");
  EXPECT_TRUE(a.setupSheets.sheetsView.showPages);
  // Drops the labels of the earlier frames. Without this the "Setup sheet" label found before the
  // switch would still be in the map, and the check would say nothing about the new frames.
  driver.ctx().labelTexts.clear();
  frames(2);
  EXPECT_EQ(labelRect("Setup sheet").w, 0) << "the pages alone";
  clickLabel("Choices");
  EXPECT_FALSE(a.setupSheets.sheetsView.showPages);
  driver.ctx().labelTexts.clear();
  frames(2);
  EXPECT_GT(labelRect("Setup sheet").w, 0);
}

TEST_F(SheetsWindowTest, FitWidthFollowsTheWindowsWidth) {
  AppState& a = setUp(1000, 720);
  refreshSetupSheets(a);
  // The white of the first page across a row through its top margin.
  const auto pageWidth = [&] {
    frames(3);
    // Counts white pixels in a row one pixel high at y 64, which crosses the page above its
    // contents. The count therefore stands for the page's width on the screen.
    return driver.picture().count(Color{1, 1, 1, 1}, {0, 64, 1000, 1}, 1);
  };
  const int wide = pageWidth();
  a.setupSheets.sheetsWindow->width = 800;
  const int narrower = pageWidth();
  EXPECT_GT(wide, 500);
  // The window loses 200 pixels and the page 160, four fifths of it. The rest comes off the part
  // beside the pages.
  EXPECT_NEAR(wide - narrower, 160, 3) << wide << " " << narrower;
}

TEST_F(SheetsWindowTest, PrintIsDisabledWhileAPrintJobRuns) {
  AppState& a = setUp(960, 720);
  driver.ctx().collectLabels = true;
  refreshSetupSheets(a);
  frames(3);
  a.print.busy = true;
  clickLabel("Print...");
  EXPECT_FALSE(a.print.doc);
  // The dialog may never have been made, so the pointer is tested before its state.
  EXPECT_FALSE(a.print.printDialog && a.print.printDialog->open);
}

TEST_F(SheetsWindowTest, ZoomIsStoredTimesTheUiScale) {
  AppState& a = setUp(1920, 1440, 2);
  driver.ctx().collectLabels = true;
  refreshSetupSheets(a);
  frames(3);
  // Looking up a missing name here adds an empty rectangle, which the next check catches.
  const UiRect zoom = driver.ctx().fieldRects["Zoom"];
  ASSERT_GT(zoom.w, 0);
  // The list opens below the field; "100%" is its fourth row.
  const double row = boxPx(driver.ctx());
  test::UiScript pick;
  pick.click(zoom.x + zoom.w / 2, zoom.y + zoom.h / 2)
      .next()
      .click(zoom.x + zoom.w / 2, zoom.y + zoom.h + 4 * 2 + 3.5 * row)
      .next();
  frames(pick.frames() + 1, pick);
  // 100 % is 3.78 pixels per mm, and the UI scale of 2 makes it 7.56. The stored value can thus be
  // used for drawing as it is.
  EXPECT_NEAR(a.setupSheets.sheetsView.zoom, 7.56, 1e-9);

  // The field still reads "100%": its pixels are those of a field showing that item, not of
  // one showing "Fit width".
  const test::UiPicture shown = driver.picture();
  static const std::vector<std::string> kZoom = {"Fit width", "50%", "75%", "100%", "150%"};
  // Draws a combo box by itself in the same place with the given item chosen, then counts the
  // pixels that differ from the window's field. Three pixels at each edge are left out, as the
  // border may look different, and a sum of up to 24 over the three colours passes as equal.
  const auto fieldShowing = [&](std::int64_t item) {
    const test::UiPicture& alone = driver.run({}, [&](UiContext& ctx, int) {
      comboBoxAt(ctx, widgetIdFrom(0, "zoomalone"), item, kZoom, 5, zoom);
    });
    int differing = 0;
    for (double y = zoom.y + 3; y < zoom.y + zoom.h - 3; ++y)
      for (double x = zoom.x + 3; x < zoom.x + zoom.w - 3; ++x) {
        const test::Rgba p = shown.at(x, y), q = alone.at(x, y);
        differing += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24;
      }
    return differing;
  };
  EXPECT_LT(fieldShowing(3), 20);
  // Checks the method itself: if "Fit width" came as close as "100%", the small difference above
  // would prove nothing.
  EXPECT_GT(fieldShowing(0), 100);
}

TEST_F(SheetsWindowTest, ABuildThatFailsSaysWhyOnceAndDisablesSaving) {
  AppState& a = setUp(960, 720);
  driver.ctx().collectLabels = true;
  std::vector<std::string> labels;
  // The hook writes into a vector of this test, while the driver outlives the test. It is
  // therefore taken off again as soon as the frames have run.
  driver.ctx().labelHook = [&](std::string_view, std::string_view label) {
    labels.emplace_back(label);
  };
  // Opened by hand and not through refreshSetupSheets, so the window finds no pages and has to
  // build them itself while drawing.
  a.setupSheets.sheetsWindow->open = true;
  DocumentPtr job = std::move(a.doc);  // nothing to build the sheets of
  EXPECT_NO_THROW(frames(4));
  driver.ctx().labelHook = nullptr;
  EXPECT_TRUE(a.setupSheets.buildFailed);
  EXPECT_FALSE(a.setupSheets.sheetsDoc);
  const std::string message = "The sheets could not be built: no open job";
  EXPECT_NE(std::find(labels.begin(), labels.end(), message), labels.end());
  // The reason stands in the window, where it stays in view, so the status line is left alone. A
  // failed refreshSetupSheets does write to the status line.
  EXPECT_TRUE(a.statusMessage.empty()) << a.statusMessage;

  // Not tried again every frame: only "Rebuild" (or a choice) builds anew.
  a.doc = std::move(job);
  // The job is back and a build would now work, yet the failure has to stand: these frames show
  // that drawing alone does not start another try.
  frames(3);
  EXPECT_TRUE(a.setupSheets.buildFailed);
  clickLabel("Rebuild");
  EXPECT_FALSE(a.setupSheets.buildFailed);
  ASSERT_TRUE(a.setupSheets.sheetsDoc);
  EXPECT_EQ(a.setupSheets.sheetsDoc->pages.size(), 2u);
}

}  // namespace
}  // namespace torlen
