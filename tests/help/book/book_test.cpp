// Oracles: libcmark-gfm's top-level headings for the topics of a fixture manual, ICU's lower case
// and Alphabetic property for the slugs, and Python's os.scandir walk for the folder reader.

#include <cmark-gfm.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/unicode_case.h"
#include "base/utf8.h"
#include "help/book/book.h"
#include "help/book/book_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using Ids = std::vector<std::string>;

// Builds help books from short Markdown texts, the fixture manual or a temporary folder, and
// checks the topics, ids, labels, links and pictures that come out. Text passes through a
// HelpSource, made by hand here or by readHelpFolder, into buildHelpBook, and lookups such as
// topicIndexById and topicForLabel then query the finished book. Independent judges supply the
// expected values where they can: cmark for headings, ICU for letters and a Python walk for
// folders. The tests that use the fixture manual or the menu source need TORLEN_SOURCE_DIR in the
// environment.
HelpBookRef bookOf(std::vector<HelpSourceChapter> chapters) {
  return buildHelpBook(HelpSource{std::move(chapters), {}});
}

std::filesystem::path fixtureManual() {
  return std::filesystem::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/help/manual";
}

TEST(HelpBook, TopicsIdsBodiesAndSummaries) {
  const HelpBookRef book = bookOf({{"01-a.md",
                                    "Before any heading.\n\n"
                                    "# Alpha {#alpha}\n\n"
                                    "- first item\n- second\n\n"
                                    "The *summary* here.\n\n"
                                    "## Speed {#prefs-speed #speed}\n\n"
                                    "Para.\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n---\n\n"
                                    "## Speed {.x}\n\n"
                                    "## Dup {#x}\n\n## Again {#x}\n\n## Alpha\n"},
                                   {"02-b.md", "## Only level two\n\n![pic](images/p.png)\n"},
                                   {"03-c.md", "No headings at all.\n"}});
  // In order: Alpha, Speed, Speed {.x}, Dup, Again, the second Alpha, and the one heading of
  // 02-b.md. Text ahead of a first heading makes no topic.
  ASSERT_EQ(book->topics.size(), 7u);
  const HelpTopic& alpha = book->topics[0];
  EXPECT_EQ(alpha.ids, Ids{"alpha"});
  EXPECT_TRUE(alpha.explicitIds);
  // The summary is the first paragraph, not the list before it, and keeps its Markdown. The body
  // holds the list as well but has the marks removed.
  EXPECT_EQ(alpha.summary, "The *summary* here.");
  EXPECT_EQ(alpha.body, "first item\nsecond\nThe summary here.");
  const HelpTopic& speed = book->topics[1];
  EXPECT_EQ(speed.ids, (Ids{"prefs-speed", "speed"}));
  // Table cells are each followed by a space, which explains the one at the end, and the
  // horizontal rule adds nothing.
  EXPECT_EQ(speed.body, "Para.\nA B 1 2 ");
  // A block without a '#' name is no id block, so it stays in the title and the slug is made from
  // all of it.
  EXPECT_EQ(book->topics[2].title, "Speed {.x}");
  EXPECT_EQ(book->topics[2].ids, Ids{"speed-x"});
  EXPECT_FALSE(book->topics[2].explicitIds);

  // Dup and Again both claim "x", and the earlier topic keeps it.
  EXPECT_EQ(topicIndexById(*book, "x"), 3);
  // '#' characters at either end are ignored, but the case of the id counts, as the next line
  // shows.
  EXPECT_EQ(topicIndexById(*book, "##x#"), 3);
  EXPECT_EQ(topicIndexById(*book, "X"), -1);
  // The generated slug "alpha" of the last topic leaves the id with its first owner.
  EXPECT_EQ(topicIndexById(*book, "alpha"), 0);

  // A chapter is named after its level-one heading; without one it takes the file name minus
  // ".md", even when it has a level-two heading.
  EXPECT_EQ(book->chapters[0].title, "Alpha");
  EXPECT_EQ(book->chapters[1].title, "02-b");
  EXPECT_EQ(book->topics[6].picture, "help:images/p.png");
  EXPECT_EQ(book->chapters[2].title, "03-c");
  // A chapter without topics has its last index one below its first, so a loop from 7 to 6 runs
  // zero times.
  EXPECT_EQ(book->chapters[2].firstTopic, 7);
  EXPECT_EQ(book->chapters[2].lastTopic, 6);
  EXPECT_EQ(chapterOfTopic(*book, 6), 1);
  // An index beyond the last topic falls back to chapter 0 instead of failing.
  EXPECT_EQ(chapterOfTopic(*book, 99), 0);
  // Text that belongs to no topic must not be found by a search, as there would be no topic to
  // open.
  for (const HelpSearchEntry& entry : book->searchEntries) {
    EXPECT_EQ(entry.body.find("Before any"), std::string::npos);
    EXPECT_EQ(entry.body.find("No headings"), std::string::npos);
  }
  EXPECT_EQ(book->searchEntries[1].lowerTitle, "speed");
}

// Ids are given out in reading order: the slug of "Pass Depth" takes "pass-depth" first, and the
// written id further down does not win it back.
TEST(HelpBook, ExplicitIdOwnedByAnEarlierSlug) {
  const HelpBookRef book = bookOf({{"a.md", "# Pass Depth\n\n# Other {#pass-depth}\n"}});
  EXPECT_EQ(topicIndexById(*book, "pass-depth"), 0);
}

TEST(HelpBook, LabelsAnswerOnlyThroughWrittenIds) {
  const HelpBookRef book =
      bookOf({{"a.md", "# Diameter\n\n## Tool {#tooldb-diameter}\n\n## Speed {#speed}\n"}});
  // The unit in brackets is dropped and the prefix put in front, giving "tooldb-diameter". The
  // first topic, whose slug "diameter" was only generated, is passed over.
  EXPECT_EQ(topicForLabel(book.get(), "tooldb", "Diameter (mm)"), 1);
  // No topic has "prefs-speed", so the lookup falls back to the written id "speed".
  EXPECT_EQ(topicForLabel(book.get(), "prefs", "Speed"), 2);
  // Without a prefix only "diameter" is left to try, and that is a generated slug, so nothing
  // answers.
  EXPECT_EQ(topicForLabel(book.get(), "", "Diameter"), -1);
  EXPECT_EQ(topicForLabel(book.get(), "tooldb", " (mm)"), -1);
  EXPECT_EQ(topicForLabel(nullptr, "tooldb", "Diameter"), -1);
}

// A '#' line inside a list item, or a setext heading, makes the heading lines and the topic
// headings differ in number; every written id must still stay on its own topic, and an id on a
// heading inside a list item or a quote leads to the topic it stands under.
TEST(HelpBook, IdsStayOnTheirTopicsWhenHeadingLinesAndTopicsDiffer) {
  const HelpBookRef book =
      bookOf({{"a.md",
               "# Top {#top}\n\n- item\n  # in a list {#inner}\n\n## Speed {#speed}\n\n"
               "## Feed {#feed}\n\n> ## Quoted {#quoted}\n\n10. ten\n    ## Deep {#deep}\n"},
              {"b.md",
               "# First {#first}\n\nSetext\n------\n\n## Last {#last}\n\n"
               "[in](#inner) [deep](#deep) [gone](#gone) [top](#top)\n"}});
  std::vector<Ids> ids;
  for (const HelpTopic& topic : book->topics) ids.push_back(topic.ids);
  // "inner" joins "top", and "quoted" and "deep" join "feed", because headings inside list items
  // and quotes make no topic of their own. The setext heading has no written id and gets a slug.
  EXPECT_EQ(ids, (std::vector<Ids>{{"top", "inner"},
                                   {"speed"},
                                   {"feed", "quoted", "deep"},
                                   {"first"},
                                   {"setext"},
                                   {"last"}}));
  EXPECT_FALSE(book->topics[4].explicitIds);
  EXPECT_EQ(topicIndexById(*book, "inner"), 0);
  EXPECT_EQ(topicIndexById(*book, "deep"), 2);
  EXPECT_NE(book->topics[0].body.find("in a list"), std::string::npos);
  // The attribute block a heading deep in a list item shows is cut from its text.
  EXPECT_NE(book->topics[2].body.find("Deep"), std::string::npos);
  EXPECT_EQ(book->topics[2].body.find("{#deep}"), std::string::npos);
  // Only "#gone" is dead. Links to "#inner" and "#deep" work although those ids stand on nested
  // headings in the other chapter.
  EXPECT_EQ(book->deadLinks, (std::vector<std::string>{"b.md: #gone"}));
}

TEST(HelpSlug, ExamplesAndEdges) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Pass Depth", "pass-depth"},
      {"Diameter (mm)", "diameter"},
      {"Step 1: Set up", "step-1"},
      {"Tips & tricks", "tips-tricks"},
      {"  --Ünïcode  Ωmega--", "ünïcode-ωmega"},
      {"Two\nlines", "two-lines"},
      {"(mm)", "mm"},
      {"İstanbul", "istanbul"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(helpSlug(text), slug) << text;
}

// Walks every code point up to U+10FFFF, so an error in any range of the tables shows.
TEST(UnicodeCase, AlphabeticAndLowerCaseAgreeWithIcu) {
  int differences = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool alpha = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
    const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    // The count goes up only on a mismatch, because && skips it otherwise. The first five are
    // printed, and the rest still count towards the total.
    if ((isUnicodeAlphabetic(c) != alpha || simpleLowercase(c) != lower) && ++differences <= 5)
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(differences, 0);
}

// Gathers the text and code below a node in reading order. Image children are skipped with their
// whole subtree, so alt text does not become part of a title.
std::string cmarkPlain(cmark_node* node) {
  std::string out;
  const cmark_node_type type = cmark_node_get_type(node);
  if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) out += cmark_node_get_literal(node);
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c))
    if (cmark_node_get_type(c) != CMARK_NODE_IMAGE) out += cmarkPlain(c);
  return out;
}

TEST(HelpBook, FixtureTopicsAreCmarkTopLevelHeadings) {
  const HelpSource source = readHelpFolder(fixtureManual());
  const HelpBookRef book = buildHelpBook(source);
  std::vector<std::string> expected;
  for (const HelpSourceChapter& chapter : source.chapters) {
    // cmark has to see the text after the id blocks are cut and the boxes marked, as it knows
    // neither extension and would leave the blocks in the headings.
    const std::string text = markHelpBoxes(extractHeadingIds(chapter.text).text);
    cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
    // Only direct children of the document are visited, so headings inside quotes and lists are
    // left out, as they are from the topics.
    for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n))
      if (cmark_node_get_type(n) == CMARK_NODE_HEADING)
        expected.emplace_back(trimUnicodeSpace(cmarkPlain(n)));
    cmark_node_free(doc);
  }
  std::vector<std::string> titles;
  for (const HelpTopic& topic : book->topics) titles.push_back(topic.title);
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(topicIndexById(*book, "open-file"), 1);
  // The manual has no separate id for this setting's label, so it must lead to the same topic as
  // the plain id "speed".
  EXPECT_EQ(topicForLabel(book.get(), "prefs", "Speed"), topicIndexById(*book, "speed"));
  EXPECT_EQ(book->topics[static_cast<std::size_t>(topicIndexById(*book, "tooldb-diameter"))].title,
            "Diameter (mm)");
  EXPECT_EQ(book->chapters[1].boxes.size(), 1u);
  EXPECT_EQ(book->topics[0].picture, "help:images/window.png");
  EXPECT_TRUE(book->pictures.contains("images/clamp.svg"));
}

// The key texts of the menu bar (its menuItem calls' string literals that read as a key) against
// the first column of the built-in shortcuts chapter's tables: each menu shortcut is listed, and
// each row naming a menu item gives the key that menu item shows.
TEST(HelpBook, ShortcutsChapterListsTheMenuBarKeys) {
  const char* root = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::ifstream file(std::string(root) + "/src/app/window/menu_bar.cpp");
  ASSERT_TRUE(file);
  const std::string menuSource{std::istreambuf_iterator<char>(file), {}};
  // Matches literals without a backslash or an inner quote; the capture leaves the quotes
  // themselves out.
  const std::regex literal("\"([^\"\\\\]*)\"");
  // Any number of modifiers, then a function key, one capital letter or a named key.
  // "Ctrl+Shift+S" and "F4" match, while a menu title such as "Open" does not.
  const std::regex keyText("((Ctrl|Shift|Alt)\\+)*(F[0-9]{1,2}|[A-Z]|Del|Esc|Pause)");
  std::set<std::string> menuKeys;
  for (std::sregex_iterator it(menuSource.begin(), menuSource.end(), literal), end; it != end; ++it)
    if (std::regex_match((*it)[1].str(), keyText)) menuKeys.insert((*it)[1].str());
  // If the scan of the source stopped finding keys, menuKeys would be empty and the loop over it
  // below would pass without checking anything. These known keys prevent that.
  for (const char* key : {"Ctrl+N", "Ctrl+Shift+S", "Del", "Esc", "F4", "Shift+Pause", "F1"})
    EXPECT_TRUE(menuKeys.contains(key)) << key;

  const HelpSource& source = builtinHelpSource();
  const auto chapter = std::ranges::find(source.chapters, std::string("19-keyboard-shortcuts.md"),
                                         &HelpSourceChapter::name);
  ASSERT_NE(chapter, source.chapters.end());
  std::set<std::string> listed, shownByMenuRows;
  // Takes the first two cells of a table row without the spaces around them. Lines that are not
  // table rows do not match and are skipped.
  const std::regex row("\\| ([^|]+?) \\| ([^|]+?) \\|.*");
  std::istringstream lines(chapter->text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    // One cell may list several keys separated by commas, and each is recorded on its own.
    std::istringstream keys(m[1].str());
    for (std::string key; std::getline(keys, key, ',');) {
      key = trimUnicodeSpace(key);
      listed.insert(key);
      // A second cell that opens with bold text marks a row naming a menu item. Only those keys
      // must also appear in the menu, as other shortcuts may exist without an entry there.
      if (m[2].str().starts_with("**")) shownByMenuRows.insert(key);
    }
  }
  for (const std::string& key : menuKeys) EXPECT_TRUE(listed.contains(key)) << key;
  for (const std::string& key : shownByMenuRows) EXPECT_TRUE(menuKeys.contains(key)) << key;
}

// A folder made by the test: chapters, pictures, links and a README.
class HelpFolder : public ::testing::Test {
 protected:
  // Lays out one example of each thing the reader must take or leave: two chapters, a README, a
  // stray text file, Markdown and pictures in subfolders, and links to a file and a folder.
  void SetUp() override {
    // The process id and the test name keep runs at the same time out of each other's folder.
    root_ = std::filesystem::temp_directory_path() /
            ("torlen-help-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "sub/deeper");
    write("README.md", "not a chapter");
    write("B.md", "# Bee\n");
    write("a.md", "# Ay\n");
    write("notes.txt", "stray");
    write("sub/x.md", "# neither\n");
    write("sub/pic.png", "png");
    write("sub/deeper/d.svg", "<svg/>");
    // Following these links would add a third chapter and list the pictures of "sub" twice.
    std::filesystem::create_symlink(root_ / "a.md", root_ / "link.md");
    std::filesystem::create_directory_symlink(root_ / "sub", root_ / "linked");
  }
  void TearDown() override {
    // A test may have taken all permissions from B.md, so they are given back before the folder is
    // removed. The call throws if B.md is gone, so a test must not delete it.
    std::filesystem::permissions(root_ / "B.md", std::filesystem::perms::owner_all);
    std::filesystem::remove_all(root_);
  }
  // The folder that will hold the file must exist already, since opening an output stream creates
  // no directories.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  std::filesystem::path root_;
};

TEST_F(HelpFolder, ReadsAsPythonsScandirWalkSees) {
  // The script prints two lines, the sorted chapter names from the top folder and then the sorted
  // paths of all other files at any depth. Markdown files in subfolders appear in neither.
  const std::string script =
      "import os,sys\nroot=sys.argv[1]\nch=sorted(os.path.join(root,e.name) for e in "
      "os.scandir(root) if e.is_file(follow_symlinks=False) and e.name.lower().endswith('.md') "
      "and e.name.lower()!='readme.md')\nprint(' '.join(os.path.basename(p) for p in ch))\n"
      "pics=[]\nstack=['']\nwhile stack:\n rel=stack.pop()\n for e in os.scandir(os.path.join(root,"
      "rel)):\n  n=os.path.join(rel,e.name) if rel else e.name\n  if "
      "e.is_dir(follow_symlinks=False):"
      " stack.append(n)\n  elif e.is_file(follow_symlinks=False) and not "
      "e.name.lower().endswith('.md'):"
      " pics.append(n)\nprint(' '.join(sorted(pics)))\n";
  const std::string scriptPath = (root_ / "walk.py").string();
  // The script lies in the folder being walked and counts as a stray file itself, so it has to be
  // written before either side reads the folder.
  write("walk.py", script);
  const std::string python = test::runOrFail("python3 " + scriptPath + " " + root_.string());
  const HelpSource source = readHelpFolder(root_);
  std::string chapters, pictures;
  for (const HelpSourceChapter& c : source.chapters)
    chapters += (chapters.empty() ? "" : " ") + c.name;
  // The set sorts the names as the script does, so the order in which the reader finds pictures
  // does not matter.
  std::set<std::string> names;
  for (const HelpSourcePicture& p : source.pictures) names.insert(p.name);
  for (const std::string& name : names) pictures += (pictures.empty() ? "" : " ") + name;
  EXPECT_EQ(chapters + "\n" + pictures + "\n", python);
  // Plain byte order puts the capital B ahead of the small a.
  EXPECT_EQ(chapters, "B.md a.md");
  EXPECT_TRUE(names.contains("sub/pic.png"));
  EXPECT_FALSE(names.contains("sub/x.md"));
}

TEST_F(HelpFolder, UnreadableFolderFallsBackToTheBuiltInManual) {
  // A path that names a file instead of a folder must raise an error, not give an empty manual.
  EXPECT_THROW(readHelpFolder(root_ / "a.md"), OSError);
  const char* old = std::getenv("TORLEN_HELP");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
  // pointer only tells whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("TORLEN_HELP", root_.c_str(), 1);
  // Two chapters, B.md and a.md, show that the folder was used and not the built-in manual.
  EXPECT_EQ(loadHelpBook()->chapters.size(), 2u);
  std::filesystem::permissions(root_ / "B.md", std::filesystem::perms::none);
  // Root can read a file whatever its mode, so the checks below run only where the file really
  // became unreadable.
  const bool unreadable = access((root_ / "B.md").c_str(), R_OK) != 0;
  if (unreadable) {
    EXPECT_THROW(readHelpFolder(root_), OSError);
    // One unreadable chapter makes the loader drop the whole folder for the built-in manual, not
    // show the chapters that could be read.
    EXPECT_EQ(loadHelpBook()->chapters.size(), builtinHelpSource().chapters.size());
  }
  // The environment is shared by the whole process, so it is put back for later tests, and an
  // unset variable is unset again instead of left empty.
  if (old)
    setenv("TORLEN_HELP", saved.c_str(), 1);
  else
    unsetenv("TORLEN_HELP");
}

}  // namespace
}  // namespace torlen
