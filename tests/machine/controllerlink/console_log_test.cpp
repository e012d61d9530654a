// Oracles: the files as the system reads them back, Python's re module for
// the line format, and a FIFO that nobody reads for a disk that never takes
// the lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The bytes come back unchanged, so a caller can look for newlines. A file that cannot be opened
// gives an empty string, not an error.
std::string textOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// getline takes the newline off, so this cannot show whether the last line was ended. A missing
// file gives no lines.
std::vector<std::string> linesOf(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text after a line's time stamp and its letter.
std::string afterStamp(const std::string& line) { return line.size() > 26 ? line.substr(26) : ""; }

TEST(ConsoleLog, OffMeansNoFileAndNoWriter) {
  // NaN is tried beside zero and a negative size because ordered comparisons with it are false: a
  // check written as mb <= 0 would let it through.
  for (double mb : {0.0, -1.0, std::nan("")}) {
    test::TempDir dir;
    ConsoleLog log;
    setConsoleLog(dir.path().string(), mb, log);
    logMarker("Connecting to the demo controller", log);
    logLine(log, '>', "G0 X1");
    EXPECT_FALSE(log.running) << mb;
    EXPECT_TRUE(log.queue.empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// The batches are written by hand with writeLogBatch, so the file is looked at after known steps,
// with no waiting.
TEST(ConsoleLog, LinesHaveTheirTimeAndLetterAndAMarkerKeepsTheEarlierConnections) {
  test::TempDir dir;
  ConsoleLog log{true};
  const std::string folder = (dir / "logs").string();
  setConsoleLog(folder, 20, log);
  logLine(log, '>', "old line");
  writeLogBatch(log);
  // An ofstream makes no folders, so this works only because the batch before it has made logs.
  // The planted text would be overwritten if a marker moved console.log to console.1.log.
  std::ofstream(dir / "logs" / "console.1.log") << "older\n";
  logMarker("Connecting to the demo controller", log);
  logLine(log, '>', "G0 X1");
  logLine(log, '<', "ok");
  logLine(log, ' ', "Opened Demo CNC");
  logLine(log, '!', "error:20");
  writeLogBatch(log);
  // A second connection, its marker in a batch of its own, is appended as well.
  logMarker("Connecting to 127.0.0.1:23", log);
  logLine(log, '<', "Grbl 1.1h");
  writeLogBatch(log);
  EXPECT_EQ(linesOf(dir / "logs" / "console.1.log"), std::vector<std::string>{"older"});
  const std::vector<std::string> lines = linesOf(consoleLogPath(folder));
  // One line from before, a marker with four lines, then a marker with one: 1 + 5 + 2.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].substr(23), " > old line");
  EXPECT_EQ(afterStamp(lines[1]), "Connecting to the demo controller");
  // A marker has a space where other lines have their letter. The 23 characters of the stamp and
  // these three make the 26 that afterStamp cuts off.
  EXPECT_EQ(lines[1].substr(23, 3), "   ");
  EXPECT_EQ(lines[2].substr(23), " > G0 X1");
  EXPECT_EQ(lines[5].substr(23), " ! error:20");
  EXPECT_EQ(afterStamp(lines[6]), "Connecting to 127.0.0.1:23");
  EXPECT_EQ(lines[7].substr(23), " < Grbl 1.1h");
  // Split at newlines, a text that ends in one has an empty last piece; the script asserts that
  // piece and leaves it out of its count.
  const test::CommandResult checked = test::runCommand(
      std::string(test::kSystemPython) + " -c " +
      test::shellQuote("import re,sys\n"
                       "ok = re.compile(r'^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"
                       "( [<> !] |   )\\S')\n"
                       "lines = open(sys.argv[1]).read().split('\\n')\n"
                       "assert lines[-1] == ''\n"
                       "bad = [l for l in lines[:-1] if not ok.match(l)]\n"
                       "print(len(lines) - 1, len(bad))\n") +
      " " + test::shellQuote(consoleLogPath(folder)));
  EXPECT_EQ(checked.output, "8 0\n");
}

TEST(ConsoleLog, TheTimeStampIsLocalWithMilliseconds) {
  const std::string stamp = consoleLogStamp(1700000000.042);
  // Date 10, space 1, time 8, dot and milliseconds 4.
  ASSERT_EQ(stamp.size(), 23u);
  EXPECT_EQ(stamp.substr(19), ".042");
  // Python formats the same second in the machine's own time zone, so the test does not depend on
  // where it runs.
  const test::CommandResult local = test::runCommand(
      std::string(test::kSystemPython) +
      " -c 'import time; print(time.strftime(\"%Y-%m-%d %H:%M:%S\", time.localtime(1700000000)))'");
  EXPECT_EQ(local.output, stamp.substr(0, 19) + "\n");
  // Milliseconds are cut, not rounded: .9999 rounded would be 1000, which needs a carry into the
  // seconds.
  EXPECT_EQ(consoleLogStamp(1700000000.9999).substr(19), ".999");
}

// A line takes 23 + 3 + 106 + 1 = 133 bytes. The 3,943rd brings the file from 524,286 to 524,419
// bytes, past half of 1 MB; the 2,057 lines left make 273,581 bytes, too few for a second
// rotation.
TEST(ConsoleLog, RotatesAtHalfTheLimit) {
  test::TempDir dir;
  ConsoleLog log{true};
  const std::string folder = dir.path().string();
  setConsoleLog(folder, 1, log);
  const std::string text(100, 'x');
  // Counting from 100000 keeps the number at six digits, so the lines are equally long.
  for (int i = 0; i < 6000; ++i) logLine(log, '>', text + std::to_string(100000 + i));
  writeLogBatch(log);
  const auto older = fs::file_size(dir / "console.1.log");
  EXPECT_GE(older, 524288u);
  // The file may pass the half by less than one line of 133 bytes.
  EXPECT_LT(older, 524288u + 140);
  const std::vector<std::string> oldLines = linesOf(dir / "console.1.log");
  const std::vector<std::string> newLines = linesOf(dir / "console.log");
  EXPECT_EQ(oldLines.size() + newLines.size(), 6000u);
  EXPECT_TRUE(oldLines.front().ends_with("100000"));
  // No line is lost or doubled at the split: after 3,943 old lines the new file starts with number
  // 103943.
  EXPECT_TRUE(newLines.front().ends_with(std::to_string(100000 + oldLines.size())));
  EXPECT_LT(fs::file_size(dir / "console.log"), 524288u);
}

TEST(ConsoleLog, AQueueTheDiskCannotTakeIsCutAndTheGapShown) {
  test::TempDir dir;
  ConsoleLog log{true};
  setConsoleLog(dir.path().string(), 20, log);
  // No batch is written during the loop, so only the cut in logLine can keep the queue short.
  for (int i = 0; i < 60000; ++i) logLine(log, '>', "line " + std::to_string(i));
  EXPECT_LE(log.queue.size(), kLogQueueLimit);
  EXPECT_EQ(log.dropped % 1000, 0);
  EXPECT_EQ(log.dropped, 60000 - static_cast<std::int64_t>(log.queue.size()));
  // Kept aside because writeLogBatch sets the counter back to 0 once it has noted the gap.
  const std::int64_t dropped = log.dropped;
  writeLogBatch(log);
  const std::vector<std::string> lines = linesOf(dir / "console.log");
  ASSERT_FALSE(lines.empty());
  // The note stands first and without a time stamp, since the oldest lines are the ones cut.
  EXPECT_EQ(lines[0], "(" + std::to_string(dropped) + " lines not written: the disk was too slow)");
  EXPECT_TRUE(lines.back().ends_with("line 59999"));
  EXPECT_EQ(log.dropped, 0);
}

TEST(ConsoleLog, TheUiListKeepsTheNewestTwentyThousand) {
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  for (int i = 0; i < 25000; ++i) addConsoleLine(link, clInfo, std::to_string(i));
  const std::vector<ConsoleLine> lines = takeConsoleLines(link);
  ASSERT_LE(lines.size(), 20000u);
  EXPECT_EQ(lines.back().text, "24999");
  // The kept lines are an unbroken run up to the newest: if 20,000 are kept, the first is "5000".
  EXPECT_EQ(lines.front().text, std::to_string(25000 - lines.size()));
  EXPECT_FALSE(hasConsoleLines(link));
}

// Waits until the file holds a line for which `done` holds.
template <typename Done>
bool waitForFile(const fs::path& path, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    // `done` gets the whole text so far, which may end in the middle of a line being written.
    if (fs::exists(path) && done(textOf(path))) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(ConsoleLog, AReconnectionIsAppendedAfterTheEarlierConnection) {
  test::TempDir dir;
  ConsoleLog log;
  const fs::path logs = dir / "logs";
  setConsoleLog(logs.string(), 20, log);
  const auto has = [](std::string_view line) {
    // Only the view is captured, not its text, so the caller's string must outlive the lambda; the
    // literals passed here do. Their closing newline keeps a half-written line from matching.
    return [line](const std::string& t) { return t.find(line) != std::string::npos; };
  };
  {
    ControllerLink link{LinkOptions{{}, {}, &log}};
    ConnectionParams demo;
    demo.demo = true;
    // postConnect only hands over the request, so the state is polled until the connection stands.
    const auto connect = [&] {
      postConnect(demo, link);
      while (controllerSnapshot(link).conn != csConnected) std::this_thread::sleep_for(1ms);
    };
    connect();
    postGcode("G0 X1", link);
    // The first connection's line must be in the file before the link disconnects, so that the
    // file already has content when the second marker comes.
    ASSERT_TRUE(waitForFile(logs / "console.log", has(" > G0 X1\n")));
    postDisconnect(link);
    while (controllerSnapshot(link).conn != csDisconnected) std::this_thread::sleep_for(1ms);
    connect();
    postGcode("G0 X2", link);
    ASSERT_TRUE(waitForFile(logs / "console.log", has(" > G0 X2\n")));
    stopLink(link);
  }
  // The link holds a pointer to log and has ended with its block, so it adds no more lines while
  // the writer stops.
  stopConsoleLog(log);
  EXPECT_FALSE(fs::exists(logs / "console.1.log"));
  const std::vector<std::string> lines = linesOf(logs / "console.log");
  std::vector<std::size_t> markers;
  std::size_t first = 0, second = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (afterStamp(lines[i]) == "Connecting to the demo controller") markers.push_back(i);
    if (lines[i].ends_with(" > G0 X1")) first = i;
    if (lines[i].ends_with(" > G0 X2")) second = i;
  }
  // Both connections, in order, each from its own first line.
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0], 0u);
  EXPECT_LT(markers[0], first);
  EXPECT_LT(first, markers[1]);
  EXPECT_LT(markers[1], second);
  // Status polls and reports are logged like every line.
  EXPECT_NE(textOf(logs / "console.log").find(" > ?\n"), std::string::npos);
}

TEST(ConsoleLog, AWriterStuckOnTheDiskNeverHoldsUpTheStream) {
  test::TempDir dir;
  ConsoleLog log;
  const std::string folder = dir.path().string();
  // The FIFO must have the log's path before setConsoleLog is called, so that the writer meets it
  // in place of a plain file.
  ASSERT_EQ(::mkfifo(consoleLogPath(folder).c_str(), 0600), 0);
  setConsoleLog(folder, 20, log);
  {
    // A controller clock that leaps a second at every reading ends every
    // dwell and greeting at once.
    ControllerLink link{LinkOptions{{}, [t = SimTime(0)]() mutable { return t += 1000000; }, &log}};
    ConnectionParams demo;
    demo.demo = true;
    postConnect(demo, link);
    while (controllerSnapshot(link).conn != csConnected) std::this_thread::sleep_for(1ms);
    std::vector<std::string> program;
    for (int i = 0; i < 60000; ++i) program.push_back("G4 P0");
    postStartJob(program, 1, link);
    // Only a stream held up by the writer never ends; beside a loaded parallel run under the
    // thread sanitizer the 60,000 lines alone can take a minute.
    const auto deadline = std::chrono::steady_clock::now() + 240s;
    std::size_t most = 0;
    for (;;) {
      {
        // Other threads use the queue too, so its size is read under the lock, which is let go
        // before the sleep to leave them free to run.
        std::lock_guard held(log.lock);
        most = std::max(most, log.queue.size());
      }
      const ControllerState s = controllerSnapshot(link);
      // A failed job and the deadline end the loop as well; the check for jsDone then reports
      // them.
      if (s.job == jsDone || s.job == jsFailed || std::chrono::steady_clock::now() > deadline) {
        EXPECT_EQ(s.job, jsDone);
        EXPECT_EQ(s.jobAcked, 60000);
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_LE(most, kLogQueueLimit);
    EXPECT_GT(most, 45000u);  // the writer took nothing more
    stopLink(link);
  }
  // Reading the FIFO releases the writer, which then drains it.
  std::thread reader([&] {
    const int fd = ::open(consoleLogPath(folder).c_str(), O_RDONLY);
    char buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {}
    ::close(fd);
  });
  // The reader must already be running here, or a writer stuck on the FIFO could not finish.
  stopConsoleLog(log);
  ::close(log.writer.fd);
  log.writer.fd = -1;
  // read returns 0 only when nobody has the FIFO open for writing, so the descriptor is closed
  // before this join; the other way round the reader could wait forever.
  reader.join();
}

}  // namespace
}  // namespace torlen
