/*
 * Checks how personal details are taken out of crash reports, from single strings up to a whole
 * record. Replacement depends on a global identity of home folder, user and computer name, which
 * the tests set before they scrub. Text goes through general replacement, stack traces also
 * through path trimming, and a full report applies these member by member while leaving some
 * members alone.
 */
#include <string>

#include <gtest/gtest.h>

#include "service/crash/crash_steps.h"

namespace torlen {
namespace {

// Keeps the process-wide identity and puts it back, so the invented names don't reach other tests.
class ScrubTest : public testing::Test {
 protected:
  void SetUp() override { saved = scrubIdentity(); }
  void TearDown() override { setScrubIdentity(saved); }
  ScrubIdentity saved;
};

TEST_F(ScrubTest, TheEdgeCasesInWindowsAndLinuxForms) {
  struct Case {
    const char* home;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"C:\\Users\\Ann", "at C:\\Users\\Ann\\Documents\\part.torlen now", "at ~/<path>.torlen now"},
      {"C:\\Users\\Ann", "at C:/users/ann/Documents/part.torlen", "at ~/<path>.torlen"},
      {"/home/ann", "at /home/ann/Documents/part.torlen", "at ~/<path>.torlen"},
      {"/home/ann", "at /HOME/Ann/x", "at ~/<path>"},
      {"", "open D:\\jobs\\sign.svg", "open <path>.svg"},
      {"", "open \\\\server\\share\\a.dxf", "open <path>.dxf"},
      {"", "open /home/bob/x.stl", "open <path>.stl"},
      {"", "open /srv/data/stuff", "open <path>"},
      {"", "in /tmp now", "in /tmp now"},
      {"", "saw photo.JPG and notes.md", "saw <file>.jpg and notes.md"},
      {"", "at main.cpp(42)", "at main.cpp(42)"},
      {"", "mail ann.lee+x@mail.example.org now", "mail <email> now"},
      {"", "a@localhost and @example.org", "a@localhost and @example.org"},
      {"", "dir=C:\\data\\stuff", "dir=C:\\data\\stuff"},
      {"", "dir=C:\\data\\a.svg", "<file>.svg"},
      {"", "file=/var/x/a.tar.gz", "file=/var/x/a.tar.gz"},
      {"", "(/var/lib/x.png)", "(<path>.png)"},
  };
  for (const Case& c : cases) {
    setScrubIdentity({c.home, "", ""});
    EXPECT_EQ(scrubText(c.in), c.out) << c.in;
  }
}

TEST_F(ScrubTest, NamesAsWholeWordsUserBeforeComputer) {
  setScrubIdentity({"", "Ann", "annbox"});
  // Case is ignored, but Annual and Ann_2 are other words, as the underscore counts as a letter.
  EXPECT_EQ(scrubText("ann saw Annual Ann_2 on annbox"), "<user> saw Annual Ann_2 on <computer>");
  // Addresses must go before names, or this would become <user>@<computer>.example.org.
  EXPECT_EQ(scrubText("write to ann@annbox.example.org"), "write to <email>");
  // Two-letter names are left alone, while the three letters of Ann above are replaced.
  setScrubIdentity({"", "Al", "pc"});
  EXPECT_EQ(scrubText("Al on pc"), "Al on pc");
}

TEST_F(ScrubTest, StackSourcePathsAreTrimmed) {
  // Line ends become plain newlines, and none is added after the last line.
  EXPECT_EQ(
      trimSourcePaths("#0 0x1 in f() /build/x/src/app/a.cpp:3\r\n#1 g /usr/lib/libc.so\nplain"),
      "#0 0x1 in f() src/app/a.cpp:3\n#1 g lib/libc.so\nplain");
  EXPECT_EQ(trimSourcePaths("/opt/src/a.cpp\n"), "src/a.cpp\n");
  EXPECT_EQ(trimSourcePaths(""), "");
}

TEST_F(ScrubTest, AReportKeepsItsIdentityAndTheUsersWords) {
  setScrubIdentity({"/home/scrubtest-home", "scrubtest-user", "scrubtest-host"});
  CrashReport report;
  report.error_type = "scrubtest-user";
  report.message = "cannot open /home/scrubtest-home/Documents/sign.torlen for scrubtest-user";
  report.gpu = "on scrubtest-host";
  // Trimming must come before scrubbing here, or the home rule would swallow src/x.cpp.
  report.stack = "a /home/scrubtest-home/src/x.cpp\nb";
  report.trail = {"Menu: Open scrubtest-mail@example.org"};
  report.context = {{"scrubtest-user", "scrubtest-host"}};
  report.description = "/home/scrubtest-home/x.svg";
  report.email = "scrubtest-mail@example.org";
  const CrashReport out = scrubReport(report);
  EXPECT_EQ(out.message, "cannot open ~/<path>.torlen for <user>");
  EXPECT_EQ(out.gpu, "on <computer>");
  EXPECT_EQ(out.stack, "a src/x.cpp\nb");
  EXPECT_EQ(out.trail[0], "Menu: Open <email>");
  // Only the value is scrubbed; the key stays as it is.
  EXPECT_EQ(out.context[0],
            std::make_pair(std::string("scrubtest-user"), std::string("<computer>")));
  EXPECT_EQ(out.error_type, "scrubtest-user");
  EXPECT_EQ(out.description, report.description);
  EXPECT_EQ(out.email, report.email);
}

TEST_F(ScrubTest, TheSystemIdentityFollowsTheEnvironment) {
  const ScrubIdentity identity = systemScrubIdentity();
  EXPECT_FALSE(identity.home.empty());
  EXPECT_NE(identity.home.back(), '/');
  EXPECT_FALSE(computerName().empty());
}

}  // namespace
}  // namespace torlen
