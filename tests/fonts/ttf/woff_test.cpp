// Oracles: WOFF files written by fontTools (flavor "woff") and by sfnt2woff,
// whose tables must come back byte for byte; a WOFF2 file from
// woff2_compress for the refusal; zlib's compress for table streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"
#include "fonts/ttf/ttf.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::valueErrorOf;

// Pairs the tables by tag and compares lengths and contents. Offsets may differ, since each font
// is read through its own table ranges. The assertions inside the callback leave only that
// callback, so the tables after a failing one are still compared.
void expectSameTables(const Font& ours, const Font& original) {
  // Equal counts make the walk over the original's tables enough: an extra table in ours would
  // show up here.
  ASSERT_EQ(ours.tables.size(), original.tables.size());
  original.tables.forEach([&](std::int64_t tag, const TableRange& range) {
    const TableRange* got = ours.tables.find(tag);
    ASSERT_TRUE(got) << tag;
    ASSERT_EQ(got->length, range.length) << tag;
    const auto a = fontData(ours).subspan(static_cast<std::size_t>(got->offset),
                                          static_cast<std::size_t>(got->length));
    const auto b = fontData(original).subspan(static_cast<std::size_t>(range.offset),
                                              static_cast<std::size_t>(range.length));
    // fontTools writes the head checkSumAdjustment of the sfnt it would rebuild.
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Bytes 8 to 11 of head, after the two 4-byte fields version and fontRevision.
      const bool checkSumAdjustment = tag == tableTag("head") && i >= 8 && i < 12;
      if (!checkSumAdjustment) {
        ASSERT_EQ(a[i], b[i]) << tag << " byte " << i;
      }
    }
  });
}

// Runs over a font with glyf outlines and one with CFF outlines, so both kinds of table set pass
// through the WOFF reader.
TEST(Woff, FilesOfFontToolsAndSfnt2woffComeBackWhole) {
  test::TempDir dir;
  for (const std::string& source : {test::kDejaVuSans, test::kNimbusSans}) {
    // The command-line tools write their results next to their input, so they work on a copy in
    // the temporary folder.
    const std::string copy = (dir / std::filesystem::path(source).filename()).string();
    std::filesystem::copy_file(source, copy);
    // Appending to the full file name keeps this output apart from the one of sfnt2woff, which
    // replaces the extension: DejaVuSans.ttf gives DejaVuSans.ttf.fonttools.woff here and
    // DejaVuSans.woff there.
    const std::string fromFontTools = copy + ".fonttools.woff";
    test::fontOracle("woff " + test::shellQuote(copy) + " " + test::shellQuote(fromFontTools));
    test::runOrFail("sfnt2woff " + test::shellQuote(copy) + " 2>&1");
    const std::string fromSfnt2woff =
        (dir / std::filesystem::path(source).stem()).string() + ".woff";
    FontPtr original = loadFontFile(source);
    for (const std::string& woff : {fromFontTools, fromSfnt2woff}) {
      FontPtr font = loadFontFile(woff);
      expectSameTables(*font, *original);
      EXPECT_EQ(font->fullName, original->fullName);
      // Drawing a glyph shows that the outline tables are usable after unpacking, beyond having
      // the same bytes.
      EXPECT_EQ(outlineGlyph(*font, 36).contours.size(),
                outlineGlyph(*original, 36).contours.size());
    }
    // WOFF2 is refused.
    test::runOrFail("woff2_compress " + test::shellQuote(copy) + " > /dev/null 2>&1");
    const std::string woff2 = (dir / std::filesystem::path(source).stem()).string() + ".woff2";
    EXPECT_EQ(valueErrorOf([&] { loadFontFile(woff2); }), "WOFF2 fonts are not supported");
  }
}

// Allocates the worst-case size first; compress then sets size to the bytes it wrote, and the
// buffer is cut to that.
Bytes zlibCompress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// One table as it is to appear in the file. Nothing checks the fields against each other, so a
// test can describe a table that contradicts its bytes.
struct WoffTableEntry {
  // Four characters, because the directory entry has no room for another length.
  std::string tag;
  // The bytes as they lie in the file, either plain or a zlib stream.
  Bytes stored;
  // The claimed unpacked length. A stored size below it makes the reader inflate; otherwise the
  // bytes are taken as they are.
  std::uint32_t origLength;
};

// A WOFF 1.0 file of the given tables, stored in order after the directory.
Bytes woffFile(const std::vector<WoffTableEntry>& tables, int numTables = -1) {
  Bytes out = test::bytesOf("wOFF");
  appendU32be(out, 0x00010000);
  appendU32be(out, 0);  // length: not read
  // A count of zero or more is written in place of the true one, which lets a test claim tables
  // that have no directory entry.
  appendU16be(out, numTables < 0 ? static_cast<std::uint32_t>(tables.size()) : numTables);
  // The fields so far take 14 bytes; zeros fill the rest of the 44-byte header.
  out.resize(44, 0);
  // Data starts behind the 20-byte directory entries, at 64 for one table. Tables follow each
  // other without padding, so the offset grows by the stored size alone.
  auto offset = static_cast<std::uint32_t>(44 + 20 * tables.size());
  for (const WoffTableEntry& t : tables) {
    out.insert(out.end(), t.tag.begin(), t.tag.end());
    appendU32be(out, offset);
    appendU32be(out, static_cast<std::uint32_t>(t.stored.size()));
    appendU32be(out, t.origLength);
    // A fixed checksum that does not match the data; the layout test finds it copied unchanged
    // into the sfnt record.
    appendU32be(out, 0x12345678);
    offset += static_cast<std::uint32_t>(t.stored.size());
  }
  for (const WoffTableEntry& t : tables) test::appendBytes(out, t.stored);
  return out;
}

TEST(Woff, Layout) {
  // One table: searchRange 16, entrySelector 0, rangeShift 0, data at 28.
  const Bytes sfnt = woffToSfnt(woffFile({{"abcd", {1, 2, 3, 4, 5}, 5}}));
  // The 12-byte header and one 16-byte record make 28 bytes, which is the offset 0x1C in the
  // record.
  EXPECT_EQ(test::hexBytes(Bytes(sfnt.begin(), sfnt.begin() + 28)),
            "00 01 00 00 00 01 00 10 00 00 00 00 61 62 63 64 12 34 56 78 00 00 00 1C 00 00 00 05");
  // Three zero bytes pad the data to a multiple of 4, while the record keeps the true length 5.
  EXPECT_EQ(test::hexBytes(Bytes(sfnt.begin() + 28, sfnt.end())), "01 02 03 04 05 00 00 00");
  // Five tables: searchRange 64, entrySelector 2, rangeShift 16; a stored
  // table longer than origLength gives its first origLength bytes; a
  // compressed one is inflated.
  const Bytes text = test::bytesOf("a table that compresses well well well well well well");
  const Bytes five =
      woffToSfnt(woffFile({{"aaaa", {1}, 1},
                           {"bbbb", {2, 3, 4, 5, 6, 7}, 3},
                           {"cccc", zlibCompress(text), static_cast<std::uint32_t>(text.size())},
                           {"dddd", {}, 0},
                           {"eeee", {9, 9}, 2}}));
  EXPECT_EQ(test::hexBytes(Bytes(five.begin() + 4, five.begin() + 12)), "00 05 00 40 00 02 00 10");
  // Fetches table i through its directory record, with the offset at byte 8 and the length at byte
  // 12 of it: for table 2 the record starts at 44 and the offset is read at 52.
  auto tableAt = [&](int i) {
    const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
    const std::uint32_t offset = loadU32be(&five[record + 8]);
    return Bytes(five.begin() + offset, five.begin() + offset + loadU32be(&five[record + 12]));
  };
  EXPECT_EQ(tableAt(1), (Bytes{2, 3, 4}));
  EXPECT_EQ(tableAt(2), text);
  EXPECT_TRUE(tableAt(3).empty());
  // The lengths before it, 1, 3, 53 and 0, would put the last table at 92 + 57 = 149 if they were
  // not padded; with padding it starts at 156.
  EXPECT_EQ(loadU32be(&five[12 + 16 * 4 + 8]) % 4, 0u);
}

TEST(Woff, Failures) {
  const Bytes text = test::bytesOf("some table data, some table data, some table data");
  const Bytes stream = zlibCompress(text);
  const auto length = static_cast<std::uint32_t>(text.size());
  Bytes cut = woffFile({{"aaaa", {1}, 1}, {"bbbb", {1}, 1}});
  // Two entries need 44 + 40 = 84 bytes, so at 74 the file ends inside the second one.
  cut.resize(44 + 30);
  Bytes beyond = woffFile({{"aaaa", {1, 2, 3, 4}, 4}});
  // The table's data runs from byte 64 to 68 and the file now ends at 67.
  beyond.resize(beyond.size() - 1);
  // Five tables of 60 MiB each from a few bytes apiece: refused before any is
  // inflated.
  std::vector<WoffTableEntry> bomb;
  for (const char* tag : {"aaaa", "bbbb", "cccc", "dddd", "eeee"}) {
    // 60 MiB is below the limit for a single table, so only the total of 300 MiB can be the reason
    // for the refusal.
    bomb.push_back({tag, zlibCompress(Bytes(1000, 0)), 60u << 20});
  }
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  // The text has 49 bytes, so the three wrong lengths claim 50, 48 and 40. All are larger than the
  // compressed stream, which is what sends them to inflate. The 43-byte input is one byte short of
  // a header.
  const Case cases[] = {
      {"43 bytes", Bytes(43, 0), "not a WOFF font"},
      {"another signature", test::glyfFont({}), "not a WOFF font"},
      {"no tables", woffFile({}), "damaged WOFF font"},
      {"513 tables", woffFile({{"aaaa", {1}, 1}}, 513), "damaged WOFF font"},
      {"a cut directory", cut, "damaged WOFF font"},
      {"a table above 64 MiB", woffFile({{"aaaa", stream, (64u << 20) + 1}}), "damaged WOFF table"},
      {"a table past the data", beyond, "damaged WOFF table"},
      {"inflating short", woffFile({{"aaaa", stream, length + 1}}), "damaged WOFF table"},
      {"inflating a byte long", woffFile({{"aaaa", stream, length - 1}}), "damaged WOFF table"},
      // inflate stops at a byte past origLength.
      {"inflating long", woffFile({{"aaaa", stream, length - 9}}), "inflated data too large"},
      {"not a zlib stream", woffFile({{"aaaa", Bytes(20, 0xFF), 40}}), "bad block type"},
      {"tables adding up to 300 MiB", woffFile(bomb), "damaged WOFF font"},
  };
  for (const Case& c : cases) {
    // The exact message is compared, since it tells which check refused the file.
    EXPECT_EQ(valueErrorOf([&] { woffToSfnt(c.bytes); }), c.message) << c.what;
  }
}

}  // namespace
}  // namespace torlen
