// Oracles: SHA-512 by coreutils' sha512sum, the documents folder by xdg-user-dir, the thumbnails
// by pngcheck; downloads from a local HTTPS service (tests/support/service_server.py) with a
// test CA made by openssl.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/examples/examples.h"
#include "service/examples/examples_steps.h"
#include "service/service_address.h"
#include "state/app_state.h"
#include "support/local_service.h"
#include "support/test_support.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Follows an example project from the list that names it to the file that is to be opened. The
// first tests call single steps with fixed input: reading the list, checking the bytes, wording
// the messages and finding the folders. The two fixtures run the whole course, CarriedExamples
// from the copies the build carries and ExampleService against a local server. Both start it with
// startExampleDownload, poll until it is no longer under way, and then look at the state, the
// status message, the path to open and the files left on disk.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// sha512sum prints the digits first and the file name after them; 64 bytes make 128 hex digits.
std::string sha512Of(const fs::path& path) {
  const std::string out = test::runOrFail("sha512sum " + test::shellQuote(path.string()));
  return out.substr(0, 128);
}

// size and url go into the text as they are, so a case can give a wrong type: 1234.0, a quoted
// "12" or the number 7. The caller therefore writes the quotes of a url itself, and an empty url
// leaves the field out.
std::string item(std::string_view file, std::string_view size, std::string_view sha,
                 std::string_view url = "") {
  std::string text = "{\"file\":\"" + std::string(file) + "\",\"size\":" + std::string(size) +
                     ",\"sha512\":\"" + std::string(sha) + "\"";
  if (!url.empty()) text += ",\"url\":" + std::string(url);
  return text + "}";
}

std::string listOf(std::initializer_list<std::string> items) {
  std::string text = "{\"items\":[";
  // The text ends in '[' only before the first item, so a comma goes before each later one and an
  // empty list stays valid JSON.
  for (const std::string& i : items) text += (text.back() == '[' ? "" : ",") + i;
  return text + "]}";
}

TEST(ExampleList, EntriesAndTheirErrors) {
  // The upper case checksum must be accepted and come back in lower case, as every entry found is
  // compared with sha below.
  const std::string sha(128, 'a'), upper(128, 'A');
  const std::string host(siteHostName());
  // Three different failures: unlisted is for an item that names the file but has a bad size or
  // checksum, absent for readable JSON without such an item, unreadable for text that is not whole
  // JSON.
  const std::string unlisted = host + " lists the example without its size and checksum.";
  const std::string absent = "This example is not on " + host + " right now.";
  const std::string unreadable = host + " sent an answer Torlen cannot read.";
  const std::string fallback = "/api/examples/house_sign.torlen";
  struct Case {
    std::string list;
    std::string error;  // empty: found
    std::string url;
  };
  // The refused sizes sit at the edges: 0, then 1073741825, which is one more than 2^30, then a
  // number too large for 64 bits. The short checksum has 127 digits. A bad url is no failure: the
  // entry is still found and gets the fallback path.
  const Case cases[] = {
      {listOf({item("house_sign.torlen", "1234", sha)}), "", fallback},
      {listOf({item("other.torlen", "9", sha), item("house_sign.torlen", "1234", upper)}), "",
       fallback},
      // The first item naming the file decides, even when a later one is good.
      {listOf({item("house_sign.torlen", "1234.0", sha), item("house_sign.torlen", "1234", sha)}),
       unlisted, ""},
      {listOf({item("house_sign.torlen", "1234", sha.substr(1))}), unlisted, ""},
      {listOf({item("house_sign.torlen", "0", sha)}), unlisted, ""},
      {listOf({item("house_sign.torlen", "1073741825", sha)}), unlisted, ""},
      {listOf({item("house_sign.torlen", "99999999999999999999", sha)}), unlisted, ""},
      {listOf({item("house_sign.torlen", "\"12\"", sha)}), unlisted, ""},
      {listOf({item("House_sign.torlen", "1234", sha)}), absent, ""},
      {R"({"files":[]})", absent, ""},
      {R"({"items":{"file":"house_sign.torlen"}})", absent, ""},
      {"[1,2]", absent, ""},
      {"", unreadable, ""},
      {"{\"items\":[", unreadable, ""},
      {listOf({item("house_sign.torlen", "1234", sha, "\"https://cdn.test/h.torlen\"")}), "",
       "https://cdn.test/h.torlen"},
      {listOf({item("house_sign.torlen", "1234", sha, "\"/files/h.torlen\"")}), "",
       "/files/h.torlen"},
      // Anything else could change the host once appended to the service address.
      {listOf({item("house_sign.torlen", "1234", sha, "\"@evil.test/h\"")}), "", fallback},
      {listOf({item("house_sign.torlen", "1234", sha, "\"http://evil.test/h\"")}), "", fallback},
      {listOf({item("house_sign.torlen", "1234", sha, "\"/a b\\r\\nHost: x\"")}), "", fallback},
      {listOf({item("house_sign.torlen", "1234", sha, "\"\"")}), "", fallback},
      {listOf({item("house_sign.torlen", "1234", sha, "7")}), "", fallback},
  };
  for (const Case& c : cases) {
    const ExampleEntry e = findExampleEntry(c.list, "house_sign.torlen");
    EXPECT_EQ(e.found, c.error.empty()) << c.list;
    EXPECT_EQ(e.error, c.error) << c.list;
    // Rows with an error have nothing more to compare; their url column is not used.
    if (!e.found) continue;
    EXPECT_EQ(e.size, 1234) << c.list;
    EXPECT_EQ(e.sha512, sha) << c.list;
    EXPECT_EQ(e.url, c.url) << c.list;
  }
  ExampleEntry e;
  e.url = "https://cdn.test/h.torlen";
  // A full https address is used as it stands, while a path gets the service address put before
  // it. The file name plays no part in either result.
  EXPECT_EQ(exampleFileUrl(e, "https://svc.test", "x.torlen"), "https://cdn.test/h.torlen");
  e.url = "/files/h.torlen";
  EXPECT_EQ(exampleFileUrl(e, "https://svc.test", "x.torlen"), "https://svc.test/files/h.torlen");
}

TEST(ExampleDownload, TheChecksInTheirOrder) {
  test::TempDir dir;
  // The first line is 20 bytes with its line break, and 1214 more make 1234.
  const std::string project = "TORLEN1 project 9 4\n" + std::string(1214, 'p');
  // The spaces after clip pad the first line to the same 20 bytes, so the two files differ in
  // content but not in size.
  const std::string other = "TORLEN1 clip    9 4\n" + std::string(1214, 'p');
  ASSERT_EQ(project.size(), 1234u);
  test::writeFile(dir / "project", bytesOf(project));
  test::writeFile(dir / "other", bytesOf(other));
  const std::string good = sha512Of(dir / "project");
  const std::string host(siteHostName());
  EXPECT_EQ(checkExampleDownload(bytesOf(project), 1234, good), "");
  // The checksum does not match here either, so this shows that the size is judged first.
  EXPECT_EQ(checkExampleDownload(bytesOf(project + "x"), 1234, good),
            "The download stopped before the end (1235 of 1234 bytes).");
  EXPECT_EQ(checkExampleDownload(bytesOf(project.substr(1)), 1234, good),
            "The download stopped before the end (1233 of 1234 bytes).");
  EXPECT_EQ(checkExampleDownload(bytesOf(other), 1234, good),
            "The download is not the file " + host + " lists (its checksum differs).");
  // Given its own checksum, the file passes the size and checksum checks, and only its first line
  // is left to refuse it.
  EXPECT_EQ(checkExampleDownload(bytesOf(other), 1234, sha512Of(dir / "other")),
            "The download is not a Torlen project.");
}

TEST(ExampleDownload, MessagesOfTheExchange) {
  // An empty text means there is nothing to report and the download can go on.
  EXPECT_EQ(httpErrorText({true, 200, ""}, "https://svc.test", "Coaster set"), "");
  EXPECT_EQ(httpErrorText({true, 503, ""}, "https://svc.test", "Coaster set"),
            "svc.test answered 503 when asked for Coaster set. Try again later.");
  EXPECT_EQ(httpErrorText({false, 0, "  Cannot reach svc.test (error 6)\n"}, "https://svc.test",
                          "Coaster set"),
            "Torlen could not reach svc.test to download Coaster set: Cannot reach svc.test "
            "(error 6). Check the internet connection and try again.");
}

TEST(ExampleDownload, SizesForPeople) {
  // Kilobytes are rounded up and are at least 1, so 1025 bytes give 2 KB and 1048575 give 1024 KB.
  // From 1048576 on there is one decimal, rounded: 3000000 / 1048576 is 2.86, shown as 2.9 MB.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1 KB"},         {1024, "1 KB"},      {1025, "2 KB"},      {1048575, "1024 KB"},
      {1048576, "1.0 MB"}, {1572864, "1.5 MB"}, {3000000, "2.9 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatByteSize(bytes), text) << bytes;
}

TEST(ExampleProjects, TheTableAndItsPictures) {
  ASSERT_EQ(exampleProjects().size(), kExampleCount);
  EXPECT_EQ(exampleProjects()[0].file, "house_sign.torlen");
  EXPECT_EQ(exampleProjects()[9].title, "Picture frame");
  // The index counts from 0. The name must match exactly, so another case or a path before it
  // gives -1; startExampleDownload must likewise refuse such a path, as a later test checks.
  EXPECT_EQ(exampleIndex("knot_trivet.torlen"), 8);
  EXPECT_EQ(exampleIndex("Knot_trivet.torlen"), -1);
  EXPECT_EQ(exampleIndex("../knot_trivet.torlen"), -1);
  test::TempDir dir;
  for (const ExampleProject& example : exampleProjects()) {
    const fs::path png = dir / (std::string(example.file) + ".png");
    // pngcheck reads files, so each picture is written out first.
    test::writeFile(png, Bytes(example.thumbnail.begin(), example.thumbnail.end()));
    const std::string out = test::runOrFail("pngcheck " + test::shellQuote(png.string()));
    EXPECT_NE(out.find("(256x256, 32-bit RGB+alpha"), std::string::npos) << out;
  }
}

TEST(ExampleProjects, FoldersOnDisk) {
  test::TempDir home;
  // The home and config folders are moved into the temporary one, so the user's own settings
  // cannot change the result.
  test::ScopedEnv homeEnv("HOME", home.path().string());
  test::ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  test::ScopedEnv examples("TORLEN_EXAMPLES_DIR", std::nullopt);
  // No user-dirs.dirs and no Documents: the home folder itself.
  EXPECT_EQ(documentsDir(), home.path().string() + "/");
  fs::create_directories(home / "Docs");
  fs::create_directories(home / "config");
  test::writeFile(home / "config" / "user-dirs.dirs",
                  bytesOf("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"));
  // The command runs with the same changed environment and so reads the file just written. Its
  // output ends in a line break, which is why one is added to our side below.
  const std::string listed = test::runOrFail("xdg-user-dir DOCUMENTS");
  EXPECT_EQ(documentsDir() + "\n", listed);
  EXPECT_EQ(examplesDir(), (home / "Docs" / "Torlen Examples").string());

  // The variable takes the place of the documents folder, and no "Torlen Examples" is added to it.
  test::ScopedEnv set("TORLEN_EXAMPLES_DIR", (home / "ex").string());
  EXPECT_EQ(examplesDir(), (home / "ex").string());
  // The folder does not exist yet, which must count as no example and not as an error.
  EXPECT_EQ(localExample("house_sign.torlen"), "");
  fs::create_directories(home / "ex" / "coaster_set.torlen");  // a folder is not the file
  EXPECT_EQ(localExample("coaster_set.torlen"), "");
  // These few bytes are no whole project; localExample asks only whether the file is there.
  test::writeFile(home / "ex" / "house_sign.torlen", bytesOf("TORLEN1 project "));
  EXPECT_EQ(localExample("house_sign.torlen"), (home / "ex" / "house_sign.torlen").string());

  // The carried copy is no example on disk: choosing it copies it into the examples folder.
  test::ScopedEnv unset("TORLEN_EXAMPLES_DIR", std::nullopt);
  test::ScopedEnv cache("XDG_CACHE_HOME", (home / "cache").string());
  ASSERT_NE(carriedExamplesDir(), "");
  EXPECT_TRUE(fs::exists(fs::path(carriedExamplesDir()) / "knot_trivet.torlen"));
  EXPECT_EQ(localExample("knot_trivet.torlen"), "");
}

// A build without an example service copies the examples it carries, through the same list,
// checks and opening as a download, without asking the network.
class CarriedExamples : public testing::Test {
 protected:
  void SetUp() override {
    // A failure here keeps the test body from running, so a build that has a service address does
    // not go on to contact it.
    ASSERT_EQ(defaultServiceBaseUrl(), "") << "the test build has no service address";
    app = newAppState(nullptr);
  }
  // The result reaches the app state through polling, so waiting without it would not do. The wait
  // gives up after 30 seconds and records a failure.
  void finish() {
    EXPECT_TRUE(test::waitUntil(
        [&] {
          pollExampleDownload(*app);
          return !exampleDownloading(*app);
        },
        std::chrono::seconds(30)));
  }
  // The new home has no user-dirs.dirs and no Documents, so the examples folder lies directly in
  // it.
  fs::path examplesFolder() const { return home.path() / "Torlen Examples"; }

  test::TempDir home;
  // home is declared before the variables that use its path, and all of them are set before SetUp
  // makes the app state.
  test::ScopedEnv homeEnv{"HOME", home.path().string()};
  test::ScopedEnv config{"XDG_CONFIG_HOME", (home.path() / "config").string()};
  test::ScopedEnv cache{"XDG_CACHE_HOME", (home.path() / "cache").string()};
  test::ScopedEnv examples{"TORLEN_EXAMPLES_DIR", std::nullopt};
  AppStateRef app;
};

TEST_F(CarriedExamples, TheChosenProjectIsCopiedIntoTheExamplesFolderAndOpened) {
  startExampleDownload(*app, "coaster_set.torlen");
  EXPECT_TRUE(app->exampleDownload.carried);
  // Starting sets this message at once, before the first poll.
  EXPECT_EQ(app->statusMessage, "Copying Coaster set into " + examplesFolder().string());
  finish();
  const fs::path target = examplesFolder() / "coaster_set.torlen";
  EXPECT_EQ(app->exampleDownload.state, exIdle);
  EXPECT_EQ(test::readFile(target),
            test::readFile(fs::path(carriedExamplesDir()) / "coaster_set.torlen"));
  EXPECT_EQ(app->statusMessage, "Copied Coaster set to " + examplesFolder().string());
  EXPECT_EQ(app->unsavedPrompt.openPath, target.string());
  // After the copy the project counts as an example on disk, which the carried one alone does not.
  EXPECT_EQ(localExample("coaster_set.torlen"), target.string());
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(examplesFolder())) {
    EXPECT_EQ(e.path().filename(), "coaster_set.torlen");
    files += 1;
  }
  // Nothing but the project may be there, so a part file left behind would fail here.
  EXPECT_EQ(files, 1);
}

TEST_F(CarriedExamples, AFailedCopyLeavesNoEmptyFolder) {
  // A carried file that is not the one its list names.
  const fs::path carried = fs::path(carriedExamplesDir()) / "inlay_lid.torlen";
  Bytes bytes = test::readFile(carried);
  // Flipping one bit of the last byte keeps the size, so only the checksum can find the change.
  // This must be done before the copy is started.
  bytes.back() ^= 1;
  test::writeFile(carried, bytes);
  startExampleDownload(*app, "inlay_lid.torlen");
  finish();
  EXPECT_EQ(app->exampleDownload.state, exFailed);
  EXPECT_EQ(app->exampleDownload.message, "The copy in " + carriedExamplesDir() +
                                              " is not the file its list names (its checksum "
                                              "differs).");
  EXPECT_EQ(app->statusMessage, "The example was not copied");
  EXPECT_TRUE(app->unsavedPrompt.openPath.empty());
  // The folder was not there before the copy, so a failed one must not leave it behind.
  EXPECT_FALSE(fs::exists(examplesFolder()));

  // A folder the user had keeps standing, without the part file.
  fs::create_directories(examplesFolder());
  // Starts again from the failed state, which does not block a new attempt.
  startExampleDownload(*app, "inlay_lid.torlen");
  finish();
  EXPECT_EQ(app->exampleDownload.state, exFailed);
  EXPECT_TRUE(fs::is_directory(examplesFolder()));
  EXPECT_TRUE(fs::is_empty(examplesFolder()));
}

// Downloads through the worker from a local service, with the state the window shows.
class ExampleService : public testing::Test {
 protected:
  void SetUp() override {
    app = newAppState(nullptr);
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    kept["serviceBaseUrl"] = "https://localhost";
    app->settings.otherKeys.set(kept);
    // 20 bytes of first line and 3000 more, 3020 in all.
    project = "TORLEN1 project 9 4\n" + std::string(3000, 'p');
    test::writeFile(service.dir / "served", bytesOf(project));
    // Taken once from the good project. Tests that serve another body later still list this
    // checksum, and that is what makes the body wrong.
    sha = sha512Of(service.dir / "served");
  }

  nlohmann::json listAnswer(std::int64_t size) {
    const std::string list = listOf({item("house_sign.torlen", std::to_string(size), sha)});
    return {{"body", list}};
  }
  // The listed size and the body are given apart, so that a test can make them disagree.
  void serve(std::int64_t listedSize, const std::string& body) {
    test::writeFile(service.dir / "served", bytesOf(body));
    service.script({{"/api/examples", {listAnswer(listedSize)}},
                    {"/api/examples/house_sign.torlen",
                     {{{"body_file", (service.dir / "served").string()}}}}});
  }
  // Polls as the frame does until the download has left its state.
  void finish() {
    // Also waits at most 30 seconds, so a stuck download fails the test instead of hanging it.
    EXPECT_TRUE(test::waitUntil(
        [&] {
          pollExampleDownload(*app);
          return !exampleDownloading(*app);
        },
        std::chrono::seconds(30)));
  }
  // Looks at file endings only: a finished or older project may stay, but a part file with another
  // ending fails.
  void expectNothingLeft() {
    for (const fs::directory_entry& e : fs::directory_iterator(folder.path()))
      EXPECT_EQ(e.path().extension(), ".torlen") << e.path();
  }

  test::LocalService service;
  test::TempDir folder;
  // Reads folder's path, so it must be declared after folder.
  test::ScopedEnv examples{"TORLEN_EXAMPLES_DIR", folder.path().string()};
  AppStateRef app;
  std::string project, sha;
};

TEST_F(ExampleService, AGoodFileIsMovedInPlaceAndOpened) {
  const fs::path target = folder / "house_sign.torlen";
  // An older copy is in the way, so the new file has to replace it and not just be created.
  test::writeFile(target, bytesOf("an older copy"));
  serve(static_cast<std::int64_t>(project.size()), project);
  startExampleDownload(*app, "house_sign.torlen");
  EXPECT_TRUE(exampleDownloading(*app));
  EXPECT_TRUE(app->exampleDownload.window->open);
  EXPECT_EQ(app->statusMessage, "Downloading Family house sign from localhost");
  finish();
  EXPECT_EQ(app->exampleDownload.state, exIdle);
  EXPECT_FALSE(app->exampleDownload.window->open);
  EXPECT_EQ(test::readFile(target), bytesOf(project));
  EXPECT_EQ(app->statusMessage, "Downloaded Family house sign to " + folder.path().string());
  EXPECT_EQ(app->unsavedPrompt.openPath, target.string());
  // Both numbers can still be read after the download has ended, and they agree for a whole file.
  EXPECT_EQ(exampleExpectedSize(), static_cast<std::int64_t>(project.size()));
  EXPECT_EQ(exampleReceived(), static_cast<std::int64_t>(project.size()));
  expectNothingLeft();
}

TEST_F(ExampleService, FailuresLeaveOnlyTheirMessage) {
  const auto size = static_cast<std::int64_t>(project.size());
  struct Case {
    std::int64_t listed;
    std::string body;
    std::string message;
  };
  // The first body is 100000 bytes too long, yet only 3021 of 3020 are reported, which shows that
  // the rest was not taken. The second has the right length and a changed last byte, so it gets as
  // far as the checksum.
  const Case cases[] = {
      // One byte more than listed stops the transfer there.
      {size, project + std::string(100000, 'x'),
       "The download stopped before the end (" + std::to_string(size + 1) + " of " +
           std::to_string(size) + " bytes)."},
      {size, project.substr(0, project.size() - 1) + "q",
       "The download is not the file " + std::string(siteHostName()) +
           " lists (its checksum differs)."},
  };
  // The cases share one app state, so each later one also shows that a failed download can be
  // followed by a new one.
  for (const Case& c : cases) {
    serve(c.listed, c.body);
    startExampleDownload(*app, "house_sign.torlen");
    finish();
    EXPECT_EQ(app->exampleDownload.state, exFailed);
    EXPECT_EQ(app->exampleDownload.message, c.message);
    EXPECT_TRUE(app->exampleDownload.window->open);
    EXPECT_EQ(app->statusMessage, "The example was not downloaded");
    // An empty path means that nothing was handed on to be opened.
    EXPECT_TRUE(app->unsavedPrompt.openPath.empty());
    expectNothingLeft();
  }
  // Here the list itself is refused, so there is no entry and no file to ask for.
  service.script({{"/api/examples", {{{"status", 404}}}}});
  startExampleDownload(*app, "house_sign.torlen");
  finish();
  EXPECT_EQ(app->exampleDownload.message,
            "localhost answered 404 when asked for Family house sign. Try again later.");
  expectNothingLeft();
  // Holds for all three failures, since the folder was empty at the start and is not cleared
  // between them.
  EXPECT_FALSE(fs::exists(folder / "house_sign.torlen"));
}

TEST_F(ExampleService, ACancelledDownloadEndsAsCancelledWhateverIsAskedMeanwhile) {
  serve(static_cast<std::int64_t>(project.size()), project);
  // The list now answers with a delay, so that the cancel and the second start come while the
  // first download is still under way. 3020 is the length of project.
  service.script(
      {{"/api/examples", {{{"delay", 1}, {"body", listAnswer(3020)["body"]}}}},
       {"/api/examples/house_sign.torlen", {{{"body_file", (service.dir / "served").string()}}}}});
  startExampleDownload(*app, "house_sign.torlen");
  app->exampleDownload.cancelled = true;  // the window's Cancel
  app->exampleDownload.window->open = false;
  // A start during a running download does not replace it: the window opens again, but the file
  // stays house_sign.torlen, and the cancel set above still holds.
  startExampleDownload(*app, "coaster_set.torlen");
  EXPECT_TRUE(app->exampleDownload.window->open);
  EXPECT_EQ(app->exampleDownload.file, "house_sign.torlen");
  finish();
  // A cancel ends as idle, not as failed, so there is no error to show, only the status message.
  EXPECT_EQ(app->exampleDownload.state, exIdle);
  EXPECT_EQ(app->statusMessage, "Cancelled the download of Family house sign");
  EXPECT_TRUE(app->unsavedPrompt.openPath.empty());
  EXPECT_FALSE(fs::exists(folder / "house_sign.torlen"));
  expectNothingLeft();
  // A name that is none of the ten starts nothing.
  startExampleDownload(*app, "../x.torlen");
  EXPECT_EQ(app->exampleDownload.state, exIdle);
}

}  // namespace
}  // namespace torlen
