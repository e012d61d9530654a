// Oracle: Python's fractions module for the inch fractions, its "%.*f" formatting for the
// trimmed numbers and its sort for the folder order.
#include "tools/toolsearch/toolsearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tools/python_oracle.h"
#include "tools/trimmed_number.h"

namespace torlen {
namespace {

// Checks the tool search and folder functions against Python scripts, fixed expected values and a
// second tree builder. The Python tests write one case per line, run the script on them and read
// the answers back line by line, so cases and answers must stay in the same order. The tree tests
// build small libraries with toolOf, turn the rows into text and compare whole listings.
// plainToolTree recounts the tools for each folder and serves as the reference for buildToolTree,
// and one ToolSearchTextCache is passed through several builds to show that reuse leaves the rows
// right.
constexpr const char* kFractions = R"py(
import sys
from fractions import Fraction
for line in open(sys.argv[1]).read().split():
    mm = float(line)
    n = round(mm / 25.4 * 64)
    if n <= 0 or abs(n / 64 * 25.4 - mm) > 0.001:
        print('-'); continue
    whole, rest = divmod(n, 64)
    f = Fraction(rest, 64)
    if rest == 0: print(f'{whole}"')
    elif whole == 0: print(f'{f.numerator}/{f.denominator}"')
    else: print(f'{whole}-{f.numerator}/{f.denominator}"')
)py";

TEST(ToolSearch, InchFractionsAgreeWithPython) {
  std::ostringstream input;
  // Seventeen significant digits let a double survive the trip through text, so Python judges the
  // same value as the C++ code.
  input.precision(17);
  std::vector<double> lengths;
  // Exact 64ths from -2 to 200 cover negative, zero, whole and mixed results: n = 16 is 6.35 mm or
  // 1/4", n = 96 is 38.1 mm or 1-1/2".
  for (int n = -2; n <= 200; ++n) lengths.push_back(n * 25.4 / 64);
  // These lie around the 0.001 mm tolerance: 6.3505 is 0.0005 off 1/4" and still counts, 6.352 is
  // 0.002 off and does not. 0.0004 rounds to zero 64ths, which has no fraction.
  for (double mm : {6.0, 6.3505, 6.352, 0.0004, 25.4, 38.1, 12.7001}) lengths.push_back(mm);
  for (double mm : lengths) input << mm << "\n";
  std::istringstream want(test::runPythonOn(kFractions, input.str()));
  for (double mm : lengths) {
    std::string line;
    std::getline(want, line);
    EXPECT_EQ(inchFraction(mm), line == "-" ? "" : line) << mm;
  }
  EXPECT_EQ(inchFraction(NAN), "");
  EXPECT_EQ(inchFraction(1e300), "");  // past any tool, kept out of the integer conversion
}

// Zeros are stripped only when there is a decimal point, otherwise 1e20 printed with no decimals
// would lose its own zeros. 6.0 with 3 decimals goes from "6.000" to "6", and 0.0001 from "0.000"
// to "0".
constexpr const char* kTrimmed = R"py(
import sys
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    v, d = line.split()
    t = '%.*f' % (int(d), float(v))
    if '.' in t: t = t.rstrip('0').rstrip('.')
    print(t)
)py";

TEST(ToolSearch, TrimmedNumbersAgreeWithPython) {
  const std::pair<double, int> cases[] = {{6.0, 3},        {12.7, 3},   {0.25, 4}, {6.35, 3},
                                          {0.25, 3},       {1.0005, 3}, {-2.5, 1}, {1e20, 3},
                                          {123.456789, 4}, {0.0001, 3}, {7, 0},    {0.125, 32}};
  std::ostringstream input;
  input.precision(17);
  for (const auto& [v, d] : cases) input << v << " " << d << "\n";
  std::istringstream want(test::runPythonOn(kTrimmed, input.str()));
  for (const auto& [v, d] : cases) {
    std::string line;
    std::getline(want, line);
    EXPECT_EQ(trimmedNumber(v, d), line) << v << " " << d;
  }
}

// The key compares paths name by name, with only A to Z folded to lower case. That puts "Wood/Oak"
// before "Wood 2", because "wood" is a prefix of "wood 2"; comparing whole strings would reverse
// them, as a space sorts below a slash. The [:-1] drops the empty piece after the last newline.
constexpr const char* kSortFolders = R"py(
import sys
paths = open(sys.argv[1]).read().split('\n')[:-1]
key = lambda p: [[ord(c.lower()) if 'A' <= c <= 'Z' else ord(c) for c in n] for n in p.split('/')]
for p in sorted(paths, key=key): print(p)
)py";

TEST(ToolFolders, SortOrderAgreesWithPython) {
  const std::vector<std::string> paths = {"wood",  "Wood/Oak", "Apple",  "banana", "Wood/oak/Small",
                                          "Wood-", "Wood 2",   "a/b/c",  "A/B",    "Zebra",
                                          "_x",    "Metal",    "metal/A"};
  std::string input;
  for (const std::string& p : paths) input += p + "\n";
  std::istringstream want(test::runPythonOn(kSortFolders, input));
  std::vector<std::string> sorted = paths;
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    // The three-way result must become a strict "less than", since the sort needs equal paths to
    // compare false both ways.
    return compareFolderPaths(a, b) < 0;
  });
  for (const std::string& got : sorted) {
    std::string line;
    std::getline(want, line);
    // Paths equal but for letter case may come in either order.
    EXPECT_EQ(compareFolderPaths(got, line), 0) << got << " / " << line;
  }
  EXPECT_EQ(compareFolderPaths("Wood", "wood"), 0);
  EXPECT_LT(compareFolderPaths("wood", "Wood/Oak"), 0);
}

// Normalizing trims whitespace around each name and drops empty names, so "/" and blanks become
// the root, "". Containing and moving work on whole names: "Woodwork" is neither inside "Wood" nor
// moved with it. Moving to "" must leave no leading slash, hence "Oak".
TEST(ToolFolders, PathOperations) {
  EXPECT_EQ(normalizeFolderPath("a//b/"), "a/b");
  EXPECT_EQ(normalizeFolderPath("/"), "");
  EXPECT_EQ(normalizeFolderPath("   "), "");
  EXPECT_EQ(normalizeFolderPath(" Wood \r\n/ Oak\t"), "Wood/Oak");
  EXPECT_EQ(parentFolder("Wood"), "");
  EXPECT_EQ(parentFolder("Wood/Oak/Small"), "Wood/Oak");
  EXPECT_EQ(folderName("Wood"), "Wood");
  EXPECT_EQ(folderName("Wood/Oak"), "Oak");
  EXPECT_EQ(joinFolder("", "Oak"), "Oak");
  EXPECT_EQ(joinFolder("Wood", ""), "Wood");
  EXPECT_EQ(joinFolder("Wood", "Oak"), "Wood/Oak");
  EXPECT_TRUE(folderContains("Wood/Oak", "Wood"));
  EXPECT_FALSE(folderContains("Woodwork", "Wood"));
  EXPECT_EQ(moveFolderPath("Wood/Oak/Small", "Wood", "Timber"), "Timber/Oak/Small");
  EXPECT_EQ(moveFolderPath("Wood", "Wood", "Timber"), "Timber");
  EXPECT_EQ(moveFolderPath("Woodwork", "Wood", "Timber"), "Woodwork");
  EXPECT_EQ(moveFolderPath("Wood/Oak", "Wood", ""), "Oak");
}

// The folder text is stored exactly as given, without normalizing, which lets tests use unclean
// paths. The default number 1 also puts "t1" into the search text.
ToolPtr toolOf(const std::string& name, ToolKind kind, double diameter, const std::string& folder,
               std::int64_t number = 1) {
  ToolPtr tool = newTool(name, kind, diameter);
  tool->folder = folder;
  tool->toolNumber = number;
  return tool;
}

TEST(ToolSearch, SearchTextAndWords) {
  ToolPtr quarter = toolOf("Straight Cut", tkEndMill, 6.35, "Wood/Oak", 3);
  quarter->notes = "Down CUT";
  // The text is lower case and runs name, folder, kind, units, both sizes, fraction, number and
  // notes. 6.35 mm is 0.25 in, an exact 1/4".
  EXPECT_EQ(toolSearchText(*quarter),
            "straight cut wood/oak end mill metric 6.35mm 0.25in 1/4\" t3 down cut");
  ToolPtr six = toolOf("Six", tkEndMill, 6, "", 0);
  six->inchUnits = true;
  // An empty folder leaves two spaces in a row. 6 mm is 0.236 in, too far from a 64th for a
  // fraction, and tool number 0 adds no "t" word.
  EXPECT_EQ(toolSearchText(*six), "six  end mill inches 6mm 0.236in  ");
  EXPECT_TRUE(matchesSearch(*quarter, "1/4\""));
  // The search is split at whitespace and each word must occur somewhere in the text, in any order
  // and letter case. A search without words matches.
  EXPECT_TRUE(matchesSearch(*quarter, "  OAK\tt3 "));
  EXPECT_TRUE(matchesSearch(*quarter, ""));
  EXPECT_TRUE(matchesSearch(*quarter, " \n "));
  EXPECT_FALSE(matchesSearch(*quarter, "oak pine"));
  EXPECT_FALSE(matchesSearch(*six, "1/4"));
  ToolPtr thirty = toolOf("Other", tkEndMill, 3, "", 31);
  // Words match as substrings, so "T3" also finds "t31".
  EXPECT_TRUE(matchesSearch(*thirty, "T3"));
}

TEST(ToolFilters, FieldsAndBounds) {
  ToolFilter angle;
  // NaN leaves a side of the range open: useMax is off and max is stored as 0, not NaN. With a
  // minimum of 0, the filter in effect asks whether a kind has an angle at all, and the loop below
  // checks that for the kinds from tkEndMill to tkLaser.
  angle.ranges[4] = makeFilterRange(0, NAN);
  EXPECT_TRUE(angle.ranges[4].useMin);
  EXPECT_FALSE(angle.ranges[4].useMax);
  EXPECT_EQ(angle.ranges[4].max, 0);
  for (int k = tkEndMill; k <= tkLaser; ++k) {
    const auto kind = static_cast<ToolKind>(k);
    const bool kept = kind == tkVBit || kind == tkTaperedBallNose || kind == tkEngraving ||
                      kind == tkDrill || kind == tkThreadMill;
    EXPECT_EQ(matchesFilter(*newTool("x", kind, 6), angle), kept) << toolKindName(kind);
  }
  ToolFilter diameter;
  // Equal bounds still allow a small tolerance, so 6.0005 passes for 6 while 6.002 does not.
  diameter.ranges[0] = makeFilterRange(6, 6);
  EXPECT_TRUE(matchesFilter(*newTool("x", tkEndMill, 6.0005), diameter));
  EXPECT_FALSE(matchesFilter(*newTool("x", tkEndMill, 6.002), diameter));
  ToolFilter number;
  number.ranges[6] = makeFilterRange(1, 1);
  EXPECT_TRUE(matchesFilter(*toolOf("a", tkEndMill, 3, "", 1), number));
  EXPECT_FALSE(matchesFilter(*toolOf("a", tkEndMill, 3, "", 2), number));
  ToolFilter overall;
  // Even a range without real limits rejects a tool that has no value for the field.
  overall.ranges[3] = makeFilterRange(-INFINITY, INFINITY);
  EXPECT_FALSE(matchesFilter(*newTool("x", tkEndMill, 3), overall));  // no overall length
  ToolFilter kinds;
  // kinds is a mask with one bit per ToolKind. With units set to 2, the metric ball nose is
  // rejected until inchUnits is turned on.
  kinds.kinds = 1 << tkBallNose;
  kinds.units = 2;
  ToolPtr ball = newTool("b", tkBallNose, 3);
  EXPECT_FALSE(matchesFilter(*ball, kinds));
  ball->inchUnits = true;
  EXPECT_TRUE(matchesFilter(*ball, kinds));
  EXPECT_FALSE(matchesFilter(*newTool("e", tkEndMill, 3), kinds));

  ToolFilter searchOnly;
  // A search of blanks does not activate the filter. Search text alone activates it but does not
  // count as a setting, unlike the kind and unit choices.
  searchOnly.search = "  ";
  EXPECT_FALSE(filterIsActive(searchOnly));
  searchOnly.search = " a";
  EXPECT_TRUE(filterIsActive(searchOnly));
  EXPECT_FALSE(filterHasSettings(searchOnly));
  EXPECT_TRUE(filterHasSettings(kinds));

  ToolPtr laser = newTool("l", tkLaser, 0.1);
  // NaN marks a field the tool's kind does not have, which is how a range can tell it from a real
  // 0.
  EXPECT_TRUE(std::isnan(filterFieldValue(*laser, 1)));
  ToolPtr shanked = newTool("s", tkEndMill, 3);
  shanked->shankDiameter = 6;
  EXPECT_EQ(filterFieldValue(*shanked, 2), 6);
  EXPECT_EQ(filterFieldValue(*newTool("s", tkEndMill, 3), 2), 3);
  EXPECT_EQ(filterFieldLabel(2), "Shank diameter");
  // An index past the last field gives an empty label instead of failing.
  EXPECT_EQ(filterFieldLabel(7), "");
  EXPECT_TRUE(isLengthField(3));
  EXPECT_FALSE(isLengthField(4));
}

std::string rowsText(const std::vector<ToolTreeRow>& rows) {
  std::string text;
  for (const ToolTreeRow& row : rows) {
    text += std::string(2 * static_cast<std::size_t>(row.depth), ' ');
    text += row.isTool ? "tool " + std::to_string(row.toolIndex)
                       : row.folder + " (" + std::to_string(row.count) + ")";
    text += "\n";
  }
  return text;
}

TEST(ToolTree, RowsOfFoldersAndTools) {
  const std::vector<ToolPtr> tools = {
      toolOf("root one", tkEndMill, 3, ""), toolOf("oak", tkEndMill, 6, "Wood/Oak"),
      toolOf("wood", tkVBit, 12.7, "Wood"), toolOf("pine", tkBallNose, 3, "wood/Pine"),
      toolOf("alu", tkEndMill, 3, "Metal"), toolOf("root two", tkEndMill, 6, ""),
  };
  // The unclean path is normalized and its missing parents "A" and "A/B" get rows too.
  const std::vector<std::string> extras = {" A / B /C"};
  // Counts include subfolders: Wood (2) is tool 2 plus tool 1 in Wood/Oak. Subfolders come before
  // a folder's own tools, root tools come last, and "Wood" and "wood" stay separate.
  EXPECT_EQ(rowsText(buildToolTree(tools, extras, {}, {}, {})),
            "A (0)\n  A/B (0)\n    A/B/C (0)\nMetal (1)\n  tool 4\nWood (2)\n  Wood/Oak (1)\n"
            "    tool 1\n  tool 2\nwood (1)\n  wood/Pine (1)\n    tool 3\ntool 0\ntool 5\n");
  // A closed folder keeps its row and full count but hides what is below it. The match is
  // case-sensitive, so "wood" stays open.
  const std::vector<std::string> closed = {"Wood"};
  EXPECT_EQ(rowsText(buildToolTree(tools, extras, {}, closed, {})),
            "A (0)\n  A/B (0)\n    A/B/C (0)\nMetal (1)\n  tool 4\nWood (2)\nwood (1)\n"
            "  wood/Pine (1)\n    tool 3\ntool 0\ntool 5\n");
  // While searching, empty folders go and only the folders closed while filtering are closed.
  EXPECT_EQ(rowsText(buildToolTreeForSearch(tools, extras, "6mm", closed)),
            "Wood (1)\n  Wood/Oak (1)\n    tool 1\ntool 5\n");
  ToolFilter filter;
  filter.search = "6mm";
  EXPECT_EQ(rowsText(buildToolTree(tools, extras, filter, {}, closed)), "Wood (1)\ntool 5\n");
}

// The tree as the folder walk first made it: every folder and tool looked at for each folder.
std::vector<ToolTreeRow> plainToolTree(std::span<const ToolPtr> tools,
                                       std::span<const std::string> extras,
                                       const ToolFilter& filter,
                                       std::span<const std::string> closedFolders,
                                       std::span<const std::string> closedFiltering) {
  const bool active = filterIsActive(filter);
  const std::span<const std::string> closed = active ? closedFiltering : closedFolders;
  std::vector<bool> visible;
  // visible runs parallel to tools, so both are read with the same index.
  for (const ToolPtr& tool : tools) visible.push_back(!active || matchesFilter(*tool, filter));
  const std::vector<std::string> folders = collectFolders(tools, extras);
  std::vector<ToolTreeRow> rows;
  // A lambda cannot name itself, so it receives itself as self. The explicit void is needed
  // because the return type cannot be deduced while the body is already calling it.
  const auto walk = [&](const auto& self, const std::string& parent, std::int64_t depth) -> void {
    for (const std::string& folder : folders) {
      if (parentFolder(folder) != parent) continue;
      std::int64_t count = 0;
      for (std::size_t i = 0; i < tools.size(); ++i)
        count += visible[i] && folderContains(tools[i]->folder, folder);
      // The count covers the whole subtree, so zero means no folder below can have a match either
      // and the branch can be skipped.
      if (active && count == 0) continue;
      rows.push_back({false, folder, -1, count, depth});
      // This check comes after the row is added and before the recursion, so a closed folder shows
      // itself but neither its subfolders nor its tools.
      if (std::find(closed.begin(), closed.end(), folder) != closed.end()) continue;
      self(self, folder, depth + 1);
      for (std::size_t i = 0; i < tools.size(); ++i)
        if (visible[i] && tools[i]->folder == folder)
          rows.push_back({true, folder, static_cast<std::int64_t>(i), 0, depth + 1});
    }
  };
  walk(walk, "", 0);
  for (std::size_t i = 0; i < tools.size(); ++i)
    if (visible[i] && tools[i]->folder.empty())
      rows.push_back({true, "", static_cast<std::int64_t>(i), 0, 0});
  return rows;
}

// Unlike rowsText, this writes all five fields of each row, so a wrong folder or count on a tool
// row also shows up.
std::string fullRowsText(const std::vector<ToolTreeRow>& rows) {
  std::string text;
  for (const ToolTreeRow& row : rows)
    text += std::to_string(row.isTool) + "|" + row.folder + "|" + std::to_string(row.toolIndex) +
            "|" + std::to_string(row.count) + "|" + std::to_string(row.depth) + "\n";
  return text;
}

// Seeded libraries with folder texts that differ only in case, are not clean paths, nest or
// are kept empty, against the plain walk, with and without a search and folded folders.
TEST(ToolTree, SameRowsAsThePlainWalk) {
  const std::vector<std::string> texts = {
      "", "", "A", "a", "A/B", "A/B/C", "a/b", " A / B ", "A//B", "B/A", "Z/Y/X/W", "A/b", "/C"};
  const std::vector<std::string> extras = {"Kept/Empty", "A/B/D", "z"};
  // The fixed seed makes a failing round repeatable. Unsigned arithmetic wraps by definition, and
  // the low 8 bits are dropped because they repeat quickly in such a generator. n must not be 0.
  std::uint32_t seed = 12345;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 30; ++round) {
    std::vector<ToolPtr> tools;
    const std::uint32_t count = next(40);
    for (std::uint32_t i = 0; i < count; ++i)
      tools.push_back(toolOf("Tool " + std::to_string(next(9)), static_cast<ToolKind>(next(3)),
                             1 + next(8), texts[next(static_cast<std::uint32_t>(texts.size()))]));
    std::vector<std::string> closed;
    for (const std::string& folder : collectFolders(tools, extras))
      if (next(4) == 0) closed.push_back(folder);
    ToolFilter filter;
    filter.search = std::vector<std::string>{"", "tool 3", "  2mm ", "TOOL", "end 5"}[next(5)];
    if (next(3) == 0) filter.kinds = 1u << tkBallNose;
    ToolSearchTextCache cache;
    // The first pass runs without a cache, the second fills it and the third reads it back; all
    // must give the same rows.
    for (const bool useCache : {false, true, true}) {
      EXPECT_EQ(fullRowsText(buildToolTree(tools, extras, filter, closed, closed,
                                           useCache ? &cache : nullptr)),
                fullRowsText(plainToolTree(tools, extras, filter, closed, closed)))
          << "round " << round << " search \"" << filter.search << "\"";
    }
  }
}

// A tool edited in place, added or removed between two frames is matched on what it is now.
TEST(ToolTree, CachedSearchTextsFollowEveryChange) {
  std::vector<ToolPtr> tools = {toolOf("Oak cutter", tkEndMill, 6, "Wood"),
                                toolOf("Pine cutter", tkEndMill, 3, "Wood")};
  ToolSearchTextCache cache;
  // Every call shares the one cache, so a text kept from an earlier call would show up here as a
  // wrong match.
  const auto shown = [&](std::string_view search) {
    ToolFilter filter;
    filter.search = search;
    std::string names;
    for (const ToolTreeRow& row : buildToolTree(tools, {}, filter, {}, {}, &cache))
      if (row.isTool) names += tools[static_cast<std::size_t>(row.toolIndex)]->name + ";";
    return names;
  };
  EXPECT_EQ(shown("oak"), "Oak cutter;");
  struct Edit {
    const char* what;
    void (*apply)(Tool&);
    const char* search;
  };
  // The edits add up on the same tool. The name changes first, which is why each later search
  // expects "Maple cutter".
  const Edit edits[] = {
      {"name", [](Tool& t) { t.name = "Maple cutter"; }, "maple"},
      {"folder", [](Tool& t) { t.folder = "Metal"; }, "metal"},
      {"notes", [](Tool& t) { t.notes = "for walnut"; }, "walnut"},
      {"diameter", [](Tool& t) { t.diameter = 12.7; }, "1/2\""},
      {"tool number", [](Tool& t) { t.toolNumber = 42; }, "t42"},
      {"kind", [](Tool& t) { t.kind = tkVBit; }, "v-bit"},
      {"units", [](Tool& t) { t.inchUnits = true; }, "inches"},
  };
  for (const Edit& edit : edits) {
    // Searching before the edit shows that the word is new and gives the cache the old text, which
    // the next search must not use.
    EXPECT_EQ(shown(edit.search), "") << edit.what;
    edit.apply(*tools[1]);
    EXPECT_EQ(shown(edit.search), "Maple cutter;") << edit.what;
  }
  // Inserting at the front shifts the other tools by one, so texts kept by position alone would
  // belong to the wrong tool. The root tool is still listed after the one in Metal.
  tools.insert(tools.begin(), toolOf("Walnut cutter", tkEndMill, 6, ""));
  EXPECT_EQ(shown("walnut"), "Maple cutter;Walnut cutter;");
  tools.erase(tools.begin() + 2);
  EXPECT_EQ(shown("walnut"), "Walnut cutter;");
  EXPECT_EQ(shown("oak"), "Oak cutter;");
}

}  // namespace
}  // namespace torlen
