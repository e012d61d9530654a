/*
 * Writes console lines to console.log on a background thread, so that callers wait for a queue
 * lock and not for the disk. addLogRecord queues a record and starts the thread when none runs;
 * the thread calls writeLogBatch, which swaps the queue out under the lock, then formats and
 * writes it without the lock. log.lock guards the queue, folder and limit, but not the LogWriter,
 * so two batches must not run at the same time. Stopping writes one last batch before the thread
 * is joined.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/date_text.h"
#include "base/utf8.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"

namespace torlen {
namespace {

constexpr auto kWriterSleep = std::chrono::milliseconds(150);

double wallClock() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string pathIn(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}

void closeLogFile(LogWriter& w) {
  if (w.fd >= 0) ::close(w.fd);
  w.fd = -1;
}

// Writes out the buffer; lines are lost when no file is open or the write
// fails, and a failed file counts as closed.
void writeOutBuffer(LogWriter& w) {
  if (w.fd >= 0 && !w.buffer.empty()) {
    std::string_view rest = w.buffer;
    while (!rest.empty()) {
      const ssize_t n = ::write(w.fd, rest.data(), rest.size());
      // A signal interrupted the call before anything was written; the same bytes are tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closeLogFile(w);
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Counts what reached the file, also when a failure left a rest unwritten.
    w.bytes += static_cast<std::int64_t>(w.buffer.size() - rest.size());
  }
  w.buffer.clear();
}

bool makeFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return !error;
}

// Opens console.log in the writer's folder, emptied or for appending.
void openLogFile(LogWriter& w, bool empty) {
  closeLogFile(w);
  if (!makeFolder(w.folder)) return;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (empty ? O_TRUNC : O_APPEND);
  w.fd = ::open(consoleLogPath(w.folder).c_str(), flags, 0644);
  w.bytes = 0;
  if (w.fd < 0 || empty) return;
  struct stat info {};
  // Appending continues an existing file, so its present size counts towards the rotation.
  if (::fstat(w.fd, &info) == 0) w.bytes = info.st_size;
}

// Starts a new file: the full console.log becomes console.1.log.
void rotateConsoleLog(LogWriter& w) {
  // The buffered lines belong to the old file and must reach it before the rename.
  writeOutBuffer(w);
  closeLogFile(w);
  if (!makeFolder(w.folder)) return;
  const std::string older = pathIn(w.folder, "console.1.log");
  // The rename replaces an earlier console.1.log, so at most two files remain. If it fails, no
  // file is open, and the next record opens console.log for appending.
  if (::rename(consoleLogPath(w.folder).c_str(), older.c_str()) != 0) return;
  openLogFile(w, true);
}

// The time stamps of one batch: the local date and time is worked out once
// per second, the milliseconds for every line.
class StampCache {
 public:
  void append(std::string& out, double time) {
    const double ms = std::floor(time * 1000.0);
    const double second = std::floor(ms / 1000.0);
    // The empty prefix marks the first call, when second_ is 0 without a text having been made for
    // it.
    if (second != second_ || prefix_.empty()) {
      second_ = second;
      prefix_ = formatLogTime(dateTimeAt(static_cast<std::int64_t>(second), dzLocal)) + ".";
    }
    // A time of 12.3456 gives ms 12345 and second 12, which leaves 345.
    const auto millis = static_cast<int>(ms - second * 1000.0);
    out += prefix_;
    out += static_cast<char>('0' + millis / 100);
    out += static_cast<char>('0' + millis / 10 % 10);
    out += static_cast<char>('0' + millis % 10);
  }

 private:
  double second_ = 0;
  std::string prefix_;
};

void consoleLogWriter(ConsoleLog& log) {
  std::unique_lock held(log.lock);
  while (!log.stopping) {
    // Queuing a record does not notify, so lines gather for up to 150 ms and go out as one batch;
    // only stopping ends the wait early.
    log.wake.wait_for(held, kWriterSleep, [&] { return log.stopping; });
    held.unlock();
    writeLogBatch(log);
    held.lock();
  }
  held.unlock();
  // Picks up what was queued since the last batch, so that stopping loses no lines.
  writeLogBatch(log);
}

}  // namespace

ConsoleLog::~ConsoleLog() {
  // The thread uses the writer, so it must have ended before the file is closed.
  stopConsoleLog(*this);
  closeLogFile(writer);
}

ConsoleLog& programConsoleLog() {
  // Never destroyed: the writer may run until the process ends.
  static ConsoleLog* log = new ConsoleLog();
  return *log;
}

std::string consoleLogPath(const std::string& folder) { return pathIn(folder, "console.log"); }

char consoleLetter(ConsoleKind kind) {
  switch (kind) {
    case clReceived:
      return '<';
    case clSent:
      return '>';
    case clError:
      return '!';
    case clInfo:
      break;
  }
  return ' ';
}

// The limit counts raw bytes, and the note about the cut comes on top of it. Invalid UTF-8 is
// decoded and encoded again, so the result is valid text.
std::string consoleText(std::string_view raw) {
  const bool cut = raw.size() > kConsoleTextLimit;
  std::string_view kept = cut ? raw.substr(0, kConsoleTextLimit) : raw;
  std::string text;
  if (isValidUtf8(kept)) {
    text = kept;
  } else {
    text.reserve(kept.size() + 8);
    for (std::size_t pos = 0; pos < kept.size();) appendUtf8(text, nextCodePoint(kept, pos));
  }
  if (cut) {
    // A code point split by the cut decodes as U+FFFD above.
    text += " ... (" + std::to_string(raw.size()) + " bytes, cut)";
  }
  return text;
}

// A size of 0 or less sets the limit to 0, which turns the log off: addLogRecord then drops
// records, and a batch already queued is discarded.
void setConsoleLog(const std::string& folder, double sizeMB, ConsoleLog& log) {
  std::lock_guard held(log.lock);
  log.folder = folder;
  const double bytes = sizeMB * 1048576.0;
  // Beyond int64 the limit is as good as none.
  log.limit = sizeMB > 0 ? (bytes < 9.2e18 ? static_cast<std::int64_t>(bytes) : INT64_MAX) : 0;
}

void addLogRecord(ConsoleLog& log, LogRecord record) {
  std::lock_guard held(log.lock);
  if (log.limit <= 0) return;
  if (log.queue.size() >= kLogQueueLimit) {
    // Drops the oldest records in one block, so that a full queue is not shifted for every new
    // line. The count is reported in the next batch written.
    log.queue.erase(log.queue.begin(), log.queue.begin() + kLogQueueCut);
    log.dropped += kLogQueueCut;
  }
  log.queue.push_back(std::move(record));
  // With manual set no thread is started, and writeLogBatch has to be called directly.
  if (!log.running && !log.manual) {
    log.stopping = false;
    log.thread = std::thread(consoleLogWriter, std::ref(log));
    log.running = true;
  }
}

void logLine(ConsoleLog& log, char letter, std::string_view text) {
  addLogRecord(log, LogRecord{false, wallClock(), letter, std::string(text)});
}

void logMarker(const std::string& text, ConsoleLog& log) {
  addLogRecord(log, LogRecord{true, wallClock(), ' ', text});
}

void stopConsoleLog(ConsoleLog& log) {
  std::thread thread;
  {
    std::lock_guard held(log.lock);
    if (!log.running) return;
    log.stopping = true;
    // Moved out so that the join happens without the lock, which the writer needs to finish.
    thread = std::move(log.thread);
  }
  log.wake.notify_all();
  thread.join();
  std::lock_guard held(log.lock);
  log.running = false;
  log.stopping = false;
}

void writeLogBatch(ConsoleLog& log) {
  std::deque<LogRecord> records;
  std::string folder;
  std::int64_t limit = 0;
  std::int64_t dropped = 0;
  {
    std::lock_guard held(log.lock);
    records.swap(log.queue);
    folder = log.folder;
    limit = log.limit;
    dropped = std::exchange(log.dropped, 0);
  }
  LogWriter& w = log.writer;
  if (records.empty()) return;
  if (limit <= 0 || folder.empty()) {
    closeLogFile(w);
    return;
  }
  w.buffer.clear();
  if (dropped > 0) {
    w.buffer += "(" + std::to_string(dropped) + " lines not written: the disk was too slow)\n";
  }
  // The limit covers both files, so each gets half: a limit of 2000000 rotates at 1000000 bytes.
  const std::int64_t threshold = limit / 2;
  StampCache stamps;
  for (const LogRecord& r : records) {
    if (w.fd >= 0 && w.folder != folder) closeLogFile(w);
    // Also true after a failed write or rotation, so each further record tries to open the file
    // again.
    if (w.fd < 0) {
      w.folder = folder;
      openLogFile(w, false);
    }
    stamps.append(w.buffer, r.time);
    if (r.marker) {
      // A new connection's first line is appended: the record of an earlier connection (a
      // failed job looked at after reconnecting) stays until the size rotation takes it.
      w.buffer += "   ";
    } else {
      w.buffer += ' ';
      w.buffer += r.letter;
      w.buffer += ' ';
    }
    w.buffer += r.text;
    w.buffer += '\n';
    // Bytes in the file and in the buffer count together; the line that reaches the threshold
    // still goes to the old file.
    if (w.fd >= 0 && static_cast<std::int64_t>(w.buffer.size()) + w.bytes >= threshold) {
      rotateConsoleLog(w);
    }
  }
  writeOutBuffer(w);
  if (w.fd >= 0) ::fdatasync(w.fd);
}

// Must give the same text as StampCache, which does this arithmetic for whole batches.
std::string consoleLogStamp(double time) {
  const double ms = std::floor(time * 1000.0);
  const double whole = std::floor(ms / 1000.0);
  const auto millis = static_cast<int>(ms - whole * 1000.0);
  char digits[8];
  std::snprintf(digits, sizeof digits, ".%03d", millis);
  return formatLogTime(dateTimeAt(static_cast<std::int64_t>(whole), dzLocal)) + digits;
}

}  // namespace torlen
