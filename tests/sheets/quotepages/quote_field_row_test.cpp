// Real UI frames on a private X server (Mesa's software OpenGL): the form row takes typed keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheets/quotepages/quotepages.h"
#include "support/ui_driver.h"
#include "support/x_server.h"
#include "ui/core/context.h"

namespace torlen {
namespace {

TEST(QuoteFieldRow, CommitsOnEnterOrWhenLeftChangedAndNeverOnEscape) {
  test::XServerEnvironment server;  // only this suite opens a window
  server.SetUp();
  test::UiDriver& driver = test::UiDriver::get();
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
    driver.setUp(420, 80);
    std::string value = "Old", other;
    int commits = 0;
    UiRect field;
    auto ui = [&](UiContext& ctx, int) {
      beginArea(ctx, {10, 10, 400, 60});
      if (quoteFieldRow("Title", value, "Parts as drawn", {&ctx, 100})) ++commits;
      // Read before the next row is drawn, because lastRect then belongs to that row.
      field = ctx.fieldRects.count("Title") ? ctx.fieldRects.find("Title")->second : ctx.lastRect;
      // A second field gives Tab somewhere to move the focus.
      quoteFieldRow("Notes", other, "", {&ctx, 100});
      endArea(ctx);
    };
    // This first run has no input. It draws the row so that its place is known when the click is
    // put together.
    driver.run(test::UiScript(), ui);
    test::UiScript script;
    // Ctrl+A selects "Old", so the typed text replaces it and does not add to it.
    script.click(field.x + field.w / 2, field.y + field.h / 2)
        .next()
        .keyPress(keyA, keyModCtrl)
        .type("Sign")
        .next()
        .keyPress(c.last)
        .next();
    // Two more frames follow the last key. The row is drawn in each frame, so a count of 1 also
    // shows that a commit is reported once and not repeated.
    driver.run(script, ui, script.frames() + 2);
    EXPECT_EQ(value, c.want) << c.name;
    EXPECT_EQ(commits, c.commits) << c.name;
  }
  driver.close();
  server.TearDown();
}

}  // namespace
}  // namespace torlen
