/*
 * Tests the lower layer of TIFF reading: the signature, the header, the first IFD and the integer
 * values its entries refer to. buildTiff assembles small files in memory, in either byte order and
 * as classic TIFF or BigTIFF, and some tests then patch single bytes to damage them. readIfd turns
 * a file into a source and its entries, and the tag readers work on that pair.
 */
#include "imaging/tiff/tiff_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/tiff/tiff.h"
#include "imaging/tiff/tiff_writer.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::TiffField;
using test::TiffLayout;

struct ReadIfd {
  TiffSource source;
  std::vector<TiffEntry> entries;
};

// The data must be in place before readFirstIfd runs: that call parses the entries and also sets
// the source's byte order, which the tag readers need later.
ReadIfd readIfd(const Bytes& file) {
  ReadIfd r;
  r.source.data = file;
  r.entries = readFirstIfd(r.source);
  return r;
}

TEST(TiffContainer, SignatureTest) {
  struct Case {
    Bytes data;
    bool tiff;
  };
  // 42 marks classic TIFF and 43 BigTIFF, stored in the byte order that II or MM announces, so II
  // followed by 0, 42 is refused.
  const std::vector<Case> cases{
      {{'I', 'I', 42, 0}, true},  {{'M', 'M', 0, 42}, true},  {{'I', 'I', 43, 0}, true},
      {{'M', 'M', 0, 43}, true},  {{'I', 'I', 42}, false},    {{'I', 'I', 0, 42}, false},
      {{'M', 'M', 42, 0}, false}, {{'I', 'M', 42, 0}, false}, {{'I', 'I', 44, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isTiff(c.data), c.tiff);
}

TEST(TiffContainer, HeaderAndIfdFailures) {
  std::vector<TiffField> fields4097(4097, TiffField{256, 3, {1}});
  std::vector<TiffField> fields4096(4096, TiffField{256, 3, {1}});
  // Byte 4 of a little-endian BigTIFF header is the low byte of its offset size, which must be 8.
  Bytes bigOffset4 = test::buildTiff({true, true}, {{256, 3, {1}}});
  bigOffset4[4] = 4;
  Bytes ifdBeyond = test::buildTiff({}, {{256, 3, {1}}});
  ifdBeyond[4] = 0xFF;
  // Ten bytes cover the 4-byte next-IFD offset and half of the second 12-byte entry, so the entry
  // count promises more than the file holds.
  Bytes countPastEnd = test::buildTiff({}, {{256, 3, {1}}, {257, 3, {1}}});
  countPastEnd.resize(countPastEnd.size() - 10);
  struct Case {
    const char* name;
    Bytes data;
    std::string message;
  };
  // The 7-byte file has a valid signature but is one byte short of the classic header. 4096
  // entries pass and 4097 do not, which pins the limit from both sides. The count of 100000 is
  // refused while the IFD is read, before a value is asked for.
  const std::vector<Case> cases{
      {"7 bytes", Bytes{'I', 'I', 42, 0, 8, 0, 0}, "TIFF: not a TIFF"},
      {"bad byte order", Bytes{'I', 'M', 42, 0, 8, 0, 0, 0}, "TIFF: not a TIFF"},
      {"version 44", Bytes{'I', 'I', 44, 0, 8, 0, 0, 0}, "TIFF: not a TIFF"},
      {"BigTIFF offset size 4", bigOffset4, "TIFF: bad BigTIFF header"},
      {"IFD offset beyond the file", ifdBeyond, "TIFF: truncated file"},
      {"no entries", test::buildTiff({}, {}), "TIFF: bad IFD"},
      {"4097 entries", test::buildTiff({}, fields4097), "TIFF: bad IFD"},
      {"4096 entries", test::buildTiff({}, fields4096), "no error"},
      {"entries past the end", countPastEnd, "TIFF: bad IFD"},
      {"count beyond the file", test::buildTiff({}, {{256, 3, {1}, 100000}}),
       "TIFF: bad tag count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::valueErrorOf([&] { readIfd(c.data); }), c.message);
  }
}

TEST(TiffContainer, ValuesInTheEntryOrAtTheirOffsetInEitherByteOrder) {
  for (const TiffLayout layout : {TiffLayout{true, false}, TiffLayout{false, false},
                                  TiffLayout{true, true}, TiffLayout{false, true}}) {
    SCOPED_TRACE(std::to_string(layout.littleEndian) + std::to_string(layout.big));
    // Two SHORTs fill the 4-byte value field of a classic entry, four the 8-byte field of a
    // BigTIFF one. Types 6, 8 and 9 are signed, so 0xFFFE as type 8 is -2, while type 4 stays
    // unsigned. 34359738352 is 2^35 - 16; the next higher value is refused in the test below.
    const Bytes file = test::buildTiff(layout, {{300, 3, {7, 65535}},
                                                {301, 3, {1, 2, 3}},
                                                {302, 3, {1, 2, 3, 4}},
                                                {303, 4, {0xFFFFFFFF}},
                                                {304, 8, {0xFFFE}},
                                                {305, 6, {0xFF, 1}},
                                                {306, 9, {0xFFFFFFFD}},
                                                {307, 16, {34359738352}},
                                                {300, 3, {9}}});
    const ReadIfd r = readIfd(file);
    EXPECT_EQ(r.source.littleEndian, layout.littleEndian);
    const std::vector<std::int64_t> a = tagInts(r.source, r.entries, 300);
    EXPECT_EQ(a, (std::vector<std::int64_t>{7, 65535}));  // the first of two entries
    EXPECT_EQ(tagInts(r.source, r.entries, 301), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(tagInts(r.source, r.entries, 302), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(tagInt(r.source, r.entries, 303, 0), 0xFFFFFFFF);
    EXPECT_EQ(tagInt(r.source, r.entries, 304, 0), -2);
    EXPECT_EQ(tagInts(r.source, r.entries, 305), (std::vector<std::int64_t>{-1, 1}));
    EXPECT_EQ(tagInt(r.source, r.entries, 306, 0), -3);
    EXPECT_EQ(tagInt(r.source, r.entries, 307, 0), 34359738352);
    EXPECT_EQ(tagInt(r.source, r.entries, 999, 42), 42);
    EXPECT_TRUE(tagInts(r.source, r.entries, 999).empty());
    // Where the three SHORTs live: in the entry only in BigTIFF.
    const TiffEntry* e = findTag(r.entries, 301);
    ASSERT_NE(e, nullptr);
    // With nine entries the IFD ends at byte 212 in BigTIFF and at 122 in classic TIFF; a smaller
    // position lies inside the entry.
    const std::int64_t ifdEnd = layout.big ? 16 + 8 + 9 * 20 + 8 : 8 + 2 + 9 * 12 + 4;
    EXPECT_EQ(e->position < ifdEnd, layout.big);
  }
}

TEST(TiffContainer, TypesAndRangesOfValues) {
  const Bytes file = test::buildTiff({}, {{33, 12, {0x3FF0000000000000}},
                                          {34, 14, {1}},
                                          {35, 19, {1}},
                                          {36, 3, {}, 0},
                                          {37, 4, {1, 2}}});
  ReadIfd r = readIfd(file);
  ASSERT_EQ(r.entries.size(), 2u);  // types 14 and 19 and the empty entry are dropped
  EXPECT_EQ(test::valueErrorOf([&] { readTagInts(r.source, r.entries[0]); }),
            "TIFF: non-integer value for tag 33");
  // Tag 37 holds two LONGs, 8 bytes, so a start 7 bytes before the end is one byte short.
  TiffEntry beyond = r.entries[1];
  beyond.position = r.source.size() - 7;
  EXPECT_EQ(test::valueErrorOf([&] { readTagInts(r.source, beyond); }),
            "TIFF: tag data out of range");
  beyond.position = -4;
  EXPECT_EQ(test::valueErrorOf([&] { readTagInts(r.source, beyond); }),
            "TIFF: tag data out of range");
  beyond.position = 0x7FFFFFFF0;
  EXPECT_EQ(test::valueErrorOf([&] { readTagInts(r.source, beyond); }),
            "TIFF: tag data out of range");

  const Bytes tooBig = test::buildTiff({true, true}, {{307, 16, {34359738353}}});
  ReadIfd b = readIfd(tooBig);
  EXPECT_EQ(test::valueErrorOf([&] { tagInt(b.source, b.entries, 307, 0); }),
            "TIFF: offset or value out of range");
  // Bytes 8 to 15 hold the IFD offset, so byte 12 counts units of 2^32: 0x10 gives 2^36, above the
  // limit of 2^35 - 16, and 0x07 stays below it.
  Bytes offsetTooBig = test::buildTiff({true, true}, {{256, 3, {1}}});
  offsetTooBig[12] = 0x10;  // IFD offset 2^32 * 16
  EXPECT_EQ(test::valueErrorOf([&] { readIfd(offsetTooBig); }),
            "TIFF: offset or value out of range");
  offsetTooBig[12] = 0x07;  // within range, beyond the file
  EXPECT_EQ(test::valueErrorOf([&] { readIfd(offsetTooBig); }), "TIFF: truncated file");
}

}  // namespace
}  // namespace torlen
