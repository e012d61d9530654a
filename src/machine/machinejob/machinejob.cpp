#include "machine/machinejob/machinejob.h"

#include "machine/number_text.h"

namespace torlen {

double jobSeconds(const MachineJob& job) {
  return job.lineSeconds.empty() ? job.seconds : job.lineSeconds.back();
}

std::string safeJobName(std::string_view name) {
  std::string safe;
  for (char c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '-' || c == '.' || c == '_';
    if (kept) safe += c;
  }
  safe = std::string(stripSpace(safe));
  return safe.empty() ? "job" : safe;
}

std::int64_t programLineOfEntry(const MachineJob& job, std::int64_t acked) {
  if (acked <= 0) return 0;
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < job.program.size(); ++i) {
    if (isPausePoint(job.program[i])) continue;
    if (++seen == acked) return static_cast<std::int64_t>(i) + 1;
  }
  return static_cast<std::int64_t>(job.program.size());
}

}  // namespace torlen
