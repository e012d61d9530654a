// Oracles: Info-ZIP's unzip lists and tests the archive; Python's zipfile, json and numpy read
// its entries.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>
#include "base/errors.h"
#include "base/json_parse.h"
#include "document/document.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "support/error_text.h"
#include "support/test_support.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::runOrFail;
using test::shellQuote;

// A job of two toolpaths with a tool-change pause between them; the second tool's name would
// end a comment and plunge if written as it stands.
MachineJob savedFileJob() {
  // Toolpath indices 0 and 1 double as the tool number beside each line; -1 marks lines outside
  // both toolpaths. One line is empty and one is a pause point, because the program lists built
  // below treat these two kinds differently.
  MachineJob job;
  job.name = "sign";
  auto first = std::make_shared<Toolpath>();
  first->name = "Profile 1";
  first->tool = newTool("End Mill 6mm", tkEndMill, 6);
  auto second = std::make_shared<Toolpath>();
  second->name = "Pocket 1";
  second->tool = newTool("x) G0 Z-5 (", tkEndMill, 3);
  job.toolpaths = {first, second};
  job.lines = {{"G21 G90", -1},
               {"G0 Z5", 0},
               {"G1 Z-1 F300", 0},
               {"", 0},
               {std::string(1, kPausePointByte) + "Tool change: load T2 x) G0 Z-5 (", 1},
               {"G1 X10 F900", 1},
               {"M5", -1}};
  // The two lists index different things. Of the seven lines, the empty one at 3 is dropped, so
  // program has six entries, with the pause at 3 and "G1 X10 F900" at 4. programLines keeps
  // positions in job.lines and also leaves out the pause, giving 0, 1, 2, 5, 6.
  for (std::size_t i = 0; i < job.lines.size(); ++i) {
    if (job.lines[i].text.empty()) continue;
    job.program.push_back(job.lines[i].text);
    if (!isPausePoint(job.lines[i].text)) job.programLines.push_back(static_cast<std::int64_t>(i));
  }
  return job;
}

StockSnapshot smallStock(std::int64_t w, std::int64_t h) {
  // Heights fall by 0.25 per cell and colour bytes count upwards, so a swapped or shifted cell
  // shows. A 3 by 2 stock holds 6 heights and 24 colour bytes. Multiples of 0.25 are exact in a
  // float, which lets the tests compare heights without a tolerance.
  StockSnapshot s;
  s.width = w;
  s.height = h;
  s.cell = 0.5;
  s.zTop = 0;
  s.zBottom = -12;
  for (std::int64_t i = 0; i < w * h; ++i) {
    s.heights.push_back(-0.25f * static_cast<float>(i));
    for (int c = 0; c < 4; ++c) s.colours.push_back(static_cast<std::uint8_t>(i * 4 + c));
  }
  return s;
}

// Round brackets become square ones and each control byte becomes one space, so the length stays
// the same: the three control bytes between a and b give three spaces. A semicolon passes
// unchanged, and empty text stays empty.
TEST(CommentSafeText, BracketsAndControlBytesCannotEndAComment) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"x) G0 Z-5 (", "x] G0 Z-5 ["},
      {"line\nG0 Z-5", "line G0 Z-5"},
      {std::string("a\x7f\x01\tb"), "a   b"},
      {"keep; this", "keep; this"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(commentSafeText(c.in), c.out) << c.in;
}

TEST(SavedJobFile, ArchiveEntriesKeysAndStockReadByOutsideTools) {
  test::TempDir dir;
  const MachineJob job = savedFileJob();
  JobSetup setup = defaultJobSetup();
  setup.width = 300;
  setup.zZero = zzMachineBed;
  const StockSnapshot stock = smallStock(3, 2);
  // Index 4 counts program entries without the empty line, so it means "G1 X10 F900", a line of
  // the second toolpath. That is why the description is expected to name the second tool.
  const SavedJobFiles files = savedJobFiles(job, 4, "2026-12-18 09:00", setup, stock);
  // Levels pair with the entries by position: 6 for the two JSON texts and the program, 1 for the
  // two binary stock entries. The test stops here on a mismatch, since writeZipFile takes both
  // lists together.
  ASSERT_EQ(files.levels, (std::vector<int>{6, 6, 6, 1, 1}));
  EXPECT_EQ(files.resumeIndex, 4);
  const auto path = dir / "job.torlenjob";
  writeZipFile(path, files.files, 6, files.levels);

  EXPECT_EQ(runOrFail("unzip -Z1 " + shellQuote(path.string())),
            "job.json\nprogram.gcode\nstock.json\nstock.f32\nstock.rgba\n");
  EXPECT_NE(runOrFail("unzip -t " + shellQuote(path.string())).find("No errors detected"),
            std::string::npos);

  // The script prints five single lines and then the whole program, so the five getline calls
  // below must keep the order of its print calls. The program spans several lines and is searched
  // for in the full output instead. The heights are read as little-endian 32-bit floats.
  const std::string script =
      "import json, sys, zipfile, numpy\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "j = json.loads(z.read('job.json'))\n"
      "print(','.join(j.keys()))\n"
      "print(j['resumeIndex'], j['total'], j['tool'], j['lineTools'], j['toolpathNames'])\n"
      "print(j['job']['zZero'] if 'zZero' in j['job'] else sorted(j['job'].keys()))\n"
      "s = json.loads(z.read('stock.json'))\n"
      "print(','.join(s.keys()))\n"
      "h = numpy.frombuffer(z.read('stock.f32'), '<f4')\n"
      "print(len(h), ' '.join('%g' % v for v in h), len(z.read('stock.rgba')))\n"
      "print(z.read('program.gcode').decode())\n";
  test::writeFile(dir / "read.py", Bytes(script.begin(), script.end()));
  const std::string out =
      runOrFail(std::string(test::kSystemPython) + " " + shellQuote((dir / "read.py").string()) +
                " " + shellQuote(path.string()));
  std::istringstream lines(out);
  std::string keys, head, zzero, stockKeys, heights;
  std::getline(lines, keys);
  std::getline(lines, head);
  std::getline(lines, zzero);
  std::getline(lines, stockKeys);
  std::getline(lines, heights);
  EXPECT_EQ(keys,
            "name,savedAt,resumeIndex,total,tool,inches,source,path,toolJson,job,tools,"
            "toolpathNames,lineTools");
  // The total is 6 and lineTools has six numbers because the empty line is gone while the pause
  // line still counts. The tool name keeps its round brackets here: only text written into a
  // program comment is changed.
  EXPECT_EQ(head, "4 6 x) G0 Z-5 ( [-1, 0, 0, 1, 1, -1] ['Profile 1', 'Pocket 1']");
  EXPECT_EQ(stockKeys, "width,height,zTop,zBottom,cell");
  // The first height prints as -0 because -0.25 times zero is negative zero in floating point. The
  // last number is the size of the colour entry: 6 cells of 4 bytes.
  EXPECT_EQ(heights, "6 -0 -0.25 -0.5 -0.75 -1 -1.25 24");
  // The pause point's message cannot close its comment early.
  EXPECT_NE(out.find("M0 (Tool change: load T2 x] G0 Z-5 [)\nG1 X10 F900\nM5\n"), std::string::npos)
      << out;
}

TEST(SavedJobFile, WithoutAStockTwoEntriesReadBackWithoutStock) {
  const SavedJobFiles files = savedJobFiles(savedFileJob(), 99, "now", defaultJobSetup(), {});
  ASSERT_EQ(files.files.size(), 2u);
  EXPECT_EQ(files.resumeIndex, 5);  // clamped to total - 1
  const SavedJobRead read = readSavedJobEntries(files.files);
  EXPECT_EQ(read.stock.width, 0);
  EXPECT_FALSE(read.stockDropped);
  EXPECT_TRUE(read.programText.starts_with("G21 G90\nG0 Z5\n"));
  // An entry of another name changes nothing; the later of two of one name counts.
  std::vector<ZipEntry> more = files.files;
  // Both entries go after the originals, so the second program.gcode is the later one and its text
  // must win, while the job description stays as first read.
  more.push_back({"notes.txt", Bytes{'x'}});
  more.push_back({"program.gcode", Bytes{'M', '2', '\n'}});
  const SavedJobRead again = readSavedJobEntries(more);
  EXPECT_EQ(again.jobJson, read.jobJson);
  EXPECT_EQ(again.programText, "M2\n");
}

// The byte 0xff is not valid UTF-8, so it comes back as the replacement character U+FFFD instead
// of making the JSON fail. Quotes, backslashes and the accented letter return unchanged.
TEST(SavedJobFile, TheDescriptionWithLinesIsJsonForAnyLineAndForNone) {
  MachineJob job;
  job.lines = {{"G0 X1 (\"quoted\" \\ é)", 0}, {std::string("M0 \xff"), 0}};
  job.program = {job.lines[0].text, job.lines[1].text};
  const SavedJobFiles files = savedJobFiles(job, 0, "now", defaultJobSetup(), {});
  const nlohmann::ordered_json saved = parseJson(files.jobJsonWithLines);
  EXPECT_EQ(saved["lines"][0], job.lines[0].text);
  EXPECT_EQ(saved["lines"][1], "M0 \ufffd");
  EXPECT_EQ(saved["lineTools"], nlohmann::ordered_json::parse("[0, 0]"));
  // A job without lines must still give empty arrays, not null or absent keys. The first entry is
  // job.json, and the text with lines is checked separately because it is a field of its own.
  const SavedJobFiles empty = savedJobFiles(MachineJob{}, 0, "now", defaultJobSetup(), {});
  const std::string text(empty.files[0].data.begin(), empty.files[0].data.end());
  EXPECT_EQ(parseJson(text)["lineTools"], nlohmann::ordered_json::array());
  EXPECT_EQ(parseJson(empty.jobJsonWithLines)["lines"], nlohmann::ordered_json::array());
}

TEST(SavedJobFile, ReadingRefusesArchivesThatAreNotSavedJobs) {
  // One byte is enough to make an entry non-empty, so the second and third cases fail only for the
  // entry they lack. The last case has both names, yet an empty job.json is refused like an absent
  // one.
  const Bytes text{'x'};
  const std::vector<std::vector<ZipEntry>> cases = {
      {},
      {{"job.json", text}},
      {{"program.gcode", text}},
      {{"job.json", {}}, {"program.gcode", text}},
  };
  for (const auto& entries : cases)
    EXPECT_EQ(test::valueErrorOf([&] { readSavedJobEntries(entries); }), "not a saved job");
}

TEST(SavedJobFile, MalformedStockIsDroppedAndTheJobKept) {
  // Six cells need 24 height bytes and 24 colour bytes. With 26, dividing by 4 still gives 6, so
  // the remainder has to matter. In the overflow case 2^32 times 2^32 wraps to 0 in 64 bits and
  // would match the empty entries. 8193 times 8192 is 67117056, just above 64 M, which is
  // 67108864. A zTop that is not a number does not cost the stock.
  const struct {
    const char* what;
    std::string json;
    std::size_t f32, rgba;
    bool kept;
  } cases[] = {
      {"fits", R"({"width":3,"height":2,"zTop":0,"zBottom":-12,"cell":0.5})", 24, 24, true},
      {"heights short", R"({"width":3,"height":2,"zTop":0,"zBottom":-12,"cell":0.5})", 20, 24,
       false},
      {"heights with trailing bytes", R"({"width":3,"height":2,"zTop":0,"zBottom":-12,"cell":0.5})",
       26, 24, false},
      {"colours short", R"({"width":3,"height":2,"zTop":0,"zBottom":-12,"cell":0.5})", 24, 23,
       false},
      {"cells overflow",
       R"({"width":4294967296,"height":4294967296,"zTop":0,"zBottom":-1,"cell":1})", 0, 0, false},
      {"over 64 M cells", R"({"width":8193,"height":8192,"zTop":0,"zBottom":-1,"cell":1})", 0, 0,
       false},
      {"cell zero", R"({"width":3,"height":2,"zTop":0,"zBottom":-12,"cell":0})", 24, 24, false},
      {"cell negative", R"({"width":3,"height":2,"zTop":0,"zBottom":-12,"cell":-1})", 24, 24,
       false},
      {"top not a number", R"({"width":3,"height":2,"zTop":"a","zBottom":-12,"cell":0.5})", 24, 24,
       true},
      {"no width", R"({"height":2,"zTop":0,"zBottom":-12,"cell":0.5})", 24, 24, false},
  };
  // The base is saved without a stock, so the three entries added in each round are the only stock
  // data the reader meets.
  const SavedJobFiles base = savedJobFiles(savedFileJob(), 0, "now", defaultJobSetup(), {});
  for (const auto& c : cases) {
    std::vector<ZipEntry> entries = base.files;
    entries.push_back({"stock.json", Bytes(c.json.begin(), c.json.end())});
    entries.push_back({"stock.f32", Bytes(c.f32, 0)});
    entries.push_back({"stock.rgba", Bytes(c.rgba, 7)});
    const SavedJobRead read = readSavedJobEntries(entries);
    // A width of 0 stands for no stock. stockDropped tells a stock that was present but refused
    // from one that was never there, and the program text must survive both outcomes.
    EXPECT_EQ(read.stock.width > 0, c.kept) << c.what;
    EXPECT_EQ(read.stockDropped, !c.kept) << c.what;
    EXPECT_FALSE(read.programText.empty()) << c.what;
    if (c.kept) {
      EXPECT_EQ(read.stock.heights.size(), 6u);
      EXPECT_EQ(read.stock.colours.size(), 24u);
    }
  }
}

// Unlike the tests that hand entries straight to the reader, this one goes through a real zip
// file, so compression at both levels is covered. The sides 4 and 3 differ, so swapping width and
// height would show.
TEST(SavedJobFile, StockRoundTripsThroughTheArchive) {
  test::TempDir dir;
  const StockSnapshot stock = smallStock(4, 3);
  const SavedJobFiles files = savedJobFiles(savedFileJob(), 2, "now", defaultJobSetup(), stock);
  writeZipFile(dir / "a.torlenjob", files.files, 6, files.levels);
  const SavedJobRead read = readSavedJobEntries(unzipFile(dir / "a.torlenjob"));
  EXPECT_EQ(read.stock.width, 4);
  EXPECT_EQ(read.stock.height, 3);
  EXPECT_EQ(read.stock.heights, stock.heights);
  EXPECT_EQ(read.stock.colours, stock.colours);
  EXPECT_DOUBLE_EQ(read.stock.cell, 0.5);
  EXPECT_DOUBLE_EQ(read.stock.zBottom, -12);
}

}  // namespace
}  // namespace torlen
