/*
 * Checks what survives when the graphics fail. handleGraphicsLost lowers the stock resolution,
 * saves the settings, autosaves a changed document and leaves a report in the settings folder;
 * readGraphicsLostReport then turns that report into the simulation notice and deletes it. The two
 * meet only through that file, so the tests look at the disk as well as at the state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "commands/files/files.h"
#include "commands/files/project_files_fixtures.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

TEST(GraphicsLost, LowersTheResolutionLeavesAReportAndKeepsTheWork) {
  struct Case {
    std::int64_t resolution;
    bool simulating, changed;
    const char* text;
    std::int64_t resolutionAfter;
    const char* report;  // nullptr: no report file
  };
  // The steps down are 4096 to 2048 and 2048 to 1536. At 768 nothing is lowered, and without a
  // stock in the simulation even 2048 stays; neither case leaves a report.
  const Case cases[] = {
      {2048, true, true,
       "The stock was at High (2048), it goes down to Standard (1536) for the next start; the "
       "project is kept for recovery",
       1536,
       "The graphics stopped working with the stock at High (2048), so Torlen closed and the "
       "resolution went down to Standard (1536). Pick High (2048) again to try it."},
      {4096, true, false,
       "The stock was at Very high (4096), it goes down to High (2048) for the next start", 2048,
       "The graphics stopped working with the stock at Very high (4096), so Torlen closed and "
       "the resolution went down to High (2048). Pick Very high (4096) again to try it."},
      {768, true, true, "The project is kept for recovery", 768, nullptr},
      {768, true, false, "", 768, nullptr},
      {2048, false, true, "The project is kept for recovery", 2048, nullptr},
  };
  for (const Case& c : cases) {
    auto job = test::projectFilesJob(false, 1);
    AppState& app = *job->app;
    app.settings.simResolution = c.resolution;
    // An empty stock object is enough, since its mere presence marks a running simulation.
    if (c.simulating) app.simulation.stock = std::make_shared<StockSimObject>();
    app.doc->changed = c.changed;
    EXPECT_EQ(handleGraphicsLost(app), c.text);
    EXPECT_EQ(app.settings.simResolution, c.resolutionAfter) << c.text;
    // Read from the disk, as the next start knows only the file. The fallback 0 is no case's
    // resolution, so a missing key fails.
    const nlohmann::json saved =
        nlohmann::json::parse(readWholeTextFile(fs::path(app.settingsDir) / "settings.json"));
    EXPECT_EQ(saved.value("simResolution", std::int64_t{0}), c.resolutionAfter) << c.text;
    EXPECT_EQ(autosaveExists(app), c.changed) << c.text;
    const fs::path report = fs::path(app.settingsDir) / "graphics-lost.txt";
    if (c.report) {
      ASSERT_TRUE(fs::exists(report)) << c.text;
      EXPECT_EQ(readWholeTextFile(report), c.report);
      readGraphicsLostReport(app);
      EXPECT_EQ(app.simulation.notice, c.report);
      EXPECT_FALSE(fs::exists(report));
    } else {
      EXPECT_FALSE(fs::exists(report)) << c.text;
    }
  }
}

TEST(GraphicsLost, TheReportIsShownTrimmedOnceAndALargeOneIsDropped) {
  struct Case {
    std::string content;
    const char* notice;
  };
  const Case cases[] = {
      {"  The graphics stopped working.\n", "The graphics stopped working."},
      {std::string(70000, 'x'), ""},
  };
  for (const Case& c : cases) {
    auto job = test::projectFilesJob(false, 0);
    AppState& app = *job->app;
    const fs::path report = fs::path(app.settingsDir) / "graphics-lost.txt";
    fs::create_directories(app.settingsDir);
    writeFileAtomic(report, c.content);
    readGraphicsLostReport(app);
    EXPECT_EQ(app.simulation.notice, c.notice);
    // Holds for the oversized report too: it gives no notice but is still removed.
    EXPECT_FALSE(fs::exists(report));
    // Cleared first, so that a second showing would be seen.
    app.simulation.notice.clear();
    readGraphicsLostReport(app);
    EXPECT_EQ(app.simulation.notice, "");
  }
}

}  // namespace
}  // namespace torlen
