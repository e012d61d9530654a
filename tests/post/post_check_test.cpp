/*
 * Passes small post texts to checkPost and compares the post and the list of issues that come
 * back. A text that cannot be built gives a null post and one error; a text that builds gives a
 * post and its warnings. The text goes in as a string, and the path beside it gives the folder to
 * search for a base. The last tests cover the token names and the highlighted spans of single
 * lines.
 */
#include "post/post_check.h"

#include <gtest/gtest.h>

#include <fstream>

#include "post/builtin_posts.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Six lines that build: a name, the X VAR and the two move blocks.
constexpr std::string_view kCheckBase =
    "POST_NAME = \"T\"\n"
    "VAR X_POSITION = [X|A|X|1.3]\n"
    "begin RAPID_MOVE\n"
    "\"G0[X]\"\n"
    "begin FEED_MOVE\n"
    "\"G1[X]\"\n";

std::string checkText(std::string_view extra) {
  return std::string(kCheckBase) + std::string(extra);
}

// The build error's path and line number are taken off the message. The number goes into
// PostIssue::line, which is 0 when the message has none.
TEST(PostCheck, BuildFailuresLoseTheirPrefixes) {
  test::TempDir dir;
  const std::string name = (dir.path() / "mine.pp").string();
  {
    const PostCheck check = checkPost(checkText("VAR X = [X|A]\n"), name, {});
    EXPECT_EQ(check.post, nullptr);
    ASSERT_EQ(check.issues.size(), 1u);
    EXPECT_EQ(
        check.issues[0],
        (PostIssue{7,
                   "VAR definition needs at least 4 fields [id|flags|prefix|format]: VAR X = [X|A]",
                   true}));
  }
  {
    const PostCheck check = checkPost("POST_BASE = nowhere\n" + checkText(""), name, {});
    ASSERT_EQ(check.issues.size(), 1u);
    EXPECT_EQ(check.issues[0].line, 0);
    EXPECT_TRUE(check.issues[0].isError);
    EXPECT_TRUE(check.issues[0].message.starts_with("POST_BASE \"nowhere\" not found in "))
        << check.issues[0].message;
  }
  {
    // An error inside the base keeps the base's path and gives the base's line.
    std::string base = "POST_NAME = \"B\"\n";
    for (int i = 2; i < 12; ++i) base += "+ filler\n";
    base += "UNITS = FURLONGS\n";
    std::ofstream(dir.path() / "base.pp") << base;
    const PostCheck check = checkPost("POST_BASE = base\n" + checkText(""), name, {});
    ASSERT_EQ(check.issues.size(), 1u);
    const std::string basePath = (dir.path() / "base.pp").string();
    EXPECT_EQ(check.issues[0].line, 12);
    EXPECT_TRUE(check.issues[0].message.starts_with(basePath + ": line 12: UNITS"))
        << check.issues[0].message;
  }
  {
    // A folder named with "line " and a number too large for any integer gives line 0.
    const fs::path odd = dir.path() / "line 99999999999999999999";
    fs::create_directories(odd);
    const PostCheck check =
        checkPost("POST_BASE = nowhere\n" + checkText(""), (odd / "x.pp").string(), {});
    ASSERT_EQ(check.issues.size(), 1u);
    EXPECT_EQ(check.issues[0].line, 0);
    EXPECT_TRUE(check.issues[0].message.starts_with("POST_BASE")) << check.issues[0].message;
  }
}

TEST(PostCheck, WarningsInLineOrderThenTheWholePost) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<PostIssue> issues;
  };
  const std::string unknown =
      "] is not a VAR id or a token Torlen fills in: it is written out as it is";
  // In the first case [X] is known from the base's VAR, [13] is a character code and [] is empty,
  // so only FOO, A and B are reported. Block names match in any case, as begin header shows. A
  // RAPID_MOVE block with no lines counts as missing, and FIRST_FEED_MOVE alone keeps the
  // FEED_MOVE warning away.
  const Case cases[] = {
      {"unknown tokens",
       checkText("begin HEADER\n\"G0[X][FOO]\"\n\"[13][] [A][B]\"\n"),
       {{8, "[FOO" + unknown, false}, {9, "[A" + unknown, false}, {9, "[B" + unknown, false}}},
      {"block names",
       checkText("begin HEADR\n\"x\"\nbegin header\n\"y\"\n"),
       {{7, "Torlen never writes a block named HEADR", false}}},
      {"value names",
       checkText(
           "VAR SPINDLE = [S|A|S|1.0]\nVAR DWELL_TIME = [P|A|P|1.0]\nVAR DWELL = [Q|A|Q|1]\n"),
       {{7, "Torlen has no value named SPINDLE: its token writes nothing", false}}},
      {"first feed move is enough",
       "POST_NAME = \"T\"\nbegin RAPID_MOVE\n\"G0\"\nbegin FIRST_FEED_MOVE\n\"G1\"\n",
       {}},
      {"the three whole-post warnings in order",
       "begin RAPID_MOVE\nbegin HEADER\n\"%\"\n",
       {{0, "There is no RAPID_MOVE block: writing G-code with this post fails", false},
        {0, "There is no FEED_MOVE block: cutting moves are written as nothing", false},
        {0, "There is no POST_NAME: the list shows the file's name", false}}},
      {"lower-case post_name counts",
       "post_name = x\nbegin RAPID_MOVE\n\"G0\"\nbegin FEED_MOVE\n\"G1\"\n",
       {}},
      {"line warnings come before whole-post ones",
       "begin FOO\n\"[BAR]\"\n",
       {{1, "Torlen never writes a block named FOO", false},
        {2, "[BAR" + unknown, false},
        {0, "There is no RAPID_MOVE block: writing G-code with this post fails", false},
        {0, "There is no FEED_MOVE block: cutting moves are written as nothing", false},
        {0, "There is no POST_NAME: the list shows the file's name", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PostCheck check = checkPost(c.text, "/nowhere/t.pp", {});
    ASSERT_NE(check.post, nullptr);
    EXPECT_EQ(check.issues, c.issues);
  }
}

TEST(PostCheck, PostNameWarningOnlyWithoutABase) {
  test::TempDir dir;
  std::ofstream(dir.path() / "base.pp") << kCheckBase;
  // The child has no name and no move blocks of its own; the base supplies them, so no whole-post
  // warning is due.
  const PostCheck check =
      checkPost("POST_BASE = base\nbegin HEADER\n\"%\"\n", (dir.path() / "child.pp").string(), {});
  ASSERT_NE(check.post, nullptr);
  // The text after << is evaluated only when the check fails, so issues[0] is not read from an
  // empty list.
  EXPECT_TRUE(check.issues.empty()) << check.issues[0].message;
  // The base's VAR ids count as tokens of the child.
  EXPECT_TRUE(postTokens(check.post).contains("X"));
}

TEST(PostCheck, BuiltInPostsHaveNoIssues) {
  test::TempDir dir;
  for (const BuiltInPost& p : builtInPosts()) {
    SCOPED_TRACE(p.fileName);
    // The folder is empty and no others are passed, so a built-in post has to build without a base
    // file.
    const PostCheck check = checkPost(p.text, (dir.path() / std::string(p.fileName)).string(), {});
    ASSERT_NE(check.post, nullptr);
    for (const PostIssue& issue : check.issues)
      ADD_FAILURE() << issue.line << ": " << issue.message;
  }
}

TEST(PostCheck, TokensAreTheBuiltInsAndTheVarIds) {
  const auto none = postTokens(nullptr);
  // Seventeen names are tokens without any post. The VAR id X makes eighteen below, so a new
  // built-in token changes both counts.
  EXPECT_EQ(none.size(), 17u);
  EXPECT_TRUE(none.contains("N"));
  EXPECT_TRUE(none.contains("TOOLS_USED"));
  const PostCheck check = checkPost(kCheckBase, "/nowhere/t.pp", {});
  const auto some = postTokens(check.post);
  EXPECT_EQ(some.size(), 18u);
  EXPECT_TRUE(some.contains("X"));
}

// Spans are start and end columns, the end not included. Leading blanks get no span, while a key
// takes in the blanks up to its equals sign: POST_NAME in the first case fills columns 2 to 10 and
// its span ends at 12.
TEST(PostCheck, LineSpans) {
  const std::set<std::string, std::less<>> tokens = {"X", "TOOL_NAME"};
  struct Case {
    std::string line;
    std::vector<PostSpan> spans;
  };
  // In a quoted line [x] is unknown because token names match by case, and [13] and [] are plain
  // text. Without a closing quote the line is text to its end, a started token included.
  const Case cases[] = {
      {"  POST_NAME = \"Grbl\" x",
       {{2, 12, hkKey}, {12, 13, hkPlain}, {13, 14, hkPlain}, {14, 20, hkText}, {20, 22, hkPlain}}},
      {"begin HEADER", {{0, 5, hkKeyword}, {5, 12, hkBlockName}}},
      {"VAR X = [X|C|X|1.4]",
       {{0, 3, hkKeyword}, {3, 6, hkKey}, {6, 7, hkPlain}, {7, 19, hkVarDefinition}}},
      {"end", {{0, 3, hkKeyword}}},
      {"end  ", {{0, 5, hkKeyword}}},
      {"begin", {{0, 5, hkKeyword}}},
      {"beginning = 1", {{0, 10, hkKey}, {10, 11, hkPlain}, {11, 12, hkPlain}, {12, 13, hkText}}},
      {"= 3", {{0, 3, hkPlain}}},
      {"VAR Q", {{0, 3, hkKeyword}, {3, 5, hkKey}}},
      {" + note", {{1, 7, hkComment}}},
      {"   ", {}},
      {"plain words", {{0, 11, hkPlain}}},
      {"\"G0 [X][x][13][] [TOOL_NAME]\" tail",
       {{0, 4, hkText},
        {4, 7, hkToken},
        {7, 10, hkUnknownToken},
        {10, 14, hkText},
        {14, 16, hkText},
        {16, 17, hkText},
        {17, 28, hkToken},
        {28, 29, hkText},
        {29, 34, hkPlain}}},
      {"\"open [X", {{0, 8, hkText}}},
      {"\"a\" [X]", {{0, 3, hkText}, {3, 7, hkPlain}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(highlightPostLine(c.line, tokens), c.spans);
  }
  // With no tokens known, every bracketed name counts as one.
  EXPECT_EQ(
      highlightPostLine("\"[x][13]\"", {}),
      (std::vector<PostSpan>{{0, 1, hkText}, {1, 4, hkToken}, {4, 8, hkToken}, {8, 9, hkText}}));
}

}  // namespace
}  // namespace torlen
