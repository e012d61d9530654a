// Oracles: archives made by Python's zipfile and by Info-ZIP's zip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "settingsfile/archive_fixture.h"
#include "settingsfile/settingsfile_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kNotAZip =
    "This is not a Torlen settings file (it is not a ZIP archive, or it is damaged).";
constexpr const char* kNotSettings = "This is not a Torlen settings file.";
constexpr const char* kDamaged =
    "This settings file is damaged (its list of contents cannot be read).";

// Writes one archive per case into the folder given, each named <case>.torlensettings.
constexpr const char* kCrafter = R"(import json, sys, warnings, zipfile
warnings.simplefilter("ignore")
out = sys.argv[1]
MIME = "application/vnd.torlencnc.settings"
def manifest(sections=(), **more):
    m = {"format": "torlen-settings", "formatVersion": 1, "minReader": 1, "app": "Torlen",
         "appVersion": "1.1.2", "created": "2026-05-01T08:30:00Z", "createdAt": 1777624200.5,
         "device": {"id": "d1", "name": "Bench", "system": "windows", "screen": "desktop"},
         "sections": list(sections)}
    m.update(more)
    return json.dumps(m)
def write(name, entries):
    with zipfile.ZipFile(f"{out}/{name}.torlensettings", "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries:
            z.writestr(entry, data)
with open(f"{out}/png.torlensettings", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89")
write("mimetype-lf", [("mimetype", MIME + "\n"), ("manifest.json", manifest())])
write("wrong-mimetype", [("mimetype", "application/zip"), ("manifest.json", manifest())])
write("no-mimetype", [("manifest.json", manifest())])
write("no-manifest", [("mimetype", MIME)])
write("manifest-array", [("mimetype", MIME), ("manifest.json", "[]")])
write("manifest-cut", [("mimetype", MIME), ("manifest.json", manifest()[:40])])
write("other-format", [("mimetype", MIME), ("manifest.json", manifest(format="torlen-project"))])
write("newer", [("mimetype", MIME), ("manifest.json",
                 manifest(minReader=2, appVersion="2.0.0", formatVersion=9))])
write("newer-unnamed", [("mimetype", MIME), ("manifest.json", manifest(minReader=2, appVersion=7))])
sections = [
    {"id": "fonts", "title": "Fonts", "file": "sections/fonts.json", "items": 1},
    {"id": "tools", "title": "Tool Database", "items": -3, "bytes": 18446744073709551615,
     "modified": 5.5},
    {"id": "materials", "file": "sections/materials.json"},
    {"id": "posts", "minReader": 2},
    {"id": "machines", "file": "sections/nowhere.json"},
    {"id": "layout", "file": "sections/layout.json"},
    {"id": "sheets", "version": 2.0, "minReader": 1.0, "items": 99999999999999999999},
    "not an object",
]
tools = {"section": "tools", "version": 1, "minReader": 1, "modified": 10.25,
         "settings": {"toolDbUnits": 1},
         "items": [
             {"uid": "u-gone", "name": "Gone", "modified": 1.0, "deleted": True,
              "data": {"d": 1}, "file": "files/clipart/used.svg"},
             7,
             {"uid": "u-kept", "name": "Kept", "modified": "late", "deleted": False,
              "data": None, "file": 3},
         ],
         "future": {"a": [1, 2]}}
write("mixed", [
    ("mimetype", MIME),
    ("manifest.json", manifest(sections, device={"system": "ios"}, formatVersion=4)),
    ("sections/fonts.json", json.dumps({"section": "fonts", "items": []})),
    ("sections/tools.json", json.dumps({"section": "tools", "items": []})),
    ("sections/tools.json", json.dumps(tools)),
    ("sections/materials.json", json.dumps({"minReader": 2, "items": [{"name": "Oak"}]})),
    ("sections/posts.json", json.dumps({"items": [{"name": "p"}]})),
    ("sections/layout.json", "{not json"),
    ("sections/sheets.json", json.dumps({"settings": [1], "items": {}, "version": 3, "logo": "files/sheets/logo.png"})),
    ("files/clipart/unused.svg", "<svg/>"),
    ("files/clipart/twice.svg", "first"),
    ("files/clipart/twice.svg", "second"),
    ("thumbs/x.png", "ignored"),
])
)";

// Each test gets its own temporary folder, with the archives made afresh by the Python script. The
// script can make what a normal write has no reason to hold, such as a manifest cut short or two
// entries of one name.
class SettingsArchiveReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before Python runs it.
    std::ofstream(dir / "craft.py") << kCrafter;
    test::runOrFail(std::string(test::kSystemPython) + " " +
                    test::shellQuote((dir / "craft.py").string()) + " " +
                    test::shellQuote(dir.path().string()));
  }
  std::string path(const std::string& name) const {
    return (dir / (name + ".torlensettings")).string();
  }
  test::TempDir dir;
};

// Gives the message of the SettingsFileError that read throws, or an empty string when it throws
// nothing. An exception of another type isn't caught here, so it fails the test instead of passing
// for a refusal.
std::string refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const SettingsFileError& error) {
    return error.what();
  }
  return "";
}

TEST_F(SettingsArchiveReader, ForeignDamagedAndNewerFilesAreRefusedInWords) {
  const struct {
    const char* name;
    // An empty message means the file must load: mimetype-lf has a line feed after its type and is
    // still accepted. manifest-array is valid JSON but no object, so it counts as foreign, while
    // manifest-cut holds the first 40 characters of a manifest, can't be parsed and counts as
    // damaged. newer is refused for its minReader of 2; newer-unnamed gives its appVersion as the
    // number 7, which isn't text and leaves the brackets empty.
    std::string message;
  } cases[] = {
      {"png", kNotAZip},
      {"mimetype-lf", ""},
      {"wrong-mimetype", kNotSettings},
      {"no-mimetype", kNotSettings},
      {"no-manifest", kNotSettings},
      {"manifest-array", kNotSettings},
      {"manifest-cut", kDamaged},
      {"other-format", kNotSettings},
      {"newer",
       "This settings file was made by a newer Torlen (2.0.0). Update Torlen to import it."},
      {"newer-unnamed",
       "This settings file was made by a newer Torlen (). Update Torlen to import it."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal([&] { loadSettingsFile(path(c.name)); }), c.message) << c.name;
    // The same file is read from its path and from memory, and both ways must refuse it in the
    // same words.
    const Bytes data = test::readFile(path(c.name));
    EXPECT_EQ(refusal([&] { parseSettingsFile(data); }), c.message) << c.name;
  }
  const SettingsArchive read = loadSettingsFile(path("mimetype-lf"));
  EXPECT_EQ(read.appVersion, "1.1.2");
  EXPECT_EQ(read.createdAt, 1777624200.5);
  EXPECT_EQ(read.device, (SettingsDevice{"d1", "Bench", "windows", "desktop"}));
  // A manifest with an empty list of sections is a valid archive with nothing in it, not an error.
  EXPECT_TRUE(read.sections.empty() && read.listed.empty() && read.files.empty());
}

// The manifest lists eight sections, of which tools and sheets load. fonts is an id without a kind
// here, materials asks for reader 2 in its section file and posts in the manifest, machines names
// an entry that isn't there, layout doesn't parse, and the last is a string instead of an object.
// These go to skipped while the read carries on.
TEST_F(SettingsArchiveReader, UnusableSectionsAreSetAsideAndTheRestLoads) {
  const SettingsArchive read = loadSettingsFile(path("mixed"));
  // A formatVersion of 4 doesn't refuse the file by itself, since minReader is still 1.
  EXPECT_EQ(read.formatVersion, 4);
  // The manifest gives only the system; the screen is worked out from it, so ios becomes mobile.
  EXPECT_EQ(read.device, (SettingsDevice{"", "", "ios", "mobile"}));
  std::vector<std::string> listed, skipped;
  for (const SectionSummary& s : read.listed) listed.push_back(s.id);
  for (const SectionSummary& s : read.skipped) skipped.push_back(s.id);
  EXPECT_EQ(listed, (std::vector<std::string>{"fonts", "tools", "materials", "posts", "machines",
                                              "layout", "sheets", ""}));
  EXPECT_EQ(skipped,
            (std::vector<std::string>{"fonts", "materials", "posts", "machines", "layout", ""}));
  // Counts as read: a negative one stays, one past int64 is missing; a real is no integer.
  EXPECT_EQ(read.listed[1], (SectionSummary{"tools", "Tool Database", 1, 1, -3, 0, 5.5}));
  // The versions 2.0 and 1.0 are reals, so both fall back to 1, and the item count is too large
  // for an integer and reads as 0.
  EXPECT_EQ(read.listed[6], (SectionSummary{"sheets", "", 1, 1, 0, 0, 0}));
  EXPECT_EQ(read.listed[7], SectionSummary{});

  ASSERT_EQ(read.sections.size(), 2u);
  // The archive has two entries named sections/tools.json, and these values are from the second.
  // The time 10.25 is the section file's, not the 5.5 of the manifest. The manifest names no file
  // for tools or sheets, so their entries are found by the section's id.
  const SettingsSection& tools = read.sections.at(sskTools);
  EXPECT_EQ(tools.kind, sskTools);
  EXPECT_EQ(tools.modified, 10.25);
  EXPECT_EQ(tools.settings.get(), (Json{{"toolDbUnits", 1}}));
  EXPECT_EQ(tools.extra.get(), (Json{{"future", {{"a", {1, 2}}}}}));
  ASSERT_EQ(tools.items.size(), 1u);  // the deleted item and the number are gone
  const SettingsItem& kept = tools.items[0];
  EXPECT_EQ(kept.uid, "u-kept");
  EXPECT_EQ(kept.modified, 0);
  EXPECT_FALSE(kept.deleted);
  ASSERT_TRUE(kept.data.has_value());
  // A data member of null is kept as a JSON null, which isn't the same as having no data.
  EXPECT_TRUE(kept.data->get().is_null());
  EXPECT_EQ(kept.file, "");

  const SettingsSection& sheets = read.sections.at(sskSheets);
  EXPECT_EQ(sheets.version, 3);
  // Settings given as an array and items given as an object have the wrong shape and read as
  // empty, without losing the section.
  EXPECT_EQ(sheets.settings.get(), Json::object());
  EXPECT_TRUE(sheets.items.empty());
  EXPECT_EQ(sheets.extra.get(), (Json{{"logo", "files/sheets/logo.png"}}));

  // thumbs/x.png lies outside files/ and is dropped, and the two entries named twice.svg make one
  // payload, with the later one's bytes.
  EXPECT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.files.at("files/clipart/unused.svg"), test::bytesOfText("<svg/>"));
  EXPECT_EQ(read.files.at("files/clipart/twice.svg"), test::bytesOfText("second"));
}

TEST(SettingsArchiveRoundTrip, WritingAndReadingGivesTheArchiveBack) {
  // Not const, because the section times are raised below to what the reader gives: machines goes
  // from its own time to its item's 1700000100.5, while materials keeps its own, since Oak has 0.
  SettingsArchive archive = test::everySectionArchive();
  const SettingsArchive read = parseSettingsFile(writeSettingsFile(archive));
  // A section's time read back is the latest of its own and its items'.
  for (auto& [kind, section] : archive.sections)
    for (const SettingsItem& item : section.items)
      section.modified = std::max(section.modified, item.modified);
  EXPECT_EQ(read.formatVersion, 1);
  EXPECT_EQ(read.minReader, 1);
  EXPECT_EQ(read.appVersion, archive.appVersion);
  EXPECT_EQ(read.createdAt, archive.createdAt);
  EXPECT_EQ(read.device, archive.device);
  EXPECT_EQ(read.listed.size(), archive.sections.size());
  EXPECT_TRUE(read.skipped.empty());
  for (const auto& [kind, section] : archive.sections) {
    ASSERT_TRUE(read.sections.contains(kind)) << sectionId(kind);
    EXPECT_EQ(read.sections.at(kind), section) << sectionId(kind);
  }
  EXPECT_EQ(read.sections.size(), archive.sections.size());
  EXPECT_EQ(read.files, archive.files);
  EXPECT_EQ(read.sections.at(sskSheets).extra.get().dump(), R"({"logo":"files/sheets/logo.PNG"})");
}

TEST(SettingsArchiveRoundTrip, InfoZipsRepackingReadsTheSame) {
  test::TempDir dir;
  const SettingsArchive archive = test::everySectionArchive();
  test::writeFile(dir / "ours.torlensettings", writeSettingsFile(archive));
  const std::string unpacked = (dir / "unpacked").string();
  test::runOrFail("unzip -q " + test::shellQuote((dir / "ours.torlensettings").string()) + " -d " +
                  test::shellQuote(unpacked));
  // Two runs of zip are needed: the first stores mimetype uncompressed as the first entry, the
  // second adds the rest with compression. -X leaves out extra file attributes and -D leaves out
  // entries for folders.
  test::runOrFail("cd " + test::shellQuote(unpacked) +
                  " && zip -q -X -0 ../theirs.zip mimetype && zip -q -X -D -r ../theirs.zip "
                  "manifest.json sections files");
  const SettingsArchive ours = parseSettingsFile(test::readFile(dir / "ours.torlensettings"));
  // The name ends in .zip, so this also shows that loading doesn't depend on the extension.
  const SettingsArchive theirs = loadSettingsFile((dir / "theirs.zip").string());
  EXPECT_EQ(theirs, ours);
}

TEST(SettingsArchiveFiles, UnreadableAndOversizedFilesAreRefused) {
  test::TempDir dir;
  // The message holds the last part of the path and the system's own reason, not the whole path.
  EXPECT_EQ(refusal([&] { loadSettingsFile((dir / "nowhere.torlensettings").string()); }),
            "Could not read nowhere.torlensettings: No such file or directory");
  std::filesystem::create_directory(dir / "folder.torlensettings");
  EXPECT_EQ(refusal([&] { loadSettingsFile((dir / "folder.torlensettings").string()); }),
            "Could not read folder.torlensettings: Is a directory");
  // After a trailing slash the last part of the path is empty, hence the gap before the colon.
  EXPECT_EQ(refusal([&] { loadSettingsFile((dir / "folder.torlensettings").string() + "/"); }),
            "Could not read : Is a directory");
  // Past what the zip reader unpacks; the file is sparse, and is refused before it is read.
  { std::ofstream(dir / "huge.torlensettings") << "PK"; }
  // The braces above close the stream first, so the two bytes are written before the file is
  // stretched to 1073741825 bytes, one more than 1 GiB.
  std::filesystem::resize_file(dir / "huge.torlensettings", (std::uintmax_t{1} << 30) + 1);
  EXPECT_EQ(refusal([&] { loadSettingsFile((dir / "huge.torlensettings").string()); }), kNotAZip);
  EXPECT_EQ(refusal([&] { parseSettingsFile(Bytes{}); }), kNotAZip);
}

TEST(SettingsArchiveItems, ItemsAndSystemsReadAsTheFormatSays) {
  // Members of the wrong type read as if missing: the number 5 is no uid and 1 is no boolean. An
  // integer does pass as a time, so 12 becomes 12.0.
  const SettingsItem item = itemFromJson(Json::parse(
      R"({"uid": 5, "name": "n", "modified": 12, "deleted": 1, "file": "files/x", "data": [1]})"));
  EXPECT_EQ(item.uid, "");
  EXPECT_EQ(item.modified, 12.0);
  EXPECT_FALSE(item.deleted);
  EXPECT_EQ(item.file, "files/x");
  EXPECT_EQ(item.data->get(), Json::parse("[1]"));
  EXPECT_FALSE(itemFromJson(Json::object()).data.has_value());
  // An unknown word is shown as it stands, so haiku stays haiku, while the empty word has a text
  // of its own.
  const std::pair<const char*, const char*> systems[] = {
      {"windows", "Windows"}, {"linux", "Linux"},        {"macos", "Mac"},
      {"android", "Android"}, {"ios", "iPhone or iPad"}, {"", "another system"},
      {"haiku", "haiku"},     {"Windows", "Windows"}};
  for (const auto& [word, shown] : systems) EXPECT_EQ(systemDisplayName(word), shown) << word;
}

}  // namespace
}  // namespace torlen
