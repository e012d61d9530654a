/*
 * Gives a run that ends badly its one report, by either of two routes. initCrashReports fixes the
 * run's path, id and base report and installs the hooks. While the program runs,
 * refreshSignalReport serializes base, context and trail ahead of time and publishes the text
 * through an atomic pointer, so crashSignalHandler only copies it out and appends the signal's own
 * fields. An uncaught or start-up exception builds its report on the spot instead. Both routes
 * write to the same path, and gCrashWritten keeps the later one from overwriting the earlier.
 */
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "base/signal_stack.h"
#include "service/crash/crash_steps.h"
#include "ui/widgets/trail.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

// A prepared head for the signal handler. The UI thread fills a buffer only while it is
// neither published nor held by a reader; a reader marks it held, then checks that it is still
// the published one before reading (and backs off otherwise), so no reader ever meets a buffer
// being rewritten. The buffers live as long as the program.
struct HeadBuffer {
  // The report's JSON object without its closing brace; the handler adds the last fields and the
  // brace.
  std::string text;
  std::atomic<int> readers{0};
};
constexpr int kHeadBuffers = 3;

struct CaptureState {
  // Empty until initCrashReports runs; refreshing and exception reporting do nothing while it is
  // empty.
  std::string folder;
  std::string runPath;
  double startTime = 0;
  CrashReport base;
  std::vector<std::pair<std::string, std::string>> context;
  std::int64_t headTrailCount = -1;
  CrashSetupSteps steps;
  std::array<HeadBuffer, kHeadBuffers> heads;
  // A deque leaves its elements in place on push_back, so a c_str() handed out earlier stays
  // valid, even for a short string stored inside the object.
  std::deque<std::string> runPaths;  // every path handed to the handler, kept for its reads
};

CaptureState& capture() {
  static CaptureState* state = new CaptureState;  // never destroyed: a handler may run at exit
  return *state;
}

// Set by whichever route reports first. The abort that follows an uncaught exception raises
// SIGABRT, and this flag stops the signal handler from truncating the exception's report.
std::atomic<bool> gCrashWritten{false};
std::atomic<HeadBuffer*> gPublishedHead{nullptr};
// Points into the last element of runPaths; null until the set-up, which the handler takes as no
// file to write.
std::atomic<const char*> gRunPathText{nullptr};
std::terminate_handler gPreviousTerminate = nullptr;
bool gTerminateHooked = false;

constexpr int kHandledSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};

// Async-signal-safe: raw writes only, going on after a partial write or an interruption.
void writeAllRaw(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    // An interrupted write is tried again; any other failure gives up, as the handler has no way
    // to report it. After a partial write of 4096 out of 10000 bytes, the loop goes on with the
    // remaining 5904.
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::size_t rawLength(const char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

void writeRaw(int fd, const char* text) { writeAllRaw(fd, text, rawLength(text)); }

// Returns literals, so the handler can use the names without allocating; signalName wraps the same
// table for ordinary code.
const char* signalNameRaw(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGBUS:
      return "SIGBUS";
    default:
      return "SIGNAL";
  }
}

// These texts go into the JSON unescaped, so they must stay free of quotes, backslashes and
// control characters.
const char* signalMessageRaw(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "Illegal storage access (attempt to read from nil?)";
    case SIGABRT:
      return "Abnormal termination";
    case SIGFPE:
      return "Arithmetic error";
    case SIGILL:
      return "Illegal operation";
    case SIGBUS:
      return "Bus error (bad memory access)";
    default:
      return "Unknown signal";
  }
}

// The published head, held for reading; null when there is none.
HeadBuffer* holdPublishedHead() {
  while (true) {
    HeadBuffer* head = gPublishedHead.load();
    if (!head) return nullptr;
    head->readers.fetch_add(1);
    // The second load catches a swap made between the first load and the increment. If the pointer
    // has moved on, the UI thread may already have judged this buffer free, so the hold is given
    // back and the new head is tried.
    if (gPublishedHead.load() == head) return head;
    head->readers.fetch_sub(1);
  }
}

// Touches only atomics, the prepared text and raw system calls, since the interrupted thread may
// hold the heap's lock or any other. The exchange lets one thread write the file; a later signal
// goes straight to the stderr lines.
void crashSignalHandler(int signal) {
  const int savedErrno = errno;
  if (!gCrashWritten.exchange(true)) {
    const char* path = gRunPathText.load();
    // The hold is kept to the end, so the UI thread cannot reuse the buffer while the process goes
    // down.
    HeadBuffer* head = path ? holdPublishedHead() : nullptr;
    if (head && !head->text.empty()) {
      const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) {
        writeAllRaw(fd, head->text.data(), head->text.size());
        // Continues the object that refreshSignalReport left open, hence the leading comma, and
        // closes it with the final brace.
        writeRaw(fd, ",\"kind\":\"signal\",\"error_type\":\"");
        writeRaw(fd, signalNameRaw(signal));
        writeRaw(fd, "\",\"message\":\"");
        writeRaw(fd, signalMessageRaw(signal));
        writeRaw(fd, "\"}\n");
        ::close(fd);
      }
    }
  }
  writeRaw(2, "Torlen: ");
  writeRaw(2, signalNameRaw(signal));
  writeRaw(2, ": ");
  writeRaw(2, signalMessageRaw(signal));
  writeRaw(2, "\n");
  // With the default action restored, the raise below ends the process the usual way, with the
  // right exit status. The signal is blocked while its handler runs, so it is delivered once the
  // handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  errno = savedErrno;
  ::raise(signal);
}

void onUnhandledException() {
  std::exception_ptr current = std::current_exception();
  if (current && !gCrashWritten.load() && !capture().folder.empty()) {
    const std::string stack = currentStackText();
    const std::type_info* type = abi::__cxa_current_exception_type();
    const std::string typeName = type ? demangledTypeName(type->name()) : "unknown";
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      writeExceptionReport(error, typeName, stack);
    } catch (...) {
      writeExceptionReport(std::runtime_error("an exception of an unknown kind"), typeName, stack);
    }
  }
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

std::string readOsRelease(const char* path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("PRETTY_NAME=")) continue;
    // The key with its equals sign is 12 characters long. Matching quotes at both ends are
    // removed, so PRETTY_NAME="Some Linux 5" gives Some Linux 5.
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

std::string archName() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

}  // namespace

void setCrashSetupSteps(CrashSetupSteps steps) { capture().steps = std::move(steps); }

std::int64_t crashProcessId() {
  const CrashSetupSteps& steps = capture().steps;
  return steps.pid ? *steps.pid : static_cast<std::int64_t>(::getpid());
}

// Seconds since the Unix epoch, unless a set-up step supplies another clock. Start time, report
// times and the burst count of caught errors all use it, so they can be compared.
double crashClock() {
  const CrashSetupSteps& steps = capture().steps;
  if (steps.clock) return steps.clock();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string crashReportsFolder() { return capture().folder; }
std::string runReportPath() { return capture().runPath; }
double appStartTime() { return capture().startTime; }
CrashReport baseReport() { return capture().base; }

// Changes the base only; the published head carries the new values once refreshSignalReport runs
// again.
void setBaseReportInstallAndGpu(std::string_view install, std::string_view gpu) {
  capture().base.install = std::string(install);
  capture().base.gpu = std::string(gpu);
}

std::string signalName(int signal) { return signalNameRaw(signal); }
std::string signalMessage(int signal) { return signalMessageRaw(signal); }

std::string windowsVersionText(int major, int minor, int build) {
  const std::string version =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
  // Windows 11 still reports major version 10, so the build number decides: 10.0.22631 gives
  // "Windows 11 (10.0.22631)", while 10.0.19045 gives "Windows 10.0.19045".
  if (major == 10 && build >= 22000) return "Windows 11 (" + version + ")";
  return "Windows " + version;
}

std::string osVersionText() {
  std::string name = readOsRelease("/etc/os-release");
  if (name.empty()) name = readOsRelease("/usr/lib/os-release");
  utsname system{};
  const std::string release = ::uname(&system) == 0 ? system.release : "";
  if (name.empty()) return "Linux " + release;
  return name + " (Linux " + release + ")";
}

std::string demangledTypeName(const char* mangled) {
  int status = 0;
  // The demangler allocates its result with malloc, so it is released with free. A name it cannot
  // read is returned unchanged.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string currentStackText() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                       &std::free);
  if (!symbols) return "";
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line = symbols.get()[i];
    // "file(mangled+0x1f) [0x...]": the function's name demangled in place.
    const std::size_t open = line.find('('), plus = line.find('+', open);
    // An empty name, as in "app(+0x1f)", is left alone. In "app(_Z3foov+0x1f)" the part between
    // the bracket and the plus becomes foo().
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      const std::string mangled = line.substr(open + 1, plus - open - 1);
      line.replace(open + 1, mangled.size(), demangledTypeName(mangled.c_str()));
    }
    text += line;
    text += '\n';
  }
  return text;
}

// Rebuilds the head from the base, context and trail, scrubbed here because the handler cannot do
// it. Runs at set-up, on every trail change and when the context changes; once a crash has been
// written it does nothing.
void refreshSignalReport() {
  CaptureState& state = capture();
  if (state.folder.empty() || gCrashWritten.load()) return;
  CrashReport report = state.base;
  report.trail = uiTrail();
  report.context = state.context;
  std::string head = crashReportCompact(scrubReport(report));
  // Drops the closing brace so that the handler can append its fields.
  head.pop_back();
  HeadBuffer* published = gPublishedHead.load();
  for (HeadBuffer& buffer : state.heads) {
    // With heads[0] published and heads[1] held by a reader, heads[2] is filled. The text must be
    // complete before the store that makes it visible to readers.
    if (&buffer == published || buffer.readers.load() != 0) continue;
    buffer.text = std::move(head);
    gPublishedHead.store(&buffer);
    break;
  }
  state.headTrailCount = uiTrailCount();
}

std::string publishedSignalHead() {
  HeadBuffer* head = holdPublishedHead();
  if (!head) return "";
  std::string text = head->text;
  head->readers.fetch_sub(1);
  return text;
}

void setCrashContext(const std::vector<std::pair<std::string, std::string>>& pairs) {
  CaptureState& state = capture();
  // Serializing and scrubbing are skipped when neither the pairs nor the trail count differ from
  // the last head.
  if (pairs == state.context && uiTrailCount() == state.headTrailCount) return;
  state.context = pairs;
  refreshSignalReport();
}

CrashReport buildCrashReport(std::string_view kind, std::string_view errorType,
                             std::string_view message, std::string_view stack) {
  const CaptureState& state = capture();
  CrashReport report = state.base;
  // A run can have several caught errors, so each gets its own id; a report that ends the run
  // keeps the run's id.
  if (kind == "caught") report.id = newReportId();
  report.kind = std::string(kind);
  report.error_type = std::string(errorType);
  report.message = std::string(message);
  const char* blanks = " \t\n\r\v\f";
  const std::size_t first = stack.find_first_not_of(blanks);
  if (first != std::string_view::npos) {
    const std::string_view inner = stack.substr(first, stack.find_last_not_of(blanks) - first + 1);
    // A stack is kept, untrimmed, only if it has at least two lines after trimming: "main\n" is
    // dropped, "a\nb" is stored.
    if (inner.find_first_of("\r\n") != std::string_view::npos) report.stack = std::string(stack);
  }
  report.trail = uiTrail();
  report.context = state.context;
  report.time = isoUtcText(crashClock());
  return scrubReport(report);
}

void writeExceptionReport(const std::exception& error, std::string_view typeName,
                          std::string_view stack) {
  // Set before the write, so a signal raised while writing does not truncate the same file.
  gCrashWritten.store(true);
  try {
    writeCrashReport(capture().runPath,
                     buildCrashReport("exception", typeName, error.what(), stack));
  } catch (...) {
    // The hook never raises: the runtime still reports the exception itself.
  }
}

void reportFatalException(const std::exception& error) {
  if (gCrashWritten.load() || capture().folder.empty()) return;
  writeExceptionReport(error, demangledTypeName(typeid(error).name()), "");
}

void initCrashReports(const std::string& settingsDir, std::string_view version) {
  CaptureState& state = capture();
  state.folder = (fs::path(settingsDir) / "crash-reports").string();
  state.startTime = crashClock();
  const std::string runId = state.steps.runId ? *state.steps.runId : newReportId();
  state.runPath = crashFilePath(state.folder, crashProcessId(), runId);
  // The path is stored in runPaths first, because the handler reads it through the pointer
  // published next.
  state.runPaths.push_back(state.runPath);
  gRunPathText.store(state.runPaths.back().c_str());
  // Must come before refreshSignalReport, which scrubs the first head with this identity.
  setScrubIdentity(state.steps.identity ? *state.steps.identity : systemScrubIdentity());
  CrashReport base;
  base.id = runId;
  base.app_version = std::string(version);
  base.os = "linux";
  base.os_version = osVersionText();
  base.arch = archName();
  base.started = isoUtcText(state.startTime);
  state.base = std::move(base);
  state.context.clear();
  state.headTrailCount = -1;
  // Cleared before the refresh below, which would otherwise return without publishing anything.
  gCrashWritten.store(false);
  std::error_code error;
  fs::create_directories(state.folder, error);
  if (!error) ::chmod(state.folder.c_str(), 0700);
  refreshSignalReport();
  onUiTrailChanged() = [] { refreshSignalReport(); };
  // Hooking twice would make onUnhandledException its own predecessor, and it would then call
  // itself without end.
  if (!gTerminateHooked) {
    gPreviousTerminate = std::set_terminate(onUnhandledException);
    gTerminateHooked = true;
  }
  useAlternateSignalStack();
  for (int signal : kHandledSignals) {
    struct sigaction action {};
    action.sa_handler = crashSignalHandler;
    // Runs the handler on the alternate stack, so a stack overflow can still be reported.
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace torlen
