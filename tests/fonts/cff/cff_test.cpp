#include <gtest/gtest.h>

#include <functional>

#include "base/byte_reader.h"
#include "fonts/cff/cff.h"
#include "fonts/cff/cff_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::valueErrorOf;

// DICT pieces: every integer takes the 5-byte form, so a DICT's size does not
// depend on the offsets in it.
Bytes dictInt(std::int32_t v) {
  Bytes out{29};
  appendU32be(out, static_cast<std::uint32_t>(v));
  return out;
}
Bytes dictEntry(int op, std::initializer_list<std::int32_t> operands) {
  Bytes out;
  for (std::int32_t v : operands) {
    Bytes i = dictInt(v);
    out.insert(out.end(), i.begin(), i.end());
  }
  if (op >= 1200) {
    out.push_back(12);
    out.push_back(static_cast<std::uint8_t>(op - 1200));
  } else {
    out.push_back(static_cast<std::uint8_t>(op));
  }
  return out;
}
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An INDEX with 4-byte offsets.
Bytes cffIndex(const std::vector<Bytes>& items, bool cff2) {
  Bytes out;
  if (cff2) {
    appendU32be(out, static_cast<std::uint32_t>(items.size()));
  } else {
    appendU16be(out, static_cast<std::uint32_t>(items.size()));
  }
  if (items.empty()) return out;
  out.push_back(4);
  std::uint32_t offset = 1;
  appendU32be(out, offset);
  for (const Bytes& item : items)
    appendU32be(out, offset += static_cast<std::uint32_t>(item.size()));
  for (const Bytes& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}

// A table whose top DICT is made by topDict(bodyStart) and whose other
// structures sit in the body, which starts at bodyStart from the table's start.
using TopDict = std::function<Bytes(std::int32_t bodyStart)>;
using Body = std::function<Bytes(std::int32_t bodyStart)>;
Bytes cffTable(const TopDict& topDict, const Body& body, bool cff2, const Bytes& globalSubrs = {}) {
  const Bytes gsubrs = globalSubrs.empty() ? cffIndex({}, cff2) : globalSubrs;
  auto build = [&](std::int32_t bodyStart) {
    Bytes out;
    if (cff2) {
      const Bytes top = topDict(bodyStart);
      out = {2, 0, 5};
      appendU16be(out, static_cast<std::uint32_t>(top.size()));
      out = join({out, top, gsubrs});
    } else {
      out = join({Bytes{1, 0, 4, 4}, cffIndex({{'T'}}, false),
                  cffIndex({topDict(bodyStart)}, false), cffIndex({}, false), gsubrs});
    }
    return out;
  };
  const auto bodyStart = static_cast<std::int32_t>(build(0).size());
  return join({build(bodyStart), body(bodyStart)});
}
Bytes cffTable(const TopDict& topDict, const Bytes& body, bool cff2) {
  return cffTable(
      topDict, [&](std::int32_t) { return body; }, cff2);
}

CffReaderPtr parse(const Bytes& table, bool cff2, std::int64_t unitsPerEm = 1000) {
  return parseCff(std::make_shared<const Bytes>(table), 0, static_cast<std::int64_t>(table.size()),
                  cff2, unitsPerEm);
}

// Two empty charstrings at the start of the body.
const Bytes kTwoCharstrings = cffIndex({{14}, {14}}, false);
TopDict charStringsAt(std::int32_t offset, Bytes more = {}) {
  return [=](std::int32_t body) {
    return join({dictEntry(kCffCharStrings, {body + offset}), more});
  };
}

TEST(Cff, Failures) {
  Bytes badOffSize = kTwoCharstrings;
  badOffSize[2] = 0;
  Bytes offSize5 = kTwoCharstrings;
  offSize5[2] = 5;
  Bytes descending = cffIndex({{14}, {14}}, false);  // offsets 1, 5, 3
  descending[7] = 5;
  descending[11] = 3;
  Bytes version2 = cffTable(charStringsAt(0), kTwoCharstrings, false);
  version2[0] = 2;
  Bytes version1 = cffTable(charStringsAt(0), cffIndex({{14}}, true), true);
  version1[0] = 1;
  Bytes noTopDict = join({Bytes{1, 0, 4, 4}, cffIndex({{'T'}}, false), cffIndex({}, false)});
  // Charstrings, an FDArray of two font dicts and an FDSelect of format 2.
  const Bytes fdArray = cffIndex({{}, {}}, false);
  const auto fdArrayAt = static_cast<std::int32_t>(kTwoCharstrings.size());
  const auto fdSelectAt = static_cast<std::int32_t>(fdArrayAt + fdArray.size());
  Bytes fdSelect2 = cffTable(
      [=](std::int32_t body) {
        return join({dictEntry(kCffCharStrings, {body}), dictEntry(kCffFdArray, {body + fdArrayAt}),
                     dictEntry(kCffFdSelect, {body + fdSelectAt})});
      },
      join({kTwoCharstrings, fdArray, Bytes{2}}), false);
  struct Case {
    const char* what;
    Bytes table;
    bool cff2;
    std::string message;
  };
  const Case cases[] = {
      {"3 bytes", {1, 0, 4}, false, "CFF: table too short"},
      {"CFF major 2", version2, false, "CFF: unexpected version 2"},
      {"CFF2 major 1", version1, true, "CFF: unexpected version 1"},
      {"no top dict", noTopDict, false, "CFF: no top dict"},
      {"no CharStrings", cffTable([](std::int32_t) { return Bytes{}; }, Bytes{}, false), false,
       "CFF: no charstrings"},
      {"offSize 0", cffTable(charStringsAt(0), badOffSize, false), false, "CFF: bad offset size"},
      {"offSize 5", cffTable(charStringsAt(0), offSize5, false), false, "CFF: bad offset size"},
      {"offsets 1, 5, 3", cffTable(charStringsAt(0), descending, false), false,
       "CFF: bad index offsets"},
      {"CharStrings past the table", cffTable(charStringsAt(900), kTwoCharstrings, false), false,
       "CFF: read past the table"},
      {"FDSelect format 2", fdSelect2, false, "CFF: unknown FDSelect format 2"},
      {"blend without a count",
       cffTable(
           [](std::int32_t body) {
             return join({dictEntry(kCffBlend, {}), dictEntry(kCffCharStrings, {body})});
           },
           cffIndex({{}}, true), true),
       true, "CFF: blend without a count"},
      {"blend of more values than given",
       cffTable(
           [](std::int32_t body) {
             return join({dictEntry(kCffBlend, {1, 2}), dictEntry(kCffCharStrings, {body})});
           },
           cffIndex({{}}, true), true),
       true, "CFF: bad blend"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valueErrorOf([&] { parse(c.table, c.cff2); }), c.message) << c.what;
  }
}

TEST(Cff, IndexLayout) {
  // An empty INDEX takes 2 bytes in CFF and 4 in CFF2; the next one follows.
  for (bool cff2 : {false, true}) {
    const Bytes table = join({cffIndex({}, cff2), cffIndex({{1, 2, 3}}, cff2)});
    CffReader reader;
    reader.data = std::make_shared<const Bytes>(table);
    reader.tableEnd = static_cast<std::int64_t>(table.size());
    const CffIndex empty = readIndex(reader, 0, cff2);
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.next, cff2 ? 4 : 2);
    const CffIndex next = readIndex(reader, empty.next, cff2);
    ASSERT_EQ(next.items.size(), 1u);
    EXPECT_EQ(next.items[0].end - next.items[0].start, 3);
    // A last offset reaching exactly the end of the table is accepted.
    EXPECT_EQ(next.items[0].end, reader.tableEnd);
    EXPECT_EQ(next.next, reader.tableEnd);
  }
  // CFF2 counts: 1,000,000 passes (a million empty items), 1,000,001 is too
  // large.
  for (std::uint32_t count : {1'000'000u, 1'000'001u}) {
    Bytes big;
    appendU32be(big, count);
    big.push_back(1);
    big.resize(1'000'010, 0);
    CffReader reader;
    reader.data = std::make_shared<const Bytes>(big);
    reader.tableEnd = static_cast<std::int64_t>(big.size());
    EXPECT_EQ(valueErrorOf([&] { readIndex(reader, 0, true); }),
              count == 1'000'000u ? "no error" : "CFF: index too large");
  }
}

TEST(Cff, DictOperands) {
  auto readerOf = [](const Bytes& bytes, bool cff2) {
    CffReader r;
    r.data = std::make_shared<const Bytes>(bytes);
    r.tableEnd = static_cast<std::int64_t>(bytes.size());
    r.isCff2 = cff2;
    return r;
  };
  struct Real {
    Bytes bytes;
    double value;
  };
  for (const Real& c : {Real{{0x1e, 0xe2, 0xa2, 0x5f}, -2.25}, Real{{0x1e, 0xff}, 0},
                        Real{{0x1e, 0x1c, 0x3f}, 1e-3}, Real{{0x1e, 0x1b, 0x30, 0x6f}, 1e306}}) {
    const CffReader r = readerOf(c.bytes, false);
    std::int64_t position = 1;
    EXPECT_EQ(readDictReal(r, position, r.tableEnd), c.value);
  }
  // CFF2 blend: n = 2 under a vsindex whose data has 3 regions takes 8
  // values and leaves the 2 defaults; a vsindex past the data has 0 regions,
  // so the blend only drops its count.
  CffReader r = readerOf(
      join({dictEntry(kCffVsindex, {0}), dictEntry(kCffBlend, {1, 2, 10, 11, 12, 20, 21, 22, 2}),
            dictEntry(kCffPrivate, {}), dictEntry(kCffVsindex, {7}),
            dictEntry(kCffBlend, {5, 6, 2}), dictEntry(kCffSubrs, {})}),
      true);
  r.regionCounts = {3};
  const CffDict dict = parseDict(r, 0, r.tableEnd,
                                 [&r](std::int64_t vsindex) { return regionCountFor(r, vsindex); });
  ASSERT_EQ(dict.size(), 4u);
  EXPECT_EQ(dict[1].op, kCffPrivate);
  EXPECT_EQ(dict[1].operands, (std::vector<double>{1, 2}));
  EXPECT_EQ(dict[3].operands, (std::vector<double>{5, 6}));
  EXPECT_EQ(dictOperands(dict, kCffSubrs), (std::vector<double>{5, 6}));
  EXPECT_TRUE(dictOperands(dict, kCffFontMatrix).empty());
}

// A real operand written from its text.
Bytes dictReal(const std::string& text) {
  std::vector<int> nibbles;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') nibbles.push_back(c - '0');
    if (c == '.') nibbles.push_back(0xa);
    if (c == '-') nibbles.push_back(0xe);
    if (c == 'E' && i + 1 < text.size() && text[i + 1] == '-') {
      nibbles.push_back(0xc);
      ++i;
    } else if (c == 'E') {
      nibbles.push_back(0xb);
    }
  }
  nibbles.push_back(0xf);
  if (nibbles.size() % 2) nibbles.push_back(0xf);
  Bytes out{30};
  for (std::size_t i = 0; i < nibbles.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
  }
  return out;
}

TEST(Cff, FontMatrixScale) {
  struct Case {
    std::vector<std::string> matrix;
    std::int64_t unitsPerEm;
    double scale;
  };
  const Case cases[] = {
      {{"0.001", "0", "0", "0.001", "0", "0"}, 1000, 1},
      {{"0.0005", "0", "0", "0.0005", "0", "0"}, 2048, 1.024},
      {{"0.0005", "0", "0"}, 2048, 1},
      {{"0", "0", "0", "0.001", "0", "0"}, 1000, 1},
      // A scale past the range of numbers would make every point infinite.
      {{"1E306", "0", "0", "1E306", "0", "0"}, 1000, 1},
  };
  for (const Case& c : cases) {
    Bytes matrix;
    for (const std::string& v : c.matrix) matrix = join({matrix, dictReal(v)});
    matrix = join({matrix, Bytes{12, 7}});
    const Bytes table = cffTable(charStringsAt(0, matrix), kTwoCharstrings, false);
    EXPECT_EQ(parse(table, false, c.unitsPerEm)->scale, c.scale) << c.matrix[0];
  }
}

// A CID-keyed table of empty charstrings: its font DICTs are made from the
// position of the Private DICTs, which follow the FDSelect.
Bytes cidTable(int glyphs,
               const std::function<std::vector<Bytes>(std::int32_t privateAt)>& fontDicts,
               const Bytes& privates, const Bytes& fdSelect) {
  const Bytes charstrings = cffIndex(std::vector<Bytes>(glyphs, Bytes{14}), false);
  // Sizes do not depend on offsets: build once to measure.
  const auto fdArraySize = cffIndex(fontDicts(0), false).size();
  const auto fdArrayAt = static_cast<std::int32_t>(charstrings.size());
  const auto fdSelectAt = static_cast<std::int32_t>(fdArrayAt + fdArraySize);
  const auto privateAt = static_cast<std::int32_t>(fdSelectAt + fdSelect.size());
  return cffTable(
      [=](std::int32_t body) {
        return join({dictEntry(kCffCharStrings, {body}), dictEntry(kCffFdArray, {body + fdArrayAt}),
                     dictEntry(kCffFdSelect, {body + fdSelectAt})});
      },
      [=](std::int32_t body) {
        return join(
            {charstrings, cffIndex(fontDicts(body + privateAt), false), fdSelect, privates});
      },
      false);
}

Bytes fdSelect3(const std::vector<std::pair<int, int>>& ranges, int sentinel) {
  Bytes out{3};
  appendU16be(out, static_cast<std::uint32_t>(ranges.size()));
  for (auto [first, fd] : ranges) {
    appendU16be(out, first);
    out.push_back(static_cast<std::uint8_t>(fd));
  }
  appendU16be(out, sentinel);
  return out;
}

TEST(Cff, FontDictsAndFdSelect) {
  // Two font dicts without Private DICTs.
  auto twoDicts = [](std::int32_t) { return std::vector<Bytes>{{}, {}}; };
  struct Case {
    const char* what;
    Bytes fdSelect;
    std::vector<std::uint16_t> fds;
  };
  Bytes format4{4};
  appendU32be(format4, 1);
  appendU32be(format4, 7);
  appendU16be(format4, 1);
  appendU32be(format4, 10);
  const Case cases[] = {
      {"format 0", {0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 1, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"format 3 from glyph 5", fdSelect3({{5, 1}}, 10), {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
      // Ranges out of order: the last range to cover a glyph names its dict.
      {"format 3 out of order",
       fdSelect3({{0, 1}, {8, 0}, {3, 0}}, 6),
       {1, 1, 1, 0, 0, 0, 1, 1, 0, 0}},
      {"format 4", format4, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    CffReaderPtr reader = parse(cidTable(10, twoDicts, {}, c.fdSelect), false);
    EXPECT_EQ(reader->fdSelect, c.fds) << c.what;
    EXPECT_EQ(reader->fdLocalSubrs.size(), 2u);
  }
  // With one font dict FDSelect is not read (here it is not even valid).
  CffReaderPtr one =
      parse(cidTable(
                10, [](std::int32_t) { return std::vector<Bytes>{{}}; }, {}, Bytes{9}),
            false);
  EXPECT_TRUE(one->fdSelect.empty());
  // 20,000 ranges that each cover nearly every glyph take linear work.
  std::vector<std::pair<int, int>> seesaw;
  for (int r = 0; r < 20000; ++r) seesaw.emplace_back(r % 2 ? 19999 : 0, r % 2);
  CffReaderPtr many = parse(cidTable(20000, twoDicts, {}, fdSelect3(seesaw, 19999)), false);
  EXPECT_EQ(many->fdSelect[0], 0);
  EXPECT_EQ(many->fdSelect[19998], 0);
}

TEST(Cff, PrivateDictsAndSubroutines) {
  // Private DICT: Subrs at 6 from its start (just after it), vsindex 0.
  const Bytes privateDict = dictEntry(kCffSubrs, {6});
  const Bytes subrs = cffIndex({{11}, {11}, {11}}, false);
  const Bytes privates = join({privateDict, subrs});
  const auto size = static_cast<std::int32_t>(privateDict.size());
  // Three hundred font dicts name one Private DICT: its Subrs are read once.
  CffReaderPtr shared =
      parse(cidTable(
                10,
                [=](std::int32_t privateAt) {
                  return std::vector<Bytes>(300, dictEntry(kCffPrivate, {size, privateAt}));
                },
                privates, fdSelect3({{0, 0}}, 10)),
            false);
  ASSERT_EQ(shared->fdLocalSubrs.size(), 300u);
  EXPECT_EQ(shared->fdLocalSubrs[0]->size(), 3u);
  EXPECT_EQ(shared->fdLocalSubrs[0], shared->fdLocalSubrs[299]);
  // A Private DICT outside the table or of size 0 gives no subroutines.
  CffReaderPtr outside =
      parse(cidTable(
                10,
                [=](std::int32_t privateAt) {
                  return std::vector<Bytes>{dictEntry(kCffPrivate, {size, privateAt + 99999}),
                                            dictEntry(kCffPrivate, {0, privateAt})};
                },
                privates, fdSelect3({{0, 0}}, 10)),
            false);
  EXPECT_TRUE(outside->fdLocalSubrs[0]->empty());
  EXPECT_TRUE(outside->fdLocalSubrs[1]->empty());
  // A run of 0x01 bytes reads as an INDEX of 257 empty items at every
  // position: Private DICTs that name each position ask for far more items
  // than the table has bytes.
  const int count = 1200;
  Bytes run(1600, 0x01);
  CffReaderPtr none;
  EXPECT_EQ(valueErrorOf([&] {
              parse(cidTable(
                        10,
                        [&](std::int32_t privateAt) {
                          std::vector<Bytes> dicts;
                          for (int i = 0; i < count; ++i) {
                            dicts.push_back(dictEntry(kCffPrivate, {size, privateAt + size * i}));
                          }
                          return dicts;
                        },
                        [&] {
                          Bytes all;
                          // Private DICT i: Subrs at the run's start plus i.
                          for (int i = 0; i < count; ++i) {
                            all = join({all, dictEntry(kCffSubrs, {size * (count - i) + i})});
                          }
                          return join({all, run});
                        }(),
                        fdSelect3({{0, 0}}, 10)),
                    false);
            }),
            "CFF: index too large");
}

}  // namespace
}  // namespace torlen
