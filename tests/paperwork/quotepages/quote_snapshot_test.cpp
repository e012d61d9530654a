// Oracle: Python's json module compares each snapshot, written with jobToJson, against the
// expected file in tests/fixtures/quotes/.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "document/document.h"
#include "document/material.h"
#include "document/sheets.h"
#include "paperwork/quotepages/quotepages.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "tools/tool.h"

namespace torlen {
namespace {

ToolPtr makeTool(std::string name, std::int64_t number, double price = 0, double life = 0,
                 ToolKind kind = tkEndMill) {
  ToolPtr tool = newTool(std::move(name), kind, 6);
  tool->toolNumber = number;
  tool->price = price;
  tool->lifeHours = life;
  return tool;
}

MaterialPtr pricedMaterial(std::string name, double price) {
  auto material = std::make_shared<Material>();
  material->name = std::move(name);
  material->price = price;
  material->priceBy = puPerSheet;
  return material;
}

struct QuoteSnapshot : testing::Test {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  test::TempDir dir;
  ToolPtr flat = makeTool("Flat 6", 1, 30, 20);
  ToolPtr vbit = makeTool("V 90", 2, 45.5, 12.5);
  std::int64_t lastId = 0;

  QuoteSnapshot() {
    app.doc = newDocument();
    app.doc->job.material = "Oak";
    app.materials = {pricedMaterial("Oak", 42.5), pricedMaterial("Birch", 12.25)};
    // The library's copies carry the prices; the toolpaths' own tools are unpriced.
    app.tools = {makeTool("V 90", 2, 45.5, 12.5), makeTool("Flat 6", 1, 30, 20)};
    flat->price = flat->lifeHours = vbit->price = vbit->lifeHours = 0;
    addSheet(*app.doc, "Legs");
    addSheet(*app.doc, "Back");
    Sheet back;
    back.material = "Birch";
    back.width = 500;
    back.height = 250;
    back.thickness = 6;
    setSheetStock(*app.doc, 2, back);
  }

  // A toolpath whose moves take exactly these seconds: one dwell at its home.
  Toolpath& addToolpath(std::int64_t sheet, std::int64_t side, ToolPtr tool, double seconds) {
    ToolpathPtr tp = newToolpath("tp", "Profile", std::move(tool));
    tp->id = ++lastId;  // the time estimate keeps its results by id
    tp->seconds = seconds;
    tp->sheet = sheet;
    tp->side = side;
    tp->moves = {{mkRapid, tp->homeX, tp->homeY, tp->homeZ, 0, 0, 0, 0, seconds}};
    app.doc->toolpaths.push_back(tp);
    return *tp;
  }

  void expectSnapshot(const std::string& expected) {
    const std::string path = (dir / "job.json").string();
    const std::string text = jobToJson(buildQuoteJob(app)).dump(1);
    test::writeFile(path, Bytes(text.begin(), text.end()));
    const std::string fixture =
        std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/fixtures/quotes/" + expected;
    const test::CommandResult same = test::runCommand(
        "python3 -c 'import json, sys; a, b = (json.load(open(p)) for p in sys.argv[1:]); "
        "sys.exit(0 if a == b else 1)' " +
        test::shellQuote(path) + " " + test::shellQuote(fixture));
    EXPECT_EQ(same.exitCode, 0) << expected << " differs from\n" << text;
  }
};

TEST_F(QuoteSnapshot, SheetsSidesAndToolsAsTheDocumentHasThem) {
  struct Case {
    const char* expected;
    std::function<void()> build;
  };
  const std::vector<Case> cases = {
      // Work only on the second of three sheets; A, A, B, A on one side are three changes.
      {"only_second_sheet.json",
       [&] {
         addToolpath(1, 0, flat, 60);
         addToolpath(1, 0, flat, 30.5);
         addToolpath(1, 0, vbit, 90);
         addToolpath(1, 0, flat, 12.25);
       }},
      // Nothing usable: disabled, without moves, without a tool. The active sheet is priced.
      {"no_usable_toolpath.json",
       [&] {
         addToolpath(0, 0, flat, 60).enabled = false;
         addToolpath(0, 0, flat, 60).moves.clear();
         addToolpath(0, 0, nullptr, 60);
         activateSheet(*app.doc, 2);
       }},
      // Single-sided: back-side toolpaths count on the top side.
      {"single_sided_back.json",
       [&] {
         addToolpath(0, 1, flat, 100);
         addToolpath(0, 0, flat, 20);
       }},
      // Double-sided with work on both sides; the same number with another name is its own
      // tool, and a tool missing from the library keeps its own price and life.
      {"double_sided_tools.json",
       [&] {
         app.doc->job.doubleSided = true;
         addToolpath(2, 0, flat, 100);
         addToolpath(2, 1, flat, 50);
         addToolpath(2, 1, makeTool("Flat 6 long", 1, 12.5, 3), 25);
         addToolpath(2, 1, makeTool("Laser", 5, 0, 0, tkLaser), 10);
       }},
  };
  for (const Case& c : cases) {
    app.doc->toolpaths.clear();
    app.doc->job.doubleSided = false;
    activateSheet(*app.doc, 0);
    c.build();
    expectSnapshot(c.expected);
  }
}

TEST_F(QuoteSnapshot, RefreshingKeepsTypedCostsWithTheirSheetAndSentQuotesAsTheyAre) {
  addToolpath(0, 0, flat, 60);
  addToolpath(2, 0, flat, 60);
  Quote quote = newQuote(defaultQuoteRates(), "Q-0001", "2024-03-05");
  EXPECT_TRUE(refreshQuoteJob(app, quote, false));
  ASSERT_EQ(quote.job.sheets.size(), 2u);
  quote.job.sheets[1].hasCost = true;
  quote.job.sheets[1].cost = 7.5;
  EXPECT_FALSE(refreshQuoteJob(app, quote, false));
  EXPECT_TRUE(quote.job.sheets[1].hasCost);

  // Sheet 2 moves to the second place of three; its typed cost goes with it.
  addToolpath(1, 0, vbit, 5);
  EXPECT_TRUE(refreshQuoteJob(app, quote, false));
  ASSERT_EQ(quote.job.sheets.size(), 3u);
  EXPECT_EQ(quote.job.sheets[2].index, 2);
  EXPECT_TRUE(quote.job.sheets[2].hasCost);
  EXPECT_EQ(quote.job.sheets[2].cost, 7.5);
  EXPECT_FALSE(quote.job.sheets[1].hasCost);

  // A sent quote, or an invoice, keeps its snapshot unless forced.
  addToolpath(1, 0, vbit, 5);
  for (bool invoice : {false, true}) {
    Quote held = quote;
    held.status = invoice ? qsDraft : qsSent;
    held.invoiced = invoice;
    EXPECT_FALSE(refreshQuoteJob(app, held, false));
    EXPECT_EQ(held.job, quote.job);
    EXPECT_TRUE(refreshQuoteJob(app, held, true));
    EXPECT_EQ(held.job.sheets[1].seconds[0], 10);
  }
  EXPECT_TRUE(sameQuoteJob(buildQuoteJob(app), buildQuoteJob(app)));
}

TEST_F(QuoteSnapshot, TheLibraryToolIsTheFirstSameTool) {
  app.tools.push_back(makeTool("Flat 6", 1, 99, 1));
  EXPECT_EQ(libraryToolFor(app, *flat), app.tools[1]);
  EXPECT_EQ(libraryToolFor(app, *makeTool("Flat 6", 1, 0, 0, tkBallNose)), nullptr);
  EXPECT_EQ(libraryToolFor(app, *makeTool("Flat 8", 1)), nullptr);
}

}  // namespace
}  // namespace torlen
