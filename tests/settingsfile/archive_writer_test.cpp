// Oracles: Python's zipfile and json, Info-ZIP's unzip -t, jq and coreutils' date.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "settingsfile/archive_fixture.h"
#include "settingsfile/settingsfile_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Finds the first entry of that name and parses it with the order of its members kept. A missing
// name marks the test as failed but doesn't stop it, and the caller goes on with a JSON null.
Json entryJson(const SettingsFileEntries& packed, const std::string& name) {
  for (const ZipEntry& entry : packed.entries)
    if (entry.name == name) return Json::parse(std::string(entry.data.begin(), entry.data.end()));
  ADD_FAILURE() << "no entry " << name;
  return {};
}

TEST(SettingsArchiveWriter, ZipfileSeesTheEntriesInOrderWithTheirCompression) {
  test::TempDir dir;
  const SettingsArchive archive = test::everySectionArchive();
  test::writeFile(dir / "all.torlensettings", writeSettingsFile(archive));
  // The script compares each .json entry with Python's own two-space dump of the same values, so a
  // wrong indent, an escaped non-ASCII letter or a trailing line feed adds a line to the output
  // and fails the comparison below.
  std::ofstream(dir / "look.py") << R"(import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
print(first.filename, first.compress_type, first.file_size, z.read(first).decode())
print(z.comment)
print(" ".join(i.filename for i in z.infolist()))
for i in z.infolist():
    if i.filename.endswith(".json"):
        t = z.read(i).decode()
        if t != json.dumps(json.loads(t), indent=2, ensure_ascii=False):
            print("not pretty:", i.filename)
print(" ".join(i.filename for i in z.infolist() if i.compress_type == 0))
)";
  const std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "look.py").string()) + " " +
                                          test::shellQuote((dir / "all.torlensettings").string()));
  // 34 is the length of the type text, which has no line feed. Sections come in the order of their
  // kinds and payloads in byte order, where capitals sort before small letters: Z.JPG stands
  // before b.svg.
  EXPECT_EQ(out,
            "mimetype 0 34 application/vnd.torlencnc.settings\n"
            "b'Torlen settings file'\n"
            "mimetype manifest.json sections/preferences.json sections/layout.json "
            "sections/sheets.json sections/machines.json sections/posts.json sections/tools.json "
            "sections/materials.json sections/clipart.json files/clipart/Signs/a.torlenclip "
            "files/clipart/Z.JPG files/clipart/b.svg files/empty.txt files/sheets/logo.PNG\n"
            // The logo does not shrink, and an empty payload is never deflated.
            "mimetype files/empty.txt files/sheets/logo.PNG\n");
  const test::CommandResult checked =
      test::runCommand("unzip -t " + test::shellQuote((dir / "all.torlensettings").string()));
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  EXPECT_NE(checked.output.find("No errors detected"), std::string::npos) << checked.output;
}

TEST(SettingsArchiveWriter, JqSeesTheMembersInTheOrderOfTheFormat) {
  test::TempDir dir;
  const SettingsArchive archive = test::everySectionArchive();
  const SettingsFileEntries packed = settingsFileEntries(archive);
  // Payloads count with their size before compression, here 3000 and 4936 bytes, so clipart must
  // report 7936.
  const std::size_t clipBytes = archive.files.at("files/clipart/Signs/a.torlenclip").size() +
                                archive.files.at("files/clipart/b.svg").size();
  // find gives npos for manifest.json, and npos + 1 wraps to 0, so the whole name is kept;
  // sections/sheets.json loses its folder and becomes sheets.json.
  for (const ZipEntry& entry : packed.entries)
    if (entry.name == "manifest.json" || entry.name == "sections/sheets.json" ||
        entry.name == "sections/clipart.json")
      test::writeFile(dir / entry.name.substr(entry.name.find('/') + 1), entry.data);
  // keys_unsorted gives the members as they stand in the file, where jq's plain keys would sort
  // them and hide a wrong order.
  auto keys = [&](const std::string& file, const std::string& filter) {
    return test::runOrFail("jq -c '" + filter + " | keys_unsorted' " +
                           test::shellQuote((dir / file).string()));
  };
  EXPECT_EQ(keys("manifest.json", "."),
            R"(["format","formatVersion","minReader","app","appVersion","created","createdAt",)"
            R"("device","sections"])"
            "\n");
  EXPECT_EQ(keys("manifest.json", ".device"), R"(["id","name","system","screen"])"
                                              "\n");
  EXPECT_EQ(keys("manifest.json", ".sections[0]"),
            R"(["id","title","version","minReader","file","items","bytes","modified"])"
            "\n");
  EXPECT_EQ(keys("sheets.json", "."),
            R"(["section","version","minReader","modified","settings","items","logo"])"
            "\n");
  EXPECT_EQ(keys("clipart.json", ".items[0]"), R"(["uid","name","modified","data","file"])"
                                               "\n");
  // sheets reports 0 bytes although its further key names the logo, because the count is taken
  // from the files that items name.
  EXPECT_EQ(test::runOrFail("jq -c '[.sections[] | [.id, .title, .items, .bytes]]' " +
                            test::shellQuote((dir / "manifest.json").string())),
            R"([["preferences","Preferences",0,0],["layout","Toolbar and panel layout",0,0],)"
            R"(["sheets","Setup sheet details",0,0],["machines","Machines",1,0],)"
            R"(["posts","Post processors",1,0],["tools","Tool Database",2,0],)"
            R"(["materials","Materials",1,0],["clipart","My clipart",2,)" +
                std::to_string(clipBytes) + "]]\n");
  // "created" is the createdAt second as date writes it; times keep their fraction, 0 as 0.0.
  const Json manifest = entryJson(packed, "manifest.json");
  EXPECT_EQ(manifest["created"].get<std::string>() + "\n",
            test::runOrFail("date -u -d @1777624200 +%Y-%m-%dT%H:%M:%SZ"));
  EXPECT_EQ(manifest["createdAt"].dump(), "1777624200.75");
  EXPECT_EQ(entryJson(packed, "sections/materials.json")["items"][0]["modified"].dump(), "0.0");
}

TEST(SettingsArchiveWriter, PayloadLevelsFollowTheirNames) {
  const struct {
    const char* name;
    // Case doesn't matter in these names. The endings .png and .jpg count only at the end, so
    // a.png.txt gets level 6, while .torlen also counts inside a name, even in a folder's as in
    // files/x.TORLEN/b.svg.
    int level;
  } cases[] = {{"files/sheets/logo.PNG", 1},
               {"files/a.jpg", 1},
               {"files/clipart/a.torlenclip", 1},
               {"files/x.TORLEN/b.svg", 1},
               {"files/clipart/b.svg", 6},
               {"files/a.jpeg", 6},
               {"files/png", 6},
               {"files/a.png.txt", 6}};
  SettingsArchive archive;
  for (const auto& c : cases) {
    EXPECT_EQ(settingsFileLevel(c.name), c.level) << c.name;
    archive.files[c.name] = test::bytesOfText("payload");
  }
  // A name outside files/ gets no entry, which the count below relies on: eight payloads and two
  // fixed entries make ten.
  archive.files["elsewhere/x.txt"] = test::bytesOfText("not a payload");
  const SettingsFileEntries packed = settingsFileEntries(archive);
  ASSERT_EQ(packed.entries.size(), packed.levels.size());
  ASSERT_EQ(packed.entries.size(), std::size(cases) + 2);  // with mimetype and the manifest
  EXPECT_EQ(packed.levels[0], 0);
  EXPECT_EQ(packed.levels[1], 6);
  // Starts at 2 because mimetype and the manifest come first, with levels that don't follow from a
  // payload's name.
  for (std::size_t i = 2; i < packed.entries.size(); ++i)
    EXPECT_EQ(packed.levels[i], settingsFileLevel(packed.entries[i].name));
  // Without sections the list is still written, as an empty array.
  EXPECT_EQ(entryJson(packed, "manifest.json")["sections"], Json::array());
}

TEST(SettingsArchiveWriter, TheManifestCountsItemsBytesAndTheLatestTime) {
  SettingsArchive archive;
  SettingsSection tools = newSettingsSection(sskTools);
  tools.items = {test::settingsItem("u1", "a", 1, Json::object()),
                 test::settingsItem("u2", "b", 2, Json::object())};
  SettingsSection clipart = newSettingsSection(sskClipart);
  clipart.modified = 100.0;
  // x.svg is named but has no payload, and the last item's time is no number. The latest time is
  // therefore the largest of 100, 50 and 250.5, and the byte count is the five bytes of y.svg.
  clipart.items = {test::settingsItem("u3", "x.svg", 50.0, nullptr, "files/clipart/x.svg"),
                   test::settingsItem("u4", "y.svg", 250.5, nullptr, "files/clipart/y.svg"),
                   test::settingsItem("u5", "z.svg", std::nan(""), nullptr)};
  // The section's own id stands first, whatever its further keys say.
  clipart.extra = JsonValue(Json{{"section", "tools"}, {"later", 1}});
  SettingsSection layout = newSettingsSection(sskLayout);
  // Here the section's own time is no number. A plain std::max that starts from it would stay NaN,
  // since NaN < 7.5 is false; the result has to be the 7.5 of the second item.
  layout.modified = std::nan("");
  layout.items = {test::settingsItem("u6", "n", std::nan(""), nullptr),
                  test::settingsItem("u7", "m", 7.5, nullptr)};
  archive.sections = {{sskTools, tools}, {sskClipart, clipart}, {sskLayout, layout}};
  archive.files["files/clipart/y.svg"] = test::bytesOfText("12345");
  const SettingsFileEntries packed = settingsFileEntries(archive);
  const Json manifest = entryJson(packed, "manifest.json");
  // Put in as tools, clipart, layout, the sections come out by kind as layout, tools, clipart, and
  // the indexes below depend on that.
  ASSERT_EQ(manifest["sections"].size(), 3u);
  EXPECT_EQ(manifest["sections"][0]["id"], "layout");
  EXPECT_EQ(manifest["sections"][0]["modified"], 7.5);
  EXPECT_EQ(manifest["sections"][1]["items"], 2);
  EXPECT_EQ(manifest["sections"][1]["bytes"], 0);
  EXPECT_EQ(manifest["sections"][2]["bytes"], 5);  // x.svg has no entry
  EXPECT_EQ(manifest["sections"][2]["modified"], 250.5);
  const Json file = entryJson(packed, "sections/clipart.json");
  // The section file carries the same worked-out time as the manifest, not the section's own 100.
  EXPECT_EQ(file["modified"], 250.5);
  EXPECT_EQ(file["section"], "clipart");
  EXPECT_EQ(file.back(), 1);
  EXPECT_EQ((--file.end()).key(), "later");
  // The six fixed members from section to items, plus later.
  EXPECT_EQ(file.size(), 7u);
  for (const ZipEntry& entry : packed.entries) EXPECT_NE(entry.name, "files/clipart/x.svg");
  // The item objects: "deleted" and "file" only when set, "data" only when there is some.
  SettingsItem gone = test::settingsItem("u", "n", 1.5, Json{{"k", 1}});
  gone.deleted = true;
  EXPECT_EQ(itemToJson(gone).dump(),
            R"({"uid":"u","name":"n","modified":1.5,"deleted":true,"data":{"k":1}})");
  SettingsItem bare;
  EXPECT_EQ(itemToJson(bare).dump(), R"({"uid":"","name":"","modified":0.0})");
}

TEST(SettingsArchiveWriter, CreatedTextIsTheUtcSecondOrEmpty) {
  for (const double seconds : {0.0, 1777624200.999, -1.5, 951782400.0, 253402300799.0}) {
    // Fractions round downwards, so -1.5 means two seconds before the epoch, where a bare cast
    // would cut it to one. Among the other values, 951782400 falls on a leap day and 253402300799
    // is the last second of the year 9999.
    const auto whole = static_cast<long long>(std::floor(seconds));
    EXPECT_EQ(createdText(seconds) + "\n",
              test::runOrFail("date -u -d @" + std::to_string(whole) + " +%Y-%m-%dT%H:%M:%SZ"))
        << seconds;
  }
  EXPECT_EQ(createdText(0), "1970-01-01T00:00:00Z");
  // Text is given only for years of four digits: 253402300800 is the first second of the year
  // 10000, and -62167219201 the last one before the year 0.
  for (const double seconds :
       {std::nan(""), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 253402300800.0, -62167219201.0, 1e300})
    EXPECT_EQ(createdText(seconds), "") << seconds;
  // This expectation ties the test to a Linux build.
  EXPECT_EQ(currentSystem(), "linux");
  EXPECT_EQ(screenKind(currentSystem()), "desktop");
  for (const char* system : {"android", "ios"}) EXPECT_EQ(screenKind(system), "mobile");
  // Unknown words count as desktop, and case matters: Android isn't android.
  for (const char* system : {"Android", "windows", ""}) EXPECT_EQ(screenKind(system), "desktop");
}

TEST(SettingsArchiveWriter, TwoWritesOfOneArchiveDifferOnlyInTheirZipTimes) {
  const SettingsArchive archive = test::everySectionArchive();
  // The entries are compared after unpacking, as the time stamps in the ZIP headers may differ
  // between two calls. The manifest's created text is no obstacle, because it is made from
  // createdAt and not from the clock.
  const std::vector<ZipEntry> first = unzipBytes(writeSettingsFile(archive));
  const std::vector<ZipEntry> second = unzipBytes(writeSettingsFile(archive));
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].name, second[i].name);
    EXPECT_EQ(first[i].data, second[i].data) << first[i].name;
  }
}

}  // namespace
}  // namespace torlen
