// The Tool Database window on real frames: its two layouts, the footer, "New", "Copy",
// "Delete", "Select" and the saves; the tool editor's rows, rates and texts; the cutter picture's
// pixels; the folder page. tools.json is read back with jq.
#include <filesystem>
#include <string>
#include <vector>

#include "../common/dialog_fixture.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/material.h"
#include "state/app/app.h"
#include "tools/tool.h"
#include "tools/tool_profile.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiPicture;
using test::UiScript;

// The tests drive the whole window as a user would: they draw a frame, find a label or a field in
// it, click or type there, and then check the tools, the window's state or the saved file.
// Positions come from the frame drawn last, so after a direct change to the state a test calls
// `draw` before it looks for anything.
class ToolDbWindow : public test::DialogTest {
 protected:
  // The app must draw into the same context the driver reads, hence the shared reference. Labels
  // are collected from the first frame on.
  UiContext& start(double scale = 1, bool dark = false, int width = 1000, int height = 760) {
    UiContext& ctx = UiDriver::get().setUp(width, height, dark, scale);
    app->ui = UiDriver::get().contextRef();
    ctx.collectLabels = true;
    return ctx;
  }
  // The id is the position plus one, so ids are distinct while tools are only added.
  ToolPtr add(const std::string& name, ToolKind kind, double diameter,
              const std::string& folder = "") {
    ToolPtr tool = newTool(name, kind, diameter);
    tool->folder = folder;
    tool->id = static_cast<std::int64_t>(app->tools.size()) + 1;
    app->tools.push_back(tool);
    return tool;
  }
  // The window answers with a tool's index in the frame of the pick and with a negative number
  // otherwise. `picked` keeps the index through the frames that follow, and a test that picks
  // twice has to reset it in between.
  const UiPicture& window(const UiScript& script, int count = 0) {
    return frames(
        script,
        [&] {
          // The script's clock stands for the wall clock the main loop keeps.
          if (scriptClock) app->wallClock = UiDriver::get().ctx().time;
          const std::int64_t got = toolDatabaseWindow(*app);
          if (got >= 0) picked = got;
        },
        count);
  }
  // A frame without input brings the labels and fields up to date with state the test changed
  // itself.
  const UiPicture& draw() { return window(UiScript().next()); }
  bool shown(const std::string& text) { return labels().count(text) > 0; }
  const std::unordered_map<std::string, UiRect>& labels() {
    return UiDriver::get().ctx().labelTexts;
  }
  UiRect at(const std::string& text) {
    const auto found = labels().find(text);
    // The expectation does not end the test, so a missing label gives an empty rectangle instead
    // of reading past the end of the map.
    EXPECT_NE(found, labels().end()) << text;
    return found == labels().end() ? UiRect{} : found->second;
  }
  // Fields are found by the label of their row, in a map apart from the texts. A missing one fails
  // the test as in `at`.
  UiRect field(const std::string& label) {
    const auto& rects = UiDriver::get().ctx().fieldRects;
    const auto found = rects.find(label);
    EXPECT_NE(found, rects.end()) << label;
    return found == rects.end() ? UiRect{} : found->second;
  }
  // The text field of a labelled row: right of its 120 px label column.
  UiRect textRow(const std::string& label) {
    // The label's rectangle is in screen pixels, so the column's 120 px must be scaled before they
    // are added.
    const UiRect r = at(label);
    const double s = UiDriver::get().ctx().scale;
    return UiRect{r.x + 120 * s, r.y, 60 * s, r.h};
  }
  void clickOn(const std::string& text) {
    const UiRect r = at(text);
    window(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  // The old text is selected and deleted first, so an empty `text` really commits an empty field.
  // Enter commits the value; the frame after it lets the window take it up.
  void typeInto(const UiRect& r, const std::string& text) {
    window(UiScript()
               .click(r.x + r.w / 2, r.y + r.h / 2)
               .next()
               .keyPress(keyA, keyModCtrl)
               .keyPress(keyBackspace)
               .type(text)
               .keyPress(keyEnter)
               .next());
  }
  std::filesystem::path toolsFile() const {
    return std::filesystem::path(app->settingsDir) / "tools.json";
  }
  // The filter stands between single quotes for the shell, so it must not contain any itself. The
  // output ends with a line break, which the expected values include.
  std::string jq(const std::string& filter) {
    return test::runOrFail("jq -r '" + filter + "' '" + toolsFile().string() + "'");
  }
  std::int64_t picked = -1;
  bool scriptClock = true;  // the wall clock follows the script's, else the case sets it
};

TEST_F(ToolDbWindow, NarrowBelowSixHundredWideFromSixHundred) {
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    UiContext& ctx = start(scale, false, 1400, 1100);
    // Both scales run on the same app, so the tools of the first pass go before the new ones are
    // added.
    app->tools.clear();
    add("Flat", tkEndMill, 6);
    add("Ball", tkBallNose, 3);
    openToolDatabase(*app, 0);
    ToolDbWindowState& db = app->toolDbWindow;
    db.editTool = nullptr;
    const double inset = insetPx(ctx);
    for (const double content : {599.0, 600.0}) {
      SCOPED_TRACE(content);
      // The limit applies to the content, so the insets are added on both sides. At scale 1.5 a
      // content of 599 becomes 898.5, rounded to 899, still short of the 900 that 600 gives.
      db.window->width = std::round(content * scale) + 2 * inset;
      db.window->height = 680 * scale;
      db.window->x = 20;
      db.window->y = 20;
      db.window->sized = true;
      // In the narrow layout this makes the list the part that is shown, so that the row of Flat
      // can be clicked.
      db.showPane = false;
      db.editTool = nullptr;
      draw();
      const UiRect search = at("Search tools");
      const UiRect flat = at("list:Flat");
      window(UiScript().click(flat.x + flat.w / 2, flat.y + flat.h / 2).next(2));
      ASSERT_EQ(db.editTool, app->tools[0]);
      // There is room for one part at a time: the editor takes the list's place, starting at the
      // same left edge, and "Tools" leads back.
      if (content < 600) {
        EXPECT_TRUE(shown("Tools"));
        EXPECT_FALSE(shown("list:Flat"));
        EXPECT_NEAR(at("Name").x, search.x, 1);
        clickOn("Tools");
        draw();
        EXPECT_TRUE(shown("list:Flat"));
        EXPECT_FALSE(shown("Name"));
      } else {
        EXPECT_FALSE(shown("Tools"));
        EXPECT_TRUE(shown("list:Flat"));
        // In the wide layout the editor stands 292 px, scaled, to the right of the list's left
        // edge, and the list stays.
        EXPECT_NEAR(at("Name").x - search.x, 292 * scale, 1);
      }
    }
    // A frame with the window closed lets it finish its closing work before the next scale opens
    // it again.
    db.window->open = false;
    draw();
  }
}

TEST_F(ToolDbWindow, NewCopyDeleteAndTheSaveOnClosing) {
  start();
  // The setting decides the size of a new tool: a quarter inch, 6.35 mm, kept as an inch tool.
  // Diameters are stored in mm either way.
  app->settings.inches = true;
  add("Flat", tkEndMill, 6, "A");
  add("Ball", tkBallNose, 3);
  // With 0 the window is opened for editing, so it has no "Select". Further down 1 opens it to
  // pick the toolpath's tool and 2 to pick the clearance tool.
  openToolDatabase(*app, 0);
  ToolDbWindowState& db = app->toolDbWindow;
  draw();
  EXPECT_FALSE(shown("Select"));

  // "New" lands in the selected tool's folder, then in the selected folder.
  clickOn("New");
  ASSERT_EQ(app->tools.size(), 3u);
  EXPECT_EQ(app->tools[2]->folder, "A");
  EXPECT_DOUBLE_EQ(app->tools[2]->diameter, 6.35);
  EXPECT_TRUE(app->tools[2]->inchUnits);
  EXPECT_EQ(db.editTool, app->tools[2]);
  selectToolFolder(*app, "A");
  // With no tool in the editor, the folder for the new tool can only come from the folder
  // selected.
  db.editTool = nullptr;
  draw();
  clickOn("New");
  EXPECT_EQ(app->tools[3]->folder, "A");

  // "Copy" goes just below with a fresh id.
  selectLibraryTool(*app, 0);
  draw();
  clickOn("Copy");
  ASSERT_EQ(app->tools.size(), 5u);
  EXPECT_EQ(app->tools[1]->name, "Flat (copy)");
  EXPECT_EQ(db.selected, 1);
  // Toolpaths and the import tell tools apart by more than the name, so the copy's id is checked
  // against that of every other tool.
  for (std::size_t i = 0; i < app->tools.size(); ++i)
    if (i != 1) {
      EXPECT_NE(app->tools[i]->id, app->tools[1]->id);
    }

  // "Delete" asks first; the answer removes the selected tool and selects the one in its place.
  clickOn("Delete");
  ASSERT_EQ(app->tools.size(), 5u);
  const ConfirmPromptState& prompt = app->confirmPrompt;
  ASSERT_TRUE(prompt.window && prompt.window->open);
  EXPECT_EQ(prompt.title, "Delete Tool");
  EXPECT_EQ(prompt.message,
            "Delete the tool Flat (copy) from the Tool Database? Toolpaths already calculated "
            "keep their own copy of their tool.");
  ASSERT_TRUE(prompt.confirmAction.starts_with(kDeleteToolAction));
  // The prompt's action is a fixed prefix followed by the key of the tool. The test cuts the key
  // out and calls the answer's handler itself, without clicking in the prompt.
  const std::string key = prompt.confirmAction.substr(kDeleteToolAction.size());
  deleteLibraryToolAnswered(*app, key);
  ASSERT_EQ(app->tools.size(), 4u);
  // Ball was at index 2 behind the copy; it moves up to 1 and into the editor.
  EXPECT_EQ(app->tools[1]->name, "Ball");
  EXPECT_EQ(db.editTool, app->tools[1]);
  // A second answer finds the tool gone and deletes nothing else.
  deleteLibraryToolAnswered(*app, key);
  EXPECT_EQ(app->tools.size(), 4u);

  // Closing with a tool in the editor writes tools.json once.
  std::filesystem::remove(toolsFile());
  clickOn("Close");
  ASSERT_TRUE(std::filesystem::exists(toolsFile()));
  EXPECT_EQ(jq("length"), "4\n");
  std::filesystem::remove(toolsFile());
  // Five more frames with the window closed must not bring the file back: the save belongs to the
  // moment of closing.
  window(UiScript().next(5));
  EXPECT_FALSE(std::filesystem::exists(toolsFile()));

  // "Delete" on the only tool does nothing.
  app->tools.resize(1);
  openToolDatabase(*app, 0);
  draw();
  clickOn("Delete");
  EXPECT_EQ(app->tools.size(), 1u);
}

TEST_F(ToolDbWindow, SearchEnterSelectPickAndExport) {
  start();
  add("Flat", tkEndMill, 6, "A");
  add("Ball", tkBallNose, 3, "B");
  openToolDatabase(*app, 1);
  ToolDbWindowState& db = app->toolDbWindow;
  draw();
  ASSERT_TRUE(shown("Select"));
  const UiRect search = at("Search tools");
  // Enter in the search field opens the tool that matches, here Ball by its name in another case.
  window(
      UiScript().click(search.x + 10, search.y + 5).next().type("ball").keyPress(keyEnter).next());
  EXPECT_EQ(db.editTool, app->tools[1]);
  window(UiScript()
             .click(search.x + 10, search.y + 5)
             .next()
             .keyPress(keyA, keyModCtrl)
             .type("xyz")
             .keyPress(keyEnter)
             .next());
  // With no match Enter changes nothing, and Ball stays in the editor.
  EXPECT_EQ(db.editTool, app->tools[1]);

  // On a folder "Select" is disabled.
  db.searchText.clear();
  selectToolFolder(*app, "A");
  draw();
  // The click has no effect: the window stays open and no index comes back.
  clickOn("Select");
  EXPECT_TRUE(db.window->open);
  EXPECT_EQ(picked, -1);

  // "Export..." writes the whole library even after a folder's export.
  db.exportFolder = "A";
  clickOn("Export...");
  EXPECT_EQ(db.exportFolder, "");

  // The pick road: a double-click picks, the window closes and the form takes the tool.
  app->toolpathForm.toolIdx = 0;
  db.searchText.clear();
  selectLibraryTool(*app, 0);
  draw();
  const UiRect ball = at("list:Ball");
  window(UiScript().doubleClick(ball.x + ball.w / 2, ball.y + ball.h / 2).next());
  EXPECT_EQ(picked, 1);
  EXPECT_FALSE(db.window->open);
  app->tools[1]->passDepth = 1.25;
  // Rates the user changed in the form give way to those of the tool just picked, so the new pass
  // depth of 1.25 must arrive there.
  app->toolpathForm.ratesCustom = true;
  useChosenTool(*app, picked);
  EXPECT_EQ(app->toolpathForm.toolIdx, 1);
  EXPECT_DOUBLE_EQ(app->toolpathForm.rates.passDepth, 1.25);
  openToolDatabase(*app, 2);
  // The pick of the first round is wiped, or the next check would pass without a click.
  picked = -1;
  draw();
  clickOn("Select");
  EXPECT_EQ(picked, 1);
  useChosenTool(*app, picked);
  // This field holds the index plus one: the tool at index 1 is stored as 2.
  EXPECT_EQ(app->toolpathForm.clearanceToolIdx, 2);
}

TEST_F(ToolDbWindow, ChangesAreSavedOnceTheUserPauses) {
  start();
  ToolPtr flat = add("Flat", tkEndMill, 6);
  openToolDatabase(*app, 0);
  draw();
  std::filesystem::remove(toolsFile());
  typeInto(field("Flute length"), "19");
  EXPECT_DOUBLE_EQ(flat->fluteLength, 19);
  // The script's clock also moves the wall clock here. One second after the change is too soon for
  // a save; with another 1.2 s the pause is over.
  window(UiScript().wait(1).next());
  EXPECT_FALSE(std::filesystem::exists(toolsFile()));
  window(UiScript().wait(1.2).next(2));
  ASSERT_TRUE(std::filesystem::exists(toolsFile()));
  EXPECT_EQ(jq(".[0].fluteLength"), "19\n");
}

// Slow frames (a tenth of a second of UI time each) do not stretch the pause: it is counted on
// the wall clock.
TEST_F(ToolDbWindow, ThePauseBeforeASaveIsWallClockTime) {
  start();
  ToolPtr flat = add("Flat", tkEndMill, 6);
  // From here on the test sets the wall clock by hand, and the script's waits move only the time
  // of the UI.
  scriptClock = false;
  app->wallClock = 100;
  openToolDatabase(*app, 0);
  draw();
  std::filesystem::remove(toolsFile());
  typeInto(field("Flute length"), "19");
  app->wallClock = 101;
  window(UiScript().wait(0.1).next());
  EXPECT_FALSE(std::filesystem::exists(toolsFile()));
  // Since the edit 2.5 s have passed on the wall clock but only a few tenths in the script, so a
  // save now must have been timed by the wall clock.
  app->wallClock = 102.5;
  window(UiScript().wait(0.1).next(2));
  ASSERT_TRUE(std::filesystem::exists(toolsFile()));
  EXPECT_EQ(jq(".[0].fluteLength"), "19\n");
}

// "Each tool's units" shows an inch tool in inches; "mm" shows it in mm with a note.
TEST_F(ToolDbWindow, EditorUnitsAndTheKindsRows) {
  start();
  ToolPtr quarter = add("Quarter", tkEndMill, 6.35);
  // The diameter stays 6.35 mm inside; only the unit it is shown and typed in changes.
  setInchUnits(*quarter, true);
  openToolDatabase(*app, 0);
  draw();
  // Half an inch is typed and 12.7 mm is stored.
  typeInto(field("Diameter (D)"), "0.5");
  EXPECT_NEAR(quarter->diameter, 12.7, 1e-9);
  const UiRect d = field("Diameter (D)");
  window(UiScript()
             .click(d.x + d.w / 2, d.y + d.h / 2)
             .next()
             .keyPress(keyUp)
             .keyPress(keyEnter)
             .next());
  // The Up key adds 0.5 mm to the stored size even while the field shows inches: 12.7 becomes
  // 13.2.
  EXPECT_NEAR(quarter->diameter, 13.2, 1e-9);
  EXPECT_FALSE(shown("Kept in inches, shown in mm (Show sizes in, at the bottom)."));
  // The setting is 0 for each tool's own units, 1 for mm and 2 for inches. The tool is still an
  // inch tool, so the note appears, but the 6 typed below is taken as mm.
  app->settings.toolDbUnits = 1;
  draw();
  EXPECT_TRUE(shown("Kept in inches, shown in mm (Show sizes in, at the bottom)."));
  typeInto(field("Diameter (D)"), "6");
  EXPECT_NEAR(quarter->diameter, 6, 1e-9);

  struct KindRows {
    ToolKind kind;
    std::vector<const char*> rows, absent;
  };
  // Each kind lists rows it must show and some it must not. The absent ones are mostly rows of a
  // related kind, such as the V-bit's flat tip, which a thread mill does not have.
  const KindRows table[] = {
      {tkLaser,
       {"Beam width (kerf)", "Line interval", "Power", "Focal length", "Speed"},
       {"Diameter (D)", "Flute length", "Shank diameter", "Pass depth"}},
      {tkEndMill,
       {"Diameter (D)", "Flute length", "Shank diameter", "Neck length", "Overall length",
        "Pass depth", "Spindle speed", "Feed rate", "Plunge rate"},
       {"Ball diameter", "Corner radius", "Pitch"}},
      {tkTaperedBallNose, {"Ball diameter", "Taper angle (incl.)"}, {"Included angle (A)"}},
      {tkVBit, {"Included angle (A)", "Tip (flat) diameter"}, {"Pitch"}},
      {tkThreadMill, {"Included angle (A)", "Pitch"}, {"Tip (flat) diameter"}},
      {tkRadiusedEndMill, {"Corner radius"}, {"Ball diameter"}},
  };
  for (const KindRows& kind : table) {
    SCOPED_TRACE(toolKindName(kind.kind));
    // The kind is changed on the same tool, so the rows must follow what the tool is now and not
    // what it was when the window opened.
    quarter->kind = kind.kind;
    draw();
    for (const char* row : kind.rows) EXPECT_TRUE(shown(row)) << row;
    for (const char* row : kind.absent) EXPECT_FALSE(shown(row)) << row;
  }
}

TEST_F(ToolDbWindow, EditorTexts) {
  start();
  ToolPtr tool = add("Thread", tkThreadMill, 10);
  tool->threadPitch = 1.5;
  tool->fluteLength = 10;
  openToolDatabase(*app, 0);
  app->settings.toolDbUnits = 1;
  draw();
  // A flute of 10 mm holds 10 / 1.5 = 6.67 threads, which counts as 6 whole turns.
  EXPECT_TRUE(
      shown("Cuts 6 turns of thread per turn round, 1.5 mm apart (rows 0: as many as the "
            "flute length holds)."));
  // A given number of rows takes the place of the one worked out from the flute, and the hint
  // about 0 goes with it.
  tool->threadTeeth = 1;
  draw();
  EXPECT_TRUE(shown("Cuts 1 turn of thread per turn round, 1.5 mm apart."));

  // The shank notice goes on typing a shank; "The Shank Is Right" saves at once.
  tool->kind = tkEndMill;
  tool->diameter = 6;
  tool->shankGuessed = true;
  tool->shankDiameter = 6;
  draw();
  const std::string notice =
      "The tool library this came from has no shank size for it, so the shank is a guess: check "
      "it against the bit and type the size, or say it is right.";
  EXPECT_TRUE(shown(notice));
  std::filesystem::remove(toolsFile());
  // The file is there right after the click, with no wait for the pause that typed changes have.
  clickOn("The Shank Is Right");
  EXPECT_FALSE(tool->shankGuessed);
  EXPECT_TRUE(std::filesystem::exists(toolsFile()));
  tool->shankGuessed = true;
  draw();
  typeInto(field("Shank diameter"), "8");
  // A shank typed by the user is no longer a guess, so the flag goes without the button.
  EXPECT_FALSE(tool->shankGuessed);
  draw();
  EXPECT_FALSE(shown(notice));

  // As wide as the cut, then 0.01 mm wider.
  const auto note = [](const char* how) {
    return std::string("The shank is ") + how +
           " the cut: the tool reaches 10 mm below it. Toolpaths that go deeper next to "
           "standing material are flagged.";
  };
  tool->shankDiameter = 6;
  draw();
  EXPECT_TRUE(shown(note("as wide as")));
  // Even a hundredth of a millimetre counts as wider, so the comparison cannot be a coarse one.
  tool->shankDiameter = 6.01;
  draw();
  EXPECT_TRUE(shown(note("wider than")));
}

TEST_F(ToolDbWindow, ProfiledFormToolFollowsItsDiameter) {
  start();
  ToolPtr form = add("Form", tkFormTool, 10);
  // The points are radius and height: the widest, at 5, gives the diameter of 10, and the last the
  // height of 6. The radius falls to 3 above the widest point, which makes it an undercut cutter.
  form->profile = {{0, 0}, {5, 2}, {3, 6}};
  form->neckLength = 4;
  form->fluteLength = 6;
  openToolDatabase(*app, 0);
  draw();
  // The flute length follows from the profile, so there is no field to type it in.
  EXPECT_FALSE(shown("Flute length"));
  typeInto(field("Diameter (D)"), "20");
  ASSERT_EQ(form->profile.size(), 3u);
  // From 10 to 20 is a factor of 2, and it applies to the whole shape: radius 5 becomes 10, height
  // 6 becomes 12 and the neck 4 becomes 8. The flute length is then the new height of the profile.
  EXPECT_NEAR(form->profile[1].x, 10, 1e-9);
  EXPECT_NEAR(form->profile[2].y, 12, 1e-9);
  EXPECT_NEAR(form->neckLength, 8, 1e-9);
  EXPECT_NEAR(form->fluteLength, profileHeight(*form), 1e-9);
  EXPECT_NEAR(form->diameter, 20, 1e-9);
  draw();
  EXPECT_TRUE(shown("Profile: 3 points, \u00d8 20 mm x 12 mm high, undercut cutter"));

  // "Design profile..." opens the designer on this tool.
  clickOn("Design profile...");
  ASSERT_TRUE(app->formToolDesigner);
  // The designer gets the library's own tool as its source, not a copy.
  EXPECT_EQ(app->formToolDesigner->source, form);
  EXPECT_TRUE(app->dialogWindows.formToolDesigner->open);
}

TEST_F(ToolDbWindow, RatesForAMaterialAndTheDefaults) {
  start(1, false, 1000, 1200);
  auto oak = std::make_shared<Material>();
  oak->name = "Oak";
  app->materials = {oak};
  ToolPtr tool = add("Flat", tkEndMill, 6);
  tool->passDepth = 2;
  tool->stepover = 2.4;
  tool->feedRate = 1500;
  tool->fluteLength = 19;
  openToolDatabase(*app, 0);
  ToolDbWindowState& db = app->toolDbWindow;
  // Tall enough for every row of the editor without scrolling.
  db.window->sized = true;
  db.window->x = db.window->y = 10;
  db.window->width = 860;
  db.window->height = 1180;
  draw();
  // The percentage is the last 80 px of the stepover row.
  const UiRect depth = field("Pass depth");
  // The percentage has no label of its own, so its place is worked out from the pass depth field.
  // A box 40 px wide starting 60 px before the right edge has its centre 40 px from it, the middle
  // of the last 80. Half of 6 mm gives a stepover of 3.
  typeInto(UiRect{depth.x + depth.w - 60, at("Stepover").y, 40, depth.h}, "50");
  EXPECT_NEAR(tool->stepover, 3, 1e-9);
  // A pass of 20 mm is stored although the flute is only 19 long: the editor warns but does not
  // refuse.
  typeInto(field("Pass depth"), "20");
  EXPECT_NEAR(tool->passDepth, 20, 1e-9);
  draw();
  EXPECT_TRUE(
      shown("The pass depth is more than the flute length: each pass would bury the flutes."));

  // Oak without a rate: the fields take nothing until "Set values for Oak".
  db.material = 1;
  draw();
  EXPECT_TRUE(shown("No values of its own for Oak yet: the tool defaults below are used."));
  typeInto(field("Pass depth"), "5");
  EXPECT_TRUE(tool->rates.empty());
  EXPECT_NEAR(tool->passDepth, 20, 1e-9);
  clickOn("Set values for Oak");
  ASSERT_EQ(tool->rates.size(), 1u);
  // The new rate starts as a copy of the defaults, here the 20 mm just typed.
  EXPECT_NEAR(tool->rates[0].passDepth, 20, 1e-9);
  draw();
  typeInto(field("Pass depth"), "5");
  // From now on typing changes Oak's rate and leaves the tool's default at 20.
  EXPECT_NEAR(tool->rates[0].passDepth, 5, 1e-9);
  EXPECT_NEAR(tool->passDepth, 20, 1e-9);
  EXPECT_TRUE(shown("Values used when the job's material is Oak."));

  // A rate named in lower case is Oak's; "Remove" brings the paragraph back.
  tool->rates[0].material = "oak";
  draw();
  EXPECT_TRUE(shown("Values used when the job's material is Oak."));
  clickOn("Remove");
  draw();
  EXPECT_TRUE(tool->rates.empty());
  EXPECT_TRUE(shown("No values of its own for Oak yet: the tool defaults below are used."));

  // Shown in inch/min, typed back into the tool's mm/min.
  db.material = 0;
  app->settings.toolDbUnits = 2;
  draw();
  typeInto(field("Feed rate"), "60");
  // 60 inch/min times 25.4 is 1524 mm/min, the unit the tool keeps.
  EXPECT_NEAR(tool->feedRate, 1524, 1e-6) << field("Feed rate").y;

  tool->kind = tkLaser;
  draw();
  // The pass depth is still 20 and the flute 19, but a laser has neither row, so the warning must
  // not be shown for it.
  EXPECT_FALSE(
      shown("The pass depth is more than the flute length: each pass would bury the flutes."));
}

// Oracle: the colours of the theme and of the picture, read back from the frame.
TEST_F(ToolDbWindow, CutterPictureColoursAndCentring) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark);
    // The picture is drawn straight into a frame without the window, once in each theme, so its
    // place is known exactly.
    UiContext& ctx = start(1, dark, 600, 500);
    ToolPtr tool = newTool("Flat", tkEndMill, 6);
    tool->fluteLength = 20;
    tool->shankDiameter = 6;
    tool->overallLength = 50;
    const UiRect rect{50, 40, 420, 400};
    const UiPicture& pic = frames(UiScript().next(), [&] { cutterPicture(*app, *tool, rect); });
    const DiagramColours colours = diagramColours(dark);
    EXPECT_EQ(colours.body == hexColor(dark ? 0xC9CED6 : 0xF1F3F6, 1), true);
    // The shank: the body under the ink at 12 %.
    const auto mix = [](float a, float b) { return a * 0.88f + b * 0.12f; };
    // The expected shank colour is worked out for each channel, 0.88 of the body plus 0.12 of the
    // ink, and then searched for in the pixels.
    const Color shank{mix(colours.body.r, colours.ink.r), mix(colours.body.g, colours.ink.g),
                      mix(colours.body.b, colours.ink.b), 1};
    // Finds the smallest box around the pixels of one colour. The start values lie outside the
    // picture, so `x1` stays at -1 when no pixel matches and the box comes back empty. The 1 added
    // to the size counts the last pixel in.
    const auto boxIn = [&](Color c, int tolerance) {
      double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
      for (double y = rect.y; y < rect.y + rect.h; ++y)
        for (double x = rect.x; x < rect.x + rect.w; ++x)
          if (pic.near(x, y, c, tolerance)) {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
          }
      return x1 < 0 ? UiRect{} : UiRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    };
    const UiRect body = boxIn(shank, 3);
    // A shank drawn in another colour, or hardly drawn, stops the test here, before measurements
    // that would mean nothing.
    ASSERT_GT(body.w, 10);
    ASSERT_GT(body.h, 100);
    // Across the shank, one row: the first and last shank pixels.
    double left = -1, right = -1;
    // The row lies at 40 + 0.3 * 400 = 160, up in the shank, as the flute takes 20 of the tool's
    // 50 mm at the lower end.
    const double y = rect.y + rect.h * 0.3;
    for (double x = rect.x; x < rect.x + rect.w; ++x)
      if (pic.near(x, y, shank, 3)) {
        if (left < 0) left = x;
        right = x;
      }
    ASSERT_GE(left, 0);
    // Symmetric about the rectangle's centre for a symmetric tool.
    EXPECT_NEAR((left + right + 1) / 2, rect.x + rect.w / 2, 1.5);
    EXPECT_TRUE(pic.near(rect.x + 3, rect.y + rect.h / 2, ctx.theme.buttonFill, 3));
    const UiRect around{body.x - 3, body.y - 3, body.w + 6, body.h + 6};
    // The outline is drawn around the shank, so the box is widened by 3 px on each side before ink
    // pixels are counted.
    EXPECT_GT(pic.count(colours.ink, around, 24), 10);
  }
}

TEST_F(ToolDbWindow, FolderPage) {
  start();
  add("T1", tkEndMill, 6, "A/B/C");
  add("T2", tkEndMill, 6, "A/D");
  add("T3", tkEndMill, 6, "");
  app->settings.toolFolders = {"Empty"};
  openToolDatabase(*app, 0);
  ToolDbWindowState& db = app->toolDbWindow;
  selectToolFolder(*app, "A");
  draw();
  EXPECT_FALSE(shown("Inside A"));
  EXPECT_TRUE(shown("What is in it stays, out of the folder."));
  // Tools in the folders inside count as well: T1 in A/B/C and T2 in A/D make two for A, which
  // holds none directly.
  EXPECT_TRUE(shown("2 tools in this folder."));
  selectToolFolder(*app, "A/B/C");
  draw();
  // The page names the folder's parent and where its contents would go when it is removed. A, at
  // the top level, has no such line.
  EXPECT_TRUE(shown("Inside A / B"));
  EXPECT_TRUE(shown("What is in it moves up into B."));
  EXPECT_TRUE(shown("1 tool in this folder."));

  // An empty folder cannot be exported or deleted.
  selectToolFolder(*app, "Empty");
  draw();
  EXPECT_TRUE(
      shown("No tools in this folder yet. Drag tools onto it, or pick it as a tool's "
            "Folder."));
  clickOn("Delete Folder and Tools");
  // The button does nothing on an empty folder: no question comes up.
  EXPECT_FALSE(app->confirmPrompt.window->open);

  struct Rename {
    const char* typed;
    const char* folder;
    const char* message;
  };
  // The rows run in order on the same folder. The first is its own name once trimmed, the next two
  // are refused and leave it selected, and the last succeeds and makes a folder inside another.
  const Rename renames[] = {
      {"  Empty  ", "Empty", ""},
      {"A", "Empty", "There is already a folder called A"},
      {"", "Empty", "A folder needs a name"},
      {"X/Y", "X/Y", ""},
  };
  for (const Rename& rename : renames) {
    SCOPED_TRACE(rename.typed);
    // The message would otherwise stay from the row before and hide that a rename said nothing.
    db.message.clear();
    draw();
    typeInto(textRow("Folder name"), rename.typed);
    EXPECT_EQ(db.selectedFolder, rename.folder);
    EXPECT_EQ(db.message, rename.message);
  }

  // A folder holding every tool cannot be deleted with them.
  app->tools.resize(1);
  selectToolFolder(*app, "A");
  draw();
  clickOn("Delete Folder and Tools");
  EXPECT_FALSE(app->confirmPrompt.window->open);

  // "New Tool Here" opens the new tool's editor with its folder open.
  app->settings.toolFoldersClosed = {"A"};
  clickOn("New Tool Here");
  ASSERT_EQ(app->tools.size(), 2u);
  EXPECT_EQ(app->tools[1]->folder, "A");
  EXPECT_EQ(db.editTool, app->tools[1]);
  // A was closed, and the new tool's row would be hidden inside it, so adding the tool opens the
  // folder.
  EXPECT_TRUE(app->settings.toolFoldersClosed.empty());
  draw();
  EXPECT_TRUE(shown("Name"));
}

TEST_F(ToolDbWindow, MaterialsOpensTheMaterialDatabase) {
  start();
  add("Flat", tkEndMill, 6);
  // A selection left from earlier use must not survive: the button opens the material window on
  // the first entry and with its size not yet fixed.
  app->materialDbWindow.selected = 4;
  openToolDatabase(*app, 0);
  draw();
  clickOn("Materials...");
  EXPECT_TRUE(app->materialDbWindow.window->open);
  EXPECT_FALSE(app->materialDbWindow.window->sized);
  EXPECT_EQ(app->materialDbWindow.selected, 0);
}

}  // namespace
}  // namespace torlen
