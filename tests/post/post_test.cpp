/*
 * Parses post texts into a Post and compares its fields, or the message of the error. parseInto
 * works on a post that already holds the defaults and changes it line by line, so most tests start
 * from a new one through parsed or parseError. The remaining tests take the parts used along the
 * way one at a time: number formats, quoted values, character codes, and the lookups of blocks and
 * VARs.
 */
#include "post/post.h"

#include <gtest/gtest.h>

#include "support/error_text.h"

namespace torlen {
namespace {

using test::valueErrorOf;

std::shared_ptr<Post> parsed(std::string_view text) {
  auto post = newPost();
  parseInto(*post, text);
  return post;
}

// Gives "no error" when the text parses, which the last row of the Messages table uses.
std::string parseError(std::string_view text) {
  return valueErrorOf([&] { parsed(text); });
}

TEST(PostParse, EmptyTextGivesTheDefaults) {
  auto post = parsed("");
  EXPECT_EQ(post->name, "");
  EXPECT_EQ(post->fileExtension, "nc");
  EXPECT_FALSE(post->inches);
  EXPECT_EQ(post->lineEnding, "\r\n");
  EXPECT_EQ(post->lineNumberStart, 0);
  EXPECT_EQ(post->lineNumberIncrement, 10);
  EXPECT_EQ(post->lineNumberMaximum, 999999);
  EXPECT_EQ(post->rapidRate, 3000.0);
  EXPECT_EQ(post->spinupTime, 0.0);
  EXPECT_FALSE(post->laserSupport);
  EXPECT_TRUE(post->blocks.empty());
  EXPECT_TRUE(post->vars.empty());
}

TEST(PostParse, BlocksSettingsAndVars) {
  // Keywords match in any case, and block names are stored in upper case. Comments and blank lines
  // leave a block open. A quoted line runs to the last quote on it, so the G90 line keeps its
  // inner quotes and the blank after them but loses the word dropped.
  auto post = parsed(
      "+ a comment\n"
      "POST_NAME = \"Grbl (mm) (*.gcode)\"\n"
      "RAPID_RATE = 3000\n"
      "begin header\n"
      "\"G21\"\n"
      "   + comment between lines keeps the block\n"
      "\n"
      "\"G90 \"stays\" \" dropped\n"
      "BEGIN Footer\n"
      "\"M30\"\n"
      "End\n"
      "begin FOOTER\n"
      "\"M2\"\n"
      "VAR X_POSITION = [X|C| X|1.4]\n"
      "VAR ARC_ANGLE = [ANG|A||1.4]\n"
      "var POWER = [P|A|S|1.0|10.0]\n"
      "VAR SPINDLE_SPEED = [S|a|S|1.0]\n"
      "VAR X_POSITION = [XX|A|X|1.2]\n"
      "MY_KEY = 1\n");
  EXPECT_EQ(post->name, "Grbl (mm) (*.gcode)");
  ASSERT_EQ(post->blocks.size(), 2u);
  EXPECT_EQ(post->blocks[0].name, "HEADER");
  EXPECT_EQ(post->blocks[0].lines, (std::vector<std::string>{"G21", "G90 \"stays\" "}));
  EXPECT_EQ(post->blocks[1].name, "FOOTER");
  // The second FOOTER takes the place of the first as a whole: M2 is there and M30 is gone.
  EXPECT_EQ(post->blocks[1].lines, std::vector<std::string>{"M2"});
  ASSERT_EQ(post->vars.size(), 4u);
  EXPECT_EQ(post->vars[0].name, "X_POSITION");  // replaced in place
  EXPECT_EQ(post->vars[0].id, "XX");
  EXPECT_TRUE(post->vars[0].always);
  EXPECT_EQ(post->vars[1].prefix, "");
  EXPECT_EQ(post->vars[2].multiplier, 10.0);
  EXPECT_EQ(post->vars[2].prefix, "S");
  EXPECT_TRUE(post->vars[3].always);
  // Keys with no field of their own are kept in settings. Known ones are stored there too, as the
  // text that was written, so RAPID_RATE is "3000" here and a number in its field.
  EXPECT_EQ(post->settings.at("MY_KEY"), "1");
  EXPECT_EQ(post->settings.at("RAPID_RATE"), "3000");

  auto modal = parsed("VAR X_POSITION = [X|C| X|1.4]");
  EXPECT_FALSE(modal->vars[0].always);
  // The prefix keeps its leading blank, so a post can put a space before the letter.
  EXPECT_EQ(modal->vars[0].prefix, " X");
}

TEST(PostParse, SettingValues) {
  // Each row of the table sets one thing and the other columns repeat the defaults, so a setting
  // that also changes a second field fails.
  struct Case {
    const char* text;
    bool inches;
    std::string extension;
    std::int64_t increment;
    double spinup;
    bool laser;
    std::string ending;
  };
  // Some values are corrected instead of refused: an increment of 0 becomes 1, a spin-up time of
  // -2 or nan becomes 0, and .gcode loses its dot. An infinite spin-up time is an error, as the
  // Messages test shows.
  const Case cases[] = {
      {"UNITS = \"inches\"", true, "nc", 10, 0, false, "\r\n"},
      {"UNITS = INCH", true, "nc", 10, 0, false, "\r\n"},
      {"UNITS = Metric", false, "nc", 10, 0, false, "\r\n"},
      {"LINE_NUMBER_INCREMENT = 0", false, "nc", 1, 0, false, "\r\n"},
      {"SPINUP_TIME = -2", false, "nc", 10, 0, false, "\r\n"},
      {"SPINUP_TIME = nan", false, "nc", 10, 0, false, "\r\n"},
      {"SPINUP_TIME = 2.5", false, "nc", 10, 2.5, false, "\r\n"},
      {"LASER_SUPPORT = \"yes\"", false, "nc", 10, 0, true, "\r\n"},
      {"LASER_SUPPORT = NO", false, "nc", 10, 0, false, "\r\n"},
      {"FILE_EXTENSION = \".gcode\"", false, "gcode", 10, 0, false, "\r\n"},
      {"LINE_ENDING = \"[10]\"", false, "nc", 10, 0, false, "\n"},
      {"LINE_ENDING = \"[13]\"", false, "nc", 10, 0, false, "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto post = parsed(c.text);
    EXPECT_EQ(post->inches, c.inches);
    EXPECT_EQ(post->fileExtension, c.extension);
    EXPECT_EQ(post->lineNumberIncrement, c.increment);
    EXPECT_EQ(post->spinupTime, c.spinup);
    EXPECT_EQ(post->laserSupport, c.laser);
    EXPECT_EQ(post->lineEnding, c.ending);
  }
}

TEST(PostParse, Messages) {
  const std::pair<const char*, const char*> cases[] = {
      {"UNITS = cm", "line 1: UNITS must be \"MM\" or \"INCHES\", got 'cm'"},
      {"\n\nLINE_NUMBER_START = 1.5", "line 3: LINE_NUMBER_START must be an integer, got '1.5'"},
      {"LINE_NUMBER_MAXIMUM = 99999999999999999999",
       "line 1: LINE_NUMBER_MAXIMUM must be an integer, got '99999999999999999999'"},
      {"RAPID_RATE = fast", "line 1: RAPID_RATE must be a number, got 'fast'"},
      {"SPINUP_TIME = 1s", "line 1: SPINUP_TIME must be a number of seconds, got '1s'"},
      {"SPINUP_TIME = inf", "line 1: SPINUP_TIME must be a number of seconds, got 'inf'"},
      {"\"G0\"", "line 1: quoted line outside of a 'begin' block: \"G0\""},
      {"begin A\nX = 1\n\"G0\"", "line 3: quoted line outside of a 'begin' block: \"G0\""},
      {"begin", "line 1: 'begin' needs a block name: begin"},
      {"begin my-block", "line 1: 'begin' needs a block name: begin my-block"},
      {"hello",
       "line 1: cannot parse 'hello' (expected a + comment, KEY = VALUE, VAR NAME = "
       "[..], begin BLOCK or a \"quoted\" block line)"},
      {"MY KEY = 1",
       "line 1: cannot parse 'MY KEY = 1' (expected a + comment, KEY = VALUE, VAR "
       "NAME = [..], begin BLOCK or a \"quoted\" block line)"},
      {"= 1",
       "line 1: cannot parse '= 1' (expected a + comment, KEY = VALUE, VAR NAME = [..], "
       "begin BLOCK or a \"quoted\" block line)"},
      {"VAR X [X|A|X|1.0]", "line 1: VAR definition needs '=': VAR X [X|A|X|1.0]"},
      {"VAR = [X|A|X|1.0]", "line 1: VAR definition needs a name: VAR = [X|A|X|1.0]"},
      {"VAR X = X|A|X|1.0",
       "line 1: VAR definition must be [id|flags|prefix|format]: VAR X = "
       "X|A|X|1.0"},
      {"VAR X = [X|A|X]",
       "line 1: VAR definition needs at least 4 fields "
       "[id|flags|prefix|format]: VAR X = [X|A|X]"},
      {"VAR X = [ |A|X|1.0]", "line 1: VAR definition has an empty id: VAR X = [ |A|X|1.0]"},
      {"VAR X = [X|A|X|1.x]",
       "line 1: bad number format '1.x' (expected m.n, e.g. 1.4): VAR X = [X|A|X|1.x]"},
      {"VAR X = [X|A|X|1.0|ten]",
       "line 1: VAR multiplier is not a number: VAR X = [X|A|X|1.0|ten]"},
      {"VAR X = [X|A|X|1.0|nan]",
       "line 1: VAR multiplier is not a number: VAR X = [X|A|X|1.0|nan]"},
      {"VAR X = [X|A|X|1.0|-inf]",
       "line 1: VAR multiplier is not a number: VAR X = [X|A|X|1.0|-inf]"},
      // A program without line ends would run as one line; an extension with a path in it
      // would point output files outside their folder.
      {"LINE_ENDING = \"\"",
       "line 1: LINE_ENDING must hold a line end ([13], [10] or both), got ''"},
      {"LINE_ENDING = \"[32]\"",
       "line 1: LINE_ENDING must hold a line end ([13], [10] or both), got '[32]'"},
      {"FILE_EXTENSION = \"../x\"",
       "line 1: FILE_EXTENSION must be a plain file extension, got '../x'"},
      {"FILE_EXTENSION = a/b", "line 1: FILE_EXTENSION must be a plain file extension, got 'a/b'"},
      {"FILE_EXTENSION = \"a\\b\"",
       "line 1: FILE_EXTENSION must be a plain file extension, got 'a\\b'"},
      {"FILE_EXTENSION = \"nc[9]\"x", "no error"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parseError(text), message) << text;
  // A real tab is refused, while [9] in the last row above passes: character codes are not decoded
  // in an extension.
  EXPECT_EQ(parseError("FILE_EXTENSION = \"n\tc\""),
            "line 1: FILE_EXTENSION must be a plain file extension, got 'n\tc'");
}

TEST(PostParse, LineEndsOfAllKindsNumberTheSame) {
  for (const char* text :
       {"A = 1\r\nB = 2\r\nUNITS = cm", "A = 1\rB = 2\rUNITS = cm", "A = 1\nB = 2\nUNITS = cm"})
    EXPECT_EQ(parseError(text).substr(0, 7), "line 3:") << text;
}

TEST(PostParse, FailedParseKeepsWhatCameBefore) {
  auto post = newPost();
  // Lines take effect one at a time. POST_NAME has been applied when UNITS fails, RAPID_RATE is
  // not reached and keeps its default, and the refused value does not enter settings. A caller
  // that wants all or nothing has to parse into a post it can throw away.
  EXPECT_NE(valueErrorOf([&] { parseInto(*post, "POST_NAME = a\nUNITS = cm\nRAPID_RATE = 5"); }),
            "no error");
  EXPECT_EQ(post->name, "a");
  EXPECT_EQ(post->rapidRate, 3000.0);
  EXPECT_EQ(post->settings.count("UNITS"), 0u);
}

TEST(PostFormat, ParsesAndRefuses) {
  // Large sizes are cut down, not refused: 25.16 is read as 20 whole digits and 15 decimals.
  const std::tuple<const char*, int, int> good[] = {
      {"1.4", 1, 4}, {"25.16", 20, 15}, {"3", 3, 0}, {"0.0", 0, 0}};
  for (const auto& [text, m, n] : good) {
    NumberFormat f = parseFormat(text);
    EXPECT_EQ(f.intDigits, m) << text;
    EXPECT_EQ(f.decimals, n) << text;
  }
  // Digits are needed on both sides of a point, and signs and blanks are not skipped.
  for (const char* text : {"1.", ".4", "1.2.3", "1.x", "", "-1.2", " 1.2"})
    EXPECT_EQ(valueErrorOf([&] { parseFormat(text); }),
              std::string("bad number format '") + text + "' (expected m.n, e.g. 1.4)");
}

TEST(PostText, UnquoteAndCharCodes) {
  EXPECT_EQ(unquoteValue("  \"Grbl (mm) (*.gcode)\"  "), "Grbl (mm) (*.gcode)");
  EXPECT_EQ(unquoteValue("\"open"), "open");
  // The value ends at the last quote, so the inner quote stays and the c is dropped.
  EXPECT_EQ(unquoteValue("\"a\"b\"c"), "a\"b");
  EXPECT_EQ(unquoteValue("3000"), "3000");
  EXPECT_EQ(decodeCharCodes("[13][10]"), "\r\n");
  EXPECT_EQ(decodeCharCodes("[x][]a[65"), "[x][]a[65");
  // 321 is 256 + 65, and 65 is the code of A.
  EXPECT_EQ(decodeCharCodes("[321]"), "A");  // the low eight bits
  // A code too large for an integer is an error, unlike [x] or an unclosed [65, which stay as
  // text.
  EXPECT_NE(valueErrorOf([] { decodeCharCodes("[99999999999999999999999]"); }), "no error");
}

TEST(PostLookups, BlocksAndVars) {
  auto post = parsed("VAR Z_HOME_POSITION = [ZH|A|Z|1.4]\nbegin EMPTY\nbegin HEADER\n\"G21\"");
  EXPECT_TRUE(hasBlock(*post, "header"));
  // A block with no lines counts as absent, the same as FOOTER, which the text does not mention.
  EXPECT_FALSE(hasBlock(*post, "EMPTY"));
  EXPECT_FALSE(hasBlock(*post, "FOOTER"));
  EXPECT_EQ(varId(*post, "Z_HOME_POSITION"), "ZH");
  // An empty id means there is no such VAR. The parser refuses a VAR with an empty id, so the two
  // cases cannot be mixed up.
  EXPECT_EQ(varId(*post, "X_POSITION"), "");
}

}  // namespace
}  // namespace torlen
