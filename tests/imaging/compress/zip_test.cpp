// Oracles: archives made by Python's zipfile (seekable and streamed, the
// latter with data descriptors) and by Info-ZIP zip at every level are read
// byte for byte; Info-ZIP unzip -t and Python's testzip check what we write.
#include "imaging/compress/zip.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "imaging/compress/checksum.h"
#include "imaging/compress/zip_steps.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::bytesOf;
using test::randomBytes;
using test::runCommand;
using test::runOrFail;
using test::shellQuote;
using test::valueErrorOf;

// Gives exactly n bytes: the loop adds numbered lines until there are at least n, then resize cuts
// the last one, possibly mid-line. The numbers wrap after 96, so longer texts repeat themselves
// and deflate well.
Bytes repetitive(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i)
    s += "line " + std::to_string(i % 97) + " of the G-code\n";
  s.resize(n);
  return bytesOf(s);
}

// Members that exercise both methods: empty, short, compressible, random.
std::vector<ZipEntry> sampleEntries() {
  // The order matters: the test with explicit levels gives them to the first three entries by
  // index, and it picks out the noise file by its name. Change either here and that test's
  // expected methods must follow.
  return {{"empty.txt", {}},
          {"short.txt", bytesOf("hello")},
          {"sub/settings.json", repetitive(70000)},
          {"sub/deeper/noise.bin", randomBytes(5000, 7)},
          {"big.txt", repetitive(300000)}};
}

void writeMembers(const test::TempDir& dir, const std::vector<ZipEntry>& entries) {
  for (const ZipEntry& e : entries) {
    std::filesystem::create_directories((dir.path() / "in" / e.name).parent_path());
    test::writeFile(dir.path() / "in" / e.name, e.data);
  }
}

// Each quoted name gets a leading space, so the result can be appended straight to a command line.
// The names keep the order of the entries, which expectSameEntries needs because it compares by
// index.
std::string memberList(const std::vector<ZipEntry>& entries) {
  std::string list;
  for (const ZipEntry& e : entries) list += " " + shellQuote(e.name);
  return list;
}

void expectSameEntries(const std::vector<ZipEntry>& got, const std::vector<ZipEntry>& want) {
  // A size mismatch ends this helper before got[i] could run past the end. It leaves the helper
  // alone, and the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_TRUE(got[i].data == want[i].data) << want[i].name;
  }
}

// Hand-built archive of one member; the tests then damage a field.
struct RawMember {
  std::string name;
  Bytes body;
  // Method, CRC and size go into the headers as given and are not compared with the body, so a
  // test can declare false values. The compressed size is not a field here because rawArchive
  // takes it from the body.
  std::uint32_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
};

// Lays out header, name and body per member, then the central headers with their names, then the
// end record. For m.txt with 12 stored bytes the directory starts at 30 + 5 + 12 = 47, the end
// record at 47 + 46 + 5 = 98, and the archive is 120 bytes long.
Bytes rawArchive(const std::vector<RawMember>& members) {
  Bytes out;
  std::vector<ZipCentralHeader> directory;
  for (const RawMember& m : members) {
    ZipCentralHeader central;
    central.signature = kZipCentralSignature;
    central.madeBy = 20;
    central.fields.version = 20;
    central.fields.method = static_cast<std::uint16_t>(m.method);
    central.fields.crc = m.crc;
    central.fields.compressedSize = static_cast<std::uint32_t>(m.body.size());
    central.fields.size = m.size;
    central.fields.nameLength = static_cast<std::uint16_t>(m.name.size());
    // Must be read before anything of this member is appended, while the size of the output is
    // still the position of its local header.
    central.localOffset = static_cast<std::uint32_t>(out.size());
    // Local and central header get the same fields, so they agree until a test damages one of
    // them.
    appendZipLocalHeader(out, {kZipLocalSignature, central.fields});
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), m.body.begin(), m.body.end());
    directory.push_back(central);
  }
  ZipEndRecord end;
  end.signature = kZipEndSignature;
  end.directoryOffset = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    appendZipCentralHeader(out, directory[i]);
    out.insert(out.end(), members[i].name.begin(), members[i].name.end());
  }
  end.diskEntries = end.entries = static_cast<std::uint16_t>(members.size());
  // Has to come after the central headers are appended and before the end record is, so that the
  // difference covers the directory alone.
  end.directorySize = static_cast<std::uint32_t>(out.size()) - end.directoryOffset;
  appendZipEndRecord(out, end);
  return out;
}

RawMember storedMember(const std::string& name, const Bytes& data) {
  return {name, data, 0, crc32(data), static_cast<std::uint32_t>(data.size())};
}

// Decodes the fixed part of the header at this offset. The name and extra field behind it are not
// read; their lengths are in the returned fields.
ZipLocalHeader localHeaderAt(const Bytes& zip, std::size_t at) {
  ByteReader in(zip, zipFail, "no local header there");
  in.seek(at);
  return readZipLocalHeader(in);
}

// The end record of an archive without a comment.
ZipEndRecord endRecordOf(const Bytes& zip) {
  ByteReader in(zip, zipFail, "no end record");
  // The last 22 bytes are the record just when no archive comment follows it. The data must be at
  // least that long, or the unsigned subtraction wraps around.
  in.seek(zip.size() - kZipEndRecordSize);
  return readZipEndRecord(in);
}

// Central headers vary in length, so an entry is reached by walking from the first one while
// entryIndex counts down to zero. The index must be below the number of entries, as the loop has
// no bound of its own. The archive must have no comment, because endRecordOf finds the directory.
ZipCentralHeader centralHeader(const Bytes& zip, std::size_t entryIndex) {
  ByteReader in(zip, zipFail, "no such central header");
  in.seek(endRecordOf(zip).directoryOffset);
  for (;; --entryIndex) {
    const ZipCentralHeader header = readZipCentralHeader(in);
    if (entryIndex == 0) return header;
    // Name, extra field and comment follow the fixed part in the file, and the next header starts
    // right behind them.
    in.skip(header.fields.nameLength + header.fields.extraLength + header.commentLength);
  }
}

TEST(Zip, ReadsPythonArchivesStoredDeflatedAndStreamed) {
  test::TempDir dir;
  auto entries = sampleEntries();
  writeMembers(dir, entries);
  // A stream without seek makes zipfile write data descriptors (flag bit 3)
  // and zero sizes in the local headers.
  const std::string script = R"(
import sys, zipfile
src, out, names = sys.argv[1], sys.argv[2], sys.argv[3:]
class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
def fill(z):
    for n in names: z.write(src + '/' + n, n)
with zipfile.ZipFile(out + '/stored.zip', 'w', zipfile.ZIP_STORED) as z: fill(z)
for level in (1, 6, 9):
    with zipfile.ZipFile(out + '/deflated%d.zip' % level, 'w', zipfile.ZIP_DEFLATED, compresslevel=level) as z:
        fill(z)
        z.comment = b'made by zipfile'
with open(out + '/streamed.zip', 'wb') as f:
    with zipfile.ZipFile(Stream(f), 'w', zipfile.ZIP_DEFLATED) as z: fill(z)
)";
  test::writeFile(dir / "make.py", bytesOf(script));
  runOrFail(std::string(test::kSystemPython) + " " + shellQuote((dir / "make.py").string()) + " " +
            shellQuote((dir / "in").string()) + " " + shellQuote(dir.path().string()) +
            memberList(entries));
  // The three deflated archives also carry an archive comment, so their end record is not in the
  // last 22 bytes and the reader has to search backwards for it.
  for (const char* name :
       {"stored.zip", "deflated1.zip", "deflated6.zip", "deflated9.zip", "streamed.zip"}) {
    SCOPED_TRACE(name);
    Bytes zip = test::readFile(dir / name);
    expectSameEntries(unzipBytes(zip), entries);
  }
  // Checks the fixture itself: without the flag in the first local header, the streamed case would
  // pass without having exercised data descriptors.
  Bytes streamed = test::readFile(dir / "streamed.zip");
  EXPECT_EQ(localHeaderAt(streamed, 0).fields.flags & kZipFlagDataDescriptor,
            kZipFlagDataDescriptor)
      << "fixture lacks data descriptors";
}

TEST(Zip, ReadsInfoZipArchivesAtEveryLevel) {
  test::TempDir dir;
  auto entries = sampleEntries();
  writeMembers(dir, entries);
  // Info-ZIP adds extra fields to local and central headers.
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE(level);
    std::string archive = (dir / ("l" + std::to_string(level) + ".zip")).string();
    // Runs inside the input folder so that the stored names are relative and match the entries.
    // Each level has an archive name of its own because zip updates an archive that already
    // exists.
    runOrFail("cd " + shellQuote((dir / "in").string()) + " && zip -q -" + std::to_string(level) +
              " " + shellQuote(archive) + memberList(entries));
    expectSameEntries(unzipBytes(test::readFile(archive)), entries);
  }
}

TEST(Zip, WrittenArchivesPassUnzipAndPythonAndReadBack) {
  test::TempDir dir;
  auto entries = sampleEntries();
  // A folder entry: a name ending in a slash and no data. It is added to the list in memory and is
  // not among the files written to disk.
  entries.push_back({"sub/", {}});
  // Level 0 through `levels` stores the compressible settings file.
  const std::vector<int> levels = {9, 1, 0};
  const std::string check = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for k, i in enumerate(z.infolist()):
        open(sys.argv[2] + '/' + str(k) + '.out', 'wb').write(z.read(i))
    print('\n'.join(i.filename + ' ' + str(i.compress_type) for i in z.infolist()))
)";
  test::writeFile(dir / "check.py", bytesOf(check));
  for (int level : {0, 1, 6, 9}) {
    SCOPED_TRACE(level);
    Bytes zip = zipBytes(entries, level, levels, {}, bytesOf("a comment"));
    auto path = dir / "ours.zip";
    test::writeFile(path, zip);
    runOrFail("unzip -tqq " + shellQuote(path.string()));
    std::string listing =
        runOrFail(std::string(test::kSystemPython) + " " + shellQuote((dir / "check.py").string()) +
                  " " + shellQuote(path.string()) + " " + shellQuote(dir.path().string()));
    // Method per entry: explicit levels first; the empty, the five-byte and
    // the random members are always stored.
    std::string want;
    // Builds the listing the script prints, one line per entry with 8 for deflated and 0 for
    // stored. The settings file is entry 2 and has the explicit level 0, so it stays at 0 in each
    // round; big.txt is entry 4, beyond the explicit levels, and changes from 0 to 8 once level is
    // 1 or more.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      int l = i < levels.size() ? levels[i] : level;
      // The 100 merely separates the five-byte sample from the large ones; it is not a threshold
      // taken from the writer.
      bool deflate =
          l >= 1 && entries[i].data.size() > 100 && entries[i].name != "sub/deeper/noise.bin";
      want += entries[i].name + " " + (deflate ? "8" : "0") + "\n";
    }
    EXPECT_EQ(listing, want);
    // The script saved entry k as k.out, so outputs are paired by index and not by name. That way
    // the folder entry can be compared too, as an empty file.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_TRUE(test::readFile(dir / (std::to_string(i) + ".out")) == entries[i].data)
          << entries[i].name;
    }
    expectSameEntries(unzipBytes(zip), entries);
  }
}

TEST(Zip, RecordLayout) {
  // No entries: just the end record.
  Bytes empty = zipBytes({}, 6);
  // An end record without a comment is 22 bytes, the smallest archive there is.
  ASSERT_EQ(empty.size(), 22u);
  const ZipEndRecord end = endRecordOf(empty);
  EXPECT_EQ(end.signature, 0x06054B50u);
  EXPECT_EQ(end.diskEntries, 0u);
  EXPECT_EQ(end.commentLength, 0u);
  EXPECT_TRUE(unzipBytes(empty).empty());

  Bytes zip = zipBytes({{"a", {}}, {"b", bytesOf("data")}}, 6);
  // Local header of "a": version 20, flags 0, method 0, sizes 0.
  const ZipLocalHeader a = localHeaderAt(zip, 0);
  EXPECT_EQ(a.fields.version, 20u);
  EXPECT_EQ(a.fields.flags, 0u);
  EXPECT_EQ(a.fields.method, 0u);
  EXPECT_EQ(a.fields.compressedSize, 0u);
  EXPECT_EQ(a.fields.size, 0u);
  // "b" is too short for deflate to pay: stored, with its CRC.
  const ZipCentralHeader b = centralHeader(zip, 1);
  EXPECT_EQ(b.fields.method, 0u);
  EXPECT_EQ(b.fields.crc, crc32(bytesOf("data")));
  // Entry "a" takes 30 header bytes, one name byte and no data, so "b" starts at 31.
  EXPECT_EQ(b.localOffset, 31u);
  // Random data is stored even at level 6; text is deflated.
  Bytes mixed = zipBytes({{"r", randomBytes(4000, 3)}, {"t", repetitive(4000)}}, 6);
  EXPECT_EQ(centralHeader(mixed, 0).fields.method, 0u);
  EXPECT_EQ(centralHeader(mixed, 1).fields.method, 8u);
}

TEST(Zip, DosDateTimeClampsToTheFieldsRange) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::uint16_t time, date;
  };
  // Time packs as hour * 2048 + minute * 32 + second / 2, date as (year - 1980) * 512 + month * 32
  // + day. For 2024-03-15 13:45:31 the year gives 44 and the odd second is lost, 31 / 2 = 15.
  // Earlier years become 1980-01-01 00:00:00, which is date 32 + 1 = 33; later than 2107 becomes
  // the last moment of 2107, as seven year bits end at 127.
  const Case cases[] = {
      {2024, 3, 15, 13, 45, 31, 13 * 2048 + 45 * 32 + 15, 44 * 512 + 3 * 32 + 15},
      {1980, 1, 1, 0, 0, 0, 0, 33},
      {1979, 12, 31, 23, 59, 59, 0, 33},
      {1970, 1, 1, 0, 0, 0, 0, 33},
      {2107, 12, 31, 23, 59, 59, 23 * 2048 + 59 * 32 + 29, 127 * 512 + 12 * 32 + 31},
      {2150, 6, 1, 12, 0, 0, 23 * 2048 + 59 * 32 + 29, 127 * 512 + 12 * 32 + 31},
  };
  for (const Case& c : cases) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, while days start at 1.
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    DosDateTime d = dosDateTime(t);
    EXPECT_EQ(d.time, c.time) << c.year;
    EXPECT_EQ(d.date, c.date) << c.year;
  }
}

TEST(Zip, WriterRefusesWhatTheFormatCannotHold) {
  // The end record counts entries in 16 bits. Exactly 65535 must still round-trip, and one more
  // must be refused.
  std::vector<ZipEntry> many(65535);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].name = std::to_string(i);
  EXPECT_EQ(unzipBytes(zipBytes(many, 6)).size(), 65535u);
  many.push_back({"one more", {}});
  EXPECT_EQ(valueErrorOf([&] { zipBytes(many, 6); }), "a zip archive holds at most 65535 entries");
  EXPECT_EQ(valueErrorOf([&] {
              zipBytes({{std::string(65536, 'n'), {}}}, 6);
            }),
            "zip entry name longer than 65535 bytes");
  Bytes comment(65536, 'c');
  EXPECT_EQ(valueErrorOf([&] { zipBytes({}, 6, {}, {}, comment); }),
            "zip comment longer than 65535 bytes");
}

TEST(Zip, EndRecordIsFoundBehindTheLongestComment) {
  // With the longest comment the record starts 22 + 65535 = 65557 bytes from the end, the furthest
  // back a reader has to look.
  Bytes longest = zipBytes({{"x", bytesOf("payload")}}, 6, {}, {}, Bytes(65535, ' '));
  ASSERT_EQ(unzipBytes(longest).size(), 1u);
  Bytes further = longest;
  further.push_back(' ');  // the record now starts 65,558 bytes from the end
  EXPECT_EQ(valueErrorOf([&] { unzipBytes(further); }), "not a zip file (no directory)");
}

TEST(Zip, LocalHeaderNameAndExtraLengthsPlaceTheData) {
  Bytes zip = rawArchive({storedMember("name", bytesOf("content"))});
  // Give the local header a longer name and an extra field; the central
  // directory keeps its own name.
  ZipLocalHeader local = localHeaderAt(zip, 0);
  // Two more name bytes and three extra bytes move the data by five. A reader that placed the data
  // by the central directory's name length of 4 would start inside the local name.
  local.fields.nameLength = 6;
  local.fields.extraLength = 3;
  Bytes rebuilt;
  appendZipLocalHeader(rebuilt, local);
  for (char c : std::string("name!!xyz")) rebuilt.push_back(static_cast<std::uint8_t>(c));
  // Copies the body and the central directory from behind the old header and its four-byte name,
  // leaving out the end record, whose directory offset has to change first. The member's own local
  // offset stays 0.
  rebuilt.insert(rebuilt.end(), zip.begin() + kZipLocalHeaderSize + 4,
                 zip.end() - kZipEndRecordSize);
  ZipEndRecord end = endRecordOf(zip);
  // The directory moved by the same five bytes: 9 bytes of name and extra field now stand where 4
  // stood.
  end.directoryOffset += 5;
  appendZipEndRecord(rebuilt, end);
  auto entries = unzipBytes(rebuilt);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "name");
  EXPECT_TRUE(entries[0].data == bytesOf("content"));
}

TEST(Zip, DamagedArchivesGiveTheirMessages) {
  const Bytes content = bytesOf("twelve bytes");
  const Bytes good = rawArchive({storedMember("m.txt", content)});
  // Both positions are bases for the patches below: end is where the end record starts, dir where
  // the single central header starts.
  const std::size_t end = good.size() - kZipEndRecordSize;
  const std::size_t dir = endRecordOf(good).directoryOffset;
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    std::string message;
  };
  // Works on a fresh copy each time, so the damages do not add up and each case has one changed
  // byte.
  auto patched = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  // The numbers are offsets in little-endian records. In the end record, 10 is the low byte of the
  // total entry count and 19 the top byte of the directory offset. In the central header, 10 is
  // the method, 24 the low byte of the unpacked size and 45 the top byte of the local offset; 0x7F
  // in a top byte points almost 2 GiB in. The data byte at 30 + 5 + 3 is the "l" of "twelve",
  // behind the local header and the name m.txt.
  const std::vector<Case> cases = {
      {"21 bytes", [&] { return Bytes(good.end() - 21, good.end()); }, "not a zip file"},
      {"no end record", [&] { return Bytes(100, 0); }, "not a zip file (no directory)"},
      {"directory offset past the data", [&] { return patched(end + 19, 0x7F); },
       "damaged zip directory"},
      {"directory signature", [&] { return patched(dir, 'Q'); }, "damaged zip directory"},
      {"two entries counted, one there", [&] { return patched(end + 10, 2); },
       "damaged zip directory"},
      {"local signature", [&] { return patched(0, 'Q'); }, "damaged zip entry m.txt"},
      {"local offset past the data", [&] { return patched(dir + 45, 0x7F); },
       "damaged zip entry m.txt"},
      {"data runs past the end",
       [&] {
         // Second byte of the compressed size: 12 becomes 0x7F0C = 32524, far more than the 120
         // bytes of the archive. The local header still says 12, so this message shows that the
         // central directory's size counts.
         Bytes b = patched(dir + 21, 0x7F);
         return b;
       },
       "truncated zip entry m.txt"},
      {"method 12", [&] { return patched(dir + 10, 12); },
       "unsupported compression in zip entry m.txt"},
      {"flipped data byte", [&] { return patched(30 + 5 + 3, 'X'); },
       "zip entry m.txt does not check out"},
      {"declared size differs", [&] { return patched(dir + 24, 11); },
       "zip entry m.txt does not check out"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valueErrorOf([&] { unzipBytes(c.make()); }), c.message) << c.what;
  }
}

TEST(Zip, UnpackedSizeIsBoundedByDeclarationsAndTheCallersLimit) {
  // A deflate stream of a megabyte of zeros behind a directory that claims
  // ten bytes: inflation stops at the declared size.
  Bytes zeros(1 << 20, 0);
  Bytes honest = zipBytes({{"z", zeros}}, 9);
  // The deflate stream starts behind the fixed header and the one-byte name "z".
  const auto body = honest.begin() + kZipLocalHeaderSize + 1;
  // The stream, method 8 and the CRC are those of the full megabyte; the declared size of 10 is
  // the one false value.
  RawMember liar{"z", Bytes(body, body + localHeaderAt(honest, 0).fields.compressedSize), 8,
                 crc32(zeros), 10};
  EXPECT_EQ(valueErrorOf([&] { unzipBytes(rawArchive({liar})); }), "inflated data too large");

  // The sum of the declared sizes is checked before anything is unpacked.
  std::vector<ZipEntry> two = {{"a", zeros}, {"b", zeros}};
  Bytes zip = zipBytes(two, 6);
  // The limit is inclusive: two members of 1048576 bytes make 2097152, which passes at exactly
  // that limit and fails below at one less.
  EXPECT_EQ(unzipBytes(zip, {}, 2 << 20).size(), 2u);
  bool unpacked = false;
  // Any report with done above zero would mean that a member had been unpacked before the limit
  // was checked.
  auto progress = [&](std::int64_t done, std::int64_t) { unpacked = unpacked || done > 0; };
  EXPECT_EQ(valueErrorOf([&] { unzipBytes(zip, progress, (2 << 20) - 1); }),
            "zip archive unpacks to more than 2097151 bytes");
  EXPECT_FALSE(unpacked);
}

TEST(Zip, ProgressCountsEntriesAndItsErrorStopsTheWork) {
  auto entries = sampleEntries();
  std::int64_t expectedTotal = 0;
  // An empty entry counts as one unit so that it still moves the progress. Here the total is 1 + 5
  // + 70000 + 5000 + 300000 = 375006, the same for writing and reading.
  for (const ZipEntry& e : entries) expectedTotal += std::max<std::int64_t>(1, e.data.size());

  for (bool writing : {true, false}) {
    SCOPED_TRACE(writing ? "writing" : "reading");
    Bytes zip = zipBytes(entries, 6);
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    auto record = [&](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); };
    if (writing)
      zipBytes(entries, 6, {}, record);
    else
      unzipBytes(zip, record);
    // Must stop the test when nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(expectedTotal, expectedTotal));
    for (std::size_t i = 1; i < reports.size(); ++i) {
      // Equal neighbours are allowed; progress may pause but not go back.
      EXPECT_GE(reports[i].first, reports[i - 1].first);
      EXPECT_EQ(reports[i].second, expectedTotal);
    }
    int calls = 0;
    auto cancel = [&](std::int64_t, std::int64_t) {
      // Throws from the second report, so the work is already under way. The count of 2 checked
      // below shows that the callback is not called again after its error.
      if (++calls == 2) throw std::runtime_error("cancelled");
    };
    if (writing)
      EXPECT_THROW(zipBytes(entries, 6, {}, cancel), std::runtime_error);
    else
      EXPECT_THROW(unzipBytes(zip, cancel), std::runtime_error);
    EXPECT_EQ(calls, 2);
  }
}

TEST(Zip, FilesRoundTrip) {
  test::TempDir dir;
  auto entries = sampleEntries();
  writeZipFile(dir / "job.torlenjob", entries, 6);
  expectSameEntries(unzipFile(dir / "job.torlenjob"), entries);
  // A file that cannot be opened gives IOError, unlike damaged contents, which the tests above
  // expect as value errors.
  EXPECT_THROW(unzipFile(dir / "missing.zip"), IOError);
}

TEST(Zip, SafeMemberNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  // Two dots count only as a whole path part: "a..b/..c/d.." passes, while "a/.." fails although
  // it never leaves the folder. Colons are refused as drive letters and as stream names alike, and
  // backslashes are tested because Windows takes them as separators. The last name needs its
  // explicit length of 11: built from the bare literal, the string would end at the zero byte and
  // be the harmless "ok.txt".
  const Case cases[] = {
      {"settings.json", true},
      {"machines/router 1/post.json", true},
      {"folder/", true},
      {"a..b/..c/d..", true},
      {"./here.txt", true},
      {"", false},
      {"..", false},
      {"../evil", false},
      {"a/../../evil", false},
      {"a/..", false},
      {"/etc/passwd", false},
      {"//server/share", false},
      {"C:/Windows/evil.dll", false},
      {"c:evil", false},
      {"file.txt:stream", false},
      {"..\\evil", false},
      {"a\\..\\..\\evil", false},
      {"\\\\server\\share", false},
      {std::string("ok.txt\0.exe", 11), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeMemberName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace torlen
