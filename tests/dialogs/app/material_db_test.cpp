// The Material Database on real frames (the UI driver): renames that carry the tools' cutting
// values and the job's material, prices of the job's sheet, delete, the narrow layout and the
// files written however the window closes. Oracles: python3 for the board-foot price, jq for
// the files written.
#include <filesystem>
#include <string>

#include "../common/dialog_fixture.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/material.h"
#include "paperwork/price_lines.h"
#include "state/stores/stores.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

MaterialPtr materialNamed(const char* name, PriceUnit priceBy = puNone, double price = 0) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->priceBy = priceBy;
  m->price = price;
  return m;
}

ToolPtr toolWithRateFor(const char* material) {
  ToolPtr tool = newTool("End Mill 6mm", tkEndMill, 6);
  ToolRate rate;
  rate.material = material;
  rate.feedRate = 1234;
  tool->rates.push_back(rate);
  return tool;
}

class MaterialDbTest : public test::DialogTest {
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
  // Frames of the window with the shell's writes after it.
  const test::UiPicture& materialsFrames(const UiScript& script = UiScript().next()) {
    return frames(script, [&] {
      materialDatabaseWindow(*app);
      if (materialDatabaseClosed(*app)) {
        ++closings;
        saveMaterials(*app);
        saveTools(*app);
      }
    });
  }
  void open() {
    openMaterialDatabase(*app);
    materialsFrames(UiScript().next(2));
  }
  UiRect matField(const std::string& label) { return UiDriver::get().ctx().fieldRects.at(label); }
  UiRect matLabel(const std::string& text) {
    const auto& labels = UiDriver::get().ctx().labelTexts;
    const auto at = labels.find(text);
    return at == labels.end() ? UiRect{} : at->second;
  }
  void clickMatLabel(const std::string& text) {
    const UiRect r = matLabel(text);
    ASSERT_GT(r.w, 0) << text;
    materialsFrames(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  bool labelShown(const std::string& text) {
    UiDriver::get().ctx().labelTexts.clear();
    materialsFrames();
    return matLabel(text).w > 0;
  }
  // The name field, found by the "Name" label's row: the field fills the row right of it.
  void typeName(const std::string& text, bool enter) {
    const UiRect l = matLabel("Name");
    ASSERT_GT(l.w, 0);
    const double x = l.x + 100 + 40, y = l.y + l.h / 2;
    UiScript script;
    script.click(x, y).next().keyPress(keyA, keyModCtrl).type(text).next();
    if (enter) script.keyPress(keyEnter).next();
    materialsFrames(script);
  }
  int closings = 0;
};

// Rename Oak to Red oak: a tool's values for OAK follow (case ignored); the job's material
// follows only an exact name, its sheets too. Half-typed, nothing is renamed.
TEST_F(MaterialDbTest, RenameCarriesTheReferences) {
  start();
  app->materials = {materialNamed("Oak"), materialNamed("Walnut")};
  app->tools = {toolWithRateFor("OAK"), toolWithRateFor("Walnut")};
  app->doc->job.material = "OAK";
  app->doc->sheets = {Sheet{}, Sheet{}};
  app->doc->sheets[0].material = "Oak";
  app->doc->sheets[1].material = "OAK";
  open();
  typeName("Red o", false);
  EXPECT_EQ(app->tools[0]->rates[0].material, "OAK");
  typeName("Red oak", true);
  EXPECT_EQ(app->materials[0]->name, "Red oak");
  EXPECT_EQ(app->tools[0]->rates[0].material, "Red oak");
  EXPECT_EQ(app->tools[1]->rates[0].material, "Walnut");
  EXPECT_EQ(app->doc->job.material, "OAK");
  EXPECT_EQ(app->doc->sheets[0].material, "Red oak");
  EXPECT_EQ(app->doc->sheets[1].material, "OAK");
  EXPECT_TRUE(app->doc->changed);
  EXPECT_TRUE(
      labelShown("1 tool(s) have their own cutting values for this material (set them "
                 "in the Tool Database). The others use their defaults."));
}

// A name that passes through another material's takes none of that material's values, and
// keeps its own for when it moves on.
TEST_F(MaterialDbTest, ARenameThroughAnotherNameTakesNothingOver) {
  start();
  app->materials = {materialNamed("Oak"), materialNamed("Walnut")};
  ToolPtr tool = toolWithRateFor("Oak");
  tool->rates.push_back(tool->rates[0]);
  tool->rates[1].material = "Walnut";
  tool->rates[1].feedRate = 2000;
  app->tools = {tool};
  app->materialDbWindow.selected = 1;
  open();
  typeName("OAK", true);
  ASSERT_EQ(app->materials[1]->name, "OAK");
  typeName("Walnut", true);
  ASSERT_EQ(tool->rates.size(), 2u);
  EXPECT_EQ(tool->rates[0].material, "Oak");
  EXPECT_EQ(tool->rates[0].feedRate, 1234);
  EXPECT_EQ(tool->rates[1].material, "Walnut");
  EXPECT_EQ(tool->rates[1].feedRate, 2000);
}

TEST_F(MaterialDbTest, TheJobsSheetPrice) {
  app->doc->job.width = 600;
  app->doc->job.height = 400;
  app->doc->job.thickness = 18;
  const QuoteRates& rates = app->settings.quoting.rates;
  Material perArea = *materialNamed("Birch ply", puPerM2, 20);
  EXPECT_EQ(materialSheetLine(*app, perArea),
            "This job's sheet (600 x 400 x 18 mm): " + formatMoney(rates, 4.8));
  const test::CommandResult python = test::runCommand(
      "/usr/bin/python3 -c 'from decimal import Decimal, ROUND_HALF_UP; "
      "print(Decimal(repr(5*600*400*18/2359737.216)).quantize(Decimal(\"0.01\"), "
      "ROUND_HALF_UP))'");
  Material boardFeet = *materialNamed("Oak", puPerBoardFoot, 5);
  EXPECT_EQ(materialSheetLine(*app, boardFeet),
            "This job's sheet (600 x 400 x 18 mm): $" +
                python.output.substr(0, python.output.size() - 1));
  app->doc->job.units = unInches;
  app->doc->job.width = 25.4 * 23.62;
  EXPECT_EQ(materialSheetLine(*app, perArea).substr(0, 40),
            "This job's sheet (23.6 x 15.7 x 0.7087 i");
}

TEST_F(MaterialDbTest, NoPriceHidesThePriceRowAndTheSheetLine) {
  start();
  app->materials = {materialNamed("Oak", puPerSheet, 80)};
  open();
  EXPECT_TRUE(UiDriver::get().ctx().fieldRects.count("Price"));
  EXPECT_TRUE(labelShown(materialSheetLine(*app, *app->materials[0])));
  app->materials[0]->priceBy = puNone;
  UiDriver::get().ctx().fieldRects.clear();
  EXPECT_FALSE(labelShown(materialSheetLine(*app, *app->materials[0])));
  EXPECT_FALSE(UiDriver::get().ctx().fieldRects.count("Price"));
}

TEST_F(MaterialDbTest, DeleteKeepsOneAndSelectsTheNewLast) {
  start();
  app->materials = {materialNamed("Oak")};
  open();
  clickMatLabel("Delete");
  ASSERT_EQ(app->materials.size(), 1u);

  app->materials = {materialNamed("Oak"), materialNamed("Pine"), materialNamed("Walnut")};
  app->tools = {toolWithRateFor("walnut"), toolWithRateFor("Oak")};
  app->materialDbWindow.selected = 2;
  materialsFrames();
  clickMatLabel("Delete");
  ASSERT_EQ(app->materials.size(), 2u);
  EXPECT_EQ(app->materialDbWindow.selected, 1);
  EXPECT_TRUE(app->tools[0]->rates.empty());
  EXPECT_EQ(app->tools[1]->rates.size(), 1u);
  clickMatLabel("New");
  ASSERT_EQ(app->materials.size(), 3u);
  EXPECT_EQ(app->materials[2]->name, "New material");
  EXPECT_EQ(app->materialDbWindow.selected, 2);
}

// However the window closes, both files are written once.
TEST_F(MaterialDbTest, ClosingWritesBothFiles) {
  const std::filesystem::path dir = app->settingsDir;
  for (int way = 0; way < 3; ++way) {
    start();
    std::filesystem::remove(dir / "materials.json");
    std::filesystem::remove(dir / "tools.json");
    closings = 0;
    app->materials = {materialNamed("Oak"), materialNamed("Cherry")};
    app->tools = {toolWithRateFor("Oak")};
    open();
    const UiWindow& win = *app->materialDbWindow.window;
    if (way == 0)
      clickMatLabel("Close");
    else if (way == 1)
      materialsFrames(UiScript().click(win.x + win.width - 18, win.y + 16).next());
    else
      app->materialDbWindow.window->open = false;  // as the window manager's close does
    materialsFrames(UiScript().next(2));
    EXPECT_FALSE(win.open) << way;
    EXPECT_EQ(closings, 1) << way;
    EXPECT_EQ(
        test::runCommand("jq -r '.[1].name' '" + (dir / "materials.json").string() + "'").output,
        "Cherry\n")
        << way;
    EXPECT_EQ(
        test::runCommand("jq -r '.[0].rates[0].material' '" + (dir / "tools.json").string() + "'")
            .output,
        "Oak\n")
        << way;
  }
}

// Under 480 px the list stands alone; a pick shows the editor under a "Materials" back button.
TEST_F(MaterialDbTest, NarrowShowsTheListThenTheEditor) {
  start();
  app->materials = {materialNamed("Oak"), materialNamed("Pine")};
  open();
  UiWindow& win = *app->materialDbWindow.window;
  EXPECT_TRUE(labelShown("Name"));
  // The list's rows start at the content's top, where the editor's first row stands.
  const double top = matLabel("Name").y, rowH = boxPx(UiDriver::get().ctx());
  win.width = 420;
  EXPECT_FALSE(labelShown("Name"));
  materialsFrames(UiScript().click(win.x + 80, top + 1.5 * rowH).next());
  EXPECT_EQ(app->materialDbWindow.selected, 1);
  EXPECT_TRUE(app->materialDbWindow.showPane);
  EXPECT_TRUE(labelShown("Name"));
  EXPECT_TRUE(labelShown("Materials"));
  clickMatLabel("Materials");
  EXPECT_FALSE(app->materialDbWindow.showPane);
  EXPECT_FALSE(labelShown("Name"));
}

}  // namespace
}  // namespace torlen
