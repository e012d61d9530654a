// Oracles: GNU units converts the seeded lengths and rates, Python's '%.*f' rounds them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "support/test_support.h"

namespace torlen {
namespace {

std::vector<std::string> unitsLinesOf(const std::string& stdinText) {
  const std::filesystem::path in =
      std::filesystem::temp_directory_path() / ("torlen_units_" + std::to_string(::getpid()));
  std::ofstream(in) << stdinText;
  const std::string out = test::runOrFail("units -d 15 -t < '" + in.string() + "'");
  std::filesystem::remove(in);
  std::vector<std::string> lines;
  std::istringstream read(out);
  for (std::string line; std::getline(read, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(DisplayUnits, TextsOfThePartsCases) {
  EXPECT_EQ(formatLengthAs(1, true, 2), "0.0394 in");
  EXPECT_EQ(formatLengthAs(25.4, true, 2), "1 in");
  EXPECT_EQ(formatLengthAs(10, false, 2), "10 mm");
  EXPECT_EQ(formatLengthAs(-0.0001, false, 2), "0 mm");
  EXPECT_EQ(formatLengthAs(0, true, 0), "0 in");
  EXPECT_EQ(formatLengthAs(12.7, true, 1), "0.5 in");
  AppStateRef app = newAppState(nullptr);
  const struct {
    FeedUnits units;
    const char* text;
  } rates[] = {{fuMmPerMin, "1500 mm/min"},
               {fuMmPerSec, "25 mm/sec"},
               {fuInchPerMin, "59.1 inch/min"},
               {fuInchPerSec, "0.98 inch/sec"}};
  for (const auto& r : rates) {
    app->settings.speedUnits = r.units;
    EXPECT_EQ(formatFeedRate(*app, 1500), r.text);
  }
  app->settings.inches = true;
  EXPECT_EQ(unitsLabel(*app), "in");
  EXPECT_DOUBLE_EQ(fromDisplayLength(*app, toDisplayLength(*app, 123.456)), 123.456);
}

// Seeded lengths and rates: conversions against GNU units, rounding against Python.
TEST(DisplayUnits, SeededValuesAgreeWithUnitsAndPython) {
  std::mt19937_64 rng(75);
  std::uniform_real_distribution<double> dist(-2000, 2000);
  constexpr int kCount = 2500;  // times four unit pairs: 10,000 conversions
  std::vector<double> values(kCount);
  std::string query;
  std::ostringstream py;
  py << "import sys\nfor line in sys.stdin:\n  v, d = line.split()\n"
        "  t = '%.*f' % (int(d), float(v))\n"
        "  t = t.rstrip('0').rstrip('.') if '.' in t else t\n"
        "  print('0' if t in ('-0', '') else t)\n";
  const char* pairs[][2] = {
      {"mm", "inch"}, {"mm/min", "mm/sec"}, {"mm/min", "inch/min"}, {"mm/min", "inch/sec"}};
  for (double& v : values) v = std::round(dist(rng) * 1e6) / 1e6;
  for (const auto& p : pairs)
    for (double v : values) {
      char line[96];
      std::snprintf(line, sizeof line, "%.6f %s\n%s\n", v, p[0], p[1]);
      query += line;
    }
  const std::vector<std::string> converted = unitsLinesOf(query);
  ASSERT_EQ(converted.size(), values.size() * 4);

  AppStateRef app = newAppState(nullptr);
  std::string rounding;
  std::vector<std::string> ours;
  const FeedUnits feeds[] = {fuMmPerSec, fuInchPerMin, fuInchPerSec};
  const int feedDecimals[] = {1, 1, 2};
  for (int i = 0; i < kCount; ++i) {
    const double v = values[i];
    const double oracle[4] = {std::stod(converted[i]), std::stod(converted[kCount + i]),
                              std::stod(converted[2 * kCount + i]),
                              std::stod(converted[3 * kCount + i])};
    app->settings.inches = true;
    EXPECT_NEAR(toDisplayLength(*app, v), oracle[0], 1e-9 * (1 + std::fabs(oracle[0])));
    for (int f = 0; f < 3; ++f) {
      app->settings.speedUnits = feeds[f];
      EXPECT_NEAR(rateInFeedUnits(*app, v), oracle[f + 1], 1e-9 * (1 + std::fabs(oracle[f + 1])));
    }
    const int decimals = i % 4;
    char line[96];
    std::snprintf(line, sizeof line, "%.17g %d\n%.17g %d\n%.17g %d\n", v, decimals, v / 25.4,
                  std::max(decimals, 4), rateInFeedUnits(*app, v), feedDecimals[2]);
    rounding += line;
    ours.push_back(formatLengthAs(v, false, decimals));
    ours.push_back(formatLengthAs(v, true, decimals));
    ours.push_back(formatFeedRate(*app, v));
  }
  const std::filesystem::path in =
      std::filesystem::temp_directory_path() / ("torlen_round_" + std::to_string(::getpid()));
  const std::filesystem::path script = in.string() + ".py";
  std::ofstream(in) << rounding;
  std::ofstream(script) << py.str();
  const std::string out =
      test::runOrFail("/usr/bin/python3 '" + script.string() + "' < '" + in.string() + "'");
  std::filesystem::remove(in);
  std::filesystem::remove(script);
  std::istringstream read(out);
  const char* suffix[] = {" mm", " in", " inch/sec"};
  for (std::size_t k = 0; k < ours.size(); ++k) {
    std::string want;
    ASSERT_TRUE(std::getline(read, want));
    EXPECT_EQ(ours[k], want + suffix[k % 3]) << "case " << k;
  }
}

TEST(DisplayUnits, SetInchesKeepsTheMatchingFamilyAndSetsTheJob) {
  const struct {
    bool inchesBefore;
    FeedUnits before;
    std::uint8_t units;
    FeedUnits after;
  } cases[] = {
      {false, fuMmPerMin, 1, fuInchPerMin},   {false, fuMmPerSec, 1, fuInchPerMin},
      {false, fuInchPerSec, 1, fuInchPerSec}, {true, fuInchPerSec, 0, fuMmPerMin},
      {true, fuMmPerSec, 0, fuMmPerSec},      {true, fuMmPerMin, 1, fuMmPerMin},
  };
  for (const auto& c : cases) {
    AppStateRef app = newAppState(nullptr);
    app->settings.inches = c.inchesBefore;
    app->settings.speedUnits = c.before;
    setInches(*app, c.units);  // no document: only the settings change
    EXPECT_EQ(app->settings.inches, c.units == 1);
    EXPECT_EQ(app->settings.speedUnits, c.after);
    app->doc = std::make_shared<Document>();
    app->doc->job.units = c.units == 1 ? unMm : unInches;
    setInches(*app, c.units);
    EXPECT_EQ(app->doc->job.units, c.units);
    EXPECT_EQ(app->settings.speedUnits, c.after);
  }
}

// A project saved in inches and opened in millimetres takes mm without counting as edited.
TEST(DisplayUnits, SyncJobUnitsFollowsTheDisplayWithoutAnEdit) {
  AppStateRef app = newAppState(nullptr);
  syncJobUnits(*app);
  app->doc = std::make_shared<Document>();
  app->doc->job.units = unInches;
  syncJobUnits(*app);
  EXPECT_EQ(app->doc->job.units, unMm);
  EXPECT_FALSE(app->doc->changed);
  app->settings.inches = true;
  syncJobUnits(*app);
  EXPECT_EQ(app->doc->job.units, unInches);
  EXPECT_FALSE(app->doc->changed);
  app->doc->job.thickness = 12;
  EXPECT_DOUBLE_EQ(currentStockTopZ(*app), 0);
  EXPECT_DOUBLE_EQ(currentStockBottomZ(*app), -12);
}

}  // namespace
}  // namespace torlen
