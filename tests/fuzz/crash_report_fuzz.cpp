// Crash report files and texts from outside: any bytes through the reader, both forms written
// again from what it read, and the scrubbing, which must never keep the fixed home folder nor
// the fixed user name as a whole word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/crash/crash_steps.h"

namespace {

bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool holdsWord(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t after = at + word.size();
    if ((at == 0 || !nameCharacter(text[at - 1])) &&
        (after >= text.size() || !nameCharacter(text[after])))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torlen;
  static const bool identitySet = [] {
    setScrubIdentity({"/home/fuzzhome", "fuzzuser", "fuzzhost"});
    return true;
  }();
  (void)identitySet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CrashReport report;
  if (parseCrashReport(text, report)) {
    CrashReport again;
    if (!parseCrashReport(crashReportText(report), again)) std::abort();
    if (!parseCrashReport(crashReportCompact(report), again)) std::abort();
  }
  const std::string scrubbed = scrubText(text);
  if (scrubbed.find("/home/fuzzhome") != std::string::npos) std::abort();
  if (holdsWord(scrubbed, "fuzzuser")) std::abort();
  return 0;
}
