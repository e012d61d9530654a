/*
 * Turns crash reports into JSON files and back, and collects those that earlier runs left in the
 * crash folder. Writing goes from the record through one JSON object to pretty or compact text,
 * with each string made valid UTF-8 on the way. Reading is lenient about single members and strict
 * about the format mark. The process id in a file's name decides whether the collection may touch
 * the file, so the code that names files and the code that reads the names must agree.
 */
#include "service/crash/report_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/date_text.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "base/sha256.h"

namespace torlen {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

constexpr std::string_view kFormat = "torlen-crash-report";

// to_chars gives the shortest text that reads back as the same double, whatever the locale; 64
// characters are enough for it.
std::string numberText(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return {buffer, end};
}

void putIfAny(ojson& object, const char* key, const std::string& value) {
  if (!value.empty()) object[key] = reportUtf8(value);
}

// A missing member and one of another type both read as empty text, so one odd member does not
// cost the whole report.
std::string stringMember(const ojson& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string reportUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  while (i < text.size()) {
    const unsigned char c = byte(i);
    std::size_t length = 0;
    // The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED) and
    // values above U+10FFFF (after F4).
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range (RFC 3629, section 4)
    if (c < 0x80) {
      length = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    // A length of 0 marks a byte that cannot start a character; the second test catches a
    // character cut off by the end of the text.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = byte(i + k);
      valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Only one byte is skipped, so what follows gets its own chance: in C3 28 the C3 becomes
      // U+FFFD and the 28 is kept as "(".
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

std::string newReportId() {
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::error_code error;
  // With the error code given, a missing temporary folder leaves an empty path in the seed and
  // raises nothing.
  const std::string temp = fs::temp_directory_path(error).string();
  const std::string seed = numberText(now) + "|" + std::to_string(::getpid()) + "|" +
                           numberText(static_cast<double>(std::clock()) / 1000) + "|" + temp;
  return sha256Hex(seed).substr(0, 32);
}

std::string isoUtcText(double unixSeconds) {
  // Rounds down, also before 1970: -0.5 becomes -1, the last second of 1969, where a plain cast
  // would give 0.
  return formatUtcStamp(dateTimeAt(static_cast<std::int64_t>(std::floor(unixSeconds)), dzUtc));
}

std::string crashFilePath(const std::string& folder, std::int64_t pid, std::string_view runId) {
  // Process 4711 with run id "0123456789ab" gives "crash-4711-01234567.json". fileProcessId reads
  // the number back, so the prefix and the "-" after the number must stay. A run id shorter than 8
  // characters is used whole.
  return (fs::path(folder) /
          ("crash-" + std::to_string(pid) + "-" + std::string(runId.substr(0, 8)) + ".json"))
      .string();
}

ojson crashReportJson(const CrashReport& report) {
  // Members keep the order in which they are set here. Those set directly are present even when
  // empty, while those set through putIfAny are left out. Every text goes through reportUtf8
  // because dump() raises on invalid UTF-8.
  ojson object = ojson::object();
  object["format"] = kFormat;
  object["format_version"] = 1;
  object["id"] = reportUtf8(report.id);
  object["app_version"] = reportUtf8(report.app_version);
  object["os"] = reportUtf8(report.os);
  object["os_version"] = reportUtf8(report.os_version);
  object["arch"] = reportUtf8(report.arch);
  object["install"] = reportUtf8(report.install);
  object["gpu"] = reportUtf8(report.gpu);
  object["started"] = reportUtf8(report.started);
  putIfAny(object, "time", report.time);
  ojson context = ojson::object();
  // When a key occurs twice, the later value replaces the earlier one.
  for (const auto& [key, value] : report.context) context[reportUtf8(key)] = reportUtf8(value);
  object["context"] = std::move(context);
  ojson trail = ojson::array();
  for (const std::string& entry : report.trail) trail.push_back(reportUtf8(entry));
  object["trail"] = std::move(trail);
  putIfAny(object, "kind", report.kind);
  putIfAny(object, "error_type", report.error_type);
  putIfAny(object, "message", report.message);
  putIfAny(object, "stack", report.stack);
  putIfAny(object, "description", report.description);
  putIfAny(object, "email", report.email);
  return object;
}

std::string crashReportText(const CrashReport& report) {
  return crashReportJson(report).dump(2) + "\n";
}

std::string crashReportCompact(const CrashReport& report) { return crashReportJson(report).dump(); }

bool parseCrashReport(std::string_view text, CrashReport& report) {
  // Cleared first, so that the caller holds an empty report after a false, not remains of an
  // earlier one.
  report = {};
  ojson value;
  try {
    value = parseJson(text);
  } catch (const std::exception&) {
    return false;
  }
  if (!value.is_object()) return false;
  const auto format = value.find("format");
  if (format == value.end() || !format->is_string() || format->get<std::string>() != kFormat)
    return false;
  CrashReport read;
  read.id = stringMember(value, "id");
  const auto version = value.find("format_version");
  read.format_version =
      version != value.end() && version->is_number_integer() ? version->get<std::int64_t>() : 1;
  read.app_version = stringMember(value, "app_version");
  read.os = stringMember(value, "os");
  read.os_version = stringMember(value, "os_version");
  read.arch = stringMember(value, "arch");
  read.install = stringMember(value, "install");
  read.gpu = stringMember(value, "gpu");
  const auto kind = value.find("kind");
  // A report without a kind counts as an uncaught exception.
  read.kind = kind != value.end() && kind->is_string() ? kind->get<std::string>() : "exception";
  read.error_type = stringMember(value, "error_type");
  read.message = stringMember(value, "message");
  read.stack = stringMember(value, "stack");
  if (const auto trail = value.find("trail"); trail != value.end() && trail->is_array())
    for (const ojson& entry : *trail)
      read.trail.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
  if (const auto context = value.find("context"); context != value.end() && context->is_object())
    for (const auto& [key, entry] : context->items())
      read.context.emplace_back(key, entry.is_string() ? entry.get<std::string>() : std::string());
  read.started = stringMember(value, "started");
  read.time = stringMember(value, "time");
  read.description = stringMember(value, "description");
  read.email = stringMember(value, "email");
  report = std::move(read);
  return true;
}

bool writeCrashReport(const std::string& path, const CrashReport& report) {
  try {
    const fs::path target(path);
    // A bare file name has no parent folder, so there is nothing to create.
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    writeFileAtomic(target, crashReportText(report), true, 0600);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void deleteCrashReport(const std::string& path) {
  if (path.empty()) return;
  // The form with an error code does not raise for a failed removal, so callers need no handler.
  std::error_code ignored;
  fs::remove(path, ignored);
}

std::string crashReportHeadline(const CrashReport& report) {
  if (report.message.empty()) return report.error_type;
  if (report.error_type.empty()) return report.message;
  return report.error_type + ": " + report.message;
}

namespace {

// The process id in a report file's name ("crash-<pid>-..." or "caught-<pid>-..."), or -1.
std::int64_t fileProcessId(const std::string& name) {
  // "caught-4711-x.json" gives 4711. "crash-4711.json" gives -1, since the number must be followed
  // by "-", and so does a number too large for 64 bits.
  std::string_view rest = name;
  if (rest.starts_with("crash-"))
    rest.remove_prefix(6);
  else if (rest.starts_with("caught-"))
    rest.remove_prefix(7);
  else
    return -1;
  std::int64_t pid = -1;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-')
    return -1;
  return pid;
}

}  // namespace

std::vector<std::pair<std::string, CrashReport>> pendingCrashReports(
    const std::string& folder, const std::string& ownPath,
    const std::function<bool(std::int64_t)>& isRunning) {
  std::vector<std::pair<std::string, CrashReport>> found;
  std::error_code error;
  // No folder yet means no reports, which is not an error.
  if (folder.empty() || !fs::is_directory(folder, error)) return found;
  fs::directory_iterator walk(folder, error);
  if (error) throw IOError("cannot list " + folder + ": " + error.message());
  // A failed step ends the walk, and the check after the loop turns it into an IOError, so that a
  // partial list is not taken for the whole.
  for (const fs::directory_iterator end; walk != end; walk.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *walk;
    std::error_code kindError;
    // The link test is needed besides the other because is_regular_file follows links. An entry
    // whose kind cannot be read is skipped as well.
    if (entry.is_symlink(kindError) || !entry.is_regular_file(kindError)) continue;
    const std::string path = entry.path().string();
    if (!path.ends_with(".json")) continue;
    if (!ownPath.empty() && path == ownPath) continue;
    const std::int64_t pid = fileProcessId(entry.path().filename().string());
    // A copy still running owns its files: it may be writing them, and offers them itself.
    if (pid > 0 && isRunning && isRunning(pid)) continue;
    std::string text;
    try {
      text = readWholeTextFile(entry.path());
    } catch (const std::exception&) {
      // A file that cannot be read is left in place for a later start; only one that was read and
      // is no report is deleted.
      continue;
    }
    CrashReport report;
    if (!parseCrashReport(text, report)) {
      deleteCrashReport(path);
      continue;
    }
    struct stat info {};
    // Reports without a time get the file's last change instead, which gives them a date to show
    // and a place in the order.
    if (report.time.empty() && ::stat(path.c_str(), &info) == 0)
      report.time = isoUtcText(static_cast<double>(info.st_mtime));
    // The new id lives in the record only and the file is not rewritten. An upload needs it to
    // match its answer to the report.
    if (report.id.empty()) report.id = newReportId();
    found.emplace_back(path, std::move(report));
  }
  if (error) throw IOError("cannot list " + folder + ": " + error.message());
  // The stamps have a fixed width, from year down to second, so comparing them as text compares
  // the moments. Reports still without a time go last, and equal ones keep the order of the walk.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.second.time.empty() != b.second.time.empty()) return b.second.time.empty();
    return a.second.time > b.second.time;
  });
  return found;
}

}  // namespace torlen
