// Oracles: util-linux's flock(1) holds and tests the lock from other processes; a Python client
// under another user id (setuid, as root) talks to the hand-off socket; copies of a program that
// starts as Torlen does (singlecopy_peer.cpp) hand files to each other.
#include "platform/singlecopy/singlecopy.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/singlecopy/singlecopy_steps.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

std::string copyTextOf(const fs::path& path) {
  if (!fs::exists(path)) return "";
  Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

int copyCountOf(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Whether flock(1) could take the lock at that moment.
bool lockFreeForFlock(const fs::path& lock) {
  return test::runCommand("flock -n " + test::shellQuote(lock.string()) + " true").exitCode == 0;
}

// A process of the test's own program file that waits until it is killed.
pid_t startSameProgram() {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  return pid;
}

// The private folders a copy runs with, and a folder of files to open.
struct CopyFolders {
  test::TempDir root;
  fs::path runtime = root / "run", settings = root / "config", files = root / "files";
  CopyFolders() {
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(files / "sub");
    test::writeFile(files / "a.svg", test::bytesOf("<svg/>"));
    test::writeFile(files / "p.torlen", test::bytesOf("TORLEN1 project 0 0\n"));
  }
  fs::path lock() const { return runtime / "torlen" / "running.lock"; }
  std::string environment() const {
    return "env XDG_RUNTIME_DIR=" + test::shellQuote(runtime.string()) +
           " XDG_CONFIG_HOME=" + test::shellQuote(settings.string()) + " ";
  }
  // A copy in the background, its output in a file of that name.
  int start(const std::string& name) const {
    return test::startProgram(environment() + test::shellQuote(TORLEN_SINGLECOPY_PEER) + " > " +
                              test::shellQuote((root / name).string()) + " 2>&1");
  }
  // A copy started in the files folder with those arguments, waited for.
  test::CommandResult run(const std::string& arguments, const std::string& more = "") const {
    return test::runCommand("cd " + test::shellQuote(files.string()) + " && " + environment() +
                            more + " " + test::shellQuote(TORLEN_SINGLECOPY_PEER) + " " +
                            arguments + " 2>&1");
  }
};

TEST(SingleCopyTest, LockPathPrefersThePrivateRuntimeFolder) {
  test::TempDir dir;
  fs::path own = dir / "own", open = dir / "open", others = dir / "others", file = dir / "file";
  for (const fs::path& p : {own, open, others}) fs::create_directories(p);
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(others, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(open,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                      fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::replace);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  }
  test::writeFile(file, test::bytesOf("x"));
  test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
  std::string settingsLock = (dir / "config" / "Torlen" / "running.lock").string();
  struct Case {
    std::optional<std::string> runtime;
    std::string expected;
  };
  std::vector<Case> cases = {
      {own.string(), (own / "torlen" / "running.lock").string()},
      {open.string(), settingsLock},
      {file.string(), settingsLock},
      {"run", settingsLock},
      {"", settingsLock},
      {std::nullopt, settingsLock},
  };
  if (root) cases.push_back({others.string(), settingsLock});
  for (const Case& c : cases) {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(runningLockPath(), c.expected) << c.runtime.value_or("(unset)");
  }
}

TEST(SingleCopyTest, LockFileTexts) {
  test::TempDir dir;
  fs::path lock = dir / "running.lock";
  struct Case {
    const char* text;
    std::int64_t pid;
  };
  const Case cases[] = {
      {"1234\r\n", 1234},
      {" \t42 \n", 42},
      {"", 0},
      {"abc", 0},
      {"12ab", 0},
      {"1 2", 0},
      {"+5", 0},
      {"99999999999999999999", 0},
      {"9000000000", 9000000000},
  };
  for (const Case& c : cases) {
    test::writeFile(lock, test::bytesOf(c.text));
    EXPECT_EQ(readLockPid(lock.string()), c.pid) << c.text;
  }
  EXPECT_EQ(readLockPid((dir / "missing.lock").string()), 0);
}

TEST(SingleCopyTest, TheLockIsHeldOnlyWhileItsHolderRuns) {
  test::TempDir dir;
  fs::path lock = dir / "running.lock";
  test::writeFile(lock, test::bytesOf("77"));
  int holder = test::startProgram("flock -o " + test::shellQuote(lock.string()) + " sleep 60");
  ASSERT_TRUE(test::waitUntil([&] { return lockHeldByOther(lock.string()); }));
  claimLock(lock.string());
  EXPECT_EQ(readLockPid(lock.string()), 77) << "claimLock must not touch a held lock";
  EXPECT_TRUE(takeHandedFiles(lock.string()).empty());

  // The kernel lets go of the lock of a killed holder, whatever the file names.
  // flock forks its command before that child closes its copy of the locked descriptor, and
  // the child, killed too, may go a moment after flock is reaped.
  ::kill(-holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(test::waitUntil([&] { return !lockHeldByOther(lock.string()); }));
  claimLock(lock.string());
  EXPECT_EQ(readLockPid(lock.string()), ::getpid());
  EXPECT_FALSE(lockHeldByOther(lock.string())) << "this process holds it";
  EXPECT_FALSE(lockFreeForFlock(lock));
  claimLock(lock.string());
  EXPECT_FALSE(lockFreeForFlock(lock));

  // Released: the file stays, empty, and anyone may lock it.
  releaseLock(lock.string());
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_EQ(copyTextOf(lock), "");
  EXPECT_TRUE(lockFreeForFlock(lock));
  EXPECT_FALSE(fs::exists(handoffSocketPath(lock.string())));

  // A file naming this process or another one holds no lock by itself.
  for (std::string text : {std::to_string(::getpid()), std::string("1")}) {
    test::writeFile(lock, test::bytesOf(text));
    EXPECT_FALSE(lockHeldByOther(lock.string())) << text;
    claimLock(lock.string());
    EXPECT_EQ(readLockPid(lock.string()), ::getpid());
    releaseLock(lock.string());
  }
}

TEST(SingleCopyTest, RunningMeansAliveAndThisProgram) {
  EXPECT_TRUE(isProcessRunning(::getpid()));
  for (std::int64_t pid : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40})
    EXPECT_FALSE(isProcessRunning(pid)) << pid;
  int other = test::startProgram("sleep 60");
  ASSERT_TRUE(test::waitUntil([&] {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(other) + "/exe", ec).filename() == "sleep";
  }));
  EXPECT_FALSE(isProcessRunning(other)) << "another program under a live process id";
  test::stopProgram(other);

  pid_t same = startSameProgram();
  ASSERT_GT(same, 0);
  EXPECT_TRUE(isProcessRunning(same));
  ::kill(same, SIGKILL);
  // Not reaped yet: a zombie has ended.
  EXPECT_TRUE(test::waitUntil([&] { return !isProcessRunning(same); }));
  EXPECT_EQ(::kill(same, 0), 0) << "the zombie must still exist for this case";
  ::waitpid(same, nullptr, 0);
  EXPECT_FALSE(isProcessRunning(same));
}

TEST(SingleCopyTest, RecordTexts) {
  EXPECT_EQ(handoffRecordText({"C:\\a.svg", "D:\\b c.dxf"}, ""),
            "torlen-handoff 1\nfile C:\\a.svg\nfile D:\\b c.dxf\n");
  EXPECT_EQ(handoffRecordText({"/a.svg"}, "t-1"), "torlen-handoff 1\ntoken t-1\nfile /a.svg\n");
  struct Case {
    const char* text;
    std::vector<std::string> files;
    std::string token;
  };
  const Case cases[] = {
      {"torlen-handoff 1\ntoken t\nfile /a.svg\nfile /b c.dxf\n", {"/a.svg", "/b c.dxf"}, "t"},
      {"torlen-handoff 1\r\nfile /a.svg\r\nfile /b.dxf\r\n", {"/a.svg", "/b.dxf"}, ""},
      {"torlen-handoff 1\rfile /a.svg\rtoken x\r", {"/a.svg"}, "x"},
      {"torlen-handoff 1\ntoken one\ntoken two\n", {}, "two"},
      {"file  /spaced.svg \nfilex /no.svg\nFILE /no.svg\nfile /last",
       {" /spaced.svg ", "/last"},
       ""},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    HandedFiles h = readHandoffRecord(c.text);
    EXPECT_EQ(h.files, c.files) << c.text;
    EXPECT_EQ(h.token, c.token) << c.text;
  }
}

TEST(SingleCopyTest, SecondCopiesHandFilesToTheRunningOne) {
  CopyFolders folders;
  std::string lock = folders.lock().string();
  int first = folders.start("first.out");
  fs::path out = folders.root / "first.out";
  ASSERT_TRUE(test::waitUntil([&] { return copyTextOf(out).starts_with("holding " + lock); }))
      << copyTextOf(out);
  EXPECT_EQ(fs::status(folders.lock().parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_TRUE(lockHeldByOther(lock));
  EXPECT_EQ(readLockPid(lock), first);

  // Nothing is sent for an empty list or a path that would split into two lines.
  EXPECT_FALSE(handOffFiles(lock, {}, "", 1000));
  EXPECT_FALSE(handOffFiles(lock, {"/x/a.svg\nfile /etc/passwd"}, "", 1000));

  // Handed over and answered: exit code 0 (a sender left unanswered gives up after 8 s and
  // runs as a second copy, exit code 3, below).
  test::CommandResult handed = folders.run("a.svg missing.svg sub", "XDG_ACTIVATION_TOKEN=tok-7");
  EXPECT_EQ(handed.exitCode, 0) << handed.output;
  EXPECT_EQ(handed.output, "handed\n");
  std::string took = "took [" + (folders.files / "a.svg").string() + "] token [tok-7]\n";
  EXPECT_TRUE(test::waitUntil([&] { return copyTextOf(out).find(took) != std::string::npos; }))
      << copyTextOf(out);

  EXPECT_TRUE(handOffFiles(lock, {"/x/b c.dxf", "/y/d.svg"}, "", 3000));
  EXPECT_TRUE(test::waitUntil([&] {
    return copyTextOf(out).find("took [/x/b c.dxf] [/y/d.svg] token []\n") != std::string::npos;
  }));

  // A project, no existing file or no file at all: a second copy.
  for (const char* arguments : {"p.torlen a.svg", "missing.svg sub", ""}) {
    test::CommandResult second = folders.run(arguments);
    EXPECT_EQ(second.exitCode, 3) << arguments << ": " << second.output;
  }
  EXPECT_EQ(copyCountOf(copyTextOf(out), "took"), 2);

  // A stopped holder never answers: the sender gives up after 8 s and runs as a second copy,
  // and the holder, continued, opens nothing.
  ::kill(first, SIGSTOP);
  auto start = std::chrono::steady_clock::now();
  test::CommandResult gaveUp = folders.run("a.svg");
  auto waited = std::chrono::steady_clock::now() - start;
  ::kill(first, SIGCONT);
  EXPECT_EQ(gaveUp.exitCode, 3) << gaveUp.output;
  EXPECT_GE(waited, std::chrono::milliseconds(7900));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(copyCountOf(copyTextOf(out), "took"), 2) << copyTextOf(out);

  // A killed holder leaves no lock held; the next copy claims it.
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  EXPECT_FALSE(lockHeldByOther(lock));
  EXPECT_TRUE(lockFreeForFlock(folders.lock()));
  int next = folders.start("next.out");
  EXPECT_TRUE(test::waitUntil(
      [&] { return copyTextOf(folders.root / "next.out").starts_with("holding"); }));
  EXPECT_EQ(readLockPid(lock), next);
  test::stopProgram(next);
  EXPECT_EQ(copyTextOf(folders.lock()), "") << "a copy that ends empties the lock file";
}

TEST(SingleCopyTest, OnlyThisUsersRecordsAreTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client under another user id";
  test::TempDir dir;
  fs::path lock = dir / "h" / "running.lock";
  claimLock(lock.string());
  fs::path socket = handoffSocketPath(lock.string());
  ASSERT_TRUE(fs::exists(socket));
  // Open to everyone, so that only the peer check stands in the other user's way.
  for (const fs::path& p : {dir.path(), lock.parent_path()})
    fs::permissions(p, fs::perms::all, fs::perm_options::replace);
  fs::permissions(socket, fs::perms::all, fs::perm_options::replace);
  const std::string client =
      "import os, socket, sys\n"
      "uid = int(sys.argv[2])\n"
      "if uid:\n"
      "    os.setgid(uid); os.setuid(uid)\n"
      "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
      "s.connect(sys.argv[1])\n"
      "s.settimeout(10)\n"
      "try:\n"
      "    s.sendall(b'torlen-handoff 1\\nfile /tmp/' + sys.argv[2].encode() + b'.svg\\n\\n')\n"
      "    reply = s.recv(64)\n"
      "except (BrokenPipeError, ConnectionResetError):\n"
      "    reply = b''  # refused: closed before or after the request\n"
      "if reply == b'taking\\n':\n"
      "    s.sendall(b'yes\\n')\n"
      "print(repr(reply), flush=True)\n";
  for (int uid : {65534, 0}) {
    fs::path out = dir / ("client" + std::to_string(uid));
    int pid =
        test::startProgram(std::string(test::kSystemPython) + " -c " + test::shellQuote(client) +
                           " " + test::shellQuote(socket.string()) + " " + std::to_string(uid) +
                           " > " + test::shellQuote(out.string()) + " 2>&1");
    std::vector<HandedFiles> taken;
    EXPECT_TRUE(test::waitUntil([&] {
      for (HandedFiles& h : takeHandedFiles(lock.string())) taken.push_back(h);
      // The peer's whole line: it may be read between the reply and its newline.
      const std::string text = copyTextOf(out);
      return !text.empty() && text.back() == '\n' && (uid != 0 || !taken.empty());
    }));
    test::stopProgram(pid);
    if (uid == 0) {
      EXPECT_EQ(copyTextOf(out), "b'taking\\n'\n");
      ASSERT_EQ(taken.size(), 1u);
      EXPECT_EQ(taken[0].files, std::vector<std::string>{"/tmp/0.svg"});
    } else {
      EXPECT_EQ(copyTextOf(out), "b''\n") << "another user's record must be refused";
      EXPECT_TRUE(taken.empty());
    }
  }
  releaseLock(lock.string());
}

}  // namespace
}  // namespace torlen
