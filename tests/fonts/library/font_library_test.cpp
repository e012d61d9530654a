// Oracle: fontconfig's fc-scan for the faces a folder holds; the cache file and the
// choice of faces against the rules of the library.
#include "fonts/library/font_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "base/errors.h"
#include "fonts/library/face_summary.h"
#include "fonts/library/font_cache.h"
#include "fonts/sfnt_builder.h"
#include "library_fixture.h"
#include "support/byte_fixtures.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Lower case only; the caller lowers the extension first, as the fixture has a file ending in
// .OTF.
const std::set<std::string> kOurFormats = {".ttf", ".ttc", ".otf", ".otc", ".woff"};

// The face specs of the outline faces fc-scan finds in the files under a folder, in
// our formats (links to folders are not followed).
std::set<std::string> fcScanSpecs(const fs::path& folder) {
  std::set<std::string> specs;
  std::string files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // is_directory looks through links, so the link c/up is left out here, while links to files
    // such as again.ttf and cjk.ttc are passed on.
    if (!entry.is_directory()) files += " " + test::shellQuote(entry.path().string());
  }
  std::istringstream out(
      test::runOrFail("fc-scan --format '%{file}|%{index}|%{outline}\\n'" + files));
  for (std::string line; std::getline(out, line);) {
    // The index lies between the first and the last bar: "/f/a.ttc|2|True" gives the file
    // /f/a.ttc, index 2 and outline True.
    const std::size_t a = line.find('|'), b = line.rfind('|');
    const std::string file = line.substr(0, a);
    const int index = std::stoi(line.substr(a + 1, b - a - 1));
    std::string ext = fs::path(file).extension().string();
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (index >= 0x10000 || line.substr(b + 1) != "True" || !kOurFormats.count(ext)) continue;
    specs.insert(faceSpec(file, index));
  }
  return specs;
}

std::set<std::string> specsOf(const FontLibrary& library) {
  std::set<std::string> specs;
  for (const FontEntry& e : library.entries) specs.insert(e.pathSpec);
  return specs;
}

// Lines end at LF alone and a CR stays in the text, which lets the tests look for stray ones. A
// file that cannot be opened gives no lines.
std::vector<std::string> lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The folder must be declared before the cache path, whose initializer reads it. The cache lies
// beside the scanned root, not in it, and in a directory the fixture does not create, so the first
// write has to make it.
struct Scanned {
  test::FontFolder folder;
  std::string cache = (folder.dir / "settings" / "fonts.cache").string();
  // Each call acts as a new run of the program: nothing in memory, but the same folder and cache
  // file.
  std::unique_ptr<FontLibrary> fresh() const {
    auto library = std::make_unique<FontLibrary>();
    library->folders = {folder.root().string()};
    library->cachePath = cache;
    return library;
  }
};

TEST(FontLibrary, ScanListsWhatFcScanListsAndTheCacheSkipsUnchangedFiles) {
  Scanned s;
  auto first = s.fresh();
  scanFonts(*first);
  EXPECT_TRUE(first->scanned);
  // The collection is reached through its link; again.ttf and a/DejaVuSans.ttf are one
  // file, listed once under whichever path the walk meets first.
  std::set<std::string> expected = fcScanSpecs(s.folder.root());
  std::set<std::string> ours = specsOf(*first);
  const std::string again = s.folder.file("c/again.ttf").string();
  const std::string dejaVu = s.folder.file("a/DejaVuSans.ttf").string();
  EXPECT_EQ(ours.count(again) + ours.count(dejaVu), 1u);
  // Directory order decides which of the two paths is listed, so both are taken out of both sets
  // before comparing.
  for (const std::string& path : {again, dejaVu}) {
    expected.erase(path);
    ours.erase(path);
  }
  EXPECT_EQ(ours, expected);
  // Guards against two empty sets passing as equal, and needs the collection to give several
  // faces.
  EXPECT_GT(ours.size(), 10u);
  // broken.ttf and bitmap.ttf have no usable face.
  EXPECT_EQ(first->unreadable.size(), 2u);
  // Files are counted, not faces: two in a, four in b with the collection as one, and nimbus.woff,
  // bitmap.ttf and broken.ttf in c. The second path to DejaVuSans.ttf adds nothing, and notes.txt
  // is not opened.
  EXPECT_EQ(first->parsedCount, 9);
  EXPECT_EQ(lines(s.cache).front(), "torlen-fonts 4");
  // One header line, then one line for each face and one for each unreadable file. Recording the
  // failures is what keeps a later run from opening those files again.
  EXPECT_EQ(lines(s.cache).size(), 1 + first->entries.size() + first->unreadable.size());
  // Sorted by family then style; families once each.
  for (std::size_t i = 1; i < first->entries.size(); ++i) {
    // Neighbours may be equal, since one family has several styles; a family may just not sort
    // before the one ahead of it.
    EXPECT_FALSE(namesLess(first->entries[i].family, first->entries[i - 1].family));
  }
  EXPECT_EQ(std::set<std::string>(first->families.begin(), first->families.end()).size(),
            first->families.size());

  // A new run opens no file.
  auto second = s.fresh();
  scanFonts(*second);
  // Zero covers the two unreadable files as well, whose failure is read from the cache.
  EXPECT_EQ(second->parsedCount, 0);
  EXPECT_EQ(specsOf(*second), specsOf(*first));

  // Touching a file reopens it alone; a rescan in the same run takes the rest from memory.
  const fs::path bold = s.folder.file("a/DejaVuSans-Bold.ttf");
  // The size stays the same, so the time alone must reveal the change. Five seconds is well above
  // the coarse time steps of some file systems.
  fs::last_write_time(bold, fs::last_write_time(bold) + std::chrono::seconds(5));
  rescanFonts(*second);
  EXPECT_EQ(second->parsedCount, 1);
  EXPECT_EQ(specsOf(*second), specsOf(*first));

  // Adding and removing files changes only their entries.
  fs::copy_file(test::kDejaVuMono, s.folder.file("c/mono.ttf"));
  fs::remove(s.folder.file("b/LiberationSerif-Italic.ttf"));
  rescanFonts(*second);
  // The added file is the one opened; the removed one costs no parsing.
  EXPECT_EQ(second->parsedCount, 1);
  // The first library was not rescanned, so it still holds the original list to build the expected
  // one from.
  std::set<std::string> now = specsOf(*first);
  now.erase(s.folder.file("b/LiberationSerif-Italic.ttf").string());
  now.insert(s.folder.file("c/mono.ttf").string());
  EXPECT_EQ(specsOf(*second), now);
  auto third = s.fresh();
  scanFonts(*third);
  // Zero shows that the rescan also wrote its result back: mono.ttf is already in the cache.
  EXPECT_EQ(third->parsedCount, 0);
  EXPECT_EQ(specsOf(*third), now);
}

TEST(FontLibrary, DamagedCachesAreIgnoredAndRewritten) {
  Scanned s;
  // The library is discarded at once; what counts is the cache file it leaves behind.
  scanFonts(*s.fresh());
  const std::vector<std::string> good = lines(s.cache);
  const auto text = [](const std::vector<std::string>& ls) {
    std::string t;
    for (const std::string& l : ls) t += l + "\n";
    return t;
  };
  std::vector<std::string> otherHeader = good, notNumber = good, sixFields = good;
  otherHeader[0] = "torlen-fonts 3";
  // Puts an x in front of the second field, so "/f/a.ttf", TAB, "123" becomes "/f/a.ttf", TAB,
  // "x123" and the size is no longer a number.
  notNumber[1].replace(notNumber[1].find('\t'), 1, "\tx");
  const std::string whole = text(good);
  // The four cases are a header with another number, a header cut to five characters, one bad
  // number in an otherwise good file, and an empty file.
  for (const std::string& damaged :
       {text(otherHeader), whole.substr(0, 5), text(notNumber), std::string()}) {
    test::writeFile(s.cache, test::bytesOf(damaged));
    auto library = s.fresh();
    scanFonts(*library);
    // Nine means a full scan: a single malformed number discards the whole table, unlike the short
    // line tested below.
    EXPECT_EQ(library->parsedCount, 9) << damaged.substr(0, 40);
    EXPECT_EQ(lines(s.cache).front(), "torlen-fonts 4");
  }
  // A line of six fields is skipped: only its file is opened again; a bold field of
  // "true" reads as not bold, and a CR before the LF is ignored.
  sixFields[1] = sixFields[1].substr(0, sixFields[1].rfind('\t'));
  std::string crlf;
  for (const std::string& l : sixFields) crlf += l + "\r\n";
  test::writeFile(s.cache, test::bytesOf(crlf));
  auto library = s.fresh();
  scanFonts(*library);
  EXPECT_EQ(library->parsedCount, 1);

  FontLibrary reader;
  reader.cachePath = s.cache;
  // The fields are path, size, time, family, style, bold and italic. Signs are accepted, so +10
  // reads as 10 and -3 as a time before the epoch, and "1" is the text that sets a flag.
  test::writeFile(s.cache, test::bytesOf("torlen-fonts 4\n/x/a.ttf\t+10\t-3\tA\tB\ttrue\t1\n"));
  const FontCacheTable table = readFontCache(reader);
  EXPECT_TRUE(reader.cacheRead);
  ASSERT_EQ(table.at("/x/a.ttf").size(), 1u);
  const FontEntry& e = table.at("/x/a.ttf")[0];
  EXPECT_EQ(e.fileSize, 10);
  EXPECT_EQ(e.modified, -3);
  EXPECT_FALSE(e.bold);
  EXPECT_TRUE(e.italic);
}

// Paths and names holding TAB or LF never add fields or lines to the cache.
TEST(FontLibrary, CacheLinesCannotBeForged) {
  Scanned s;
  fs::copy_file(test::kDejaVuMono, s.folder.file("c/tab\tname.ttf"));
  fs::copy_file(test::kDejaVuSerif, s.folder.file("c/line\nbreak.ttf"));
  auto library = s.fresh();
  scanFonts(*library);
  EXPECT_EQ(specsOf(*library).count(s.folder.file("c/tab\tname.ttf").string()), 1u);
  EXPECT_EQ(specsOf(*library).count(s.folder.file("c/line\nbreak.ttf").string()), 1u);
  // The copy keeps an ordinary path, so just its names are hostile to the format. Such an entry is
  // still written, with the separators removed from the names.
  FontEntry forged = library->entries.front();
  forged.family = "Evil\tFamily\n/x/y.ttf";
  forged.style = "Bold\r\n";
  library->entries.push_back(forged);
  writeFontCache(*library);
  const std::vector<std::string> written = lines(s.cache);
  // The 2 are the files with TAB or LF in their paths: they stay in the entries but get no line.
  // The forged entry does get one.
  EXPECT_EQ(written.size(), 1 + library->entries.size() + library->unreadable.size() - 2);
  for (std::size_t i = 1; i < written.size(); ++i) {
    // Six TABs make exactly seven fields.
    EXPECT_EQ(std::count(written[i].begin(), written[i].end(), '\t'), 6) << written[i];
    EXPECT_EQ(written[i].find('\r'), std::string::npos);
  }
  // Those two files are not cached, so each new run opens them again.
  auto next = s.fresh();
  scanFonts(*next);
  // The forged line brings no extra parsing; the count is that of the two uncached files.
  EXPECT_EQ(next->parsedCount, 2);
}

FontEntry face(const std::string& family, const std::string& style, bool bold, bool italic,
               const std::string& path) {
  return {family, style, path, bold, italic, 0, 0};
}

std::unique_ptr<FontLibrary> listed(std::vector<FontEntry> entries) {
  auto library = std::make_unique<FontLibrary>();
  library->entries = std::move(entries);
  // Compares with the last family alone, so entries must come grouped by family. The first
  // spelling is kept: Arial, Arial, arial gives just Arial.
  for (const FontEntry& e : library->entries) {
    if (library->families.empty() || !namesEqual(library->families.back(), e.family))
      library->families.push_back(e.family);
  }
  // Without this a lookup would start a scan, as the empty library in the next test shows, and the
  // entries set here would not be what is tested.
  library->scanned = true;
  return library;
}

TEST(FontLibrary, ChoosingFaces) {
  auto arial = listed({face("Arial", "Bold", true, false, "b"),
                       face("Arial", "Bold Italic", true, true, "bi"),
                       face("arial", "Regular", false, false, "r")});
  EXPECT_EQ(findFontPath(*arial, "ARIAL", true, false), "b");
  // The regular face is spelled arial, so this match crosses entries whose family differs in case.
  EXPECT_EQ(findFontPath(*arial, "Arial", false, false), "r");
  EXPECT_EQ(findFontPath(*arial, "Helvetica", false, false), "");
  EXPECT_EQ(arial->families.size(), 1u);
  EXPECT_TRUE(hasFontFamily(*arial, "ARIAL"));
  EXPECT_EQ(defaultFontPath(*arial), "r");
  // The name comes from the chosen face, hence arial, although the families list holds Arial.
  EXPECT_EQ(defaultFontFamily(*arial), "arial");
  const FamilyStyles styles = familyStyles(*arial, "arial");
  // Bold Italic does not count as Italic: the family has no face that is italic alone.
  EXPECT_TRUE(styles.hasBold && styles.hasBoldItalic && !styles.hasItalic);

  auto regularItalic = listed(
      {face("Sans", "Italic", false, true, "i"), face("Sans", "Regular", false, false, "r")});
  // With no bold face, a request for bold takes the regular one, even though the italic is listed
  // first.
  EXPECT_EQ(findFontPath(*regularItalic, "Sans", true, false), "r");
  auto boldItalic =
      listed({face("Sans", "Bold", true, false, "b"), face("Sans", "Italic", false, true, "i")});
  // With no bold italic face, keeping the weight wins over keeping the slant.
  EXPECT_EQ(findFontPath(*boldItalic, "Sans", true, true), "b");
  // None of the default families: the first face in sorted order.
  EXPECT_EQ(defaultFontPath(*boldItalic), "b");
  EXPECT_EQ(defaultFontFamily(*boldItalic), "Sans");

  FontLibrary empty;
  empty.folders = {"/nonexistent/fonts"};
  // The first lookup scans the folder, which sets the flag checked below. A missing folder gives
  // an empty list and no error.
  EXPECT_FALSE(hasFontFamily(empty, "Sans"));
  EXPECT_EQ(defaultFontPath(empty), "");
  EXPECT_EQ(defaultFontFamily(empty), "");
  EXPECT_TRUE(empty.scanned);
}

// A face named Extra Black whose style bits are clear counts as bold; one named
// Oblique as italic.
TEST(FontLibrary, StyleWordsCountAsFlags) {
  test::TempDir dir;
  const Bytes glyph = test::simpleGlyph({{{0, 0}, {10, 0}, {10, 10}}});
  const auto named = [&](const std::u16string& style) {
    // The font has no OS/2 table and its head has macStyle 0, so any flag found must come from the
    // words in the style name.
    return test::glyfFont({glyph},
                          {{"name", test::nameTable({{3, 1, 0x409, 1, test::utf16Be(u"Tiny")},
                                                     {3, 1, 0x409, 2, test::utf16Be(style)}})}});
  };
  test::writeFile(dir / "black.ttf", named(u"Extra Black"));
  test::writeFile(dir / "oblique.ttf", named(u"Oblique"));
  test::writeFile(dir / "regular.ttf", named(u"Regular"));
  FontLibrary library;
  library.folders = {dir.path().string()};
  scanFonts(library);
  ASSERT_EQ(library.entries.size(), 3u);
  // The positions rest on the sorting by style within one family: Extra Black, Oblique, Regular.
  EXPECT_EQ(library.entries[0].style, "Extra Black");
  EXPECT_TRUE(library.entries[0].bold && !library.entries[0].italic);
  EXPECT_EQ(library.entries[1].style, "Oblique");
  EXPECT_TRUE(library.entries[1].italic && !library.entries[1].bold);
  EXPECT_FALSE(library.entries[2].bold || library.entries[2].italic);
  EXPECT_EQ(library.families, std::vector<std::string>{"Tiny"});
}

TEST(FontLibrary, LoadFontFallsBackToTheDefaultOnce) {
  test::TempDir dir;
  fs::copy_file(test::kDejaVuSans, dir / "DejaVuSans.ttf");
  test::writeFile(dir / "broken.ttf", Bytes(100, 0x42));
  FontLibrary library;
  library.folders = {dir.path().string()};
  std::string message;
  // Keeps the loader's own error text, which the notice must quote word for word. If nothing is
  // thrown the message stays empty and the assertion below stops the test.
  try {
    loadFontFile((dir / "broken.ttf").string());
  } catch (const ValueError& e) {
    message = e.what();
  }
  ASSERT_FALSE(message.empty());
  // Nothing has scanned this library yet; the search for a default font does it and finds the one
  // good file.
  const FontPtr font = loadFont(library, (dir / "broken.ttf").string());
  EXPECT_EQ(font->family, "DejaVu Sans");
  EXPECT_EQ(takePendingFontNotice(library),
            "Could not read the font broken.ttf (" + message + "): using DejaVuSans instead");
  // Taking the notice clears it, so it is shown once.
  EXPECT_EQ(takePendingFontNotice(library), "");
  // A repeated request returns the same font object and raises no new warning.
  EXPECT_EQ(loadFont(library, (dir / "broken.ttf").string()), font);
  EXPECT_EQ(library.lastWarning, "");
  // The fallback and a direct request share one loaded font.
  EXPECT_EQ(loadFont(library, (dir / "DejaVuSans.ttf").string()), font);

  // An unreadable default font passes its own error on.
  auto bad = listed({face("DejaVu Sans", "Book", false, false, (dir / "broken.ttf").string())});
  EXPECT_THROW(loadFont(*bad, (dir / "broken.ttf").string()), ValueError);
  EXPECT_THROW(loadFont(*bad, (dir / "missing.ttf").string()), ValueError);
}

TEST(FontLibrary, OneLibraryPerProcess) {
  initFontLibrary();
  FontLibrary& library = fontLibrary();
  EXPECT_FALSE(library.scanned);
  library.cachePath = "/x/fonts.cache";
  EXPECT_EQ(fontLibrary().cachePath, "/x/fonts.cache");
  destroyFontLibrary();
  // Access after destruction gives a library in its initial state, and the last call clears that
  // one away too.
  EXPECT_EQ(fontLibrary().cachePath, "");
  destroyFontLibrary();
}

}  // namespace
}  // namespace torlen
