// Each fault runs in a child process (GoogleTest death tests); the file it leaves is read back
// with Python's json module.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/crash/crash_steps.h"
#include "support/test_support.h"
#include "ui/widgets/trail.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// These two fix the report's file name, so the parent can find what a child wrote: process 4242
// and the first eight characters of the run id give crash-4242-feedbeef.json.
constexpr const char* kRunId = "feedbeef00112233445566778899aabb";
constexpr std::int64_t kPid = 4242;

// The steps go in before initCrashReports so that the fixed process, run and identity are in place
// when it runs. The trail is emptied first, which lets tests expect exactly three entries, and the
// second holds the made-up home folder to show that paths are scrubbed.
void setUpCapture(const fs::path& settings) {
  CrashSetupSteps steps;
  steps.pid = kPid;
  steps.runId = kRunId;
  steps.identity = ScrubIdentity{"/home/scrubtest-home", "scrubtest-user", "scrubtest-host"};
  setCrashSetupSteps(std::move(steps));
  resetUiTrail();
  initCrashReports(settings.string(), "1.1.2");
  recordTrail("Button: One");
  recordTrail("Menu: Two /home/scrubtest-home/x.svg");
  recordTrail("Tab: Three");
}

fs::path runFile(const fs::path& settings) {
  return settings / "crash-reports" / "crash-4242-feedbeef.json";
}

std::string capturedText(const fs::path& path) {
  const Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

// What Python reads of the file: kind, error_type, message and the trail, one per line.
std::string pythonView(const fs::path& path) {
  // json.loads accepts one whole value, so a cut-off object or stray text after it raises an error
  // instead of printing.
  const std::string script =
      "import json,sys\n"
      "o=json.loads(open(sys.argv[1],encoding='utf-8').read())\n"
      "print(o['kind']);print(o['error_type']);print(o['message'])\n"
      "print('|'.join(o['trail']))\n";
  return test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(script) +
                         " " + test::shellQuote(path.string()));
}

// Builds a regular expression, not plain text. The closing "\n$" demands that the line be the last
// thing on stderr, and "$" stays unescaped for that reason.
std::string stderrLine(const char* name, const char* message) {
  std::string pattern = std::string("Torlen: ") + name + ": " + message + "\n$";
  std::string escaped;
  for (char c : pattern) {
    // Only the special characters that the messages use are escaped: "nil?)" becomes "nil\?\)".
    // Without this the question mark would make the "l" optional.
    if (c == '(' || c == ')' || c == '?') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Deeper without end: the stop is a limit no stack reaches.
int recurse(long depth, long limit) {
  // Being volatile, the padding can't be dropped, so every call uses at least 512 bytes of stack.
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (depth >= limit) return pad[0];
  // The addition after the call keeps it from being a tail call, which could reuse one frame and
  // loop without ever filling the stack.
  return recurse(depth + 1, limit) + pad[0];
}

void nullWrite() {
  // The pointer itself is volatile too, so the compiler can't assume it is null and put a trap in
  // place of the write, which might raise a different signal.
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

// Touching a mapped page that lies wholly past the end of its file raises SIGBUS, not SIGSEGV. A
// failed setup step aborts, and the resulting SIGABRT doesn't match the signal the test waits for.
void shrunkMapping(const fs::path& folder) {
  const std::string path = (folder / "mapped").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, 4096) != 0) std::abort();
  auto* page =
      static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  // Cutting the file after the mapping is made leaves the address valid but with nothing behind
  // it.
  if (::ftruncate(fd, 0) != 0) std::abort();
  page[0] = 1;
}

// The children are forked ("fast" death tests), so they write into the parent's folder.
class CrashCapture : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  test::TempDir dir;
};

TEST_F(CrashCapture, EachFatalSignalLeavesOneParsableLine) {
  struct Case {
    // Also names the case's settings folder, so it must differ between cases; otherwise one case
    // could read the file left by another.
    const char* what;
    int signal;
    std::function<void()> fault;
  };
  const fs::path folder = dir.path();
  const Case cases[] = {
      {"raise SIGSEGV", SIGSEGV, [] { ::raise(SIGSEGV); }},
      {"null write", SIGSEGV, [] { nullWrite(); }},
      {"recursion", SIGSEGV, [] { recurse(0, std::numeric_limits<long>::max()); }},
      {"shrunk mapping", SIGBUS, [folder] { shrunkMapping(folder); }},
      {"raise SIGFPE", SIGFPE, [] { ::raise(SIGFPE); }},
      {"raise SIGILL", SIGILL, [] { ::raise(SIGILL); }},
      {"abort", SIGABRT, [] { std::abort(); }},
  };
  for (const Case& c : cases) {
    const fs::path settings = dir / c.what;
    // The block runs in the child, so the trail and handlers it sets up don't touch the parent.
    // The child has to die by the original signal: a handler that wrote its report and then exited
    // normally would fail here.
    EXPECT_EXIT(
        {
          setUpCapture(settings);
          c.fault();
        },
        testing::KilledBySignal(c.signal),
        stderrLine(signalName(c.signal).c_str(), signalMessage(c.signal).c_str()))
        << c.what;
    const std::string text = capturedText(runFile(settings));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what;
    EXPECT_EQ(pythonView(runFile(settings)),
              "signal\n" + signalName(c.signal) + "\n" + signalMessage(c.signal) +
                  "\nButton: One|Menu: Two ~/<path>.svg|Tab: Three\n")
        << c.what;
    // The home, user and host names all contain this word, so one search covers the three.
    EXPECT_EQ(text.find("scrubtest"), std::string::npos) << c.what;
  }
}

void throwFromWork() { throw std::runtime_error("the work broke"); }
// An exception can't leave a noexcept function, so std::terminate runs here. Without this wall the
// throw would travel up into GoogleTest's own code around the statement.
void callWithoutExceptions(void (*work)()) noexcept { work(); }

TEST_F(CrashCapture, AnUncaughtExceptionLeavesThePrettyReport) {
  const fs::path settings = dir / "settings";
  // Terminating ends in SIGABRT, so the signal line is printed as well, after the exception's
  // text.
  EXPECT_EXIT(
      {
        setUpCapture(settings);
        callWithoutExceptions(&throwFromWork);
      },
      testing::KilledBySignal(SIGABRT),
      "the work broke(.|\n)*" + stderrLine("SIGABRT", "Abnormal termination"));
  CrashReport report;
  ASSERT_TRUE(parseCrashReport(capturedText(runFile(settings)), report));
  // The kind shows that the abort which follows did not replace the exception's report with a
  // signal one.
  EXPECT_EQ(report.kind, "exception");
  EXPECT_EQ(report.error_type, "std::runtime_error");
  EXPECT_EQ(report.message, "the work broke");
  EXPECT_EQ(report.id, kRunId);
  EXPECT_FALSE(report.time.empty());
  EXPECT_GE(std::count(report.stack.begin(), report.stack.end(), '\n'), 2) << report.stack;
  // Parsing and writing again must give the same bytes, which ties the file to the form
  // crashReportText produces.
  EXPECT_EQ(crashReportText(report), capturedText(runFile(settings)));
}

TEST_F(CrashCapture, AFolderThatCannotBeMadeLeavesOnlyTheLine) {
  // A plain file stands where the settings folder should be, so no folder can be created below it,
  // whatever the user's rights.
  const fs::path blocked = dir / "blocked";
  test::writeFile(blocked, Bytes{'x'});
  EXPECT_EXIT(
      {
        setUpCapture(blocked);
        ::raise(SIGSEGV);
      },
      testing::KilledBySignal(SIGSEGV),
      stderrLine("SIGSEGV", "Illegal storage access (attempt to read from nil?)"));
  EXPECT_FALSE(fs::exists(blocked / "crash-reports"));
}

// A fault on a second thread while the UI thread rebuilds the head: the file still parses.
TEST_F(CrashCapture, AFaultDuringRebuildsLeavesAWholeFile) {
  const fs::path settings = dir / "settings";
  // The endless loop is ended only by the signal. The thread sends it to itself, so the handler
  // runs there while this thread goes on rebuilding.
  EXPECT_EXIT(
      {
        setUpCapture(settings);
        std::atomic<bool> started{false};
        std::thread faulting([&] {
          while (!started.load()) std::this_thread::yield();
          ::pthread_kill(::pthread_self(), SIGSEGV);
        });
        for (int i = 0;; ++i) {
          recordTrail("Button: " + std::to_string(i) + std::string(100, 'x'));
          // Set after an entry has been recorded, so the fault can't come before the first rebuild
          // and the trail is not empty.
          started.store(true);
        }
      },
      testing::KilledBySignal(SIGSEGV), "Torlen: SIGSEGV");
  CrashReport report;
  ASSERT_TRUE(parseCrashReport(capturedText(runFile(settings)), report));
  EXPECT_EQ(report.kind, "signal");
  EXPECT_FALSE(report.trail.empty());
}

// The head the handler would write is always a whole compact report but its closing brace.
TEST(CrashHead, ReadersNeverMeetAHalfBuiltHead) {
  test::TempDir dir;
  setUpCapture(dir.path());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, read{0};
  std::thread reader([&] {
    while (!done.load()) {
      // The reader takes the head at arbitrary moments and adds the missing brace; a mix of two
      // builds would be likely to fail parsing and be counted.
      const std::string head = publishedSignalHead();
      CrashReport report;
      if (!parseCrashReport(head + "}", report)) bad.fetch_add(1);
      read.fetch_add(1);
    }
  });
  // Runs on past 400 rounds until the reader has managed 50 reads, since a thread that is
  // scheduled late might otherwise overlap with no rebuild at all.
  for (int i = 0; i < 400 || read.load() < 50; ++i) {
    recordTrail("Button: " + std::to_string(i));
    setCrashContext({{"Uptime", std::to_string(i) + " s"}});
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  // The trail belongs to the whole process, so it is cleared for the tests that follow.
  resetUiTrail();
}

TEST(CrashCaptureSteps, ReportsOfTheRun) {
  test::TempDir dir;
  setUpCapture(dir.path());
  // A caught error gets a fresh id each time, as a run may have several, while an uncaught
  // exception takes the run's id. A stack of one line or only blanks is stored as empty; one with
  // two real lines is kept whole, including its blank first line.
  const CrashReport a = buildCrashReport("caught", "T", "m", "one line\n");
  const CrashReport b = buildCrashReport("caught", "T", "m", "  \nfirst\nsecond\n");
  const CrashReport c = buildCrashReport("exception", "T", "m", " \t ");
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(c.id, kRunId);
  EXPECT_EQ(a.stack, "");
  EXPECT_EQ(b.stack, "  \nfirst\nsecond\n");
  EXPECT_EQ(c.stack, "");
  EXPECT_EQ(a.os, "linux");
  EXPECT_EQ(a.trail.size(), 3u);
  // The same pairs twice rebuild the head once.
  setCrashContext({{"View", "2D"}});
  const std::string head = publishedSignalHead();
  EXPECT_NE(head.find(R"("context":{"View":"2D"})"), std::string::npos) << head;
  setCrashContext({{"View", "2D"}});
  EXPECT_EQ(publishedSignalHead(), head);
  // Both versions begin with 10.0, so the build number decides: 22000 is the first that reads as
  // Windows 11.
  EXPECT_EQ(windowsVersionText(10, 0, 22000), "Windows 11 (10.0.22000)");
  EXPECT_EQ(windowsVersionText(10, 0, 21999), "Windows 10.0.21999");
  EXPECT_TRUE(osVersionText().find("Linux ") != std::string::npos) << osVersionText();
  EXPECT_EQ(signalName(SIGBUS), "SIGBUS");
  // A signal outside the known set gets a general name and message, not an empty string.
  EXPECT_EQ(signalName(SIGTERM), "SIGNAL");
  EXPECT_EQ(signalMessage(SIGTERM), "Unknown signal");
  resetUiTrail();
}

}  // namespace
}  // namespace torlen
