// The built-in manual as a reader meets it. Oracles: libcmark-gfm's top-level headings of each
// chapter, the image decoders and the SVG renderer for its pictures, the menu bar's source for
// the menu paths, and for the manual on paper qpdf (its checks and its JSON of the objects),
// poppler's pdffonts, pdftotext, pdfimages and pdftoppm, and MuPDF's mutool.

#include <cmark-gfm.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "fonts/ttf/ttf.h"
#include "help/book/book.h"
#include "help/manualbuild/manualbuild_steps.h"
#include "help/search/search.h"
#include "imaging/image_sniff.h"
#include "pages/pdf/pdf.h"
#include "support/test_support.h"
#include "vectorio/svgrender/svgrender.h"

namespace torlen {
namespace {

// What a chapter must open with. The ids are compared as a list, so their order counts as well.
struct ChapterRow {
  const char* file;
  const char* title;
  std::vector<std::string> ids;
};

// The chapter table: file, title of the level-1 heading, the ids of that heading.
const std::vector<ChapterRow>& chapterTable() {
  // The rows stand in the book's order, because the test compares chapter c with row c. A chapter
  // added to the manual needs its row at the same place here.
  static const std::vector<ChapterRow> rows = {
      {"01-getting-started.md", "Getting Started", {"getting-started"}},
      {"02-interface.md", "The Torlen Window", {"interface"}},
      {"03-job-setup.md", "Job Setup and Files", {"job-setup"}},
      {"04-drawing.md", "Drawing Vectors", {"drawing"}},
      {"05-editing-vectors.md", "Editing Vectors", {"editing-vectors"}},
      {"06-importing.md", "Importing and Exporting", {"importing"}},
      {"07-modeling.md", "3D Modeling", {"modeling", "model"}},
      {"08-tools-and-materials.md", "Tools and Materials", {"tools-and-materials"}},
      {"09-toolpaths.md", "Toolpaths", {"toolpaths"}},
      {"10-2d-toolpaths.md", "2D Toolpaths", {"2d-toolpaths"}},
      {"11-special-toolpaths.md", "Special Toolpaths", {"special-toolpaths"}},
      {"12-3d-toolpaths.md", "3D Toolpaths", {"3d-toolpaths"}},
      {"13-laser.md", "Lasers", {"lasers"}},
      {"14-preview.md", "Previewing Toolpaths", {"preview-toolpaths"}},
      {"15-saving-gcode.md", "Saving G-code", {"saving-gcode"}},
      {"16-machine-control.md", "Machine Control", {"machine-control", "machine", "machine-panel"}},
      {"17-sheets-and-notes.md", "Setup Sheets and Project Notes", {"sheets-and-notes"}},
      {"17a-quotes.md", "Quotes", {"quotes"}},
      {"18-preferences.md", "Preferences", {"preferences", "prefs-page"}},
      {"18a-settings-files.md",
       "Import and export settings",
       {"import-and-export-settings", "settings-file", "settings-file-page"}},
      {"19-keyboard-shortcuts.md", "Keyboard and Mouse Shortcuts", {"keyboard-shortcuts"}},
      {"20-clip-art.md", "Clip Art", {"clip-art", "clipart"}},
      {"21-updates.md", "Updates", {"updates"}},
      {"22-crash-reports.md", "Crash reports", {"crash-reports"}},
  };
  return rows;
}

// Builds the book on the first call and keeps it for the rest of the run. The static holds the
// reference-counted book, so the returned reference stays valid for the tests that share it.
const HelpBook& builtinBook() {
  static const HelpBookRef book = buildHelpBook(builtinHelpSource());
  return *book;
}

// Every match of the regex's first group in the text.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
  // The iterator refers to both the text and the pattern, so both have to outlive the loop; the
  // results are copied out as strings.
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    found.push_back((*it)[1].str());
  return found;
}

// The chapter without its fenced code blocks, whose text is no link or heading.
std::string withoutFences(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  // Flips at each line that starts with either fence mark, so a "~~~" also ends a fence opened
  // with "```". The fence lines themselves are dropped too.
  bool fence = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("```") || line.starts_with("~~~")) {
      fence = !fence;
      continue;
    }
    if (!fence) out += line + "\n";
  }
  return out;
}

// The captured target stops at the first space or closing bracket, so a title is left out:
// ![Tabs](images/a.svg "Title") gives images/a.svg.
const std::regex kImage(R"(!\[[^\]]*\]\(([^)\s]+)[^)]*\))");
// Asks for the start of the text or a character other than "!" before the bracket, which keeps
// pictures from being taken for links.
const std::regex kLink(R"((?:^|[^!])\[[^\]]*\]\(([^)\s]+)[^)]*\))");

// Counts headings that are direct children of the document; one inside a quote or a list item is
// not reached by walking the siblings.
std::int64_t cmarkTopLevelHeadings(const std::string& text) {
  cmark_node* document = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
  std::int64_t count = 0;
  for (cmark_node* node = cmark_node_first_child(document); node; node = cmark_node_next(node))
    if (cmark_node_get_type(node) == CMARK_NODE_HEADING) ++count;
  cmark_node_free(document);
  return count;
}

// ATX heading lines outside fences.
std::int64_t headingLines(const std::string& text) {
  std::istringstream lines(withoutFences(text));
  std::int64_t count = 0;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, std::regex("#{1,6} .*"))) ++count;
  return count;
}

// Counts the space-separated pieces that hold at least one letter, so table bars, heading marks
// and bare numbers do not add up as words. The cast is needed because isalpha takes no negative
// values other than EOF.
std::int64_t wordCount(const std::string& text) {
  std::istringstream words(text);
  std::int64_t count = 0;
  for (std::string word; words >> word;)
    if (std::ranges::any_of(word,
                            [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
      ++count;
  return count;
}

TEST(BuiltinManual, ChaptersFollowTheTableAndHeadingsAreTopics) {
  const HelpSource& source = builtinHelpSource();
  const HelpBook& book = builtinBook();
  const std::vector<ChapterRow>& table = chapterTable();
  // Both sizes are asserted first, since the loop below indexes the source, the book and the table
  // with the same c.
  ASSERT_EQ(source.chapters.size(), table.size());
  ASSERT_EQ(book.chapters.size(), table.size());
  for (std::size_t c = 0; c < table.size(); ++c) {
    const HelpChapter& chapter = book.chapters[c];
    EXPECT_EQ(source.chapters[c].name, table[c].file);
    EXPECT_EQ(chapter.title, table[c].title) << table[c].file;
    ASSERT_LE(chapter.firstTopic, chapter.lastTopic) << table[c].file;
    const HelpTopic& first = book.topics[static_cast<std::size_t>(chapter.firstTopic)];
    EXPECT_EQ(first.level, 1) << table[c].file;
    EXPECT_EQ(first.ids, table[c].ids) << table[c].file;
    // One topic for each heading line, and each of them a top-level heading.
    const std::string& text = source.chapters[c].text;
    // The topic range is inclusive, hence the + 1: topics 4 to 9 are six. The line-based count and
    // cmark's count must both agree with it, so a heading that one of them reads differently shows
    // up.
    const std::int64_t topics = chapter.lastTopic - chapter.firstTopic + 1;
    EXPECT_EQ(headingLines(text), topics) << table[c].file;
    EXPECT_EQ(cmarkTopLevelHeadings(text), topics) << table[c].file;
  }
}

TEST(BuiltinManual, LinksAndPicturesResolve) {
  const HelpSource& source = builtinHelpSource();
  const HelpBook& book = builtinBook();
  // Collects the picture names that the chapters show. After the loop it is held against the
  // source's pictures, so the check runs both ways: no missing picture and no unused one.
  std::set<std::string> used;
  // The same face fills the four slots of SvgFonts, since the checks below look at the size of the
  // rendered picture and not at its lettering. The font is read from a system path, which the
  // machine running the test has to provide.
  const FontPtr regular =
      parseTrueType(readWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0);
  SvgFonts fonts{regular, regular, regular, regular};
  for (const HelpSourceChapter& chapter : source.chapters) {
    const std::string text = withoutFences(chapter.text);
    for (const std::string& target : matches(text, kLink)) {
      // A fragment is looked up with its "#" still on; a negative index means that no topic
      // carries the id.
      if (target.starts_with("#")) {
        EXPECT_GE(topicIndexById(book, target), 0) << chapter.name << ": " << target;
      } else {
        EXPECT_TRUE(target.starts_with("https://") || target.starts_with("mailto:") ||
                    target.starts_with("help:"))
            << chapter.name << ": " << target;
      }
    }
    for (const std::string& target : matches(text, kImage)) {
      used.insert(target);
      // The picture is looked up under the name as the chapter spells it. A miss ends the test at
      // once, because the iterator is dereferenced next.
      const auto picture = book.pictures.find(target);
      ASSERT_NE(picture, book.pictures.end()) << chapter.name << ": " << target;
      const Bytes& bytes = picture->second;
      ImagePtr image;
      try {
        image = target.ends_with(".svg")
                    ? renderSvgImage(std::string(bytes.begin(), bytes.end()), fonts, 1)
                    : decodeImage(bytes);
      } catch (const std::exception& error) {
        // A picture that cannot be decoded is recorded under its name and the loop goes on, so one
        // run reports the others as well.
        ADD_FAILURE() << target << ": " << error.what();
        continue;
      }
      if (target.ends_with(".svg")) {
        ASSERT_TRUE(image) << target;
        EXPECT_GT(image->width, 0) << target;
        EXPECT_LE(image->width, 780) << target;
      } else {
        ASSERT_TRUE(image) << target;
        EXPECT_GT(image->height, 0) << target;
        if (target.ends_with(".png")) {
          EXPECT_LE(image->width, 1075) << target;
        }
      }
    }
  }
  // Compared with an empty list instead of tested with empty(), so that a failure prints the dead
  // links themselves.
  EXPECT_EQ(book.deadLinks, std::vector<std::string>{});
  std::size_t total = 0;
  for (const HelpSourcePicture& picture : source.pictures) {
    EXPECT_TRUE(used.contains(picture.name)) << "no chapter shows " << picture.name;
    total += picture.bytes.size();
  }
  // 8u << 20 is 8,388,608 bytes, the limit for the pictures taken together.
  EXPECT_LE(total, 8u << 20);
}

TEST(BuiltinManual, WordsAndForbiddenText) {
  std::int64_t total = 0;
  for (const HelpSourceChapter& chapter : builtinHelpSource().chapters) {
    const std::int64_t words = wordCount(chapter.text);
    total += words;
    // These two chapters may be half as long as the rest.
    const bool short_ = chapter.name == "21-updates.md" || chapter.name == "22-crash-reports.md";
    EXPECT_GE(words, short_ ? 300 : 600) << chapter.name;
    for (const char* word : {"TODO", "TBD", "FIXME", "XXX"})
      EXPECT_EQ(chapter.text.find(word), std::string::npos) << chapter.name << ": " << word;
    std::string lower = chapter.text;
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* words : {"lorem", "placeholder", "coming soon", "not available yet"})
      EXPECT_EQ(lower.find(words), std::string::npos) << chapter.name << ": " << words;
  }
  // The minimums per chapter add up to 22 x 600 + 2 x 300 = 13,800 words, so this asks for far
  // more than they do.
  EXPECT_GE(total, 30000);
}

// For each chapter, the five longest words of its topics' text found in it alone: searching each
// gives a hit in that chapter whose snippet holds the word.
TEST(BuiltinManual, SearchFindsEveryChapter) {
  const HelpBook& book = builtinBook();
  // Maps a word to the set of chapters it occurs in. A set counts repeats within a chapter once,
  // so a size of 1 means the word belongs to one chapter alone.
  std::map<std::string, std::set<std::int64_t>> chaptersOf;
  for (std::size_t t = 0; t < book.topics.size(); ++t) {
    // The search entries run parallel to the topics: entry t is the text of topic t, which is how
    // a word finds its chapter.
    const HelpSearchEntry& entry = book.searchEntries[t];
    const std::string& text = entry.lowerBody;  // the snippet is cut from the body
    // Words here are runs of a-z and 0-9 in the lower-cased body; a character outside ASCII splits
    // a word in two.
    for (const std::string& word : matches(text, std::regex("([a-z0-9]+)")))
      chaptersOf[word].insert(book.topics[t].chapter);
  }
  for (std::size_t c = 0; c < book.chapters.size(); ++c) {
    std::vector<std::string> own;
    for (const auto& [word, chapters] : chaptersOf)
      if (chapters.size() == 1 && *chapters.begin() == static_cast<std::int64_t>(c))
        own.push_back(word);
    std::ranges::stable_sort(
        own, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    ASSERT_GE(own.size(), 5u) << book.chapters[c].fileName;
    // Alphabetical order first, then a stable sort by length: words of equal length keep their
    // alphabetical order, so the five picks do not change from run to run.
    std::ranges::stable_sort(own);
    std::ranges::stable_sort(
        own, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (std::size_t i = 0; i < 5; ++i) {
      const std::vector<HelpSearchHit> hits = searchHelp(&book, own[i], kHelpSearchLimit);
      // The words come from the lower-cased body, so the snippet is lowered before the comparison.
      // One hit within the search limit that lies in the right chapter and shows the word is
      // enough.
      const bool found = std::ranges::any_of(hits, [&](const HelpSearchHit& hit) {
        std::string snippet = hit.snippet;
        std::ranges::transform(snippet, snippet.begin(), [](unsigned char ch) {
          return static_cast<char>(std::tolower(ch));
        });
        return chapterOfTopic(book, hit.topic) == static_cast<std::int64_t>(c) &&
               snippet.find(own[i]) != std::string::npos;
      });
      EXPECT_TRUE(found) << book.chapters[c].fileName << ": " << own[i];
    }
  }
}

// Each **Menu > Item** of the chapters names a menu of the bar and an item that menu's code
// shows (an item whose label is made at run time starts with the literal the code writes).
TEST(BuiltinManual, MenuPathsNameMenuItems) {
  // The test reads the program's source, so the environment has to name the source folder. The
  // null check comes before root is made into a std::string, which must not be given a null
  // pointer.
  const char* root = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::ifstream file(std::string(root) + "/src/app/window/menu_bar.cpp");
  ASSERT_TRUE(file);
  const std::string code{std::istreambuf_iterator<char>(file), {}};
  std::map<std::string, std::set<std::string>> items;
  const std::regex menu(R"re(beginMenu\(ui, "([^"]+)")re");
  std::vector<std::pair<std::size_t, std::string>> starts;
  for (std::sregex_iterator it(code.begin(), code.end(), menu), end; it != end; ++it)
    starts.emplace_back(static_cast<std::size_t>(it->position()), (*it)[1].str());
  // A fixed count makes the test stop when a menu is added, or when beginMenu is written in a form
  // that the pattern above misses.
  ASSERT_EQ(starts.size(), 6u);
  // A menu's items: the literals from its beginMenu to its endMenu, and for the Machine menu
  // those of the helpers its function calls (the job-file and manual-move items).
  for (const auto& [start, title] : starts) {
    const std::string part = code.substr(start, code.find("endMenu(ui)", start) - start);
    // Takes in each string literal of the part, with escaped quotes allowed inside, so the set
    // also holds literals that are not labels.
    for (const std::string& literal : matches(part, std::regex(R"re("((?:[^"\\]|\\.)*)")re")))
      items[title].insert(literal);
  }
  // Cuts out the code from manualMoveItems up to machineMenu. This needs the helpers to stand in
  // front of machineMenu in the source and to follow one another there.
  const std::string machineHelpers =
      code.substr(code.find("void manualMoveItems"),
                  code.find("void machineMenu") - code.find("void manualMoveItems"));
  for (const std::string& literal :
       matches(machineHelpers, std::regex(R"re("((?:[^"\\]|\\.)*)")re")))
    items["Machine"].insert(literal);

  // The first group is lazy, so the menu's name ends at the first " > ": in **Edit > Align >
  // Left** it is Edit.
  const std::regex path(R"(\*\*([^*\n]+?) > ([^*\n]+?)\*\*)");
  std::int64_t checked = 0;
  for (const HelpSourceChapter& chapter : builtinHelpSource().chapters) {
    const std::string text = withoutFences(chapter.text);
    for (std::sregex_iterator it(text.begin(), text.end(), path), end; it != end; ++it) {
      const std::string title = (*it)[1].str();
      // Keeps the second step of a longer path and drops the rest: from "Align > Left" it takes
      // "Align", so deeper submenu items are not checked.
      const std::string item = (*it)[2].str().substr(0, (*it)[2].str().find(" > "));
      ASSERT_TRUE(items.contains(title)) << chapter.name << ": no menu " << title;
      // The assertion above matters here: operator[] on a missing title would add an empty set
      // instead of failing.
      const std::set<std::string>& shown = items[title];
      // Besides an exact match, an item that starts with Undo or Redo passes when its menu shows
      // that literal, as those labels get their ending at run time.
      const bool found = shown.contains(item) || std::ranges::any_of(shown, [&](const auto& s) {
                           return (s == "Undo" || s == "Redo") && item.starts_with(s);
                         });
      EXPECT_TRUE(found) << chapter.name << ": " << title << " > " << item;
      ++checked;
    }
  }
  // Without a lower limit the test would also pass if the pattern stopped matching and nothing was
  // checked.
  EXPECT_GT(checked, 50);
}

// The whole manual on A4, once: a sound PDF with embedded font subsets, each outline entry on a
// page that holds its title, one image per picture, and pages both renderers draw cleanly.
TEST(BuiltinManual, PrintsAsASoundPdf) {
  const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/";
  ManualLayoutParams params;
  params.book = buildHelpBook(builtinHelpSource());
  const FontPtr regular = parseTrueType(readWholeFile(dejaVu + "DejaVuSans.ttf"), 0);
  const FontPtr bold = parseTrueType(readWholeFile(dejaVu + "DejaVuSans-Bold.ttf"), 0);
  params.fonts = {regular, bold, regular, bold, regular};
  params.pageWidth = 210;
  params.pageHeight = 297;
  // The image loader lives in a shared_ptr inside the lambda, so copies of the callback share one
  // loader and it lasts as long as they do.
  params.images = [images = std::make_shared<ManualImages>(params.book, params.fonts)](
                      std::string_view ref) { return (*images)(ref); };
  params.version = "1.1.2";
  const PageDocPtr doc = layoutManual(params);
  ASSERT_TRUE(doc);
  test::TempDir dir;
  const std::string pdf = (dir / "manual.pdf").string();
  writeFileAtomic(pdf, pageDocToPdf(*doc), false);
  const std::string quoted = test::shellQuote(pdf);
  test::runOrFail("qpdf --check " + quoted + " > /dev/null");

  const std::string fonts = test::runOrFail("pdffonts " + quoted);
  std::istringstream fontLines(fonts);
  std::string line;
  // pdffonts prints the column names and a row of dashes first; both are skipped so that the loop
  // sees fonts alone.
  std::getline(fontLines, line);
  std::getline(fontLines, line);
  std::int64_t fontCount = 0;
  // An embedded subset has a name with six capitals and a plus sign in front, and "yes" in the two
  // columns for embedded and subset.
  for (; std::getline(fontLines, line); ++fontCount)
    EXPECT_TRUE(std::regex_search(line, std::regex("^[A-Z]{6}\\+.* yes +yes ")))
        << "not an embedded subset: " << line;
  EXPECT_GT(fontCount, 0);

  // pdftotext's pages are parted by form feeds; titles may wrap over lines.
  const std::string text = test::runOrFail("pdftotext " + quoted + " -");
  std::vector<std::string> pages;
  std::istringstream pageTexts(text);
  for (std::string page; std::getline(pageTexts, page, '\f');) {
    std::string flat;
    for (const char c : page) {
      const char d = c == '\n' ? ' ' : c;
      // Line ends become spaces, runs of spaces shrink to one and leading ones go: "Job\n Setup"
      // reads "Job Setup", so a wrapped title can be found with a plain search.
      if (d != ' ' || (!flat.empty() && flat.back() != ' ')) flat += d;
    }
    pages.push_back(flat);
  }
  ASSERT_GE(pages.size(), doc->pages.size());
  // More than 24 entries: the chapters alone number 24, and the Contents page has an entry of its
  // own in front of them.
  ASSERT_GT(doc->outline.size(), 24u);
  for (const PageOutlineEntry& entry : doc->outline) {
    ASSERT_GE(entry.page, 0);
    ASSERT_LT(entry.page, static_cast<std::int64_t>(doc->pages.size()));
    EXPECT_NE(pages[static_cast<std::size_t>(entry.page)].find(entry.title), std::string::npos)
        << entry.title << " on page " << entry.page + 1;
  }

  // Every Contents entry links to the page whose text holds the entry's title.
  const std::int64_t firstChapter = doc->outline[1].page;
  // The script gets the page of the Contents and the page of the first chapter, which come from
  // outline entries 0 and 1, so it knows which pages hold the links.
  const std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/help/book/contents_links.py";
  std::istringstream links(test::runOrFail(
      std::string(test::kSystemPython) + " " + test::shellQuote(script) + " " + quoted + " " +
      std::to_string(doc->outline[0].page) + " " + std::to_string(firstChapter)));
  std::int64_t entries = 0;
  for (std::string link; std::getline(links, link); ++entries) {
    const std::string title = link.substr(0, link.find('\t'));
    // The script writes a title, a tab and a page number on each line. The number counts from
    // zero: it indexes pages directly, and 1 is added for the message.
    const std::int64_t dest = std::stoll(link.substr(link.find('\t') + 1));
    ASSERT_FALSE(title.empty()) << "a Contents link with no entry";
    ASSERT_GE(dest, firstChapter) << title;
    ASSERT_LT(dest, static_cast<std::int64_t>(pages.size())) << title;
    EXPECT_NE(pages[static_cast<std::size_t>(dest)].find(title), std::string::npos)
        << title << " links to page " << dest + 1;
  }
  // One entry for each outline entry but the Contents' own.
  EXPECT_EQ(entries + 1, static_cast<std::int64_t>(doc->outline.size()));

  const std::string images = test::runOrFail("pdfimages -list " + quoted);
  std::istringstream imageLines(images);
  // Counts the rows of type "image" alone. Transparency masks are listed as rows of their own with
  // another type and would spoil the count.
  std::int64_t imageCount = 0;
  for (std::string row; std::getline(imageLines, row);)
    if (std::regex_search(row, std::regex("^ *[0-9]+ +[0-9]+ +image "))) ++imageCount;
  // Equality means that a picture is stored once in the file and that the SVG pictures arrive as
  // images as well.
  EXPECT_EQ(imageCount, static_cast<std::int64_t>(builtinHelpSource().pictures.size()));

  // At 12 dots an inch an A4 page is about 99 by 140 pixels, so drawing the whole manual stays
  // quick. Error output is joined to the normal output, which turns a single warning into a
  // failure.
  const std::string poppler = test::runOrFail("pdftoppm -r 12 -png " + quoted + " " +
                                              test::shellQuote((dir / "p").string()) + " 2>&1");
  EXPECT_EQ(poppler, "");
  const std::string mupdf =
      test::runOrFail("mutool draw -q -r 12 -o " + test::shellQuote((dir / "m%d.png").string()) +
                      " " + quoted + " 2>&1");
  // MuPDF built without colour management says so on every run: no word about the file.
  EXPECT_EQ(std::regex_replace(mupdf, std::regex("warning: ICC support is not available\n"), ""),
            "");
}

}  // namespace
}  // namespace torlen
