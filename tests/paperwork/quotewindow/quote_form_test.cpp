// Real UI frames on a private X server (Mesa's software OpenGL): the Quote window's form pieces
// take clicks and typed keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paperwork/quotepages/quotepages.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "support/x_server.h"
#include "ui/core/context.h"

namespace torlen {
namespace {

// Only this suite opens a window, so it starts its own server.
struct QuoteFormRows : testing::Test {
  // Shared by the tests of the suite. As an inline static it needs no definition outside the
  // class.
  static inline test::XServerEnvironment* server = nullptr;
  static void SetUpTestSuite() {
    // SetUp and TearDown are called by hand here, so the server runs only for as long as this
    // suite does.
    server = new test::XServerEnvironment;
    server->SetUp();
  }
  static void TearDownTestSuite() {
    // The driver's window is closed while the server still runs; the other way round it would lose
    // its display first.
    test::UiDriver::get().close();
    server->TearDown();
    delete server;
  }
  // The driver is one object shared by the tests, so each test calls setUp on it for a window of
  // its own size.
  test::UiDriver& driver = test::UiDriver::get();
};

// Types "Sign" over "Old" in a Title field, ends the edit in three ways, and checks both the
// stored value and how often the row reported a commit.
TEST_F(QuoteFormRows, TextRowCommitsOnEnterOrWhenLeftChangedAndNeverOnEscape) {
  struct Case {
    const char* name;
    KeyCode last;  // keyTab leaves the field
    std::string want;
    int commits;
  };
  const std::vector<Case> cases = {{"Enter", keyEnter, "Sign", 1},
                                   {"leaving it changed", keyTab, "Sign", 1},
                                   {"Escape", keyEscape, "Old", 0}};
  for (const Case& c : cases) {
    // Set up again for each case, so no focus or half-typed text carries over from the one before.
    driver.setUp(420, 80);
    std::string value = "Old", other;
    int commits = 0;
    UiRect field;
    auto ui = [&](UiContext& ctx, int) {
      beginArea(ctx, {10, 10, 400, 60});
      if (quoteFieldRow("Title", value, "Parts as drawn", {&ctx, 100})) ++commits;
      // lastRect is that of the item drawn last, so it is read before the Notes row replaces it.
      field = ctx.lastRect;
      // A second field for Tab to move on to.
      quoteFieldRow("Notes", other, "", {&ctx, 100});
      endArea(ctx);
    };
    // A run without input draws the rows once and fills field; the script below needs that
    // position for its click.
    driver.run(test::UiScript(), ui);
    test::UiScript script;
    // Ctrl+A selects the old text so that typing replaces it; without it "Sign" would be added to
    // "Old". next() moves the script on to another frame.
    script.click(field.x + field.w / 2, field.y + field.h / 2)
        .next()
        .keyPress(keyA, keyModCtrl)
        .type("Sign")
        .next()
        .keyPress(c.last)
        .next();
    // Two frames more than the script, so that the last key has been handled before the value is
    // read.
    driver.run(script, ui, script.frames() + 2);
    EXPECT_EQ(value, c.want) << c.name;
    EXPECT_EQ(commits, c.commits) << c.name;
  }
}

TEST_F(QuoteFormRows, SectionsRememberTheirFoldingByTitleAndWholeRowsRound) {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  driver.setUp(420, 200);
  // quoteSection is given the app and not the context, so app.ui must point at the driver's
  // context before a frame runs.
  app.ui = driver.contextRef();
  std::int64_t parts = 1;
  UiRect customer, rates, partsField;
  auto ui = [&](UiContext& ctx, int) {
    beginArea(ctx, {10, 10, 400, 180});
    quoteSection(app, "Customer");
    customer = ctx.lastRect;
    quoteSection(app, "Rates");
    rates = ctx.lastRect;
    quoteWholeRow("Parts", parts, 1, "", {&ctx, 100});
    // The row's field is looked up by its title, so the typing below lands in the field and not on
    // the title beside it.
    partsField = ctx.fieldRects.at("Parts");
    endArea(ctx);
  };
  driver.run(test::UiScript(), ui);
  // r refers to a rectangle that each frame writes again, so the click goes to where the section
  // was drawn last.
  auto clickOn = [&](const UiRect& r) {
    test::UiScript script;
    script.click(r.x + 40, r.y + r.h / 2).next();
    driver.run(script, ui, script.frames() + 1);
  };
  clickOn(customer);
  clickOn(rates);
  EXPECT_EQ(app.quotes.closedSections, (std::vector<std::string>{"Customer", "Rates"}));
  clickOn(customer);
  // Opening Customer takes out its own title and leaves Rates folded, although Rates was folded
  // later.
  EXPECT_EQ(app.quotes.closedSections, (std::vector<std::string>{"Rates"}));

  test::UiScript typing;
  typing.click(partsField.x + partsField.w / 2, partsField.y + partsField.h / 2)
      .next()
      .keyPress(keyA, keyModCtrl)
      .type("2.6")
      .keyPress(keyEnter)
      .next();
  driver.run(typing, ui, typing.frames() + 2);
  // 2.6 is stored as 3: rounded to the nearest whole number, where cutting off the fraction would
  // give 2.
  EXPECT_EQ(parts, 3);
  app.ui = nullptr;
}

}  // namespace
}  // namespace torlen
