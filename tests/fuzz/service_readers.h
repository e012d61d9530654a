#pragma once

// How the service's readers are fed untrusted bytes: crash report files, the example list and a
// downloaded example, and the package marker beside the program; by their fuzz targets and by the
// test that reads every file under tests/fixtures/<format>/. A broken rule aborts.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/file_io.h"
#include "fuzz/fuzz_readers.h"
#include "service/crash/crash_steps.h"
#include "service/examples/examples.h"
#include "service/examples/examples_steps.h"
#include "service/package_kind_steps.h"

namespace torlen::fuzz {

inline bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

inline bool holdsWord(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t after = at + word.size();
    if ((at == 0 || !nameCharacter(text[at - 1])) &&
        (after >= text.size() || !nameCharacter(text[after])))
      return true;
  }
  return false;
}

// Any bytes through the crash report reader, both forms written again from what it read, and
// the scrubbing, which must never keep the fixed home folder nor the fixed user name as a whole
// word.
inline void readCrashReport(Input data) {
  static const bool identitySet = [] {
    setScrubIdentity({"/home/fuzzhome", "fuzzuser", "fuzzhost"});
    return true;
  }();
  (void)identitySet;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  CrashReport report;
  if (parseCrashReport(text, report)) {
    CrashReport again;
    if (!parseCrashReport(crashReportText(report), again)) std::abort();
    if (!parseCrashReport(crashReportCompact(report), again)) std::abort();
  }
  const std::string scrubbed = scrubText(text);
  if (scrubbed.find("/home/fuzzhome") != std::string::npos) std::abort();
  if (holdsWord(scrubbed, "fuzzuser")) std::abort();
}

// Any bytes looked up for each of the examples as their list and checked as a download. A found
// entry always has a size within the bound, a lower-case checksum of 128 characters and an
// address that stays with the service or is https.
inline void readExampleList(Input data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  for (const ExampleProject& example : exampleProjects()) {
    const ExampleEntry entry = findExampleEntry(text, example.file);
    if (!entry.found) {
      if (entry.error.empty()) std::abort();
      continue;
    }
    if (entry.size <= 0 || entry.size > kMaxExampleSize || entry.sha512.size() != 128) std::abort();
    for (const char c : entry.sha512)
      if (c >= 'A' && c <= 'Z') std::abort();
    const std::string url = exampleFileUrl(entry, "https://svc.test", example.file);
    if (url.rfind("https://", 0) != 0) std::abort();
    if (entry.url.rfind("https://", 0) != 0 && url.rfind("https://svc.test/", 0) != 0) std::abort();
    (void)checkExampleDownload(data, entry.size, entry.sha512);
  }
  (void)checkExampleDownload(data, static_cast<std::int64_t>(data.size()), "");
}

// The bytes as the package marker of a program in a private folder: the marker's line is read
// and named a kind; a marker is at most its first line, without its line feed.
inline void readPackageMarkerBytes(Input data) {
  namespace fs = std::filesystem;
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "torlen-marker-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    fs::create_directories(fs::path(made) / "share" / "torlen");
    fs::create_directories(fs::path(made) / "bin");
    return fs::path(made);
  }();
  writeFileAtomic(root / "share" / "torlen" / "package-kind",
                  std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), false);
  const std::optional<std::string> marker = readPackageMarker(root / "bin" / "torlen");
  if (marker && marker->find('\n') != std::string::npos) std::abort();
  (void)linuxPackageKind(marker, [](std::string_view) { return std::string("/nonexistent"); });
}

}  // namespace torlen::fuzz
