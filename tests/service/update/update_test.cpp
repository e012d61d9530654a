// Oracles: update answers with manifests signed by libsodium through python3-nacl, packages made
// by Python's tarfile, SHA-256 by Python's hashlib; downloads from a local HTTPS service
// (tests/support/service_server.py) with a test CA made by openssl; xdg-open replaced on the
// search path by a script that records its argument.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "platform/https/https_steps.h"
#include "service/service_address.h"
#include "service/update/update_steps.h"
#include "state/app_state.h"
#include "support/local_service.h"
#include "support/test_support.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
  const Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

void putText(const fs::path& path, std::string_view text) {
  test::writeFile(path, Bytes(text.begin(), text.end()));
}

// Answers of the update service, made once: each case's name with its answer body, the public
// key that signed them, and the package the good answers list.
struct SignedAnswers {
  // The loop in the constructor stores every value the script prints, so "key" is in here too
  // beside the answer bodies.
  std::map<std::string, std::string> body;
  std::string key;
  Bytes package;
  test::TempDir dir;

  SignedAnswers() {
    // "good", "rc", "same" and "older" differ in version alone. "other" signs a manifest for 1.2.1
    // inside an answer for 1.2.0. "short" signs an entry whose digest has 63 digits, so the
    // signature holds but the entry is unusable. "tampered" is changed after signing: a space
    // becomes a tab, which leaves the JSON valid with the same meaning, so the signature is the
    // one thing that can give it away.
    const std::string out =
        test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(R"(
import base64, hashlib, io, json, sys, tarfile, nacl.signing
key = nacl.signing.SigningKey(bytes(range(1, 33)))
script = b"#!/bin/sh\necho new\n"
raw = io.BytesIO()
with tarfile.open(fileobj=raw, mode="w:gz") as t:
    info = tarfile.TarInfo("torlen-1.2.0/bin/torlen")
    info.size = len(script)
    t.addfile(info, io.BytesIO(script))
package = raw.getvalue()
open(sys.argv[1], "wb").write(package)
digest = hashlib.sha256(package).hexdigest()
def answer(version, listed=None, sha=digest, tamper=False):
    files = [{"file": "torlen.tar.gz", "os": "linux", "arch": "x64", "kind": "tar",
              "size": len(package), "sha256": sha}]
    manifest = json.dumps({"version": listed or version, "files": files}, indent=2) + "\n"
    signature = base64.b64encode(key.sign(manifest.encode()).signature).decode()
    if tamper:
        manifest = manifest.replace("  ", " \t", 1)
    return json.dumps({"version": version, "manifest": manifest, "signature": signature,
                       "base": "https://localhost/dl", "notes_url": "file:///etc/passwd"})
print(json.dumps({
    "good": answer("1.2.0"), "rc": answer("1.1.3-rc.1"), "same": answer("1.1.2"),
    "older": answer("1.0.9"), "other": answer("1.2.0", listed="1.2.1"),
    "short": answer("1.2.0", sha=digest[:63]), "tampered": answer("1.2.0", tamper=True),
    "key": base64.b64encode(bytes(key.verify_key)).decode()}))
)") + " " + test::shellQuote((dir / "package.tar.gz").string()));
    const nlohmann::json all = nlohmann::json::parse(out);
    for (const auto& [name, value] : all.items()) body[name] = value.get<std::string>();
    key = body["key"];
    package = test::readFile(dir / "package.tar.gz");
  }
};

class Update : public testing::Test {
 protected:
  // The answers need a Python run, so they are made once for the whole suite and shared. Tests
  // must only read them.
  static void SetUpTestSuite() { answers = new SignedAnswers; }
  static void TearDownTestSuite() {
    delete answers;
    answers = nullptr;
  }
  void SetUp() override {
    // Each test gets a fresh state that points at localhost and trusts the key the answers were
    // signed with. Without that key the good manifests would not verify and no package would be
    // found.
    app = newAppState(nullptr);
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    kept["serviceBaseUrl"] = "https://localhost";
    kept["updateKeys"] = nlohmann::ordered_json::array({answers->key});
    app->settings.otherKeys.set(kept);
  }

  // The state after a manual or automatic check got this answer.
  UpdateState afterCheck(const HttpResult& result, bool automatic) {
    // The old state is cleared first so that nothing from an earlier case carries over. The phase
    // is then set as if a request were out, and the automatic flag decides how the answer is
    // treated.
    app->update = UpdateState{};
    app->update.phase = upChecking;
    app->update.automatic = automatic;
    handleCheckAnswer(*app, result);
    // The caller gets a copy, while app->update keeps the same result. A test can therefore go on
    // from it, as the download test does.
    return app->update;
  }
  UpdateState afterAnswer(const std::string& name, bool automatic) {
    // at() throws on a misspelt case name, where operator[] would add an empty body and test the
    // wrong thing.
    return afterCheck({true, 200, answers->body.at(name)}, automatic);
  }

  static SignedAnswers* answers;
  AppStateRef app;
};

SignedAnswers* Update::answers = nullptr;

TEST(UpdateWindow, DownloadSizesForPeople) {
  // Sizes below one mebibyte are rounded to whole KB with a minimum of 1: 1535 bytes is just under
  // 1.5 and gives 1, while 1536 is exactly 1.5 and gives 2. The unit is chosen before rounding, so
  // 1048575 shows as 1024 KB and not as 1.0 MB. A negative size also gives the minimum.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1 KB"},         {1535, "1 KB"},      {1536, "2 KB"}, {1048575, "1024 KB"},
      {1048576, "1.0 MB"}, {1572864, "1.5 MB"}, {-5, "1 KB"},   {209715200, "200.0 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatDownloadSize(bytes), text) << bytes;
}

TEST(UpdateCheck, TheRequestNamesThisCopy) {
  // The body is compared as text, so the order of the keys and the absence of spaces are checked
  // too.
  EXPECT_EQ(updateRequestBody(PackageKind::pkTar),
            R"({"version":"1.1.2","os":"linux","arch":"x64","kind":"tar"})");
}

// The test build, as a build of this repository, has no update service: a manual check says how
// to update this copy without queueing a request, and the automatic check stays off.
TEST(UpdateCheck, WithoutAServiceNothingIsAsked) {
  // The rest of the test holds only for a build without a default address, so it stops here
  // otherwise.
  ASSERT_EQ(defaultServiceBaseUrl(), "");
  // The variable is removed so that it cannot be the reason why the automatic check stays off.
  test::ScopedEnv on("TORLEN_NO_UPDATE_CHECK", std::nullopt);
  AppStateRef app = newAppState(nullptr);
  autoCheckForUpdates(*app);
  EXPECT_EQ(app->update.phase, upIdle);
  EXPECT_EQ(app->settings.lastUpdateCheck, 0);
  checkForUpdates(*app, false);
  EXPECT_EQ(app->update.phase, upNoService);
  EXPECT_EQ(app->update.message,
            "This copy of Torlen was built without an update service. Update it the way you "
            "installed it (for a build from source: git pull, then make run).");
  EXPECT_TRUE(app->updateWindow->open);
  EXPECT_EQ(app->settings.lastUpdateCheck, 0);  // set only when a request is queued
  // Polling finds no result, and a frame run after it must leave the phase as it is.
  HttpResult result;
  EXPECT_FALSE(pollUpdateRequest(result));
  updateFrame(*app);
  EXPECT_EQ(app->update.phase, upNoService);
  // An automatic check that comes later must not wipe out the message a manual one has put on
  // screen.
  checkForUpdates(*app, true);
  EXPECT_EQ(app->update.phase, upNoService);
}

TEST_F(Update, AnswersDecideThePhaseAndThePackage) {
  struct Case {
    const char* answer;
    bool automatic;
    UpdatePhase phase;
    bool fileFound;
    bool notify;
  };
  // The release 1.1.3-rc.1 counts as newer than the running 1.1.2. When the versions disagree, the
  // digest is short or the signature fails, the release is still announced but no file is offered.
  // With nothing new, a manual check says so and an automatic one goes back to idle. Only an
  // automatic check that finds a release sets notify.
  const Case cases[] = {
      {"good", false, upAvailable, true, false},      {"good", true, upAvailable, true, true},
      {"rc", false, upAvailable, true, false},        {"same", false, upUpToDate, false, false},
      {"older", false, upUpToDate, false, false},     {"same", true, upIdle, false, false},
      {"other", false, upAvailable, false, false},    {"short", false, upAvailable, false, false},
      {"tampered", false, upAvailable, false, false},
  };
  for (const Case& c : cases) {
    const UpdateState s = afterAnswer(c.answer, c.automatic);
    EXPECT_EQ(s.phase, c.phase) << c.answer << " " << c.automatic;
    EXPECT_EQ(s.fileFound, c.fileFound) << c.answer;
    EXPECT_EQ(s.notify, c.notify) << c.answer;
  }
  const UpdateState good = afterAnswer("good", false);
  EXPECT_EQ(good.file.file, "torlen.tar.gz");
  EXPECT_EQ(good.file.size, static_cast<std::int64_t>(answers->package.size()));
}

TEST_F(Update, FailuresAreShownOnlyForAManualCheck) {
  // The three values are whether the request went through, the HTTP status, and the body. When it
  // did not go through, the third holds the error text, which the message below adds after the
  // service's address.
  UpdateState s = afterCheck({true, 404, ""}, false);
  EXPECT_EQ(s.phase, upFailed);
  EXPECT_EQ(s.message, std::string(siteHostName()) + " answered 404.");
  EXPECT_EQ(afterCheck({true, 404, ""}, true).phase, upIdle);
  s = afterCheck({false, 0, "Cannot reach localhost (error 7)"}, false);
  EXPECT_EQ(s.message, "Could not reach https://localhost: Cannot reach localhost (error 7)");
  // A status of 200 is not enough: a web page in place of the JSON answer is a failure too.
  EXPECT_EQ(afterCheck({true, 200, "<html>"}, false).phase, upFailed);
}

TEST_F(Update, ASkippedVersionIsSilentOnlyWhenAutomatic) {
  // This is the very version that "good" offers. A manual check shows it all the same, because the
  // user asked.
  app->settings.skippedVersion = "1.2.0";
  EXPECT_EQ(afterAnswer("good", true).phase, upIdle);
  EXPECT_FALSE(afterAnswer("good", true).notify);
  EXPECT_EQ(afterAnswer("good", false).phase, upAvailable);
  // A release newer than the skipped one is announced again.
  app->settings.skippedVersion = "1.1.3-rc.0";
  EXPECT_TRUE(afterAnswer("rc", true).notify);
}

TEST_F(Update, TheAutomaticCheckKeepsItsDistance) {
  // No request leaves in these cases, so the phase stays idle.
  const auto now = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
  {
    // The value "0" switches the check off too: what counts is that the variable is set, not what
    // it says.
    test::ScopedEnv off("TORLEN_NO_UPDATE_CHECK", "0");
    autoCheckForUpdates(*app);
    EXPECT_EQ(app->update.phase, upIdle);
  }
  test::ScopedEnv on("TORLEN_NO_UPDATE_CHECK", std::nullopt);
  // A check 71000 seconds ago, about 19 hours and 43 minutes, is still too recent for another one.
  app->settings.lastUpdateCheck = now - 71000;
  autoCheckForUpdates(*app);
  EXPECT_EQ(app->update.phase, upIdle);
  app->settings.lastUpdateCheck = now + 5000;  // the clock was turned back
  autoCheckForUpdates(*app);
  EXPECT_EQ(app->update.phase, upIdle);
  // With the last check at 0 the waiting time is long over, so the setting alone holds the request
  // back here.
  app->settings.checkUpdates = false;
  app->settings.lastUpdateCheck = 0;
  autoCheckForUpdates(*app);
  EXPECT_EQ(app->update.phase, upIdle);
}

TEST(UpdateInstall, ReplaceExecutableWritesANewFileAndRenamesIt) {
  test::TempDir dir;
  const fs::path target = dir / "torlen";
  putText(target, "old");
  // A stale ".new" that is a link elsewhere is removed, not followed.
  putText(dir / "elsewhere", "keep");
  fs::create_symlink(dir / "elsewhere", dir / "torlen.new");
  const std::string bytes = "#!/bin/sh\n";
  // The new bytes go to "torlen.new" first and are then renamed over the target, so the target
  // name does not point at a half-written file.
  replaceExecutable(target.string(), Bytes(bytes.begin(), bytes.end()));
  EXPECT_EQ(textOf(target), bytes);
  EXPECT_EQ(textOf(dir / "elsewhere"), "keep");
  EXPECT_FALSE(fs::exists(dir / "torlen.new"));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask 07777 takes in the set-id and sticky bits as well, so the mode must be exactly 0755
  // with none of them set.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // A folder that cannot take the new file leaves the target alone.
  EXPECT_THROW(replaceExecutable((dir / "none" / "torlen").string(), {}), IOError);
}

TEST(UpdateInstall, SafeArchiveNames) {
  // A ".." part is refused wherever it stands, even in "a/../b", which would end up inside the
  // folder again. Absolute paths, backslashes and the empty name are refused too.
  for (const char* name : {"../x", "/etc/x", "a\\b", "", "a/../b", ".."})
    EXPECT_FALSE(isSafeArchivePath(name)) << name;
  // Empty parts and "." parts do no harm to the location. "..a" is an ordinary name, so parts must
  // be compared whole and not by their first two characters.
  for (const char* name : {"Torlen.app/Contents", "a//b", "./a", "a/./b", "..a"})
    EXPECT_TRUE(isSafeArchivePath(name)) << name;
}

TEST_F(Update, InstallingByKind) {
  app->update.release.version = "1.2.0";
  // Two bytes that are no gzip header. They show which paths open the package and which only hand
  // it on.
  const Bytes notGzip = {'n', 'o'};
  // The installed copy's steps stop at unpacking, before its program file is touched.
  InstallResult r = install(*app, "/nowhere", notGzip, PackageKind::pkTar, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message,
            "The update could not be put in place: not a gzip file. Download it from "
            "https://localhost/download instead.");
  // The last argument now says that this is not an installed copy. The same bytes that failed
  // above give success, since the package is only reported and not unpacked. Nothing is replaced,
  // so there is no program to restart either.
  r = install(*app, "/home/u/Downloads/t.tar.gz", notGzip, PackageKind::pkTar, false);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message,
            "The Torlen 1.2.0 package is downloaded to /home/u/Downloads/t.tar.gz and checked. "
            "This copy was built from source, so it is not replaced: unpack the package and run "
            "bin/torlen from it.");
  EXPECT_TRUE(app->update.restartPath.empty());
  r = install(*app, "/x", notGzip, PackageKind::pkNone, false);
  EXPECT_EQ(r.message, "This copy of Torlen can't update itself.");

  // A deb goes to the desktop's handler, which records what it was given.
  test::TempDir dir;
  // The script writes its first argument into "opened" in its own folder. printf %s adds no line
  // break, so the text can be compared with the path directly.
  putText(dir / "xdg-open", "#!/bin/sh\nprintf %s \"$1\" > \"$(dirname \"$0\")/opened\"\n");
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  // The old search path is read before it is overridden and kept at the end, since the script
  // itself needs dirname. The test's folder goes first so that its xdg-open is found before a real
  // one.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const fs::path package = dir / "torlen_1.2.0_amd64.deb";
  putText(package, "deb");
  {
    // The inner block puts the search path back as soon as install returns.
    test::ScopedEnv onPath("PATH", dir.path().string() + ":" + path);
    r = install(*app, package.string(), notGzip, PackageKind::pkDeb, false);
  }
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "The Torlen 1.2.0 package is downloaded to " + package.string() +
                           " and opened in your software installer. Install it there, then "
                           "restart Torlen.");
  // The script may still be running when install returns. The shell creates "opened" before printf
  // fills it, so the test waits for the file first and for its full text second.
  EXPECT_TRUE(test::waitUntil([&] { return fs::exists(dir / "opened"); }));
  EXPECT_TRUE(test::waitUntil([&] { return textOf(dir / "opened") == package.string(); }));
  EXPECT_TRUE(app->update.restartPath.empty());
  // An AppImage copy without APPIMAGE fails before anything is written.
  test::ScopedEnv noImage("APPIMAGE", std::nullopt);
  r = install(*app, "/x", notGzip, PackageKind::pkAppImage, false);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("APPIMAGE"), std::string::npos) << r.message;
}

TEST_F(Update, TheWindowReturnsQuitOnceForAnInstaller) {
  app->update.quitForInstaller = true;
  // The first call hands out "quit" and clears the request, so the next frame does not ask to quit
  // again.
  EXPECT_EQ(updateWindow(*app), "quit");
  EXPECT_EQ(updateWindow(*app), "");
}

TEST_F(Update, DownloadsAreCheckedAndBounded) {
  test::LocalService service;
  test::TempDir home;
  fs::create_directory(home / "Downloads");
  // HOME points at a temporary folder and XDG_CONFIG_HOME is unset, so the download lands in this
  // Downloads folder and not in the one of the account running the tests.
  test::ScopedEnv homeEnv("HOME", home.path().string());
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const fs::path landed = home / "Downloads" / "torlen.tar.gz";
  const Bytes& package = answers->package;

  // Whatever bytes are served, the state comes from the "good" answer, so the expected size and
  // digest are those of the real package. afterAnswer has to run before the download starts,
  // because it sets the file and the base address.
  auto download = [&](const Bytes& served) {
    test::writeFile(service.dir / "served", served);
    service.script({{"/dl/torlen.tar.gz", {{{"body_file", (service.dir / "served").string()}}}}});
    afterAnswer("good", false);
    startUpdateDownload(*app);
    EXPECT_EQ(app->update.phase, upDownloading);
    // The phase moves on only when a frame is run, so the wait condition runs one on each try. The
    // limit is 30 seconds.
    EXPECT_TRUE(test::waitUntil(
        [&] {
          updateFrame(*app);
          return app->update.phase != upDownloading;
        },
        std::chrono::seconds(30)));
  };
  const std::string refused =
      "The download is not the file the release lists (its checksum differs), so it was not "
      "installed. Try again, or download Torlen from https://localhost/download.";

  download(package);
  EXPECT_EQ(app->update.phase, upInstalled) << app->update.message;
  EXPECT_EQ(app->update.downloadPath, landed.string());
  EXPECT_EQ(test::readFile(landed), package);
  EXPECT_NE(app->update.message.find(landed.string()), std::string::npos);
  EXPECT_TRUE(app->updateWindow->open);

  Bytes changed = package;
  // One bit flipped in the middle keeps the length the same, so only the digest can tell the files
  // apart.
  changed[changed.size() / 2] ^= 1;
  download(changed);
  EXPECT_EQ(app->update.phase, upFailed);
  EXPECT_EQ(app->update.message, refused);
  // The file that the first download left under this name is gone as well, so a refused download
  // leaves no older package to be taken for the new one.
  EXPECT_FALSE(fs::exists(landed));

  // A body longer than the signed size stops one byte past it.
  Bytes longer = package;
  // The first bytes are the genuine package, followed by 100000 more. Reading one byte past the
  // signed size is enough to know that the body is too long, so the rest is not taken in.
  longer.resize(package.size() + 100000, 7);
  download(longer);
  EXPECT_EQ(app->update.message, refused);
  EXPECT_EQ(updateDownloadReceived(), static_cast<std::int64_t>(package.size()) + 1);
  EXPECT_FALSE(fs::exists(landed));
  // The whole folder must be empty, which also rules out a partial file under another name.
  EXPECT_TRUE(fs::is_empty(home / "Downloads"));
}

}  // namespace
}  // namespace torlen
