/*
 * Project files packed from JSON, some of them then damaged, go through readProjectFile, which
 * must give either a complete project or just a path and an error. The helpers build a job's JSON
 * and write it to a temporary folder; each test changes the JSON or the packed bytes in between. A
 * last test checks which dropped paths count as importable by their extension.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "document/projectjson/project_json.h"
#include "document/torlenfile.h"
#include "relief/relief_json.h"

namespace torlen {
namespace {

// The project JSON of a job thickness mm thick with its Z zero.
nlohmann::ordered_json projectJsonFor(double thickness, ZZero zZero) {
  DocumentPtr doc = newDocument();
  JobSetup job = doc->job;
  job.width = 100;
  job.height = 60;
  job.thickness = thickness;
  job.zZero = zZero;
  setJobSetup(*doc, job);
  return documentToJson(*doc);
}

// Calls that keep the default name overwrite the same file, so each result must be read before the
// next call.
std::string writeProjectFile(const test::TempDir& dir, const nlohmann::ordered_json& json,
                             const char* name = "part.torlen") {
  const std::string path = (dir / name).string();
  test::writeFile(path, packTorlenJson("project", json, {}, {}, {}));
  return path;
}

TEST(ProjectRead, MachineHeightsAboveTheTop) {
  struct Case {
    double safeZ;
    ZZero zZero;
    nlohmann::ordered_json extra;
    double expected;
  };
  // With a 19 mm job, 25 above the bed is 25 - 19 = 6 above the top; from the surface it is 25
  // already, and 10 is under the top and stays. A saved safeAboveTop of 7 wins, but one that is
  // not a number leaves safeZ at 25, without the subtraction.
  const Case cases[] = {
      {25, zzMachineBed, {}, 6},
      {25, zzMaterialSurface, {}, 25},
      {10, zzMachineBed, {}, 10},
      {25, zzMachineBed, {{"safeAboveTop", 7}}, 7},
      {25, zzMachineBed, {{"safeAboveTop", "high"}}, 25},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    nlohmann::ordered_json json = projectJsonFor(19, c.zZero);
    // homeZ is left out, so the check on it below sees the reader's default after the same
    // conversion.
    json["app"] = {{"safeZ", c.safeZ}, {"homeX", 3}};
    for (const auto& [k, v] : c.extra.items()) json["app"][k] = v;
    const ProjectData data = readProjectFile(writeProjectFile(dir, json));
    ASSERT_EQ(data.error, "") << json["app"].dump();
    EXPECT_TRUE(data.hasAppSettings);
    EXPECT_EQ(data.safeZ, c.expected) << json["app"].dump();
    EXPECT_EQ(data.homeX, 3);
    EXPECT_EQ(data.homeZ, c.zZero == zzMachineBed ? 1 : 20);  // default 20 on a 19 mm job
  }
}

TEST(ProjectRead, ReliefsOfBothSides) {
  test::TempDir dir;
  nlohmann::ordered_json json = projectJsonFor(18, zzMaterialSurface);
  ProjectData plain = readProjectFile(writeProjectFile(dir, json, "plain.torlen"));
  ASSERT_EQ(plain.error, "");
  EXPECT_FALSE(plain.hasAppSettings);
  EXPECT_EQ(plain.safeZ, 0);
  EXPECT_EQ(plain.topRelief, nullptr);
  EXPECT_EQ(plain.document->filePath, (dir / "plain.torlen").string());

  Relief relief;
  relief.width = 10;
  relief.height = 6;
  relief.cell = 10;
  json["relief"] = reliefToJson(relief);
  // Changed between the two conversions, so only the bottom relief carries 5 and swapped sides
  // would show.
  relief.ox = 5;
  json["reliefBottom"] = reliefToJson(relief);
  const ProjectData data = readProjectFile(writeProjectFile(dir, json));
  ASSERT_EQ(data.error, "");
  ASSERT_NE(data.topRelief, nullptr);
  ASSERT_NE(data.bottomRelief, nullptr);
  EXPECT_EQ(data.topRelief->width, 10);
  EXPECT_EQ(data.bottomRelief->ox, 5);
}

// A failed read must not hand over a half-filled project: the error comes without a document, a
// top relief or app settings.
void expectOnlyAnError(const ProjectData& data, const std::string& path, const std::string& what) {
  EXPECT_EQ(data.path, path) << what;
  EXPECT_NE(data.error, "") << what;
  EXPECT_EQ(data.document, nullptr) << what;
  EXPECT_EQ(data.topRelief, nullptr) << what;
  EXPECT_FALSE(data.hasAppSettings) << what;
}

// Damaged and hostile files give the path and one error, never an exception.
TEST(ProjectRead, HostileFiles) {
  test::TempDir dir;
  nlohmann::ordered_json json = projectJsonFor(18, zzMaterialSurface);
  json["app"] = {{"safeZ", 5}};
  const Bytes whole = packTorlenJson("project", json, {}, {}, {});
  const std::string path = (dir / "hostile.torlen").string();
  // Runs from an empty file up to one byte short of the whole, so each length written here is
  // incomplete.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    test::writeFile(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    expectOnlyAnError(readProjectFile(path), path, "cut at " + std::to_string(cut));
  }
  for (std::size_t at = 0; at < whole.size(); at += 3) {
    Bytes flipped = whole;
    flipped[at] ^= 0x5a;
    test::writeFile(path, flipped);
    const ProjectData data = readProjectFile(path);
    EXPECT_EQ(data.path, path);
    // A changed byte may still leave a readable file, so success is accepted here; only a reported
    // error must come without project data.
    if (!data.error.empty()) expectOnlyAnError(data, path, "flip at " + std::to_string(at));
  }

  nlohmann::ordered_json huge = json;
  nlohmann::ordered_json reliefJson = reliefToJson(Relief{});
  // 40000 * 25000 cells of 0.01 cover just 400 by 250 mm, so the cell count is what has to be
  // refused, not the extent.
  reliefJson["width"] = 40000;
  reliefJson["height"] = 25000;
  reliefJson["cell"] = 0.01;
  huge["relief"] = reliefJson;
  expectOnlyAnError(readProjectFile(writeProjectFile(dir, huge)), (dir / "part.torlen").string(),
                    "a relief of 10^9 cells");

  // No relief is stored in this file; the job's width alone must make the read fail.
  nlohmann::ordered_json wide = projectJsonFor(18, zzMaterialSurface);
  wide["job"]["width"] = 1e11;
  expectOnlyAnError(readProjectFile(writeProjectFile(dir, wide, "wide.torlen")),
                    (dir / "wide.torlen").string(), "a material too large for the relief");

  // The container itself is well formed and only the JSON inside is bad. A parser that recursed
  // once per bracket could run out of stack here.
  const std::string nested(100000, '[');
  const std::string nestedPath = (dir / "nested.torlen").string();
  test::writeFile(nestedPath, packTorlen("project", nested, {}, {}, {}));
  expectOnlyAnError(readProjectFile(nestedPath), nestedPath, "100000 nested brackets");

  expectOnlyAnError(readProjectFile((dir / "missing.torlen").string()),
                    (dir / "missing.torlen").string(), "a missing file");
}

TEST(ProjectRead, ImportablePaths) {
  // Case does not matter in the extension, and the dot in "dir.v2/file" belongs to the folder, so
  // that path has none. The order of the accepted paths is kept.
  const std::vector<std::string> paths{"a/Drawing.SVG", "model.STL",       "notes.txt", "noext",
                                       "dir.v2/file",   "clip.TorlenClip", "x.torlen"};
  EXPECT_EQ(importablePaths(paths), (std::vector<std::string>{"a/Drawing.SVG", "model.STL",
                                                              "clip.TorlenClip", "x.torlen"}));
}

}  // namespace
}  // namespace torlen
