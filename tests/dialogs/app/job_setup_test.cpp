// Job Setup on real frames in a window (the UI driver): typed sizes, the working copy, the
// layout and the turn-over picture read back from the window's pixels.
#include <cmath>
#include <string>

#include "../common/dialog_fixture.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "document/material.h"
#include "document/sheets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// Drives the real window with clicks and keys and reads the working copy behind it. The dialog
// edits app->jobSetup.edit, and the document's job should change only on OK.
class JobSetupTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    app->doc = newDocument();
    app->doc->job = defaultJobSetup();
    app->doc->changed = false;
  }
  UiContext& start(int width = 1000, int height = 720) {
    UiContext& ctx = useWindow(width, height);
    ctx.collectLabels = true;
    return ctx;
  }
  // The dialog is called before the "or", so it is drawn in each frame even once accepted is true.
  // Acceptance lasts a single frame, and the flag holds it for the test.
  const test::UiPicture& dialog(const UiScript& script, int count = 0) {
    return frames(
        script, [&] { accepted = jobSetupDialog(*app) || accepted; }, count);
  }
  // Throws if the field was not drawn, where labelled gives an empty rectangle. A frame with the
  // dialog open must come first.
  UiRect field(const std::string& label) { return UiDriver::get().ctx().fieldRects.at(label); }
  UiRect labelled(const std::string& text) {
    const auto& labels = UiDriver::get().ctx().labelTexts;
    const auto at = labels.find(text);
    return at == labels.end() ? UiRect{} : at->second;
  }
  // What the field shows once it has the focus (the text stays as it was).
  std::string shown(const std::string& label) {
    const UiRect r = field(label);
    dialog(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
    // The click moved the focus to the field, so the focused field's text buffer is the one
    // wanted.
    UiContext& ctx = UiDriver::get().ctx();
    return textFieldState(ctx, ctx.focusId)->buffer;
  }
  // The click needs a frame of its own to move the focus before the keys arrive. Ctrl+A then
  // selects the old text so that typing replaces it, and Enter commits the value.
  void typeInto(const std::string& label, const std::string& text) {
    const UiRect r = field(label);
    dialog(UiScript()
               .click(r.x + r.w / 2, r.y + r.h / 2)
               .next()
               .keyPress(keyA, keyModCtrl)
               .type(text)
               .next()
               .keyPress(keyEnter)
               .next());
  }
  void clickLabel(const std::string& text) {
    const UiRect r = labelled(text);
    ASSERT_GT(r.w, 0) << text;
    dialog(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  const JobSetup& edit() { return app->jobSetup.edit; }
  bool accepted = false;
};

TEST_F(JobSetupTest, ANewJobStartsInThePreferencesUnits) {
  struct Case {
    bool inches;
    const char *width, *height, *thickness;
  };
  for (const Case& c : {Case{false, "300", "200", "18"}, Case{true, "12", "8", "0.75"}}) {
    start();
    // Has to be set before opening, which takes the units from it. The inch sizes are round
    // numbers of their own and no conversion: 300 mm would be 11.811, not 12.
    app->settings.inches = c.inches;
    openJobSetup(*app, true);
    dialog(UiScript().next());
    EXPECT_TRUE(app->jobSetup.isNew);
    EXPECT_EQ(edit().units, c.inches ? unInches : unMm);
    EXPECT_EQ(shown("Width (X)"), c.width);
    EXPECT_EQ(shown("Height (Y)"), c.height);
    EXPECT_EQ(shown("Thickness (Z)"), c.thickness);
  }
}

TEST_F(JobSetupTest, UnitsChangeOnlyHowTheSameSizesAreShown) {
  start();
  openJobSetup(*app, false);
  dialog(UiScript().next());
  app->jobSetup.edit.units = unInches;  // what the Units list writes
  dialog(UiScript().next());
  // 300 / 25.4 = 11.811 to three places. Converting that text back would give 299.9994, so the
  // exact 300 after OK shows that looking at a field does not rewrite its value.
  EXPECT_EQ(shown("Width (X)"), "11.811");
  clickLabel("OK");
  EXPECT_TRUE(accepted);
  EXPECT_FALSE(app->jobSetup.window->open);
  EXPECT_EQ(edit().width, 300);
  EXPECT_EQ(edit().units, unInches);
}

// Typed values are held to the rows' ranges in the shown units.
TEST_F(JobSetupTest, TypedSizesAreClampedInTheShownUnits) {
  struct Case {
    Units units;
    const char* row;
    const char* typed;
    // A pointer to the member, so one loop can check a different size in each case.
    double JobSetup::*field;
    double stored;
  };
  // The inch rows start at 1 in, so 0.5 is stored as 25.4 mm. "10mm" is read with its own unit,
  // comes to about 0.39 in and is raised to the same 25.4. 20000 mm is cut to 10000, and 250 is in
  // range and stays.
  const Case cases[] = {
      {unInches, "Width (X)", "0.5", &JobSetup::width, 25.4},
      {unMm, "Thickness (Z)", "20000", &JobSetup::thickness, 10000},
      {unInches, "Height (Y)", "10mm", &JobSetup::height, 25.4},
      {unMm, "Height (Y)", "250", &JobSetup::height, 250},
  };
  for (const Case& c : cases) {
    start();
    // An open window keeps its edits when opened again; closing it first makes the next opening
    // copy the document's job with the new units.
    app->jobSetup.window->open = false;
    app->doc->job.units = c.units;
    openJobSetup(*app, false);
    dialog(UiScript().next());
    typeInto(c.row, c.typed);
    EXPECT_NEAR(edit().*c.field, c.stored, 1e-9) << c.row << " " << c.typed;
  }
}

TEST_F(JobSetupTest, ChoicesWriteTheirFields) {
  start();
  openJobSetup(*app, false);
  dialog(UiScript().next());
  clickLabel("Machine Bed");
  clickLabel("Center");
  clickLabel("Double sided");
  EXPECT_EQ(edit().zZero, zzMachineBed);
  EXPECT_EQ(edit().origin, soCenter);
  EXPECT_TRUE(edit().doubleSided);
  // Another frame with the new choice drawn, so the turn-over buttons can be found by their text.
  dialog(UiScript().next());
  clickLabel("Horizontal");
  EXPECT_TRUE(edit().flipHorizontal);
  clickLabel("Top Right");
  EXPECT_EQ(edit().origin, soTopRight);
  clickLabel("Single sided");
  EXPECT_FALSE(edit().doubleSided);
}

// The lists on screen: each pick writes its field, a material picked after a hand-set
// appearance lets the appearance follow the material again.
TEST_F(JobSetupTest, ListsWriteTheirFields) {
  auto material = [](const char* name, std::uint8_t skin) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->skin = skin;
    return m;
  };
  app->materials = {material("Oak", 3), material("Walnut", 6)};
  // Starts at the lowest value, so that picking row 2 is a real change.
  app->doc->job.resolution = rsLow;
  UiContext& ctx = start(1000, 900);
  openJobSetup(*app, false);
  dialog(UiScript().next(3));
  // Row i of a list opened under its field (there is room below each of these).
  const auto pick = [&](const std::string& list, int i) {
    const UiRect f = field(list);
    // The rows begin 6 px below the field and each is boxPx high, so (i + 0.5) aims at the middle
    // of row i. The first click opens the list and the second, a frame later, picks.
    const double y = f.y + f.h + 2 + 4 + (i + 0.5) * boxPx(ctx);
    dialog(UiScript().click(f.x + f.w / 2, f.y + f.h / 2).next().click(f.x + 30, y).next());
  };
  pick("Model resolution", 2);
  EXPECT_EQ(edit().resolution, rsHigh);
  pick("Appearance", 5);
  EXPECT_EQ(edit().skin, skinName(5));
  // Row 0 stands for no material, so row 2 is the second one, Walnut. Its own skin, 6, shows again
  // because picking it cleared the appearance chosen above.
  pick("Material", 2);
  EXPECT_EQ(edit().material, "Walnut");
  EXPECT_EQ(edit().skin, "");
  EXPECT_EQ(jobAppearancePosition(*app, edit()), 6);
  pick("Units", 1);
  EXPECT_EQ(edit().units, unInches);
  EXPECT_EQ(shown("Width (X)"), "11.811");
}

TEST(JobSetupResolution, ListPositionsAndStoredValues) {
  const std::vector<std::string> texts = resolutionChoices();
  ASSERT_EQ(texts.size(), 4u);
  struct Case {
    Resolution stored;
    std::int64_t position;
    const char* text;
  };
  for (const Case& c : {Case{rsLow, 0, "Low (600)"}, Case{rsStandard, 1, "Standard (1000)"},
                        Case{rsHigh, 2, "High (1600)"}, Case{rsVeryHigh, 3, "Very high (2400)"}}) {
    // Checked in both directions, so a position written by the list reads back as the same stored
    // value.
    EXPECT_EQ(resolutionPosition(c.stored), c.position);
    EXPECT_EQ(resolutionAtPosition(c.position), c.stored);
    EXPECT_EQ(texts[static_cast<std::size_t>(c.position)], c.text);
  }
}

TEST_F(JobSetupTest, MaterialAndAppearance) {
  auto material = [](const char* name, std::uint8_t skin) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->skin = skin;
    return m;
  };
  // Positions count from 1, with 0 for no material. The setup stores a name only, so the two Oaks
  // can be told apart just by which one the lookup takes: the third, with skin 7.
  app->materials = {material("Oak", 3), material("Pine", 0), material("Oak", 7)};
  JobSetup setup = defaultJobSetup();
  EXPECT_EQ(jobMaterialPosition(*app, setup), 0);
  EXPECT_EQ(jobAppearancePosition(*app, setup), 0);
  // Of two of one name, the later.
  setup.material = "Oak";
  EXPECT_EQ(jobMaterialPosition(*app, setup), 3);
  EXPECT_EQ(jobAppearancePosition(*app, setup), 7);
  // Names are matched by exact case, and an unknown one falls back to position 0.
  setup.material = "oak";
  EXPECT_EQ(jobMaterialPosition(*app, setup), 0);
  // A hand-set appearance wins until a material is chosen again.
  setup.material = "Oak";
  setup.skin = std::string(skinName(5));
  EXPECT_EQ(jobAppearancePosition(*app, setup), 5);
  chooseJobMaterial(*app, setup, 2);
  EXPECT_EQ(setup.material, "Pine");
  EXPECT_EQ(setup.skin, "");
  EXPECT_EQ(jobAppearancePosition(*app, setup), 0);
  chooseJobMaterial(*app, setup, 0);
  EXPECT_EQ(setup.material, "");
  // An appearance that matches no known name reads as position 0 instead of failing.
  setup.skin = "No such skin";
  EXPECT_EQ(jobAppearancePosition(*app, setup), 0);
}

TEST_F(JobSetupTest, TwoColumnsFromSevenHundredPixels) {
  struct Case {
    int screenWidth;
    bool twoColumns;
  };
  for (const Case& c : {Case{1000, true}, Case{700, false}}) {
    start(c.screenWidth, 720);
    openJobSetup(*app, false);
    dialog(UiScript().next(2));
    // Side by side, the material sits right of the resolution and higher up. In one column both
    // share the left edge and the material comes below.
    const UiRect resolution = field("Model resolution"), material = field("Material");
    if (c.twoColumns) {
      EXPECT_GT(material.x, resolution.x + resolution.w) << c.screenWidth;
      EXPECT_LT(material.y, resolution.y);
    } else {
      EXPECT_EQ(material.x, resolution.x) << c.screenWidth;
      EXPECT_GT(material.y, resolution.y);
    }
  }
}

TEST_F(JobSetupTest, CancelEscapeAndTheCloseButtonChangeNothing) {
  for (int way = 0; way < 3; ++way) {
    start();
    const JobSetup before = app->doc->job;
    openJobSetup(*app, false);
    dialog(UiScript().next());
    // Several kinds of edit are made so that each could leak: a typed size, a button, and units
    // and name written straight into the working copy.
    typeInto("Width (X)", "500");
    clickLabel("Double sided");
    app->jobSetup.edit.units = unInches;
    app->jobSetup.edit.name = "Changed";
    dialog(UiScript().next());
    const UiWindow& win = *app->jobSetup.window;
    if (way == 0)
      clickLabel("Cancel");
    else if (way == 1)
      dialog(UiScript().keyPress(keyEscape).next());
    else
      dialog(UiScript().click(win.x + win.width - 18, win.y + 16).next());
    EXPECT_FALSE(win.open) << way;
    EXPECT_FALSE(accepted) << way;
    EXPECT_EQ(app->doc->job, before) << way;
    EXPECT_FALSE(app->doc->changed);
    // The unit preference must stay untouched as well, although the working copy was switched to
    // inches.
    EXPECT_FALSE(app->settings.inches);
  }
}

TEST_F(JobSetupTest, OpeningAgainKeepsTheEditsAndANewJobStartsAfresh) {
  start();
  openJobSetup(*app, false);
  dialog(UiScript().next());
  typeInto("Width (X)", "500");
  // The window is still open, so this call must not copy the job again over the typed 500.
  openJobSetup(*app, false);
  dialog(UiScript().next());
  EXPECT_EQ(edit().width, 500);
  EXPECT_EQ(UiDriver::get().ctx().labelTexts.count("New Job - Job Setup"), 0u);
  // Asking for a new job starts over even while the window is open, which brings back the 300 mm
  // width.
  openJobSetup(*app, true);
  EXPECT_EQ(edit().width, 300);
  EXPECT_TRUE(app->jobSetup.isNew);
  // F4 during a new job's setup keeps it a new job with its edits.
  dialog(UiScript().next(3));
  typeInto("Height (Y)", "120");
  openJobSetup(*app, false);
  EXPECT_TRUE(app->jobSetup.isNew);
  EXPECT_EQ(edit().height, 120);
  // Closed, the next opening starts from the job again.
  app->jobSetup.window->open = false;
  // A leftover in the working copy while the window is closed; the next opening must overwrite it.
  app->jobSetup.edit.width = 42;
  openJobSetup(*app, false);
  EXPECT_EQ(edit(), baseJobSetup(*app->doc));
}

class TurnOverPictureTest : public JobSetupTest {
 protected:
  const test::UiPicture& draw(const JobSetup& setup) {
    return frames(UiScript().next(), [&] { turnOverPicture(*app, kRect, setup); });
  }
  // Ends at x = 480 and y = 190, well inside the 600 x 300 window, so the whole picture can be
  // read back.
  static constexpr UiRect kRect{20, 20, 460, 170};
};

TEST_F(TurnOverPictureTest, BoardsLetterAndAxisFollowTheFlip) {
  UiContext& ctx = start(600, 300);
  const Color before{0.86f, 0.74f, 0.55f, 1}, after{0.70f, 0.55f, 0.36f, 1};
  const Color letter{0.36f, 0.25f, 0.13f, 1};
  // After the turn the letter is on the far side and shows through the board faintly: 35 % letter
  // colour over the board's.
  const Color seenThrough = mixColor(after, letter, 0.35);
  for (bool horizontal : {true, false}) {
    JobSetup setup = defaultJobSetup();
    setup.doubleSided = true;
    setup.flipHorizontal = horizontal;
    const test::UiPicture& pic = draw(setup);
    // Takes the same rectangle, scale and text size as the drawing, so the sample points below
    // fall where the picture put its boards.
    const TurnOverLayout layout = turnOverLayout(kRect, setup, 1, smallTextPx(ctx));
    const UiRect& l = layout.before;
    const UiRect& r = layout.after;
    ASSERT_GT(l.w, 0);
    EXPECT_DOUBLE_EQ(layout.aspect, 1.5);
    // The left board's fill away from the letter and the axis.
    EXPECT_TRUE(pic.near(l.x + 0.85 * l.w, l.y + 0.2 * l.h, before, 3))
        << test::describe(pic.at(l.x + 0.85 * l.w, l.y + 0.2 * l.h));
    // The letter's top bar, right of its stem.
    const double big = 0.52 * std::min(l.w, l.h);
    // For a 150 x 100 board the letter is 52 high and the point is x = 30 + 28.6 = 58.6, y = 24 +
    // 4.94 = 28.94. A horizontal flip moves it to x = 91.4 at the same height, the other flip to y
    // = 71.06 at the same x.
    const double barX = 0.2 * l.w + 0.55 * big, barY = (l.h - big) / 2 + 0.095 * big;
    EXPECT_TRUE(pic.near(l.x + barX, l.y + barY, letter, 3));
    // On the right board the bar lies where the turn puts it, and the board's colour where it
    // stood before.
    const double mx = horizontal ? r.w - barX : barX, my = horizontal ? barY : r.h - barY;
    EXPECT_TRUE(pic.near(r.x + mx, r.y + my, seenThrough, 3))
        << horizontal << " " << test::describe(pic.at(r.x + mx, r.y + my));
    EXPECT_TRUE(pic.near(r.x + barX, r.y + barY, after, 3)) << horizontal;
    // The dashed axis reaches past the board on the side it crosses, and only there.
    const UiRect top{l.x + l.w / 2 - 2, l.y - 5, 5, 4}, side{l.x - 5, l.y + l.h / 2 - 2, 4, 5};
    // The line is 1.5 px wide, so its pixels are partly blended with the panel behind it.
    const auto orangeIn = [&](const UiRect& region) {
      for (double y = region.y; y < region.y + region.h; ++y)
        for (double x = region.x; x < region.x + region.w; ++x) {
          const test::Rgba p = pic.at(x, y);
          // Needs red well above both blue and green. The lighter board has about 79 and 31
          // between them and the darker one 87 and 38, so neither passes for the axis.
          if (p.r - p.b > 110 && p.r - p.g > 60) return true;
        }
      return false;
    };
    // A horizontal flip turns about an upright axis, which sticks out above the board; the other
    // flip turns about a level one, which sticks out at the side.
    EXPECT_EQ(orangeIn(top), horizontal);
    EXPECT_EQ(orangeIn(side), !horizontal);
  }
}

TEST(TurnOverLayoutTest, AspectIsClamped) {
  struct Case {
    double width, height, aspect;
  };
  // Width over height, held between 0.6 and 2.4: 3000 / 300 = 10 becomes 2.4, 100 / 1000 = 0.1
  // becomes 0.6, and 300 / 200 = 1.5 stays. A zero height or a NaN in either size gives 2.4.
  const Case cases[] = {{3000, 300, 2.4}, {300, 0, 2.4},   {300, std::nan(""), 2.4},
                        {100, 1000, 0.6}, {300, 200, 1.5}, {std::nan(""), 10, 2.4}};
  for (const Case& c : cases) {
    JobSetup setup;
    setup.width = c.width;
    setup.height = c.height;
    const TurnOverLayout layout = turnOverLayout(UiRect{0, 0, 460, 170}, setup, 1, 12);
    EXPECT_DOUBLE_EQ(layout.aspect, c.aspect) << c.width << " x " << c.height;
    // The drawn board must have the limited proportions too, not just the reported number.
    EXPECT_NEAR(layout.before.w / layout.before.h, c.aspect, 1e-9);
    EXPECT_EQ(layout.before.y, layout.after.y);
    // 20 and 30 px of the height are kept free, so a board is at most 120 high; the small term
    // allows for rounding.
    EXPECT_LE(layout.before.h, 170 - 20 - 30 + 1e-9);
  }
}

}  // namespace
}  // namespace torlen
