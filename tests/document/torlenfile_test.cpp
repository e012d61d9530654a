// Oracle: Python's zlib and struct read what we write and write the variants we read.
#include "document/torlenfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <set>

#include "base/base64.h"
#include "base/errors.h"
#include "base/json_parse.h"
#include "document/python_oracle.h"
#include "imaging/compress/compress.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Tests compare whole messages, so these must match the library's text to the letter. The first is
// for lengths the data can't meet, the second for a JSON part that is all there but doesn't
// inflate properly.
constexpr const char* kCutShort = "the file is cut short (it may not have finished copying)";
constexpr const char* kDamaged = "the file is damaged";

// The eight bytes of the PNG signature and a tag, nine in all, so that tests can tell images apart
// and add up section lengths. This is no complete image, but the container keeps it.
Bytes png(int tag) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  b.push_back(static_cast<std::uint8_t>(tag));
  return b;
}

// Other exception types pass through and fail the test, so a returned message also proves the
// type.
std::string formatErrorOf(const auto& f) {
  try {
    f();
  } catch (const FileFormatError& e) {
    return e.what();
  }
  return "no error";
}

TEST(TorlenFile, PythonReadsWhatWeWrite) {
  test::TempDir dir;
  std::vector<Bytes> sheets;
  // 70 sheets are more than one section takes. The empty one at index 1 has to keep its place.
  for (int i = 0; i < 70; ++i) sheets.push_back(i == 1 ? Bytes{} : png(i));
  TorlenExtraParts extras;
  extras.bottoms = {Bytes{}, png(200)};
  for (int i = 0; i < 70; ++i) extras.names.push_back("Sheet \xC3\xA9" + std::to_string(i));
  const std::string json = R"({"format":"torlen","text":")" + std::string(5000, 'x') + "\"}";
  test::writeFile(dir / "a.torlen", packTorlen("project", json, png(1), sheets, extras));
  test::writeFile(dir / "a.json", test::bytesOf(json));
  // The script walks the layout on its own: header line, thumbnail, JSON part, then sections led
  // by a line of lengths. It insists on plain decimal lengths in the header and on a zlib stream
  // that ends with the Adler-32 of the text.
  const std::string out = test::runPythonOracle(dir, R"(
import sys, zlib, struct
d = sys.argv[1]
data = open(d + '/a.torlen', 'rb').read()
nl = data.index(b'\n')
head = data[:nl].split(b' ')
assert head[0] == b'TORLEN1' and len(head) == 4, head
t, j = int(head[2]), int(head[3])
for f in head[2:]:
    assert f == str(int(f)).encode()
pos = nl + 1
thumb = data[pos:pos + t]; pos += t
part = data[pos:pos + j]; pos += j
assert part[:2] == b'\x78\x9c', part[:2]
text = zlib.decompress(part)
assert text == open(d + '/a.json', 'rb').read()
assert struct.unpack('>I', part[-4:])[0] == zlib.adler32(text)
print(head[1].decode(), len(thumb), thumb[:4] == b'\x89PNG')
while pos < len(data):
    nl = data.index(b'\n', pos)
    fields = data[pos:nl].split(b' ')
    pos = nl + 1
    lengths = [int(f) for f in fields[1:]]
    parts = []
    for n in lengths:
        parts.append(data[pos:pos + n]); pos += n
    print(fields[0].decode(), len(parts), sum(lengths), parts[-1][:12].decode('utf-8', 'replace') if fields[0] == b'NAMES' else parts[-1][8:])
)");
  // The first 63 sheets are written; one is empty, so they take 62 * 9 = 558 bytes, and the last
  // has tag 62, the character >. Names stop at 64: ten of 9 bytes and 54 of 10 make 630, as the
  // accented letter takes two bytes.
  EXPECT_EQ(out,
            "project 9 True\n"
            "SHEETS 63 558 b'>'\n"
            "BOTTOMS 2 9 b'\\xc8'\n"
            "NAMES 64 630 Sheet \xC3\xA9"
            "63\n");
}

TEST(TorlenFile, RoundTripAndSectionRules) {
  // The second entry has no PNG signature. It comes back empty but isn't removed, so later sheets
  // keep their index.
  std::vector<Bytes> sheets = {png(1), test::bytesOf("not a png at all"), Bytes{}};
  TorlenExtraParts extras{{png(7)}, {"", "two"}};
  const Bytes file = packTorlen("project", "{\"x\": 1}", Bytes{}, sheets, extras);
  TorlenHeader header;
  ASSERT_TRUE(parseTorlenHeader(file, header));
  EXPECT_EQ(header.thumbnailLength, 0);
  const TorlenParts parts = unpackTorlen(file, "project");
  EXPECT_EQ(parts.kind, "project");
  EXPECT_TRUE(parts.thumbnail.empty());
  EXPECT_EQ(parts.json, "{\"x\": 1}");
  EXPECT_EQ(parts.sheets, (std::vector<Bytes>{png(1), Bytes{}, Bytes{}}));
  EXPECT_EQ(parts.bottoms, std::vector<Bytes>{png(7)});
  EXPECT_EQ(parts.names, (std::vector<std::string>{"", "two"}));
  // A preview reads the sections without inflating the JSON part.
  Bytes damaged = file;
  // With an empty thumbnail the JSON part begins at dataStart, so this changes its sixth byte.
  damaged[static_cast<std::size_t>(header.dataStart) + 5] ^= 0xFF;
  EXPECT_EQ(formatErrorOf([&] { unpackTorlen(damaged, "project"); }), kDamaged);
  const TorlenParts preview = peekTorlen(damaged, "project");
  EXPECT_TRUE(preview.json.empty());
  EXPECT_EQ(preview.sheets, parts.sheets);
  EXPECT_EQ(preview.names, parts.names);
  // All-empty sheets still write their line; all-empty bottoms and names none.
  const Bytes empty =
      packTorlen("project", "{}", Bytes{}, std::vector<Bytes>(2), {{Bytes{}}, {"", ""}});
  const std::string text(empty.begin(), empty.end());
  EXPECT_NE(text.find("SHEETS 0 0\n"), std::string::npos);
  EXPECT_EQ(text.find("BOTTOMS"), std::string::npos);
  EXPECT_EQ(text.find("NAMES"), std::string::npos);
  // Header fields are separated by blanks, so a kind that is empty or holds a space would shift
  // the lengths. That is the caller's mistake and gives ValueError, not FileFormatError.
  EXPECT_EQ(test::valueErrorOf([] { packTorlen("two words", "{}", {}, {}, {}); }),
            "a container kind is one word of at most 64 printable characters");
  EXPECT_EQ(test::valueErrorOf([] { packTorlen("", "{}", {}, {}, {}); }),
            "a container kind is one word of at most 64 printable characters");
}

TEST(TorlenFile, HeaderLines) {
  struct Case {
    std::string head;
    bool ok;
  };
  // Runs of blanks and tabs may separate the fields, but there must be exactly four, and the
  // lengths must be plain digits that don't overflow. The last two cases sit at the limit for the
  // line: 8 + 115 + 4 = 127 characters and the line feed make 128, which passes, and one more is
  // refused.
  const Case cases[] = {
      {"TORLEN1 project 0 5", true},
      {"TORLEN1  project\t0   5 ", true},
      {"TORLEN1 project 0 5 extra", false},
      {"TORLEN1 project -1 5", false},
      {"TORLEN1 project 0 x5", false},
      {"TORLEN1 project 0 99999999999999999999", false},
      {"TORLEN2 project 0 5", false},
      {"TORLEN1 project 0", false},
      {"TORLEN1 " + std::string(127 - 8 - 4, 'k') + " 0 5", true},
      {"TORLEN1 " + std::string(128 - 8 - 4, 'k') + " 0 5", false},
  };
  for (const Case& c : cases) {
    TorlenHeader header;
    EXPECT_EQ(parseTorlenHeader(test::bytesOf(c.head + "\n"), header), c.ok) << c.head;
    EXPECT_EQ(isTorlenData(test::bytesOf(c.head + "\n")), c.ok) << c.head;
  }
  EXPECT_FALSE(isTorlenData(test::bytesOf("TORLEN1 project 0 5")));  // no line feed
  EXPECT_EQ(formatErrorOf([&] {
              unpackTorlen(test::bytesOf("TORLEN1 " + std::string(116, 'k') + " 0 5\n"), "");
            }),
            "it is not a Torlen file");
}

// The message names the kind found, if it is a known one, and the kind wanted. The unknown kind
// other is called just a Torlen file. An empty wanted kind accepts what it finds.
TEST(TorlenFile, KindsAndTheirMessages) {
  const Bytes clip = packTorlen("clip", "{}", {}, {}, {});
  EXPECT_EQ(formatErrorOf([&] { unpackTorlen(clip, "project"); }),
            "it is a Torlen clip, not a Torlen project");
  EXPECT_EQ(unpackTorlen(clip, "").kind, "clip");
  EXPECT_EQ(formatErrorOf([&] { unpackTorlen(test::bytesOf("{}"), "tools"); }),
            "it is not a Torlen tool file");
  EXPECT_EQ(formatErrorOf([&] { unpackTorlen(packTorlen("other", "{}", {}, {}, {}), "clips"); }),
            "it is a Torlen file, not a Torlen clip pack");
}

TEST(TorlenFile, PythonWrittenVariants) {
  test::TempDir dir;
  // Writes layouts that packTorlen doesn't produce: tabs in the header, sections that are unknown,
  // repeated or too long, and one that ends early. The header's placeholders are filled in after
  // compression, when the lengths are known.
  test::runPythonOracle(dir, R"(
import sys, zlib
d = sys.argv[1]
def pack(head, kind, body, thumb=b'', tail=b''):
    z = zlib.compress(body, 6)
    return head.replace(b'<K>', kind).replace(b'<T>', str(len(thumb)).encode()).replace(b'<J>', str(len(z)).encode()) + b'\n' + thumb + z + tail
png = lambda i: b'\x89PNG\r\n\x1a\n' + bytes([i])
def section(name, parts):
    return name + b''.join(b' %d' % len(p) for p in parts) + b'\n' + b''.join(parts)
files = {
  'tabs': pack(b'TORLEN1 \t<K>  <T> \t <J> ', b'project', b'{"t":1}'),
  'unknown': pack(b'TORLEN1 <K> <T> <J>', b'project', b'{}', png(0), section(b'ZZZ', [b'abc']) + section(b'SHEETS', [png(1)]) + section(b'SHEETS', [png(2)]) + section(b'NAMES', [b'a']) + section(b'NAMES', [b'b', b'c']) + section(b'BOTTOMS', [png(3)]) + section(b'BOTTOMS', [png(4)]) + b'junk\n' + section(b'NAMES', [b'never'])),
  'sheets64': pack(b'TORLEN1 <K> <T> <J>', b'project', b'{}', b'', section(b'SHEETS', [png(i) for i in range(64)]) + section(b'SHEETS', [png(9)])),
  'clips65': pack(b'TORLEN1 <K> <T> <J>', b'clips', b'{}', b'', section(b'CLIPS', [b'c'] * 65)),
  'clips': pack(b'TORLEN1 <K> <T> <J>', b'clips', b'{}', b'', section(b'CLIPS', [b'one', b'two'])),
  'cutsection': pack(b'TORLEN1 <K> <T> <J>', b'project', b'{}', b'', section(b'NAMES', [b'x']) + b'SHEETS 20\n' + png(5)),
}
for name, data in files.items():
    open(d + '/' + name + '.torlen', 'wb').write(data)
)");
  auto read = [&](const char* name) {
    return readTorlenFile(dir / (std::string(name) + ".torlen"), "");
  };
  EXPECT_EQ(read("tabs").json, "{\"t\":1}");
  // Repeated sections follow different rules: the first SHEETS counts, the last NAMES counts, and
  // BOTTOMS are joined. ZZZ is skipped by its length. The line junk ends the reading, so the name
  // after it isn't seen.
  const TorlenParts unknown = read("unknown");
  EXPECT_EQ(unknown.sheets, std::vector<Bytes>{png(1)});
  EXPECT_EQ(unknown.names, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(unknown.bottoms, (std::vector<Bytes>{png(3), png(4)}));
  // 64 sheets are one over the limit, so that section is dropped whole and the next SHEETS is
  // used. For CLIPS 65 are too many.
  EXPECT_EQ(read("sheets64").sheets, std::vector<Bytes>{png(9)});
  EXPECT_TRUE(read("clips65").clips.empty());
  EXPECT_EQ(read("clips").clips, (std::vector<Bytes>{test::bytesOf("one"), test::bytesOf("two")}));
  // SHEETS announces 20 bytes but nine follow. That is no error: the names read before it are kept
  // and the broken section is left out.
  const TorlenParts cut = read("cutsection");
  EXPECT_EQ(cut.names, std::vector<std::string>{"x"});
  EXPECT_TRUE(cut.sheets.empty());
}

TEST(TorlenFile, EveryCutAndEveryBitFlip) {
  const Bytes file = packTorlen("project", R"({"format":"torlen","objects":[1,2,3]})", png(1),
                                std::vector<Bytes>{png(2)}, {{}, {"Top"}});
  TorlenHeader header;
  ASSERT_TRUE(parseTorlenHeader(file, header));
  const auto jsonStart = static_cast<std::size_t>(header.dataStart + header.thumbnailLength);
  const std::size_t jsonEnd = jsonStart + static_cast<std::size_t>(header.jsonLength);
  // A cut in the header line loses the line feed, so the data isn't recognized at all. From there
  // up to jsonEnd the file counts as cut short.
  const std::set<std::string> allowed = {"it is not a Torlen project", kCutShort};
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::string message = formatErrorOf([&] {
      const TorlenParts parts = unpackTorlen(part, "project");
      // Reached only when unpackTorlen returned, which is allowed once the JSON part is whole: a
      // cut in the sections behind it costs sheets or names, not the project.
      EXPECT_GE(cut, jsonEnd);
      EXPECT_LE(parts.sheets.size() + parts.names.size(), 2u);
    });
    if (message != "no error") {
      EXPECT_TRUE(allowed.count(message)) << cut << ": " << message;
    }
  }
  // Every flip is refused, except in the padding bits after the last block,
  // which no inflater reads: those give the same text.
  const std::string json = unpackTorlen(file, "project").json;
  // Counts the flips that still load. Deflate data may end at any bit of a byte, which leaves at
  // most seven bits of padding, hence the limit of 8 below.
  int unread = 0;
  // The range covers the zlib header and the checksum as well as the compressed text.
  for (std::size_t at = jsonStart; at < jsonEnd; ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes flipped = file;
      flipped[at] ^= static_cast<std::uint8_t>(1 << bit);
      const std::string message = formatErrorOf([&] {
        EXPECT_EQ(unpackTorlen(flipped, "project").json, json) << at << " bit " << bit;
        ++unread;
      });
      if (message != "no error") {
        EXPECT_EQ(message, kDamaged) << at << " bit " << bit;
      }
    }
  }
  EXPECT_LT(unread, 8);
  // A JSON part of three bytes that hold the start of a real one.
  const std::string head = "TORLEN1 project 0 3\n";
  // The header promises three bytes and they are there, so the length check passes and the
  // inflater runs out of input: damaged, not cut short.
  Bytes three = test::bytesOf(head);
  three.insert(three.end(), file.begin() + static_cast<std::ptrdiff_t>(jsonStart),
               file.begin() + static_cast<std::ptrdiff_t>(jsonStart) + 3);
  EXPECT_EQ(formatErrorOf([&] { unpackTorlen(three, "project"); }), kDamaged);
}

TEST(TorlenFile, LengthsThatOverflowAreCutShort) {
  // 9223372036854775807 is the int64 maximum, so the sum of the lengths in the first two headers
  // doesn't fit in 64 bits. A JSON part of length 0 is refused with the same message.
  for (const char* head : {"TORLEN1 project 9223372036854775807 9223372036854775807\n",
                           "TORLEN1 project 9223372036854775800 100\n", "TORLEN1 project 0 0\n"}) {
    Bytes data = test::bytesOf(head);
    data.resize(data.size() + 64, 'x');
    EXPECT_EQ(formatErrorOf([&] { unpackTorlen(data, "project"); }), kCutShort) << head;
  }
}

TEST(TorlenFile, JsonPartPastTheLimitEndsQuickly) {
  test::TempDir dir;
  // A JSON part of about 1 MB that inflates to 1 GiB of spaces: full flushes
  // make every 1 MiB of spaces the same bytes.
  test::runPythonOracle(dir, R"(
import sys, zlib
z = zlib.compressobj(9)
chunk = b' ' * (1 << 20)
first = z.compress(chunk) + z.flush(zlib.Z_FULL_FLUSH)
again = z.compress(chunk) + z.flush(zlib.Z_FULL_FLUSH)
part = first + again * 1022 + z.flush()
open(sys.argv[1] + '/big.torlen', 'wb').write(b'TORLEN1 project 0 %d\n' % len(part) + part)
)");
  // The 16 << 20 = 16777216 bytes allowed here are about a 64th of what the part inflates to.
  EXPECT_EQ(formatErrorOf([&] { readTorlenFile(dir / "big.torlen", "project", 16 << 20); }),
            kDamaged);
}

TEST(TorlenFile, FailedSaveLeavesTheOldFile) {
  test::TempDir dir;
  const auto path = dir / "p.torlen";
  const Json small = {{"format", "torlen"}};
  writeTorlen(path, "project", small, {}, {}, {});
  const Bytes before = test::readFile(path);
  // Random data hardly compresses: 65536 bytes become 87384 base64 characters of six bits each, so
  // the file stays far above the 4096 bytes allowed below.
  const Json big = {{"format", "torlen"}, {"data", encodeBase64(test::randomBytes(1 << 16, 7))}};
  // The file size limit holds for a whole process, and a lowered hard limit can't be raised again
  // without privileges, so the save runs in a child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ would kill the child. Ignored, it lets the write fail with an error,
    // which writeTorlen turns into IOError.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    int code = 1;
    try {
      writeTorlen(path, "project", big, {}, {}, {});
    } catch (const IOError&) {
      code = 0;
    }
    // Leaves without running the exit handlers or flushing the output buffers copied from the test
    // program. The exit code is the child's report: 0 when IOError was caught.
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test::readFile(path), before);
  EXPECT_EQ(test::temporaryFiles(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(loadTorlenJson(path, "project"), small);
  EXPECT_EQ(test::ioErrorOf([&] { readTorlenFile(dir / "missing.torlen", "project"); }),
            "cannot open: " + (dir / "missing.torlen").string());
}

TEST(TorlenFile, InvalidUtf8IsWrittenAsReplacement) {
  // The literal is split because the b would otherwise be read as part of the hexadecimal escape.
  // The byte FF can't occur in UTF-8, and nlohmann's dump throws on it by default, so the writer
  // has to ask for replacement: U+FFFD, the bytes EF BF BD.
  const Json node = {{"text",
                      "a\xFF"
                      "b"}};
  const TorlenParts parts = unpackTorlen(packTorlenJson("clip", node, {}, {}, {}), "clip");
  EXPECT_EQ(parts.json,
            "{\"text\":\"a\xEF\xBF\xBD"
            "b\"}");
}

TEST(TorlenFile, DescribeFileError) {
  // Lets nlohmann throw its own exceptions, so the texts below also show that the bracketed prefix
  // with the exception's id is removed.
  auto libraryError = [](const char* text) -> std::string {
    try {
      const Json parsed = Json::parse(text);
    } catch (const std::exception& e) {
      return describeFileError(e);
    }
    return "no error";
  };
  // The wording depends on the type: FileFormatError stands as it is, JSON errors suggest a wrong
  // or damaged file, and IOError and OSError a failed read. The other types here are taken as
  // content that can't be used, and their type name is added.
  EXPECT_EQ(describeFileError(FileFormatError("the file is damaged")), "the file is damaged");
  EXPECT_EQ(describeFileError(JsonParseError("JSON nested more than 512 levels deep")),
            "it is not a Torlen file, or it is damaged (JSON nested more than 512 levels deep)");
  EXPECT_EQ(libraryError("[1,"),
            "it is not a Torlen file, or it is damaged (parse error at line 1, column 4: syntax "
            "error while parsing value - unexpected end of input; expected '[', '{', or a "
            "literal)");
  // nlohmann reports this as out_of_range and not as parse_error, yet the wording must be the
  // same.
  EXPECT_EQ(libraryError("1e400"),
            "it is not a Torlen file, or it is damaged (number overflow parsing '1e400')");
  EXPECT_EQ(describeFileError(IOError("cannot open: /x")),
            "it could not be read (cannot open: /x)");
  EXPECT_EQ(describeFileError(OSError("no such device", 19)),
            "it could not be read (no such device)");
  const std::string prefix =
      "it is damaged, or was saved by a version of Torlen this one can't read (";
  EXPECT_EQ(describeFileError(KeyError("key not found: path")),
            prefix + "KeyError: key not found: path)");
  EXPECT_EQ(describeFileError(ValueError("bad base64 data")),
            prefix + "ValueError: bad base64 data)");
  EXPECT_EQ(describeFileError(IndexError("x")), prefix + "IndexError: x)");
  EXPECT_EQ(describeFileError(OverflowError("too many ids")),
            prefix + "OverflowError: too many ids)");
  EXPECT_EQ(torlenKindText("tools"), "a Torlen tool file");
  EXPECT_EQ(torlenKindText(""), "a Torlen file");
}

}  // namespace
}  // namespace torlen
