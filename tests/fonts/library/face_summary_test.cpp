// Oracle: fontTools (font_oracle.py faces: the ranked name records, OS/2 and head style
// bits), with fontconfig's fc-scan as a cross-check of family and style.
#include "fonts/library/face_summary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fonts/font_oracles.h"
#include "fonts/sfnt_builder.h"
#include "library_fixture.h"
#include "support/byte_fixtures.h"

namespace torlen {
namespace {

// A trailing empty piece is lost, because getline finds nothing after the last separator: "a||b"
// gives three pieces, "a|" gives one and empty text gives none. Code that reads a last column by
// index must check the size first.
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string piece; std::getline(in, piece, at);) out.push_back(piece);
  return out;
}

// fc-scan's family and style values of each face of a file, by face index.
std::map<int, std::array<std::vector<std::string>, 2>> fcScan(const std::string& path) {
  std::map<int, std::array<std::vector<std::string>, 2>> faces;
  std::istringstream out(test::runOrFail("fc-scan --format '%{index}|%{family}|%{style}\\n' " +
                                         test::shellQuote(path)));
  for (std::string line; std::getline(out, line);) {
    const std::vector<std::string> f = split(line, '|');
    // The low 16 bits of fontconfig's index hold the face and the high bits a named instance, so
    // 0x10000 is instance 1 of face 0. The first line of a face is the one kept.
    const int index = std::stoi(f[0]);
    if (index >= 0x10000 || faces.count(index)) continue;  // named instances
    // Both columns are comma-separated lists, since a face can have names in several languages. An
    // empty style leaves just two pieces, hence the size check.
    faces[index] = {split(f[1], ','), split(f.size() > 2 ? f[2] : "", ',')};
  }
  return faces;
}

TEST(FaceSummaries, MatchFontToolsAndFcScan) {
  test::FontFolder folder;
  for (const std::string& path :
       {test::kDejaVuSans, test::kDejaVuSansBold, test::kLiberationSerifItalic,
        test::kNimbusRomanBold, test::kCantarell, test::kNotoCjk,
        folder.file("c/nimbus.woff").string(), folder.file("c/bitmap.ttf").string()}) {
    // An empty request list asks for every face in the file, which is why the count must equal the
    // oracle's.
    const std::vector<FaceInfo> ours = readFontFaces(path, {});
    const std::vector<std::string> theirs = test::fontOracle("faces " + test::shellQuote(path));
    ASSERT_EQ(ours.size(), theirs.size()) << path;
    // fc-scan refuses a file without outlines.
    const bool any = std::any_of(ours.begin(), ours.end(), [](const FaceInfo& f) { return f.ok; });
    // The map stays empty when we find no usable face, so fc-scan is not run on the bitmap-only
    // file.
    const auto scanned = any ? fcScan(path) : decltype(fcScan(path)){};
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const std::vector<std::string> f = split(theirs[i], '|');
      const bool outlines = f[5] == "1";
      EXPECT_EQ(ours[i].ok, outlines) << path << " " << i;
      // Nothing more can be compared here: the map may be empty, and at() below would throw.
      if (!outlines) continue;
      EXPECT_EQ(ours[i].family, f[1]) << path;
      EXPECT_EQ(ours[i].style, f[2]) << path;
      EXPECT_EQ(ours[i].bold, f[3] == "1") << path;
      EXPECT_EQ(ours[i].italic, f[4] == "1") << path;
      // Our one name has to be among those fc-scan lists, not equal to a particular one.
      const auto& [families, styles] = scanned.at(static_cast<int>(i));
      EXPECT_NE(std::find(families.begin(), families.end(), ours[i].family), families.end())
          << path;
      EXPECT_NE(std::find(styles.begin(), styles.end(), ours[i].style), styles.end()) << path;
    }
  }
}

TEST(FaceSummaries, RequestsAndDamagedFaces) {
  test::TempDir dir;
  // Each requested index gets a result, even 99, which the collection does not have.
  EXPECT_EQ(readFontFaces(test::kNotoCjk, {2, 0, 99}).size(), 3u);
  // Results follow the order of the request: slot 0 answers for face 2, not for the lowest index.
  EXPECT_EQ(readFontFaces(test::kNotoCjk, {2, 0})[0].family, "Noto Sans CJK SC");
  const std::vector<FaceInfo> five = readFontFaces(test::kDejaVuSans, {5});
  ASSERT_EQ(five.size(), 1u);
  // A bad index in a readable file gives an entry that is not ok. An empty list means that the
  // file itself could not be read.
  EXPECT_FALSE(five[0].ok);
  EXPECT_TRUE(readFontFaces((dir / "missing.ttf").string(), {}).empty());
  test::writeFile(dir / "short.ttf", Bytes(10, 0));
  EXPECT_TRUE(readFontFaces((dir / "short.ttf").string(), {}).empty());
  test::writeFile(dir / "bad.woff", test::bytesOf("wOFF and then nothing sound at all"));
  EXPECT_TRUE(readFontFaces((dir / "bad.woff").string(), {}).empty());

  // Style bits from head alone when OS/2 is shorter than 64 bytes; a name table of 0
  // bytes makes the face unusable.
  const Bytes glyph = test::simpleGlyph({{{0, 0}, {10, 0}, {10, 10}}});
  const Bytes names = test::nameTable(
      {{3, 1, 0x409, 1, test::utf16Be(u"Tiny")}, {3, 1, 0x409, 2, test::utf16Be(u"Bold Italic")}});
  // fsSelection takes bytes 62 and 63, so a table of 63 bytes cuts it in half.
  Bytes os2(63, 0);
  const auto summary = [&](const test::Tables& extra) {
    FontSource source;
    source.bytes = test::glyfFont({glyph}, extra);
    return readFaceInfos(source, {0}).at(0);
  };
  // macStyle 3 sets bit 0 (bold) and bit 1 (italic). This head replaces the default one, so it
  // must repeat the 1 for long loca offsets.
  const FaceInfo headOnly =
      summary({{"name", names}, {"OS/2", os2}, {"head", test::headTable(1000, 1, 3)}});
  EXPECT_TRUE(headOnly.ok);
  EXPECT_EQ(headOnly.family, "Tiny");
  EXPECT_EQ(headOnly.style, "Bold Italic");
  EXPECT_TRUE(headOnly.bold && headOnly.italic);
  Bytes os2Italic(64, 0);
  os2Italic[63] = 1;  // fsSelection bit 0
  // The default head has macStyle 0, so italic can come from OS/2 alone. The style name still says
  // Bold Italic, yet bold stays false: at this level the words do not count.
  const FaceInfo fromOs2 = summary({{"name", names}, {"OS/2", os2Italic}});
  EXPECT_TRUE(fromOs2.italic);
  EXPECT_FALSE(fromOs2.bold);
  EXPECT_FALSE(summary({{"name", Bytes{}}}).ok);
  EXPECT_FALSE(summary({}).ok);
}

TEST(FaceSummaries, SpecsAndExistence) {
  test::TempDir dir;
  EXPECT_EQ(faceSpec("/f/a.ttc", 0), "/f/a.ttc");
  EXPECT_EQ(faceSpec("/f/a.ttc", 2), "/f/a.ttc#2");
  // The face suffix is taken off before the file is looked up, and the index itself is not checked
  // against a folder's or file's contents here.
  EXPECT_TRUE(fontFileExists(test::kNotoCjk + "#1"));
  EXPECT_FALSE(fontFileExists(dir.path().string()));
  EXPECT_FALSE(fontFileExists(dir.path().string() + "#3"));
  EXPECT_FALSE(fontFileExists((dir / "gone.ttf").string()));
}

}  // namespace
}  // namespace torlen
