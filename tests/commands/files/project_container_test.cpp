/*
 * Project containers packed by a separate script must come back intact through readProjectFile, so
 * the reader is checked against a writer that shares none of its packing code. Two helpers build
 * the document and relief JSON, the test puts them into one input with a target folder, and the
 * script answers with the paths of the files it wrote. Paths come back in case order, which lets
 * the loop compare file i with case i.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "document/projectjson/project_json.h"

namespace torlen {
namespace {

// Writes each case as a container of its own, by hand: the magic and header line, a thumbnail,
// then the project JSON (with the case's additions) as a zlib stream.
const char* const kContainerWriter = R"PY(
import json, os, sys, zlib
data = json.load(open(sys.argv[1]))
paths = []
for i, case in enumerate(data["cases"]):
    project = dict(case["document"])
    for key in ("relief", "reliefBottom", "app"):
        if case.get(key) is not None:
            project[key] = case[key]
    packed = zlib.compress(json.dumps(project).encode("utf-8"), 9)
    thumb = b"\x89PNG\r\n\x1a\n" + bytes(range(i + 1))
    path = os.path.join(data["dir"], "case%d.torlen" % i)
    with open(path, "wb") as f:
        f.write(b"TORLEN1 project %d %d\n" % (len(thumb), len(packed)))
        f.write(thumb + packed)
    paths.append(path)
print(json.dumps(paths))
)PY";

nlohmann::ordered_json containerDocument(double thickness, ZZero zZero) {
  DocumentPtr doc = newDocument();
  JobSetup job = doc->job;
  job.width = 100;
  job.height = 60;
  job.thickness = thickness;
  job.zZero = zZero;
  setJobSetup(*doc, job);
  return documentToJson(*doc);
}

// The keys are spelled out instead of coming from a serializer, which pins the names the reader
// must accept. Ten cells of 10 span the 100 mm job width and six span its 60 mm height.
nlohmann::json containerRelief(double ox, std::int64_t width) {
  return {{"width", width},
          {"height", 6},
          {"cell", 10},
          {"ox", ox},
          {"oy", -2.5},
          {"nextId", 1},
          {"components", nlohmann::json::array()}};
}

TEST(ProjectRead, ContainersWrittenByHand) {
  struct Case {
    const char* what;
    ZZero zZero;
    nlohmann::json app;  // null: no "app" object
    bool top, bottom;
    double safeZ, homeZ;
  };
  // On a 19 mm job with its zero on the bed, 25 becomes 25 - 19 = 6 and 30 becomes 11, while 10
  // lies under the top and stays, as does 19, exactly at the top. Saved heights above the top win
  // over the subtraction: 4.5, not 6.
  const Case cases[] = {
      {"bed zero, 25 above the bed",
       zzMachineBed,
       {{"safeZ", 25}, {"homeZ", 30}},
       true,
       true,
       6,
       11},
      {"surface zero", zzMaterialSurface, {{"safeZ", 25}, {"homeZ", 30}}, true, false, 25, 30},
      {"bed zero, 10 is below the top",
       zzMachineBed,
       {{"safeZ", 10}, {"homeZ", 19}},
       false,
       true,
       10,
       19},
      {"heights above the top saved",
       zzMachineBed,
       {{"safeZ", 25}, {"homeZ", 30}, {"safeAboveTop", 4.5}, {"homeAboveTop", 12}},
       false,
       false,
       4.5,
       12},
      {"no app object", zzMachineBed, nullptr, true, true, 0, 0},
  };
  test::TempDir dir;
  nlohmann::json input = {{"dir", dir.path().string()}, {"cases", nlohmann::json::array()}};
  for (const Case& c : cases) {
    // A null app travels as JSON null, which the script reads as None and leaves out, just like a
    // relief key that is not set.
    nlohmann::json entry = {{"document", containerDocument(19, c.zZero)}, {"app", c.app}};
    if (c.top) entry["relief"] = containerRelief(0, 10);
    if (c.bottom) entry["reliefBottom"] = containerRelief(5, 12);
    input["cases"].push_back(entry);
  }
  const nlohmann::json paths = test::runCommandOracle(kContainerWriter, input);
  ASSERT_EQ(paths.size(), std::size(cases));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string path = paths[i];
    const ProjectData data = readProjectFile(path);
    ASSERT_EQ(data.error, "");
    ASSERT_NE(data.document, nullptr);
    EXPECT_EQ(data.document->filePath, path);
    EXPECT_EQ(data.document->job.thickness, 19);
    EXPECT_EQ(data.document->job.zZero, c.zZero);
    EXPECT_EQ(data.hasAppSettings, !c.app.is_null());
    EXPECT_EQ(data.safeZ, c.safeZ);
    EXPECT_EQ(data.homeZ, c.homeZ);
    // Stops the test on a mismatch, because the fields are read through these pointers below.
    ASSERT_EQ(data.topRelief != nullptr, c.top);
    ASSERT_EQ(data.bottomRelief != nullptr, c.bottom);
    if (c.top) {
      EXPECT_EQ(data.topRelief->width, 10);
      EXPECT_EQ(data.topRelief->height, 6);
      EXPECT_EQ(data.topRelief->cell, 10);
      EXPECT_EQ(data.topRelief->oy, -2.5);
    }
    if (c.bottom) {
      EXPECT_EQ(data.bottomRelief->width, 12);
      EXPECT_EQ(data.bottomRelief->ox, 5);
    }
  }
}

}  // namespace
}  // namespace torlen
