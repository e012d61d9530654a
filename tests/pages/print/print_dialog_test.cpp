// The Print dialog in real UI frames on the tests' private X server, clicked as a user would;
// without a CUPS library, so that a submission reports instead of printing.
#include <gtest/gtest.h>

#include <string>

#include "document/document.h"
#include "pages/page_fonts.h"
#include "pages/print/cups_steps.h"
#include "pages/print/print.h"
#include "support/ui_driver.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

// Clicks through the program's own Print dialog in drawn frames and checks what a press of Print
// leaves in the state. The global environment registered here supplies the driver each test uses.
// The fixture builds a state with one printer and a four-page document. frames() then draws the
// dialog while a script plays, and footerButton() works out where to click from the window's last
// layout, so some frames must run before it is asked.
const auto* const kPrintUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

struct PrintDialogTest : testing::Test {
  void SetUp() override {
    // With no names to try CUPS cannot be found; TearDown puts the names back, since they outlive
    // the test.
    setCupsLibraryNames({});
    app = newAppState(nullptr);
    app->doc = newDocument();
    test::UiDriver::get().setUp(800, 600);
    app->ui = test::UiDriver::get().contextRef();
    PrintState& print = app->print;
    print.printers = {CupsPrinter{"office", "Office laser", "Hall", true, "office", {}}};
    print.kind = pkSheets;
    print.pageCount = 4;
    print.doc = newPageDoc(test::pageFace("DejaVuSans"));
    for (int i = 0; i < 4; ++i) addPage(*print.doc, 210, 297);
    print.printDialog->open = true;
  }
  void TearDown() override {
    app.reset();
    setCupsLibraryNames({"libcups.so.2", "libcups.so", "libcups.so.3"});
  }
  void frames(const test::UiScript& script, int count = 0) {
    test::UiDriver::get().run(
        script, [&](UiContext&, int) { printDialog(*app); }, count);
  }
  // The centre of a footer button, counted from the right (0 Cancel, 1 Print).
  Vec2 footerButton(int fromRight) {
    const UiContext& ui = *app->ui;
    const UiWindow& w = *app->print.printDialog;
    const double top = w.y + w.height - insetPx(ui) - w.footerHeight + gapPx(ui);
    const double right = w.x + w.width - insetPx(ui);
    // A button is 90 wide, so its centre lies 45 inside the right edge; Print, at 1, sits another
    // 90 plus one gap to the left.
    return {right - 45 - fromRight * (90 + gapPx(ui)), top + rowPx(ui) / 2};
  }
  AppStateRef app;
};

TEST_F(PrintDialogTest, PrintSendsTheChoicesAndCancelCloses) {
  app->print.copies = 3;
  // Two idle frames lay the window out; until then its width and place are not there to aim by.
  frames(test::UiScript{}, 2);
  ASSERT_GT(app->print.printDialog->width, 0);
  const Vec2 print = footerButton(1);
  frames(test::UiScript{}.moveTo(print.x, print.y).next().click(print.x, print.y).next(2));
  EXPECT_FALSE(app->print.printDialog->open);
  EXPECT_EQ(app->print.jobPrinter, "office");
  EXPECT_EQ(app->print.jobOptions,
            (std::vector<std::pair<std::string, std::string>>{
                {"copies", "3"}, {"sides", "one-sided"}, {"media", "A4"}, {"collate", "true"}}));
  EXPECT_EQ(app->statusMessage, "Printing failed: No printing system (CUPS) found");

  app->print.printDialog->open = true;
  frames(test::UiScript{}, 2);
  const Vec2 cancel = footerButton(0);
  frames(test::UiScript{}.moveTo(cancel.x, cancel.y).next().click(cancel.x, cancel.y).next(2));
  EXPECT_FALSE(app->print.printDialog->open);
}

TEST_F(PrintDialogTest, PagesThatAreNotValidKeepPrintDisabled) {
  app->print.pagesMode = 1;
  app->print.pageRanges = "5";  // of 4 pages
  frames(test::UiScript{}, 2);
  const Vec2 print = footerButton(1);
  frames(test::UiScript{}.moveTo(print.x, print.y).next().click(print.x, print.y).next(2));
  EXPECT_TRUE(app->print.printDialog->open);
  // The click reached a disabled button: no options were built and no message came.
  EXPECT_TRUE(app->print.jobOptions.empty());
  EXPECT_EQ(app->statusMessage, "");
}

}  // namespace
}  // namespace torlen
