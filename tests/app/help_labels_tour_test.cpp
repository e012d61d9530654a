// Every label the program draws leads to the built-in manual: the tour shows each side-panel form
// and opens the large windows and dialogs on the demo project, collecting the (scope, label)
// pairs that the UI reports. Each pair of a window's scope is listed with its topic in
// tests/fixtures/help/f1_labels.tsv or, with a reason, in tests/fixtures/help/f1_exempt.tsv.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/loop/frame.h"
#include "app/loop/scripted_runs.h"
#include "app/topwindows/topwindows.h"
#include "app_fixture.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/inlaywizard/inlaywizard.h"
#include "dialogs/posteditor/posteditor.h"
#include "dialogs/tooldb/tooldb.h"
#include "help/book/book.h"
#include "help/context/context_steps.h"
#include "help/manualbuild/manualbuild.h"
#include "help/printmanual/printmanual.h"
#include "help/search/search.h"
#include "help/viewer/viewer.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/passes/passes.h"
#include "panels/toolpaths/toolpaths.h"
#include "settingsfile/transfer.h"
#include "paperwork/notes/notes.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// A fixture file's rows: the tab-separated fields of each line that is neither empty nor a
// comment ('#').
std::vector<std::vector<std::string>> readTsv(const std::string& name) {
  const fs::path path = fs::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/help" / name;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

// The label with each run of digits written as one '#': values, counts and progress lines match
// their exempt row whatever the numbers.
std::string withoutNumbers(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const bool digit = label[i] >= '0' && label[i] <= '9';
    if (!digit)
      out += label[i];
    else if (i == 0 || !(label[i - 1] >= '0' && label[i - 1] <= '9'))
      out += '#';
  }
  return out;
}

// The scopes that are windows and forms with help of their own; the menu bar's labels are the
// menu paths' check, and unscoped labels (toolbar, status bar) have none.
bool touredScope(const std::string& scope) { return !scope.empty() && scope != "menu"; }

class HelpLabelsTour : public test::AppTest {
 protected:
  void SetUp() override {
    ::unsetenv("TORLEN_HELP");
    stopManualBuild();
    AppTest::SetUp();
    app->settings.ownWindows = false;
    app->showWelcome = false;
    app->agreement.waived = true;
    waitForManualWork(*app, 60);
    installHelpBook(*app, buildHelpBook(builtinHelpSource()));
    buildDemoProject(*app);
    app->ui->labelHook = [this](std::string_view scope, std::string_view label) {
      pairs.emplace(std::string(scope), helpLabelLine("", label).substr(1));
    };
  }
  void TearDown() override {
    if (app) {
      waitForManualWork(*app, 60);
      closeAllTopWindows(*app);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (manualBusy() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    takeManualResults();
    stopManualBuild();
    stopHelpSearch();
    AppTest::TearDown();
  }

  // The tour reads the labels the frames report, never their pixels: the main window's frames
  // shade none.
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      makeWindowCurrent(window());
      test::discardWindowDrawing(true);
      beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
      runFrame(*app, 1.0 / 60);
      makeWindowCurrent(window());
      test::discardWindowDrawing(false);
      presentWindow(window());
    }
    lastFrameDrawn = false;
  }

  std::set<std::pair<std::string, std::string>> pairs;
};

TEST_F(HelpLabelsTour, EveryLabelOfEveryWindowHasItsTopicOrIsExempt) {
  // A book of the test's own: the one start-up loads may replace the app's while the tour runs.
  const HelpBookRef own = buildHelpBook(builtinHelpSource());
  const HelpBook& book = *own;
  frames(2);

  // Every side-panel form, in the panel that hosts it.
  app->settings.leftPanelOpen = true;
  app->settings.rightPanelOpen = true;
  for (std::int64_t key = 1; key < kFeatureKeyCount; ++key) {
    app->dock.activeFeature = static_cast<FeatureKey>(key);
    showPanel(*app, kDrawingPanelId);
    frames(2);
  }
  app->dock.activeFeature = fkNone;
  for (const std::int64_t panel : {kDrawingPanelId, kModelingPanelId, kLayersPanelId,
                                   kClipartPanelId, kToolpathsPanelId, kMachinePanelId,
                                   kRunPanelId, kConsolePanelId}) {
    showPanel(*app, panel);
    frames(2);
  }

  // Every large window and dialog, one at a time.
  const std::vector<std::pair<const char*, std::function<void()>>> windows = {
      {"Preferences", [&] { openPreferences(*app, false, 0); }},
      {"Job Setup", [&] { openJobSetup(*app, false); }},
      {"Tool Database", [&] { openToolDatabase(*app, 0); }},
      {"Material Database", [&] { openMaterialDatabase(*app); }},
      {"Post Processor Editor", [&] { openPostEditor(*app); }},
      {"Machining Time", [&] { openMachiningTimeWindow(*app); }},
      {"Project Notes", [&] { openNotesWindow(*app); }},
      {"Quote", [&] { openQuoteWindow(*app); }},
      {"Setup and tool sheets", [&] { refreshSetupSheets(*app); }},
      {"Import and Export Settings", [&] { openSettingsTransfer(*app, ""); }},
      {"Machine Setup", [&] { openMachineSetup(*app); }},
      {"Gamepad Setup", [&] { openGamepadSetup(*app); }},
      {"Probe wizard", [&] { openProbeWizard(*app); }},
      {"Print Manual", [&] { openPrintManual(*app); }},
      {"Inlay Wizard", [&] { openInlayWizard(*app); }},
      {"Edit Passes", [&] { openPassEditor(*app, fkProfile); }},
  };
  for (const auto& [name, open] : windows) {
    SCOPED_TRACE(name);
    open();
    frames(1);
    // What the window shows once its work is done, such as the manual's pages laid out.
    waitForManualWork(*app, 60);
    frames(2);
    closeAllTopWindows(*app);
    frames(1);
  }

  std::set<std::string> scopes;
  for (const auto& [scope, label] : pairs)
    if (touredScope(scope)) scopes.insert(scope);

  // Each listed pair finds the topic it names.
  std::set<std::pair<std::string, std::string>> listed, exempt;
  for (const std::vector<std::string>& row : readTsv("f1_labels.tsv")) {
    ASSERT_EQ(row.size(), 3u) << row[0];
    listed.emplace(row[0], row[1]);
    const std::int64_t topic = topicForLabel(&book, row[0], row[1]);
    ASSERT_GE(topic, 0) << row[0] << "\t" << row[1];
    const std::vector<std::string>& ids = book.topics[static_cast<std::size_t>(topic)].ids;
    EXPECT_NE(std::ranges::find(ids, row[2]), ids.end()) << row[0] << "\t" << row[1];
  }
  for (const std::vector<std::string>& row : readTsv("f1_exempt.tsv")) {
    ASSERT_EQ(row.size(), 3u) << row[0];
    EXPECT_FALSE(row[2].empty()) << row[0] << "\t" << row[1] << ": no reason";
    exempt.emplace(row[0], withoutNumbers(row[1]));
  }

  // Each collected pair of those scopes is listed or exempt.
  std::string missing;
  for (const auto& [scope, label] : pairs) {
    if (!touredScope(scope) || listed.contains({scope, label}) ||
        exempt.contains({scope, withoutNumbers(label)}))
      continue;
    const std::int64_t topic = topicForLabel(&book, scope, label);
    missing += scope + "\t" + label + "\t" +
               (topic >= 0 ? book.topics[static_cast<std::size_t>(topic)].ids.front() : "") + "\n";
  }
  EXPECT_EQ(missing, "") << "labels neither listed nor exempt (scope, label, topic found)";
  EXPECT_GE(scopes.size(), 20u);
}

}  // namespace
}  // namespace torlen
