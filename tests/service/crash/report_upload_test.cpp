// Oracle: a local HTTPS report service (tests/support/service_server.py, Python's http.server
// and ssl) with a test CA made by openssl; the client reaches it through its test options.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/https/https.h"
#include "platform/https/https_steps.h"
#include "service/crash/crash_steps.h"
#include "service/service_address.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/x_server.h"
#include "ui/widgets/trail.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

std::string uploadFileText(const fs::path& path) {
  const Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

void putUploadText(const fs::path& path, std::string_view text) {
  test::writeFile(path, Bytes(text.begin(), text.end()));
}

// The service server of the support folder, with its certificates, for the whole suite.
struct ReportService {
  test::TempDir dir;
  int pid = -1;
  int port = 0;

  // Makes the certificates, writes an empty script so that the file exists before the server
  // starts, then starts the server and waits for its port file. EXPECT is used because
  // googletest's ASSERT macros can't return from a constructor.
  ReportService() {
    const std::string support = std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/support";
    const std::string python = std::string(test::kSystemPython) + " ";
    const std::string d = test::shellQuote(dir.path().string());
    test::runOrFail(python + "-c " +
                    test::shellQuote("import sys; sys.path.insert(0, sys.argv[1]); "
                                     "import service_server; "
                                     "service_server.make_certificates(sys.argv[2])") +
                    " " + test::shellQuote(support) + " " + d);
    script(nlohmann::json::object());
    pid = test::startProgram(python + test::shellQuote(support + "/service_server.py") + " " + d +
                             "/leaf.pem " + d + "/leaf.key " + d + "/port " + d + "/script.json " +
                             d + "/requests.log");
    EXPECT_TRUE(test::waitUntil([&] { return fs::exists(dir / "port"); })) << "no service";
    if (fs::exists(dir / "port")) port = std::stoi(uploadFileText(dir / "port"));
  }
  // The body runs before the members are destroyed, so the server is stopped while its folder
  // still exists.
  ~ReportService() { test::stopProgram(pid); }

  // Maps a path to the list of answers for it, given out one per request. Writing a temporary file
  // and renaming it swaps the script in one step, so the running server can't read half of it.
  void script(const nlohmann::json& answers) {
    putUploadText(dir / "script.json.tmp", answers.dump());
    fs::rename(dir / "script.json.tmp", dir / "script.json");
  }
  // The log holds one JSON object per line. No log file simply means that no request has come in
  // since it was last removed.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> found;
    if (!fs::exists(dir / "requests.log")) return found;
    std::istringstream lines(uploadFileText(dir / "requests.log"));
    std::string line;
    while (std::getline(lines, line))
      if (!line.empty()) found.push_back(nlohmann::json::parse(line));
    return found;
  }
};

// One server serves the whole suite, since making certificates and starting Python is slow; crash
// folder and app state are new for each test.
class ReportUpload : public testing::Test {
 protected:
  static void SetUpTestSuite() { service = new ReportService; }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }

  void SetUp() override {
    HttpsTestOptions options;
    options.caFile = (service->dir / "ca.pem").string();
    options.port = service->port;
    setHttpsTestOptions(options);
    // The server outlives each test, so requests of the previous one would otherwise be counted in
    // this one.
    fs::remove(service->dir / "requests.log");
    CrashSetupSteps steps;
    // Invented names, so that the suite can search what was sent or saved for them without
    // depending on the machine it runs on.
    steps.identity = ScrubIdentity{"/home/scrubtest-home", "scrubtest-user", "scrubtest-host"};
    setCrashSetupSteps(std::move(steps));
    initCrashReports(folder.path().string(), "1.1.2");
    app = newAppState(nullptr);
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    // Overrides the build's own service address. It carries no port: the connection takes that
    // from the test options, and messages to the user show the plain address.
    kept["serviceBaseUrl"] = "https://localhost";
    app->settings.otherKeys.set(kept);
  }
  // The HTTPS options, setup steps and trail are global and would carry over into whatever test
  // runs next.
  void TearDown() override {
    setHttpsTestOptions({});
    setCrashSetupSteps({});
    resetUiTrail();
  }

  // A report of an earlier run in the crash folder, listed as the start does.
  void earlierReport(const std::string& name, const std::string& id) {
    CrashReport report;
    report.id = id;
    report.kind = "signal";
    report.error_type = "SIGSEGV";
    report.message = "Illegal storage access (attempt to read from nil?)";
    report.time = "2026-03-05T14:07:09Z";
    ASSERT_TRUE(writeCrashReport((folder / "crash-reports" / name).string(), report));
  }

  // Frames until the send state leaves rsSending.
  void waitForAnswer() {
    EXPECT_TRUE(test::waitUntil(
        [&] {
          pollReportUpload(*app);
          return app->crashReport.reportSendState != rsSending;
        },
        std::chrono::seconds(30)));
  }

  static ReportService* service;
  test::TempDir folder;
  AppStateRef app;
};

ReportService* ReportUpload::service = nullptr;

TEST_F(ReportUpload, AnAnswerOf200DeletesTheFileAndThanks) {
  earlierReport("crash-1-aaaaaaaa.json", "3f9a1c0011223344556677889900aabb");
  offerEarlierReports(*app);
  ASSERT_EQ(app->crashReport.pendingReports.size(), 1u);
  const std::string path = app->crashReport.pendingReports[0].path;
  // The blanks and the newline around both texts must be gone from the body that is sent, as the
  // last two checks show.
  app->crashReport.reportDescription = "  drawing a star \n";
  app->crashReport.reportEmail = " me@example.org ";
  // Taken before sending, because a successful answer changes the entry. The service must receive
  // exactly these bytes.
  const std::string expected = crashReportCompact(currentReportWithUserText(*app));
  service->script({{"/api/crash", {{{"status", 200}, {"body", R"({"reference":"R1"})"}}}}});
  sendCurrentReport(*app);
  // Sending returns before the answer is there; the state changes only once polling has picked it
  // up.
  EXPECT_EQ(app->crashReport.reportStatus, "Sending...");
  waitForAnswer();
  EXPECT_EQ(app->crashReport.reportSendState, rsSent);
  EXPECT_EQ(app->crashReport.reportStatus,
            "Sent. Thank you: it helps make Torlen better. Its reference is R1, if you write to "
            "us about it.");
  EXPECT_FALSE(fs::exists(path));
  // The entry stays in the list after its file is deleted; the empty path marks that there is
  // nothing left on disk.
  EXPECT_TRUE(app->crashReport.pendingReports[0].path.empty());
  const auto taken = service->requests();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0]["method"], "POST");
  EXPECT_EQ(taken[0]["path"], "/api/crash");
  EXPECT_EQ(taken[0]["body"], expected);
  const nlohmann::json body = nlohmann::json::parse(expected);
  EXPECT_EQ(body["description"], "drawing a star");
  EXPECT_EQ(body["email"], "me@example.org");
}

TEST_F(ReportUpload, RefusalsKeepTheFileAndSayWhy) {
  struct Case {
    int status;
    const char* body;
    const char* reason;
  };
  // The order counts: answers are handed out in turn, and the 200 must be last because success
  // deletes the file. An error text from the service is shown without its full stop, since the
  // sentence goes on with its own; a body that isn't JSON gives the status number instead. An
  // empty 200 still counts as sent, just without a reference.
  const Case cases[] = {
      {400, R"({"error":"Too big."})", "Too big"},
      {503, "<html><body>down</body></html>", "the site answered 503"},
      {200, "", ""},
  };
  earlierReport("crash-1-aaaaaaaa.json", "3f9a1c0011223344556677889900aabb");
  offerEarlierReports(*app);
  const std::string path = app->crashReport.pendingReports[0].path;
  std::vector<nlohmann::json> answers;
  for (const Case& c : cases) answers.push_back({{"status", c.status}, {"body", c.body}});
  service->script({{"/api/crash", answers}});
  // The same report is sent again after each refusal, so a failed state must not block another
  // try.
  for (const Case& c : cases) {
    sendCurrentReport(*app);
    waitForAnswer();
    if (c.status == 200) {
      EXPECT_EQ(app->crashReport.reportStatus, "Sent. Thank you: it helps make Torlen better.");
      break;
    }
    EXPECT_EQ(app->crashReport.reportSendState, rsSendFailed);
    EXPECT_EQ(app->crashReport.reportStatus,
              std::string("The report was not sent: ") + c.reason +
                  ". Save it as a file, and upload it at https://localhost/bug-report from any "
                  "device when you are online.");
    EXPECT_TRUE(fs::exists(path));
  }
  // One request per click: a refusal isn't retried behind the user's back.
  EXPECT_EQ(service->requests().size(), 3u);
}

TEST_F(ReportUpload, NoServiceNamesTheHost) {
  earlierReport("crash-1-aaaaaaaa.json", "3f9a1c0011223344556677889900aabb");
  offerEarlierReports(*app);
  // Starts from the options already set, so that the test CA stays in force and only the port
  // changes.
  HttpsTestOptions options = httpsTestOptions();
  options.port = 1;  // nothing listens there
  setHttpsTestOptions(options);
  // Capturing must begin before the send, or the line with the technical cause could be missed.
  // The user is shown just the host name.
  testing::internal::CaptureStderr();
  sendCurrentReport(*app);
  waitForAnswer();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Crash report not sent: "), std::string::npos) << said;
  EXPECT_EQ(app->crashReport.reportStatus,
            "The report was not sent: Torlen could not reach localhost. Save it as a file, and "
            "upload it at https://localhost/bug-report from any device when you are online.");
}

// A caught error puts a new report in front while the first one's upload runs: the answer goes
// to the report that was sent, and the screen stays on the new one.
TEST_F(ReportUpload, ALateAnswerReachesTheReportThatWasSent) {
  earlierReport("crash-1-aaaaaaaa.json", "3f9a1c0011223344556677889900aabb");
  offerEarlierReports(*app);
  const std::string sentPath = app->crashReport.pendingReports[0].path;
  // The delay holds the answer back long enough for the caught error to arrive while the upload is
  // still running.
  service->script({{"/api/crash", {{{"status", 200}, {"body", "{}"}, {"delay", 1}}}}});
  sendCurrentReport(*app);
  ASSERT_TRUE(reportCaughtError(*app, std::runtime_error("later")));
  // The state belongs to the report in front, so it is idle although an upload runs. That is why
  // waitForAnswer would return too early here.
  EXPECT_EQ(app->crashReport.reportSendState, rsIdle);
  ASSERT_EQ(app->crashReport.pendingReports.size(), 2u);
  // The new report is put in at index 0 and moves the sent one to index 1, whose path is emptied
  // when the answer arrives.
  EXPECT_TRUE(test::waitUntil(
      [&] {
        pollReportUpload(*app);
        return app->crashReport.pendingReports[1].path.empty();
      },
      std::chrono::seconds(30)));
  EXPECT_FALSE(fs::exists(sentPath));
  EXPECT_EQ(app->crashReport.reportSendState, rsIdle);
  EXPECT_EQ(app->crashReport.reportStatus, "");
  EXPECT_EQ(app->crashReport.pendingReports[0].report.message, "later");
  EXPECT_TRUE(fs::exists(app->crashReport.pendingReports[0].path));
}

TEST_F(ReportUpload, SavingWritesTheUsersWordsAndDeletesTheCrashFile) {
  earlierReport("crash-1-aaaaaaaa.json", "3f9a1c0011223344556677889900aabb");
  offerEarlierReports(*app);
  const std::string path = app->crashReport.pendingReports[0].path;
  app->crashReport.reportDescription = "cutting";
  const fs::path target = folder / "new" / "saved.torlencrash";
  // No folder can be made under /proc, so this save fails. The state must stay idle and the crash
  // file remain, so that the second save has something to write.
  saveCurrentReport(*app, "/proc/nowhere/x.torlencrash");
  EXPECT_EQ(app->crashReport.reportStatus,
            "The report could not be written to /proc/nowhere/x.torlencrash.");
  EXPECT_EQ(app->crashReport.reportSendState, rsIdle);
  saveCurrentReport(*app, target.string());
  EXPECT_EQ(app->crashReport.reportSendState, rsSaved);
  // The saved file is the indented form with the user's words in it, not a copy of the crash file.
  EXPECT_EQ(uploadFileText(target), crashReportText(currentReportWithUserText(*app)));
  EXPECT_NE(uploadFileText(target).find("\"description\": \"cutting\""), std::string::npos);
  // Once saved elsewhere the report needs no crash file, just as after a successful upload.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(app->crashReport.reportStatus,
            "Saved to " + target.string() +
                ". Upload it at https://localhost/bug-report from any device; nothing in it "
                "names you or your files.");
}

// A build without a service address (the test build's own) sends nothing and names no site.
TEST_F(ReportUpload, WithoutAServiceNothingIsSent) {
  // The test means something only in a build without an address of its own, so it stops here
  // otherwise.
  ASSERT_EQ(defaultServiceBaseUrl(), "");
  // Drops the serviceBaseUrl that SetUp stored, which leaves the build's default in charge.
  app->settings.otherKeys.set(nlohmann::ordered_json::object());
  earlierReport("crash-1-aaaaaaaa.json", "3f9a1c0011223344556677889900aabb");
  offerEarlierReports(*app);
  const std::string path = app->crashReport.pendingReports[0].path;
  sendCurrentReport(*app);
  // Fails straight away, with no frame polled in between, as there is no request to wait for.
  EXPECT_EQ(app->crashReport.reportSendState, rsSendFailed);
  EXPECT_EQ(app->crashReport.reportStatus,
            "This copy of Torlen was built without a report service, so it sends nothing. Save "
            "the report as a file instead.");
  pollReportUpload(*app);
  // A log that was not created and one that is empty both count as no request.
  EXPECT_FALSE(fs::exists(service->dir / "requests.log") &&
               !uploadFileText(service->dir / "requests.log").empty());
  EXPECT_TRUE(fs::exists(path));
  const fs::path target = folder / "saved.torlencrash";
  saveCurrentReport(*app, target.string());
  EXPECT_EQ(app->crashReport.reportStatus,
            "Saved to " + target.string() + "; nothing in it names you or your files.");
}

// Reports found at start, a caught error and frames: nothing leaves without the click. The
// scrubbed words never reach the service but in what the user typed.
TEST_F(ReportUpload, NothingLeavesUnaskedAndNoPersonalWordsLeaveAtAll) {
  earlierReport("crash-1-aaaaaaaa.json", "3f9a1c0011223344556677889900aabb");
  offerEarlierReports(*app);
  // The personal words are planted in three places that feed a report: the trail, the graphics
  // information and the error message below.
  recordTrail("Menu: Open /home/scrubtest-home/Documents/sign.torlen");
  app->graphicsInfo[1] = "renderer of scrubtest-host";
  updateReportContext(*app, true);
  ASSERT_TRUE(reportCaughtError(
      *app, std::runtime_error("cannot read /home/scrubtest-home/Documents/sign.torlen for "
                               "scrubtest-user on scrubtest-host, scrubtest-mail@example.org")));
  for (int i = 0; i < 5; ++i) {
    pollReportUpload(*app);
    updateReportContext(*app, false);
  }
  // Gives a request that was wrongly sent time to reach the log; without the pause the check could
  // pass too soon.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(service->requests().empty());
  service->script({{"/api/crash", {{{"status", 200}, {"body", "{}"}}}}});
  // What the user types is sent as it stands, even a word that is scrubbed elsewhere.
  app->crashReport.reportDescription = "typed scrubtest-user";
  sendCurrentReport(*app);
  waitForAnswer();
  const auto taken = service->requests();
  ASSERT_EQ(taken.size(), 1u);
  // The log keeps the body as a string, so it has to be parsed a second time.
  nlohmann::json body = nlohmann::json::parse(taken[0]["body"].get<std::string>());
  EXPECT_EQ(body["description"], "typed scrubtest-user");
  EXPECT_EQ(body["kind"], "caught");
  // The description holds scrubtest-user by design and would trip the search below. The caught
  // error's report is the one in front, so it is the one examined.
  body.erase("description");
  const fs::path saved = folder / "copy.torlencrash";
  // Saving still works after the report was sent, which lets both ways out be searched for the
  // same words.
  saveCurrentReport(*app, saved.string());
  nlohmann::json file = nlohmann::json::parse(uploadFileText(saved));
  file.erase("description");
  for (const std::string& text : {body.dump(), file.dump()})
    for (const char* word : {"/home/scrubtest-home", "sign.torlen", "scrubtest-mail@example.org",
                             "scrubtest-user", "scrubtest-host"})
      EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text;
}

TEST_F(ReportUpload, ReportsTurnedOffAreDeletedAtStart) {
  earlierReport("crash-1-aaaaaaaa.json", "3f9a1c0011223344556677889900aabb");
  // Must be set before the reports are looked up. Turning reports off deletes the waiting files
  // instead of just hiding them.
  const test::ScopedEnv off("TORLEN_NO_CRASH_REPORTS", "1");
  offerEarlierReports(*app);
  EXPECT_TRUE(app->crashReport.pendingReports.empty());
  EXPECT_FALSE(fs::exists(folder / "crash-reports" / "crash-1-aaaaaaaa.json"));
}

}  // namespace
}  // namespace torlen
