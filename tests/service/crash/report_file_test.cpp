// Oracles: Python's json module for both forms of the record and for the member order, and
// date(1) for the time a listing fills in from a file's modification time.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/crash/crash_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

std::string recordFileText(const fs::path& path) {
  const Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

void putRecordText(const fs::path& path, std::string_view text) {
  test::writeFile(path, Bytes(text.begin(), text.end()));
}

// The strings are picked to strain the writer: a quote, a backslash, a tab, a newline, a control
// byte and multi-byte UTF-8. The context repeats the key View, and install and description stay
// empty, so one record covers escaping, duplicate keys and members without a value.
CrashReport sampleReport() {
  CrashReport report;
  report.id = "3f9a1c0011223344556677889900aabb";
  // Differs on purpose from what the writer puts out: the first test reads 1 back from the text,
  // so the stored number must not leak through.
  report.format_version = 7;
  report.app_version = "1.1.2";
  report.os = "linux";
  report.os_version = "Debian GNU/Linux 12 (Linux 6.1)";
  report.arch = "amd64";
  report.gpu = "OpenGL \xC2\xB7 llvmpipe";
  report.kind = "caught";
  report.error_type = "std::runtime_error";
  report.message = "quote \" back\\slash tab\t line\n ctrl\x01 caf\xC3\xA9";
  report.stack = "a\nb\n";
  report.trail = {"Button: Save", "Menu: Open\xE2\x80\xA6"};
  report.context = {{"View", "2D"}, {"Sheets", "1"}, {"View", "3D"}};
  report.started = "2026-03-05T14:00:00Z";
  report.time = "2026-03-05T14:07:09Z";
  report.email = "a@b.org";
  return report;
}

// Python renders the same object from the compact text as the writer must.
TEST(CrashReportFile, BothFormsAndTheMemberOrderAgreeWithPython) {
  test::TempDir dir;
  const CrashReport report = sampleReport();
  const std::string compact = crashReportCompact(report);
  putRecordText(dir / "compact.json", compact);
  // Prints three parts split by @@: the indented form with a closing newline, the compact form,
  // and the keys in file order. ensure_ascii=False keeps é and … as raw UTF-8, as the writer does.
  // Python's dict would merge a repeated key, so a duplicate View left in the compact text would
  // break the comparison. The sample must not contain @@ itself.
  const std::string script =
      "import json,sys\n"
      "o=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "sys.stdout.write(json.dumps(o,indent=2,ensure_ascii=False)+'\\n')\n"
      "sys.stdout.write('@@'+json.dumps(o,separators=(',',':'),ensure_ascii=False))\n"
      "sys.stdout.write('@@'+','.join(o.keys()))\n";
  putRecordText(dir / "oracle.py", script);
  const std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "oracle.py").string()) + " " +
                                          test::shellQuote((dir / "compact.json").string()));
  // Checking second alone is enough: without any separator first is npos, first + 2 wraps round to
  // 1, and the second search finds nothing either.
  const std::size_t first = out.find("@@"), second = out.find("@@", first + 2);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(crashReportText(report), out.substr(0, first));
  EXPECT_EQ(compact, out.substr(first + 2, second - first - 2));
  EXPECT_EQ(out.substr(second + 2),
            "format,format_version,id,app_version,os,os_version,arch,install,gpu,started,time,"
            "context,trail,kind,error_type,message,stack,email");
  const nlohmann::json read = nlohmann::json::parse(compact);
  EXPECT_EQ(read["format_version"], 1);
  // The parsed object sorts its keys, hence Sheets ahead of View here; the value 3D shows that the
  // later View replaced 2D.
  EXPECT_EQ(read["context"].dump(), R"({"Sheets":"1","View":"3D"})");  // first place, last value
}

TEST(CrashReportFile, EmptyMembersAndInvalidBytes) {
  CrashReport report;
  // FF can't occur in UTF-8, and C3 opens a two-byte sequence that the end of the string cuts off.
  // Both must come out as U+FFFD (EF BF BD), since a JSON text has to be valid UTF-8.
  report.message = "bad \xFF byte \xC3";
  const std::string text = crashReportCompact(report);
  // install, gpu, context and trail are written even when empty, while the members in the loop
  // below are left out altogether.
  EXPECT_NE(text.find(R"("install":"","gpu":"")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("context":{},"trail":[])"), std::string::npos) << text;
  for (const char* absent : {"\"time\"", "\"kind\"", "\"stack\"", "\"description\"", "\"email\""})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_NE(text.find("bad \xEF\xBF\xBD byte \xEF\xBF\xBD"), std::string::npos) << text;
  EXPECT_EQ(reportUtf8("ok \xC3\xA9 \xF0\x9F\x98\x80"), "ok \xC3\xA9 \xF0\x9F\x98\x80");
  // ED A0 80 would encode U+D800. It is replaced byte by byte, so three bytes give three
  // replacement characters rather than one.
  EXPECT_EQ(reportUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

TEST(CrashReportFile, ReadingIsTolerantOfAllButTheFormat) {
  // One input text and what reading it must give. When ok is false the other columns are not
  // compared.
  struct Case {
    const char* text;
    bool ok;
    std::int64_t version;
    std::size_t trail;
    const char* kind;
  };
  // Only an object whose format matches exactly is accepted: a trailing space or an enclosing
  // array is refused. Members of the wrong type fall back to their defaults, so version "7" gives
  // 1 and kind 3 gives exception. Inside a list a wrong element becomes an empty string and keeps
  // its place: ["a",5,"b"] still counts three.
  const Case cases[] = {
      {R"({"format":"torlen-crash-report"})", true, 1, 0, "exception"},
      {R"({"format":"torlen-crash-report ","kind":"signal"})", false, 0, 0, ""},
      {R"([{"format":"torlen-crash-report"}])", false, 0, 0, ""},
      {R"({"format":"torlen-crash-report","format_version":7,"kind":"caught"})", true, 7, 0,
       "caught"},
      {R"({"format":"torlen-crash-report","format_version":"7","kind":3})", true, 1, 0,
       "exception"},
      {R"({"format":"torlen-crash-report","trail":"Button: Save"})", true, 1, 0, "exception"},
      {R"({"format":"torlen-crash-report","trail":["a",5,"b"],"context":{"k":1}})", true, 1, 3,
       "exception"},
      {"not json", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so a value read in one case can't pass for a default in the
    // next.
    CrashReport report;
    ASSERT_EQ(parseCrashReport(c.text, report), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(report.format_version, c.version) << c.text;
    EXPECT_EQ(report.trail.size(), c.trail) << c.text;
    EXPECT_EQ(report.kind, c.kind) << c.text;
    if (c.trail == 3) {
      EXPECT_EQ(report.trail[1], "");
      EXPECT_EQ(report.context, (std::vector<std::pair<std::string, std::string>>{{"k", ""}}));
    }
  }
  CrashReport back;
  ASSERT_TRUE(parseCrashReport(crashReportText(sampleReport()), back));
  // Compares texts and not the records, because writing already changes the sample: the version
  // becomes 1 and the two View entries become one. After that a further read and write must change
  // nothing.
  EXPECT_EQ(crashReportText(back), crashReportText(sampleReport()));
}

TEST(CrashReportFile, WritingMakesFoldersKeepsTheFilePrivateAndFailsCleanly) {
  test::TempDir dir;
  const fs::path path = dir / "a" / "b" / "r.json";
  ASSERT_TRUE(writeCrashReport(path.string(), sampleReport()));
  // The word struct is needed because the function stat hides the type of the same name.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing to
  // group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(recordFileText(path), crashReportText(sampleReport()));
  // A plain file stands where the writer needs a folder, so making the folder fails, and the
  // writer must answer false instead of throwing.
  putRecordText(dir / "file", "x");
  EXPECT_FALSE(writeCrashReport((dir / "file" / "r.json").string(), sampleReport()));
  // An empty path and a missing file must both pass quietly; an exception here would fail the
  // test.
  deleteCrashReport("");
  deleteCrashReport((dir / "missing.json").string());
  deleteCrashReport(path.string());
  EXPECT_FALSE(fs::exists(path));
}

TEST(CrashReportFile, HeadlinesAndNames) {
  CrashReport report;
  EXPECT_EQ(crashReportHeadline(report), "");
  report.message = "m";
  EXPECT_EQ(crashReportHeadline(report), "m");
  report.error_type = "T";
  EXPECT_EQ(crashReportHeadline(report), "T: m");
  report.message.clear();
  EXPECT_EQ(crashReportHeadline(report), "T");
  report.time = "2026-03-05T14:07:09Z";
  report.id = "3f9a1c77";
  // The name takes the date part of the time and the first six characters of the id: 3f9a1c77
  // gives 3f9a1c. A shorter id, as below, is used whole.
  EXPECT_EQ(reportFileName(report), "torlen-crash-2026-03-05-3f9a1c.torlencrash");
  report.id = "abcd";
  EXPECT_EQ(reportFileName(report), "torlen-crash-2026-03-05-abcd.torlencrash");
  // Process id first, then the first eight characters of the report id.
  EXPECT_EQ(crashFilePath("/f", 4812, "0123456789abcdef"), "/f/crash-4812-01234567.json");
  EXPECT_EQ(newReportId().size(), 32u);
  EXPECT_NE(newReportId(), newReportId());
}

TEST(CrashReportFile, ListingOrdersFillsDeletesAndSkips) {
  test::TempDir dir;
  const fs::path folder = dir / "crash-reports";
  fs::create_directories(folder);
  auto report = [](const char* time, const char* id) {
    CrashReport r;
    r.id = id;
    r.time = time;
    return crashReportText(r);
  };
  putRecordText(folder / "crash-1-aaaaaaaa.json", report("2026-01-02T00:00:00Z", "old"));
  putRecordText(folder / "crash-2-bbbbbbbb.json", report("2026-03-01T00:00:00Z", "new"));
  putRecordText(folder / "crash-3-cccccccc.json", report("2026-02-01T00:00:00Z", "tie1"));
  putRecordText(folder / "crash-4-dddddddd.json", report("2026-02-01T00:00:00Z", "tie2"));
  // A signal's line: no time, which the file's modification time gives.
  putRecordText(folder / "crash-5-eeeeeeee.json",
                R"({"format":"torlen-crash-report","id":"sig","trail":[],"kind":"signal")"
                "}\n");
  // Without the .json ending a file is neither listed nor deleted, whereas junk.json has the
  // ending but no valid record and is removed.
  putRecordText(folder / "notes.txt", "kept");
  putRecordText(folder / "junk.json", "{}");
  putRecordText(folder / "crash-6-ffffffff.json", report("2026-04-01T00:00:00Z", "own"));
  // The same process id as ours, of an earlier run: listed.
  putRecordText(folder / "crash-6-99999999.json", report("2026-05-01T00:00:00Z", "reused"));
  // The process check below calls 7 alive, so this record is left out and its file kept, although
  // it carries the latest written time.
  putRecordText(folder / "caught-7-aaaaaaaa-bbbbbbbb.json",
                report("2026-06-01T00:00:00Z", "alive"));
  // A folder with a fitting name must not be taken for a record.
  fs::create_directories(folder / "dir.json");
  // The second argument is the running program's own crash file, matched by its full path:
  // crash-6-ffffffff is left out while crash-6-99999999 is listed.
  const auto found =
      pendingCrashReports(folder.string(), (folder / "crash-6-ffffffff.json").string(),
                          [](std::int64_t pid) { return pid == 7; });
  std::vector<std::string> ids;
  for (const auto& [path, r] : found) ids.push_back(r.id);
  // Walk order decides between the two ties; each must keep its relative place.
  ASSERT_EQ(ids.size(), 6u);
  const std::string signalTime = found[0].second.time;
  // The order is newest first, so this needs a machine clock later than the 2026-05-01 of the
  // reused record.
  EXPECT_EQ(ids[0], "sig");  // written just now: the newest
  EXPECT_EQ(ids[1], "reused");
  EXPECT_EQ(ids[2], "new");
  EXPECT_TRUE((ids[3] == "tie1" && ids[4] == "tie2") || (ids[3] == "tie2" && ids[4] == "tie1"));
  EXPECT_EQ(ids[5], "old");
  struct stat info {};
  ASSERT_EQ(::stat((folder / "crash-5-eeeeeeee.json").c_str(), &info), 0);
  // date ends its output with a newline, hence the one added to the listed time.
  EXPECT_EQ(signalTime + "\n", test::runOrFail("date -u -d @" + std::to_string(info.st_mtime) +
                                               " +%Y-%m-%dT%H:%M:%SZ"));
  EXPECT_FALSE(fs::exists(folder / "junk.json"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_TRUE(fs::exists(folder / "caught-7-aaaaaaaa-bbbbbbbb.json"));
  // A missing folder and an empty process check give an empty list, not an error.
  EXPECT_TRUE(pendingCrashReports((dir / "none").string(), "", {}).empty());
}

// All six records share one time, so only a stable sort hands them back in the order the folder
// walk met them. The test walks the folder itself first, relying on an unchanged folder being
// walked the same way twice.
TEST(CrashReportFile, TiesKeepTheWalkOrder) {
  test::TempDir dir;
  std::vector<std::string> walk;
  for (int i = 0; i < 6; ++i) {
    CrashReport r;
    r.id = "r" + std::to_string(i);
    r.time = "2026-02-01T00:00:00Z";
    putRecordText(dir / ("crash-" + std::to_string(i) + "-x.json"), crashReportText(r));
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    CrashReport r;
    ASSERT_TRUE(parseCrashReport(recordFileText(entry.path()), r));
    walk.push_back(r.id);
  }
  std::vector<std::string> listed;
  for (const auto& [path, r] : pendingCrashReports(dir.path().string(), "", {}))
    listed.push_back(r.id);
  EXPECT_EQ(listed, walk);
}

}  // namespace
}  // namespace torlen
