/*
 * Checks where four per-user folders are placed: an absolute XDG variable wins, while an unset,
 * empty or relative one gives a folder under HOME. One table pairs each variable with its function
 * and fallback, and two of the tests walk it in the same order. Changes to the environment are
 * scoped objects, except in the forked child, which alters only its own copy.
 */
#include "base/app_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "base/errors.h"
#include "support/test_support.h"

namespace torlen {
namespace {

struct FolderCase {
  const char* variable;
  std::string (*folder)();
  const char* underHome;
};

const FolderCase kFolders[] = {
    {"XDG_CONFIG_HOME", appDataDir, "/.config/Torlen"},
    {"XDG_CACHE_HOME", appCacheDir, "/.cache/Torlen"},
    {"XDG_STATE_HOME", appStateDir, "/.local/state/Torlen"},
    {"XDG_DATA_HOME", appDataHomeDir, "/.local/share/Torlen"},
};

TEST(AppData, XdgFoldersAndTheirFallbacksUnderHome) {
  test::ScopedEnv home("HOME", "/home/someone");
  for (const FolderCase& c : kFolders) {
    SCOPED_TRACE(c.variable);
    {
      test::ScopedEnv set(c.variable, "/srv/user/base");
      EXPECT_EQ(c.folder(), "/srv/user/base/Torlen");
    }
    {
      test::ScopedEnv unset(c.variable, std::nullopt);
      EXPECT_EQ(c.folder(), std::string("/home/someone") + c.underHome);
    }
    for (const char* ignored : {"", "relative/base", "./base"}) {
      test::ScopedEnv relative(c.variable, ignored);
      EXPECT_EQ(c.folder(), std::string("/home/someone") + c.underHome) << ignored;
    }
  }
}

// Runs every folder function in a child process under an account that has no entry in the
// password database and no HOME; needs root to change the account.
TEST(AppData, NoHomeFolderFailsInsteadOfWritingAtTheRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as an account without a home";
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::unsetenv("HOME");
    for (const FolderCase& c : kFolders) ::unsetenv(c.variable);
    std::string report;
    // The group goes first, because after setuid has given up root setgid would be refused. A
    // failure text stays in the report and makes the comparison fail.
    if (::setgid(64999) != 0 || ::setuid(64999) != 0) report = "setuid failed";
    for (const FolderCase& c : kFolders) {
      try {
        report += c.folder() + ";";
      } catch (const IOError& e) {
        report += std::string(e.what()) + ";";
      }
    }
    // The _exit that follows keeps the child from returning into the test runner and running the
    // remaining tests a second time.
    [[maybe_unused]] ssize_t n = ::write(pipeEnds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[512];
  // Read returns 0 only once no write end is open, so the parent has to close its own first or it
  // would wait forever.
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::string expected;
  // One message for each row of kFolders; a new row needs a higher count.
  for (int i = 0; i < 4; ++i) expected += "no home folder (HOME is not set);";
  EXPECT_EQ(report, expected);
}

TEST(AppData, WithoutHomeTheAccountsHomeFolderServes) {
  test::ScopedEnv home("HOME", std::nullopt);
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const std::string folder = appDataDir();
  EXPECT_TRUE(folder.ends_with("/.config/Torlen")) << folder;
  // An empty home would give exactly this path, and it would pass the ends_with check above.
  EXPECT_NE(folder, "/.config/Torlen");
}

}  // namespace
}  // namespace torlen
