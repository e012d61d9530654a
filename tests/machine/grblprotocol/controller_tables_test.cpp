/*
 * Checks the lookup tables keyed by the controller's numbers, and the helpers built on them. Error
 * codes, alarm codes and setting numbers are probed at known rows, at gaps and outside the range,
 * because a missing row must still give a usable text. Whole ranges are then swept to hold wording
 * rules that single samples would miss. The last tests cover the step from table to use: choosing
 * between the controller's own setting entry and the built-in row, and writing the command that
 * changes a setting.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/grblprotocol/grblprotocol.h"

namespace torlen {
namespace {

// Codes 18, 19, 59, 67 and 69 are holes inside the table, and -1 and 85 lie outside it; both kinds
// must take the same fallback, which repeats the number.
TEST(ErrorText, Grbl11RowsGapsAndGrblHalNumbering) {
  struct Case {
    std::int64_t code;
    const char* text;
  };
  const Case cases[] = {
      {1,
       "Expected command letter: G-code words consist of a letter and a value, letter was not "
       "found"},
      {20, "Unsupported command: unsupported or invalid G-code command found in block"},
      {38, "Invalid G-code: tool number greater than max supported value"},
      {18, "Unknown error code 18"},
      {19, "Unknown error code 19"},
      {-1, "Unknown error code -1"},
      {39, "Value out of range (grblHAL)"},
      {44, "RPM out of range (grblHAL)"},
      {45, "Limit switch engaged (grblHAL)"},
      {48, "Value word conflict (grblHAL)"},
      {50, "E-stop (grblHAL)"},
      {59, "Unknown error code 59"},
      {66, "File system read only (grblHAL)"},
      {67, "Unknown error code 67"},
      {69, "Unknown error code 69"},
      {72, "Expression: divide by zero (grblHAL)"},
      {79, "Not allowed during a critical event (grblHAL)"},
      {83, "Flow control: out of memory (grblHAL)"},
      {84, "File open failed (grblHAL)"},
      {85, "Unknown error code 85"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorText(c.code), c.text) << c.code;
  // Every grblHAL row says so.
  for (std::int64_t code = 39; code <= 84; ++code) {
    std::string text = errorText(code);
    // Holes in the range have no row to check, and their fallback text carries no suffix.
    if (text.starts_with("Unknown")) continue;
    EXPECT_TRUE(text.ends_with(" (grblHAL)")) << code;
  }
}

TEST(AlarmText, RowsAndFallback) {
  EXPECT_EQ(alarmText(18), "Homing fail. Bad configuration (grblHAL).");
  EXPECT_EQ(alarmText(19), "Unknown alarm code 19");
  EXPECT_EQ(alarmText(0), "Unknown alarm code 0");
  // Alarm 10 means different things to the two firmwares, so its one text has to hold both
  // readings, each marked with its firmware.
  std::string ten = alarmText(10);
  EXPECT_NE(ten.find("self-squaring (Grbl)"), std::string::npos);
  EXPECT_NE(ten.find("E-stop asserted, clear it and reset (grblHAL)"), std::string::npos);
}

TEST(BuiltinSetting, RowsGapsAndPrefixes) {
  BuiltinSetting zero = builtinSetting(0);
  EXPECT_TRUE(zero.found);
  EXPECT_EQ(zero.name, "Step pulse time");
  EXPECT_EQ(zero.unit, "microseconds");
  EXPECT_EQ(zero.description, "Sets time length per step. Minimum 3usec.");
  EXPECT_EQ(builtinSetting(133).name, "A-axis maximum travel");
  EXPECT_EQ(builtinSetting(39).description,
            "grblHAL: accepts the Grbl 1.1 realtime command characters.");
  for (std::int64_t gap : {38, 134, -1}) {
    // A missing row still has a name to show, such as "Setting $38"; only found tells it from a
    // real one.
    BuiltinSetting row = builtinSetting(gap);
    EXPECT_FALSE(row.found);
    EXPECT_EQ(row.name, "Setting $" + std::to_string(gap));
    EXPECT_EQ(row.unit, "");
    EXPECT_EQ(row.description, "");
  }
  // Grbl 1.1's own settings carry no prefix; the others begin with "grblHAL: ".
  const std::int64_t grbl[] = {0,   1,   2,   3,   4,   5,   6,   10,  11,  12, 13,  20,
                               21,  22,  23,  24,  25,  26,  27,  30,  31,  32, 100, 101,
                               102, 110, 111, 112, 120, 121, 122, 130, 131, 132};
  int rows = 0;
  for (std::int64_t n = 0; n <= 140; ++n) {
    BuiltinSetting row = builtinSetting(n);
    if (!row.found) continue;
    ++rows;
    bool inGrbl = std::find(std::begin(grbl), std::end(grbl), n) != std::end(grbl);
    EXPECT_EQ(row.description.starts_with("grblHAL: "), !inGrbl) << n;
    EXPECT_FALSE(row.description.empty()) << n;
  }
  // The loop skips rows that are not found, so it would pass if one were lost. The count catches a
  // dropped or added row.
  EXPECT_EQ(rows, 64);
}

TEST(SettingInfo, ControllerEntryOrBuiltinRow) {
  const std::map<std::int64_t, SettingInfo> none;
  EXPECT_EQ(settingInfo(none, 2).dataType, 1);
  EXPECT_EQ(settingInfo(none, 4).dataType, 0);
  SettingInfo rate = settingInfo(none, 110);
  EXPECT_EQ(rate.dataType, 0);
  EXPECT_EQ(rate, (SettingInfo{110, 0, "X-axis maximum rate", "mm/min", 0, "", "", "",
                               "X-axis maximum rate. Used as G0 rapid rate."}));
  EXPECT_EQ(settingInfo(none, 500).name, "Setting $500");

  SettingInfo own{110, 4, "X max rate", "mm/min", 6, "####0.000", "1", "100000", ""};
  // The controller's entry wins as a whole: its empty description stays empty and is not filled
  // from the built-in row.
  EXPECT_EQ(settingInfo({{110, own}}, 110), own);
}

TEST(SettingCommand, NumberEqualsValue) {
  EXPECT_EQ(settingCommand(110, "5000.000"), "$110=5000.000");
  // An empty value still gives a complete command with the equals sign.
  EXPECT_EQ(settingCommand(3, ""), "$3=");
  EXPECT_EQ(sortedSettingNumbers({{130, "800"}, {0, "10"}, {12, "0.002"}}),
            (std::vector<std::int64_t>{0, 12, 130}));
}

}  // namespace
}  // namespace torlen
