// Oracles: archives made by Python's tarfile in ustar form (long names split
// into prefix and name) and by tar --format=ustar (gzip-compressed, as update
// packages come), with folders and links.
#include "imaging/compress/tar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "base/errors.h"
#include "imaging/compress/gzip.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::bytesOf;
using test::runOrFail;
using test::shellQuote;
using test::valueErrorOf;

const std::string kLongFolder =
    "torlen-update/" + std::string(60, 'f') + "/" + std::string(50, 'g');
const std::string kLongPath = kLongFolder + "/torlen.bin";

std::string fieldAt(const Bytes& tar, std::size_t at, std::size_t size) {
  const char* field = reinterpret_cast<const char*>(&tar[at]);
  return std::string(field, strnlen(field, size));
}

// Where the header of kLongPath starts, split over the ustar prefix and name
// fields; the end of the data when there is none.
std::size_t longPathHeader(const Bytes& tar) {
  std::size_t at = 0;
  while (at + 512 <= tar.size() &&
         fieldAt(tar, at + 345, 155) + "/" + fieldAt(tar, at, 100) != kLongPath) {
    at += 512;
  }
  return at;
}

// Python's tarfile in ustar form: a long path split over prefix and name, a
// file added twice under one name, a folder and links named like files.
Bytes pythonTar(const test::TempDir& dir) {
  const std::string script = R"(
import io, sys, tarfile
out, long_path = sys.argv[1], sys.argv[2]
def add(t, name, data, kind=tarfile.REGTYPE, link=''):
    info = tarfile.TarInfo(name)
    info.type, info.linkname = kind, link
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    t.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
with tarfile.open(out, 'w', format=tarfile.USTAR_FORMAT) as t:
    add(t, 'folder', b'', tarfile.DIRTYPE)
    add(t, 'link.txt', b'', tarfile.SYMTYPE, 'readme.txt')
    add(t, 'hard.txt', b'', tarfile.LNKTYPE, 'readme.txt')
    add(t, 'readme.txt', b'first copy\n')
    add(t, long_path, bytes(range(256)) * 5)
    add(t, 'readme.txt', b'second copy\n')
    add(t, 'exact.bin', b'x' * 512)
    add(t, 'empty.txt', b'')
    add(t, 'link.txt', b'the file after the link\n')
)";
  test::writeFile(dir / "make.py", bytesOf(script));
  runOrFail(std::string(test::kSystemPython) + " " + shellQuote((dir / "make.py").string()) + " " +
            shellQuote((dir / "py.tar").string()) + " " + shellQuote(kLongPath));
  return test::readFile(dir / "py.tar");
}

TEST(Tar, FindsMembersOfPythonUstarArchives) {
  test::TempDir dir;
  const Bytes tar = pythonTar(dir);
  Bytes pattern;
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 256; ++b) pattern.push_back(static_cast<std::uint8_t>(b));
  struct Case {
    std::string name;
    Bytes data;
  };
  const Case cases[] = {
      {kLongPath, pattern},
      {"readme.txt", bytesOf("first copy\n")},
      {"exact.bin", Bytes(512, 'x')},
      {"empty.txt", {}},
      // Links of that name come first and are passed over.
      {"link.txt", bytesOf("the file after the link\n")},
  };
  for (const Case& c : cases) EXPECT_TRUE(tarFile(tar, c.name) == c.data) << c.name;

  // The long path really was split; its last part alone is no member.
  EXPECT_LT(longPathHeader(tar), tar.size()) << "fixture has no ustar prefix";
  for (const std::string& missing :
       {std::string("torlen.bin"), std::string("folder"), std::string("hard.txt"),
        std::string("readme"), std::string("/readme.txt")}) {
    EXPECT_EQ(valueErrorOf([&] { tarFile(tar, missing); }), "the archive has no " + missing);
  }
}

TEST(Tar, FindsMembersOfGnuTarUstarArchives) {
  test::TempDir dir;
  auto root = dir / "pkg";
  std::filesystem::create_directories(root / kLongFolder);
  Bytes big(70000);
  std::mt19937 rng(1);
  for (auto& b : big) b = static_cast<std::uint8_t>(rng());
  test::writeFile(root / kLongPath, big);
  test::writeFile(root / "version.txt", bytesOf("3.1.4\n"));
  std::filesystem::create_symlink("version.txt", root / "current.txt");
  runOrFail("cd " + shellQuote(root.string()) +
            " && tar --format=ustar -czf ../gnu.tar.gz version.txt current.txt " +
            shellQuote(kLongPath.substr(0, kLongPath.find('/'))));
  // An update package as delivered: gzip-compressed.
  const Bytes tar = gunzip(test::readFile(dir / "gnu.tar.gz"));
  EXPECT_TRUE(tarFile(tar, kLongPath) == big);
  EXPECT_TRUE(tarFile(tar, "version.txt") == bytesOf("3.1.4\n"));
  EXPECT_EQ(valueErrorOf([&] { tarFile(tar, "current.txt"); }), "the archive has no current.txt");
  EXPECT_EQ(valueErrorOf([&] { tarFile(tar, "torlen-update/"); }),
            "the archive has no torlen-update/");
}

TEST(Tar, ArchiveEndsAndCutsAndDamage) {
  test::TempDir dir;
  const Bytes tar = pythonTar(dir);
  // The archive without its closing zero blocks: headers and data of the
  // members only.
  std::size_t end = tar.size();
  while (end >= 512 && std::all_of(tar.begin() + static_cast<std::ptrdiff_t>(end - 512),
                                   tar.begin() + static_cast<std::ptrdiff_t>(end),
                                   [](std::uint8_t b) { return b == 0; }))
    end -= 512;
  const Bytes unclosed(tar.begin(), tar.begin() + static_cast<std::ptrdiff_t>(end));
  ASSERT_LT(unclosed.size(), tar.size());
  EXPECT_TRUE(tarFile(unclosed, "link.txt") == bytesOf("the file after the link\n"));
  EXPECT_EQ(valueErrorOf([&] { tarFile(unclosed, "missing"); }), "the archive has no missing");

  // Cut inside the long member's data.
  const std::size_t header = longPathHeader(tar);
  ASSERT_LT(header, tar.size());
  const Bytes cut(tar.begin(), tar.begin() + static_cast<std::ptrdiff_t>(header + 512 + 700));
  EXPECT_EQ(valueErrorOf([&] { tarFile(cut, kLongPath); }), "truncated tar member " + kLongPath);
  EXPECT_EQ(valueErrorOf([&] { tarFile(Bytes(tar.begin(), tar.begin() + 511), "folder"); }),
            "the archive has no folder");

  // A changed header byte no longer matches the header checksum.
  Bytes damaged = tar;
  damaged[header + 124 + 5] ^= 1;
  EXPECT_EQ(valueErrorOf([&] { tarFile(damaged, kLongPath); }), "damaged tar header");

  // A size field that is not octal (with its checksum made to match).
  Bytes notOctal = tar;
  notOctal[header + 124 + 3] = '9';
  unsigned sum = 0;
  for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : notOctal[header + i];
  std::snprintf(reinterpret_cast<char*>(&notOctal[header + 148]), 8, "%06o", sum);
  EXPECT_EQ(valueErrorOf([&] { tarFile(notOctal, kLongPath); }), "bad octal number in tar header");
}

}  // namespace
}  // namespace torlen
